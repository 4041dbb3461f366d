#!/usr/bin/env python3
"""Objects in an S3 store, against a moto_server started on a free port of 127.0.0.1 for the
rows: vorn splitting a CSV object into header pieces in the same store (the store copying the
pieces' bodies) against the way users do it today, the object downloaded by the aws CLI, split by
split(1) and its pieces uploaded again; the bytes that pass through vorn in that split, counted
by a proxy on loopback in a run of its own (so the timed runs go straight to the store), with the
requests it made by kind; and a local file split into objects against split(1) and an upload of
its pieces by the aws CLI.

Both tools read the same settings from the environment (test credentials, the region, the
endpoint; no configuration file, no proxy). Between runs the pieces are deleted from the store
(and the peer's local pieces from its directory). Each time is the best of up to 3 runs
(BENCH_RUNS caps it), A and B alternating: a run of the peer moves the whole object twice
through one Python process and takes long. Needs moto_server, boto3 (which moto needs anyway:
the rows make the bucket, put the input in place, and list and delete pieces with it) and the
aws CLI (`scripts/deps.sh bench` installs Debian's awscli); a row is skipped, with the reason,
without them."""
import collections
import http.client
import http.server
import os
import pathlib
import shutil
import socket
import subprocess
import threading
import time
import urllib.parse
import urllib.request

import benchlib
from bench_header import HEADER, write_csv
from benchlib import VORN, Cmd, MIB, Result

BUCKET = "bkt"
PIECE = 64 * MIB
RUNS = max(1, min(benchlib.RUNS, 3))
# The least size of a part of a multipart upload other than its last (S3's and moto's).
PART_MIN = 5 * MIB
# The bytes through vorn in the split in the store, as a share of the object.
MOST_BYTES_SHARE = 0.02
# A run of the peer moves the object down and up again through moto: minutes, not seconds.
TIMEOUT = 1800
# Test values: moto takes any key; these are shown nowhere.
ACCESS_KEY = "bench-access-key"
SECRET_KEY = "bench-secret-not-a-real-one"
PROXY_VARIABLES = ("HTTP_PROXY", "HTTPS_PROXY", "ALL_PROXY", "NO_PROXY")

try:
    import boto3
    import botocore.config
except ImportError:
    boto3 = None


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Moto:
    """A moto_server on a free port of 127.0.0.1, its spilled objects in tmp (each object is
    held in memory up to buffer bytes, in a temporary file there past that)."""

    def __init__(self, tmp, buffer):
        self.port = free_port()
        self.url = f"http://127.0.0.1:{self.port}"
        env = dict(os.environ, TMPDIR=str(tmp), MOTO_S3_DEFAULT_KEY_BUFFER_SIZE=str(buffer))
        for name in PROXY_VARIABLES:
            env.pop(name, None)
            env.pop(name.lower(), None)
        self.process = subprocess.Popen(
            [shutil.which("moto_server"), "-H", "127.0.0.1", "-p", str(self.port)],
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=env)
        deadline = time.monotonic() + 30
        while True:
            try:
                urllib.request.urlopen(self.url + "/moto-api/", timeout=1).read()
                return
            except OSError:
                if self.process.poll() is not None or time.monotonic() > deadline:
                    self.stop()
                    raise benchlib.CommandFailed("moto_server did not answer")
                time.sleep(0.1)

    def stop(self):
        self.process.terminate()
        try:
            self.process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()


def tool_env(root, endpoint, proxy=None):
    """The environment both tools run in: the store's settings alone, no configuration file, no
    proxy but the one given."""
    env = dict(benchlib.ENV)
    for name in PROXY_VARIABLES + ("AWS_PROFILE", "AWS_DEFAULT_PROFILE", "AWS_SESSION_TOKEN",
                                   "AWS_ENDPOINT_URL_S3", "AWS_DEFAULT_REGION"):
        env.pop(name, None)
        env.pop(name.lower(), None)
    nowhere = str(root / "no-such-aws-file")
    env.update(AWS_ACCESS_KEY_ID=ACCESS_KEY, AWS_SECRET_ACCESS_KEY=SECRET_KEY,
               AWS_REGION="us-east-1", AWS_ENDPOINT_URL=endpoint, AWS_CONFIG_FILE=nowhere,
               AWS_SHARED_CREDENTIALS_FILE=nowhere, AWS_EC2_METADATA_DISABLED="true")
    if proxy:
        env["HTTP_PROXY"] = proxy
    return env


