"""An S3 store for the end-to-end tests of objects: a moto_server started on
a free port of 127.0.0.1 and stopped at the end, a boto3 client that makes
buckets and objects and reads them back apart from vorn, the environment
vorn reads the store from (credentials, region, endpoint; no profile files),
and a proxy that vorn reaches through HTTP_PROXY (or as its endpoint), which
counts the bytes of the requests' and the answers' bodies by kind of request
and fails a share of requests, the first of them, or all of them after a
number of them, under a seeded random generator.

The one helper of every test of the object store: the end-to-end tests
import it beside them, the tests of tests/objects put tests/e2e on their
path first (it imports harness, beside it).

A test module that needs the store calls need_store() first: where
moto_server or boto3 is missing, or the programs are not POSIX ones, it
says so plainly and exits with 77, which CTest counts as a skip."""
import http.client
import http.server
import itertools
import os
import random
import re
import shutil
import socket
import socketserver
import struct
import subprocess
import sys
import threading
import time
import unittest
import urllib.parse
import urllib.request

import harness

try:
    import boto3
    import botocore.config
except ImportError:
    boto3 = None

KEY_ID = "AKIDEXAMPLE"
# Never printed: the tests look for it in what vorn writes.
SECRET = "e2e-store-secret-never-shown"
REGION = "us-east-1"
MIB = 1 << 20
SKIP = 77


def unavailable():
    """Why no store can be started here, or None when one can."""
    if harness.HOST != "posix":
        return "object stores need the POSIX build of vorn"
    if shutil.which("moto_server") is None:
        return "moto_server is not installed (scripts/deps.sh test installs it)"
    if boto3 is None:
        return "boto3 is not installed (scripts/deps.sh test installs it)"
    return None


def need_store(what=None):
    """Exits with 77 and a plain message unless a store can be started;
    `what` says what goes untested then."""
    reason = unavailable()
    if reason:
        print(f"skipped: {reason}" + (f", so {what}" if what else ""), file=sys.stderr)
        sys.exit(SKIP)


def main(what, probe=None):
    """Runs the tests of a module that needs the store: exits with 77 where
    none can be started (need_store), and with 2 where `probe`, the path
    STORE_PROBE gives, is empty (the module drives store_probe)."""
    if probe is not None and not probe:
        print("STORE_PROBE names no store_probe program: run through CTest")
        sys.exit(2)
    need_store(what)
    unittest.main()


CREATED = re.compile(r"^Created (\S+)")


def name_part(name):
    return re.split(r"[\\/]", name)[-1]


def reported(lines):
    """The name parts of the pieces the report lines say were created."""
    return [name_part(m.group(1)) for m in map(CREATED.match, lines) if m]


def shown(lines):
    """What the lines say, with every name that holds a directory or a place
    in a store cut to its name part, blanks dropped and case folded: a split
    into OUT and one into s3://bkt/p/ say the same. The lines are run
    together, since the screen breaks a line longer than its 80 columns, and
    a long name makes a report line longer."""
    text = "".join(re.sub(r"[^\s\\/]*[\\/]\S*", lambda m: name_part(m.group(0)), line)
                   for line in lines)
    return "".join(text.split()).lower()


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def clean_environment():
    """The tests' environment without any store setting or proxy of the machine's."""
    return {key: value for key, value in os.environ.items()
            if not key.startswith("AWS_") and key.lower() not in
            ("http_proxy", "https_proxy", "all_proxy", "no_proxy")}


