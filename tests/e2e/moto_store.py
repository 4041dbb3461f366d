"""An S3 store for the end-to-end tests: a moto_server started on a free port
of 127.0.0.1, the environment vorn reads its store from (keys, region and
the endpoint) set for the programs the tests start, and a boto3 client that
makes and reads objects apart from vorn."""
import os
import shutil
import socket
import subprocess
import tempfile
import time
import urllib.request

try:
    import boto3
except ImportError:
    boto3 = None

KEY_ID = "testing-key-id"
SECRET = "not-a-real-secret-but-never-shown"
REGION = "us-east-1"


def missing():
    """What the store's tests lack on this machine, or "" when nothing."""
    if shutil.which("moto_server") is None:
        return "moto_server is not installed (scripts/deps.sh test installs it)"
    if boto3 is None:
        return "boto3 is not installed (scripts/deps.sh test installs it)"
    return ""


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Store:
    """A moto_server for the tests of one file; stop() ends it."""

    def __init__(self):
        self.port = free_port()
        self.url = f"http://127.0.0.1:{self.port}"
        self.process = subprocess.Popen(
            [shutil.which("moto_server"), "-H", "127.0.0.1", "-p", str(self.port)],
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        deadline = time.monotonic() + 30
        while True:
            try:
                urllib.request.urlopen(self.url + "/moto-api/", timeout=1).read()
                break
            except OSError:
                if self.process.poll() is not None or time.monotonic() > deadline:
                    self.stop()
                    raise RuntimeError("moto_server did not answer")
                time.sleep(0.1)
        # The store's settings as vorn reads them, and no profile of this
        # machine's user in the way.
        self._home = tempfile.TemporaryDirectory(prefix="vorn-store-home-")
        self.saved = {k: os.environ.get(k) for k in self.environment()}
        os.environ.update(self.environment())
        self.s3 = boto3.client("s3", endpoint_url=self.url, region_name=REGION,
                               aws_access_key_id=KEY_ID, aws_secret_access_key=SECRET)
        self.buckets = 0

    def environment(self):
        return {
            "AWS_ACCESS_KEY_ID": KEY_ID,
            "AWS_SECRET_ACCESS_KEY": SECRET,
            "AWS_REGION": REGION,
            "AWS_ENDPOINT_URL": self.url,
            "AWS_CONFIG_FILE": os.path.join(self._home.name, "config"),
            "AWS_SHARED_CREDENTIALS_FILE": os.path.join(self._home.name, "credentials"),
        }

    def stop(self):
        for k, v in getattr(self, "saved", {}).items():
            if v is None:
                os.environ.pop(k, None)
            else:
                os.environ[k] = v
        self.process.terminate()
        try:
            self.process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
        if hasattr(self, "_home"):
            self._home.cleanup()

    def bucket(self):
        """A new, empty bucket's name."""
        self.buckets += 1
        name = f"bkt-{self.buckets}"
        self.s3.create_bucket(Bucket=name)
        return name

    def get(self, bucket, key):
        return self.s3.get_object(Bucket=bucket, Key=key)["Body"].read()

    def put(self, bucket, key, data):
        self.s3.put_object(Bucket=bucket, Key=key, Body=data)

    def delete(self, bucket, key):
        self.s3.delete_object(Bucket=bucket, Key=key)

    def keys(self, bucket, prefix=""):
        """The keys under the prefix, the prefix taken off, sorted."""
        found = []
        for page in self.s3.get_paginator("list_objects_v2").paginate(Bucket=bucket,
                                                                      Prefix=prefix):
            found += [o["Key"][len(prefix):] for o in page.get("Contents", [])]
        return sorted(found)

    def open_uploads(self, bucket):
        return self.s3.list_multipart_uploads(Bucket=bucket).get("Uploads", [])