class Store:
    """The bucket, seen through boto3 apart from the tools measured."""

    def __init__(self, endpoint):
        self.s3 = boto3.client(
            "s3", endpoint_url=endpoint, region_name="us-east-1", aws_access_key_id=ACCESS_KEY,
            aws_secret_access_key=SECRET_KEY,
            config=botocore.config.Config(proxies={}, retries={"max_attempts": 2}))

    def objects(self, prefix):
        """{key: size} of the objects under prefix."""
        found = {}
        for page in self.s3.get_paginator("list_objects_v2").paginate(Bucket=BUCKET,
                                                                      Prefix=prefix):
            for item in page.get("Contents", []):
                found[item["Key"]] = item["Size"]
        return found

    def open_uploads(self, prefix):
        answer = self.s3.list_multipart_uploads(Bucket=BUCKET, Prefix=prefix)
        return [(u["Key"], u["UploadId"]) for u in answer.get("Uploads", [])]

    def delete(self, prefix):
        """Deletes the objects under prefix and aborts the uploads left open there; the number
        of open uploads it found."""
        keys = list(self.objects(prefix))
        for start in range(0, len(keys), 1000):
            self.s3.delete_objects(Bucket=BUCKET, Delete={
                "Objects": [{"Key": k} for k in keys[start:start + 1000]], "Quiet": True})
        left = self.open_uploads(prefix)
        for key, upload in left:
            self.s3.abort_multipart_upload(Bucket=BUCKET, Key=key, UploadId=upload)
        return len(left)

    def head(self, key, count):
        return self.s3.get_object(Bucket=BUCKET, Key=key,
                                  Range=f"bytes=0-{count - 1}")["Body"].read()


def piece_order(key):
    """Pieces by their number (the name's last dotted part), x-pieces by name."""
    stem, _, number = key.rpartition(".")
    return (stem, int(number)) if number.isdigit() else (key, 0)


# ---------------------------------------------------------------- checks


def expect_objects(store, prefix, size, count, header=False, at_lines=False, end_marks=False):
    """A check: the pieces under prefix hold size bytes of input in all, count of them (from
    count - 1 to count + 1 when they are cut at line ends), none left half-made; with header
    every piece after the first begins with the header line (and carries it on top), with
    end_marks each piece carries one byte more. The number of pieces."""

    def check():
        found = store.objects(prefix)
        keys = sorted(found, key=piece_order)
        total = sum(found.values())
        want = size + (len(keys) - 1) * len(HEADER) * header + len(keys) * end_marks
        fits = count - 1 <= len(keys) <= count + 1 if at_lines else len(keys) == count
        problem = ""
        if total != want or not fits:
            problem = (f"{len(keys)} objects, {total} bytes; expected {count}"
                       f"{' (one more or less)' if at_lines else ''} objects, {want} bytes")
        elif header and len(keys) > 1 and store.head(keys[1], len(HEADER)) != HEADER:
            problem = f"{keys[1]} does not begin with the header"
        elif store.open_uploads(prefix):
            problem = "uploads left open"
        if problem:
            raise benchlib.CommandFailed(f"s3://{BUCKET}/{prefix}: {problem}")
        return len(keys)

    return check


# ---------------------------------------------------------------- timing


def run(cmd, env, timeout=TIMEOUT):
    """Runs cmd once in its directory with env; its wall-clock time in seconds."""
    start = time.perf_counter()
    try:
        proc = subprocess.run(cmd.argv, cwd=cmd.cwd, env=env, stdin=subprocess.DEVNULL,
                              stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                              timeout=timeout)
    except subprocess.TimeoutExpired:
        raise benchlib.TimedOut(time.perf_counter() - start)
    elapsed = time.perf_counter() - start
    if proc.returncode != 0:
        raise benchlib.CommandFailed(f"{cmd.text()} ended with exit code {proc.returncode}: "
                                     f"{proc.stdout.decode(errors='replace').strip()[-500:]}")
    return elapsed