class Store:
    """A moto_server of the tests' own, and a boto3 client of it.

    authenticated: the store checks every request's signature against the
    access keys it knows (moto does not otherwise): a user with every right
    and an access key of its own are made first, and key_id and secret are
    that key's."""

    _buckets = itertools.count(1)

    def __init__(self, authenticated=False):
        self.port = free_port()
        self.url = f"http://127.0.0.1:{self.port}"
        self.key_id, self.secret = KEY_ID, SECRET
        env = dict(os.environ)
        if authenticated:
            # The requests that make the user, its rights and its key.
            env["INITIAL_NO_AUTH_ACTION_COUNT"] = "3"
        self._saved_environment = None
        self.process = subprocess.Popen(
            [shutil.which("moto_server"), "-H", "127.0.0.1", "-p", str(self.port)],
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=env)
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
        if authenticated:
            iam = boto3.client("iam", endpoint_url=self.url, region_name=REGION,
                               aws_access_key_id=KEY_ID, aws_secret_access_key=SECRET)
            iam.create_user(UserName="e2e")
            iam.put_user_policy(UserName="e2e", PolicyName="everything", PolicyDocument=(
                '{"Version": "2012-10-17", "Statement": '
                '[{"Effect": "Allow", "Action": "*", "Resource": "*"}]}'))
            key = iam.create_access_key(UserName="e2e")["AccessKey"]
            self.key_id, self.secret = key["AccessKeyId"], key["SecretAccessKey"]
        self.s3 = boto3.client(
            "s3", endpoint_url=self.url, region_name=REGION, aws_access_key_id=self.key_id,
            aws_secret_access_key=self.secret,
            config=botocore.config.Config(s3={"addressing_style": "path"}))

    def stop(self):
        if self._saved_environment is not None:
            os.environ.clear()
            os.environ.update(self._saved_environment)
            self._saved_environment = None
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()

    def environment(self, proxy=None, **changes):
        """The environment vorn finds the store by; through `proxy` when
        given. A change of None removes the variable."""
        env = clean_environment()
        env.update({
            "AWS_ACCESS_KEY_ID": self.key_id,
            "AWS_SECRET_ACCESS_KEY": self.secret,
            "AWS_REGION": REGION,
            "AWS_ENDPOINT_URL": self.url,
            "AWS_CONFIG_FILE": "/nonexistent/config",
            "AWS_SHARED_CREDENTIALS_FILE": "/nonexistent/credentials",
        })
        if proxy is not None:
            env["HTTP_PROXY"] = proxy.url
        for key, value in changes.items():
            if value is None:
                env.pop(key, None)
            else:
                env[key] = value
        return env

    def set_process_environment(self):
        """Makes environment() this process's own, for the programs started
        without an environment of their own; stop() puts the old one back."""
        if self._saved_environment is None:
            self._saved_environment = dict(os.environ)
        os.environ.clear()
        os.environ.update(self.environment())

    # ---- what the store holds, seen apart from vorn

    def new_bucket(self, stem="bkt"):
        """A bucket of its own for a test, so that tests never see each other's objects."""
        name = f"{stem}{next(self._buckets)}"
        self.s3.create_bucket(Bucket=name)
        return name

    def put(self, bucket, key, data):
        self.s3.put_object(Bucket=bucket, Key=key, Body=data)

    def get(self, bucket, key):
        return self.s3.get_object(Bucket=bucket, Key=key)["Body"].read()

    def delete(self, bucket, key):
        self.s3.delete_object(Bucket=bucket, Key=key)

    def keys(self, bucket, prefix=""):
        """The keys under prefix, the prefix taken off, sorted."""
        found = []
        for page in self.s3.get_paginator("list_objects_v2").paginate(Bucket=bucket,
                                                                      Prefix=prefix):
            found += [item["Key"][len(prefix):] for item in page.get("Contents", [])]
        return sorted(found)

    def exists(self, bucket, key):
        try:
            self.s3.head_object(Bucket=bucket, Key=key)
            return True
        except self.s3.exceptions.ClientError as error:
            if error.response["Error"]["Code"] in ("404", "NoSuchKey"):
                return False
            raise

    def objects(self, bucket, prefix=""):
        """{key: bytes} of every object under prefix."""
        found = {}
        for page in self.s3.get_paginator("list_objects_v2").paginate(Bucket=bucket,
                                                                      Prefix=prefix):
            for item in page.get("Contents", []):
                found[item["Key"]] = self.get(bucket, item["Key"])
        return found

    def open_uploads(self, bucket):
        """The keys of the multipart uploads the store holds open."""
        answer = self.s3.list_multipart_uploads(Bucket=bucket)
        return [upload["Key"] for upload in answer.get("Uploads", [])]