def best_of_pair(a, b, env, clean_a, clean_b, check_a, check_b, runs=RUNS):
    """Times a and b alternately, runs times each (no warm-up: the store holds everything in
    one process, and a run of the peer takes long); each one's output is checked after its
    first run and deleted after every run. The best time of each."""
    times = {"a": [], "b": []}
    plan = ((a, "a", clean_a, check_a), (b, "b", clean_b, check_b))
    clean_a()
    clean_b()
    for n in range(runs):
        for cmd, name, clean, check in plan if n % 2 == 0 else plan[::-1]:
            try:
                times[name].append(run(cmd, env))
                if len(times[name]) == 1:
                    check()
            finally:
                clean()
    return min(times["a"]), min(times["b"])


def ratio_row(case, limit, a, b, env, clean_a, clean_b, check_a, check_b, runs=RUNS):
    target = f"at most {limit}"
    try:
        time_a, time_b = best_of_pair(a, b, env, clean_a, clean_b, check_a, check_b, runs)
    except benchlib.CommandFailed as fault:
        return Result(case, "-", target, "ERROR", str(fault))
    except benchlib.TimedOut as stop:
        return Result(case, "-", target, "FAIL", f"a command stopped after {stop.seconds:.0f} s")
    ratio = time_a / time_b
    return Result(case, f"{ratio:.3f}", target, "PASS" if ratio <= limit else "FAIL",
                  f"A {time_a:.2f} s, B {time_b:.2f} s (best of {runs})")


# ---------------------------------------------------------------- counting proxy


def kind_of(method, path, query, headers):
    """The S3 request a proxied request is, by its method, path (path-style: /BUCKET or
    /BUCKET/KEY), query and headers."""
    params = urllib.parse.parse_qs(query, keep_blank_values=True)
    if "/" not in path.strip("/"):
        bucket_kinds = {"PUT": "CreateBucket", "GET": "List", "HEAD": "HeadBucket",
                        "DELETE": "DeleteBucket", "POST": "DeleteObjects"}
        return bucket_kinds.get(method, method + " of the bucket")
    if method == "PUT" and "partNumber" in params:
        return "UploadPartCopy" if "x-amz-copy-source" in headers else "UploadPart"
    if method == "PUT":
        return "CopyObject" if "x-amz-copy-source" in headers else "PutObject"
    if method == "POST" and "uploads" in params:
        return "CreateMultipartUpload"
    if method == "POST" and "uploadId" in params:
        return "CompleteMultipartUpload"
    if method == "DELETE" and "uploadId" in params:
        return "AbortMultipartUpload"
    if method == "GET" and "uploadId" in params:
        return "ListParts"
    if method == "GET":
        return "GetObject (ranged)" if "range" in headers else "GetObject (whole)"
    if method == "HEAD":
        return "HeadObject"
    return method


class CountingProxy:
    """An HTTP proxy on loopback that forwards every request to the store and counts, by kind
    of request, the requests and the bytes of their bodies: sent (request bodies) and received
    (answer bodies)."""

    HOP_BY_HOP = {"connection", "keep-alive", "proxy-connection", "transfer-encoding", "expect",
                  "te", "trailer", "upgrade", "content-length"}

    def __init__(self):
        proxy = self
        self.lock = threading.Lock()
        self.requests = collections.Counter()
        self.sent = collections.Counter()
        self.received = collections.Counter()

        class Handler(http.server.BaseHTTPRequestHandler):
            protocol_version = "HTTP/1.1"

            def log_message(self, *args):
                pass

            def read_body(self):
                if "chunked" in self.headers.get("Transfer-Encoding", "").lower():
                    parts = []
                    while True:
                        size = int(self.rfile.readline().split(b";")[0].strip(), 16)
                        if size == 0:
                            while self.rfile.readline() not in (b"\r\n", b"\n", b""):
                                pass
                            return b"".join(parts)
                        parts.append(self.rfile.read(size))
                        self.rfile.readline()
                length = int(self.headers.get("Content-Length", "0"))
                return self.rfile.read(length) if length else b""

            def forward(self):
                url = urllib.parse.urlsplit(self.path)
                body = self.read_body()
                headers = {k: v for k, v in self.headers.items()
                           if k.lower() not in proxy.HOP_BY_HOP}
                if body or self.command in ("PUT", "POST"):
                    headers["Content-Length"] = str(len(body))
                kind = kind_of(self.command, url.path, url.query, {k.lower() for k in headers})
                upstream = http.client.HTTPConnection(url.hostname, url.port or 80, timeout=600)
                try:
                    target = url.path + (f"?{url.query}" if url.query else "")
                    upstream.request(self.command, target, body=body, headers=headers)
                    reply = upstream.getresponse()
                    data = reply.read()
                    self.send_response(reply.status)
                    for name, value in reply.getheaders():
                        if name.lower() not in proxy.HOP_BY_HOP | {"server", "date"}:
                            self.send_header(name, value)
                    if self.command == "HEAD":
                        self.send_header("Content-Length", reply.getheader("Content-Length", "0"))
                    else:
                        self.send_header("Content-Length", str(len(data)))
                    self.end_headers()
                    if self.command != "HEAD":
                        self.wfile.write(data)
                finally:
                    upstream.close()
                with proxy.lock:
                    proxy.requests[kind] += 1
                    proxy.sent[kind] += len(body)
                    proxy.received[kind] += len(data)

            do_GET = do_PUT = do_POST = do_DELETE = do_HEAD = forward

        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.server.daemon_threads = True
        self.url = f"http://127.0.0.1:{self.server.server_address[1]}"
        self.thread = threading.Thread(target=self.server.serve_forever, daemon=True)
        self.thread.start()

    def stop(self):
        self.server.shutdown()
        self.server.server_close()

    def data_bytes(self):
        """The object's bytes that passed through: the bodies of the answers to GETs of objects
        and of PUTs of objects and parts."""
        got = sum(n for kind, n in self.received.items() if kind.startswith("GetObject"))
        put = self.sent["PutObject"] + self.sent["UploadPart"]
        return got, put


def header_floor(pieces):
    """The fewest bytes through vorn for pieces that each after the first begin with the
    header, where a part other than the last must be at least PART_MIN: the first part of each
    such piece is sent by vorn (the header, then the input's bytes after the piece's start,
    which vorn reads first)."""
    return (pieces - 1) * (2 * PART_MIN - len(HEADER))


def bytes_row(case, cmd, env, size, clean, check):
    """The bytes through vorn in one run of cmd through a counting proxy, against the most the
    split may move (a share of the object), with the requests by kind."""
    limit = int(size * MOST_BYTES_SHARE)
    target = f"at most {MOST_BYTES_SHARE:.0%} of the object ({limit / MIB:.1f} MiB)"
    proxy = CountingProxy()
    try:
        clean()
        seconds = run(cmd, dict(env, HTTP_PROXY=proxy.url))
        pieces = check()
    except benchlib.CommandFailed as fault:
        return Result(case, "-", target, "ERROR", str(fault))
    except benchlib.TimedOut as stop:
        return Result(case, "-", target, "FAIL", f"stopped after {stop.seconds:.0f} s")
    finally:
        clean()
        proxy.stop()
    got, put = proxy.data_bytes()
    through = got + put
    kinds = ", ".join(f"{kind} {count}" for kind, count in sorted(proxy.requests.items()))
    all_bodies = sum(proxy.sent.values()) + sum(proxy.received.values())
    detail = (f"GET bodies {got / MIB:.2f} MiB + PUT and UploadPart bodies {put / MIB:.2f} MiB "
              f"({through / size:.3%} of {size / MIB:.0f} MiB); requests: {kinds}; every body "
              f"either way {all_bodies / MIB:.2f} MiB; {seconds:.2f} s through the proxy; "
              f"{pieces} pieces, whose floor on a store with a {PART_MIN // MIB} MiB least part "
              f"is {header_floor(pieces) / MIB:.1f} MiB")
    return Result(case, f"{through / MIB:.2f} MiB", target,
                  "PASS" if through <= limit else "FAIL", detail)


# ---------------------------------------------------------------- rows