class StoreTest(unittest.TestCase):
    """Tests that share one store for their class: self.store, its boto3
    client self.s3, the environment self.env that vorn finds it by, and the
    buckets named in BUCKETS made at the start."""

    BUCKETS = ("bkt",)

    @classmethod
    def setUpClass(cls):
        cls.store = Store()
        cls.env = cls.store.environment()
        cls.s3 = cls.store.s3
        for bucket in cls.BUCKETS:
            cls.s3.create_bucket(Bucket=bucket)

    @classmethod
    def tearDownClass(cls):
        cls.store.stop()


class Proxy:
    """An HTTP proxy (a thread per connection) between vorn and the store,
    reached as a forward proxy (HTTP_PROXY) or as the store's endpoint
    (AWS_ENDPOINT_URL). It counts, by kind of request, the requests and the
    bytes of their bodies each way, and fails requests:

      share      the chance that a request fails, drawn from Random(seed)
      after      every request after this many fails (None: none does)
      first      the first this many requests fail (None: none does)
      kinds      only requests of these kinds fail (None: every kind)
      answer     "503": SlowDown; "reset": the connection cut without an
                 answer; "403": AccessDenied; "mixed": 503 or reset, drawn

It forwards every request without the headers named in `drop` (lower
case; ("range",) makes a store that ignores ranges), and a GET of a range
of more than `whole_over` bytes without its Range (a store that answers
large ranges with the whole object), and holds each request
of the kinds `slow` for `delay` seconds before it reads its body, as a slow
network would, so that a run lasts long enough to be stopped in the middle;
a request whose sender is gone by then is not sent on.

    Kinds: GET, HEAD, PUT (a whole object), UploadPart, UploadPartCopy,
    CreateUpload, CompleteUpload, AbortUpload, DELETE, and other methods by
    name."""

    def __init__(self, store, seed=0, share=0.0, after=None, kinds=None, answer="mixed",
                 delay=0.0, slow=("UploadPart", "UploadPartCopy", "PUT"), first=None, drop=(),
                 whole_over=None):
        self.store = store
        self.whole_over = whole_over
        self.delay = delay
        self.slow = slow
        self.rng = random.Random(seed)
        self.share = share
        self.after = after
        self.first = first
        self.drop = tuple(drop)
        self.kinds = kinds
        self.answer = answer
        self.lock = threading.Lock()
        self.requests = 0
        self.failed = 0
        self.counts = {}
        self.ranges = []  # the Range of every GET, in order
        self.gets = []  # (Range or None, bytes of the answer) of every GET forwarded
        self.held = 0  # the requests held for `delay`, counted as they come
        self.held_lengths = []  # and the lengths of their bodies
        proxy = self

        class Handler(http.server.BaseHTTPRequestHandler):
            protocol_version = "HTTP/1.1"

            def log_message(self, *args):
                pass

            def do_any(self):
                proxy._handle(self)

            do_GET = do_PUT = do_POST = do_DELETE = do_HEAD = do_any

        class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
            daemon_threads = True
            allow_reuse_address = True

        self.server = Server(("127.0.0.1", 0), Handler)
        self.url = f"http://127.0.0.1:{self.server.server_address[1]}"
        self.thread = threading.Thread(target=self.server.serve_forever, args=(0.02,),
                                       daemon=True)
        self.thread.start()

    def stop(self):
        self.server.shutdown()
        self.server.server_close()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.stop()

    @staticmethod
    def kind(method, path, headers):
        query = urllib.parse.parse_qs(urllib.parse.urlsplit(path).query, keep_blank_values=True)
        if method == "PUT" and "partNumber" in query:
            return "UploadPartCopy" if "x-amz-copy-source" in headers else "UploadPart"
        if method == "PUT":
            return "PUT"
        if method == "POST" and "uploads" in query:
            return "CreateUpload"
        if method == "POST" and "uploadId" in query:
            return "CompleteUpload"
        if method == "DELETE" and "uploadId" in query:
            return "AbortUpload"
        return method

    def count(self, kind, field, amount=1):
        with self.lock:
            entry = self.counts.setdefault(kind, {"requests": 0, "sent": 0, "received": 0})
            entry[field] += amount

    def total(self, field, kinds=None):
        """The sum of a field over the given kinds (every kind: None)."""
        with self.lock:
            return sum(entry[field] for kind, entry in self.counts.items()
                       if kinds is None or kind in kinds)

    def requests_of(self, kind):
        with self.lock:
            return self.counts.get(kind, {}).get("requests", 0)

    def _fails(self, kind):
        with self.lock:
            self.requests += 1
            if self.kinds is not None and kind not in self.kinds:
                return None
            failing = ((self.after is not None and self.requests > self.after)
                       or (self.first is not None and self.requests <= self.first)
                       or (self.share > 0 and self.rng.random() < self.share))
            if not failing:
                return None
            self.failed += 1
            if self.answer == "mixed":
                return self.rng.choice(["503", "reset"])
            return self.answer

    @staticmethod
    def _sender_gone(connection):
        """True when the other end has closed the connection."""
        try:
            return connection.recv(1, socket.MSG_PEEK | socket.MSG_DONTWAIT) == b""
        except BlockingIOError:
            return False
        except OSError:
            return True

    def _handle(self, handler):
        target = urllib.parse.urlsplit(handler.path)
        path = target.path + ("?" + target.query if target.query else "")
        headers = {name.lower(): value for name, value in handler.headers.items()}
        kind = self.kind(handler.command, path, headers)
        if self.delay and kind in self.slow:
            with self.lock:
                self.held += 1
                self.held_lengths.append(int(headers.get("content-length", "0")))
            # A slow network: the body comes late, and a request whose
            # sender is gone by then never reaches the store.
            time.sleep(self.delay)
        if headers.get("transfer-encoding", "").lower() == "chunked":
            body = bytearray()
            while True:
                size = int(handler.rfile.readline().split(b";")[0], 16)
                body += handler.rfile.read(size)
                handler.rfile.readline()
                if size == 0:
                    break
            body = bytes(body)
            del headers["transfer-encoding"]
            headers["content-length"] = str(len(body))
        else:
            length = int(headers.get("content-length", "0"))
            body = handler.rfile.read(length) if length else b""
            if len(body) < length or (self.delay and kind in self.slow
                                      and self._sender_gone(handler.connection)):
                handler.close_connection = True
                return
        if kind == "GET":
            with self.lock:
                self.ranges.append(headers.get("range", "whole"))
        self.count(kind, "requests")
        self.count(kind, "sent", len(body))
        failure = self._fails(kind)
        if failure == "reset":
            handler.connection.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER,
                                          struct.pack("ii", 1, 0))
            handler.connection.close()
            handler.close_connection = True
            return
        if failure is not None:
            status, code, text = {
                "503": (503, "SlowDown", "Please reduce your request rate."),
                "403": (403, "AccessDenied", "Access Denied"),
            }[failure]
            answer = (f"<?xml version=\"1.0\" encoding=\"UTF-8\"?><Error><Code>{code}</Code>"
                      f"<Message>{text}</Message></Error>").encode()
            handler.send_response(status)
            handler.send_header("Content-Type", "application/xml")
            handler.send_header("Content-Length", str(len(answer)))
            handler.end_headers()
            if handler.command != "HEAD":
                handler.wfile.write(answer)
            return
        headers.pop("proxy-connection", None)
        headers.pop("expect", None)
        for name in self.drop:
            headers.pop(name, None)
        asked = re.fullmatch(r"bytes=(\d+)-(\d+)", headers.get("range", ""))
        if (handler.command == "GET" and asked and self.whole_over is not None
                and int(asked[2]) - int(asked[1]) + 1 > self.whole_over):
            headers.pop("range", None)
        upstream = http.client.HTTPConnection("127.0.0.1", self.store.port, timeout=60)
        try:
            upstream.request(handler.command, path, body=body, headers=headers)
            reply = upstream.getresponse()
            data = reply.read()
            self.count(kind, "received", len(data))
            if kind == "GET":
                with self.lock:
                    self.gets.append((headers.get("range"), len(data)))
            handler.send_response(reply.status)
            length = None
            for name, value in reply.getheaders():
                lower = name.lower()
                if lower == "content-length":
                    length = value
                elif lower not in ("transfer-encoding", "connection", "server", "date"):
                    handler.send_header(name, value)
            # A HEAD's length is the object's size, which its answer carries.
            handler.send_header("Content-Length",
                                length if handler.command == "HEAD" and length else str(len(data)))
            handler.end_headers()
            if handler.command != "HEAD":
                handler.wfile.write(data)
        finally:
            upstream.close()