def missing_tools():
    """Why the rows cannot run here, or ""."""
    if not shutil.which("moto_server"):
        return "moto_server is not installed (pip install 'moto[server]')"
    if boto3 is None:
        return "boto3 is not installed"
    if not shutil.which("aws"):
        return "the aws CLI is not installed (Debian's awscli; `scripts/deps.sh bench`)"
    if not os.access(VORN, os.X_OK):
        return f"{VORN} is not built"
    return ""


def rows(ctx):
    count = -(-ctx.size // PIECE)
    big_name = f"s3://{BUCKET}/big.csv"
    server_split = [VORN, big_name, f"-s{PIECE // MIB}M", "-n$0A", "--header",
                    f"-Os3://{BUCKET}/p/", "-q"]
    peer_split = ["sh", "-c", f"aws s3 cp {big_name} - | split -C {PIECE // MIB}M - x && "
                  f"aws s3 cp . s3://{BUCKET}/q/ --recursive --only-show-errors"]
    local_split = [VORN, "big.csv", f"-s{PIECE // MIB}M", f"-Os3://{BUCKET}/p2/", "-q"]
    peer_local = ["sh", "-c", f"split -b {PIECE // MIB}M ../big.csv x && "
                  f"aws s3 cp . s3://{BUCKET}/q2/ --recursive --only-show-errors"]
    here = pathlib.Path(".")
    cases = [
        (f"`{Cmd(server_split, here).text()}` vs `{Cmd(peer_split, here).text()}`", 0.2),
        (f"bytes through vorn in `{Cmd(server_split, here).text()}`",
         f"{MOST_BYTES_SHARE:.0%} of the object"),
        (f"`{Cmd(local_split, here).text()}` vs `{Cmd(peer_local, here).text()}`", 0.8),
    ]

    def skipped(reason):
        return [Result(case, "-", f"at most {limit}", "SKIP", reason) for case, limit in cases]

    missing = missing_tools()
    if missing:
        yield from skipped(missing)
        return
    data = ctx.inputs._get("big.csv", lambda p: write_csv(p, ctx.size))
    where = benchlib.run_dir(ctx.root, "objects", [data])
    peer_dir = where / "peer"
    peer_dir.mkdir()
    moto_tmp = where / "moto-tmp"
    moto_tmp.mkdir()
    # moto reads an object whole for every ranged GET and every UploadPartCopy of it (0.5 s for
    # 1 GiB here, one request at a time), from memory or from a temporary file alike: objects
    # past 16 MiB go to files in the work directory, sparing the memory of a shared machine.
    moto = Moto(moto_tmp, 16 * MIB)
    try:
        store = Store(moto.url)
        env = tool_env(ctx.root, moto.url)
        store.s3.create_bucket(Bucket=BUCKET)
        start = time.perf_counter()
        store.s3.upload_file(str(data), BUCKET, "big.csv")
        print(f"   (put big.csv in the store, {ctx.size / MIB:.0f} MiB, in "
              f"{time.perf_counter() - start:.1f} s)", flush=True)

        def clean_store(prefix):
            return lambda: store.delete(prefix)

        def clean_peer(prefix):
            def clean():
                for entry in os.scandir(peer_dir):
                    os.unlink(entry.path)
                store.delete(prefix)
            return clean

        ours = Cmd(server_split, where)
        in_pieces = expect_objects(store, "p/", ctx.size, count, header=True, at_lines=True,
                                   end_marks=True)
        peer = Cmd(peer_split, peer_dir)
        yield ratio_row(cases[0][0], cases[0][1], ours, peer, env, clean_store("p/"),
                        clean_peer("q/"), in_pieces, expect_objects(store, "q/", ctx.size,
                                                                    count, at_lines=True))
        yield bytes_row(cases[1][0], ours, env, ctx.size, clean_store("p/"), in_pieces)
        yield ratio_row(cases[2][0], cases[2][1], Cmd(local_split, where),
                        Cmd(peer_local, peer_dir), env, clean_store("p2/"), clean_peer("q2/"),
                        expect_objects(store, "p2/", ctx.size, count, at_lines=True,
                                       end_marks=True),
                        expect_objects(store, "q2/", ctx.size, count))
    finally:
        moto.stop()


if __name__ == "__main__":
    benchlib.main(__import__(__name__))
