"""vorn's split against the reference model of splitmodel.py.

A seeded run of random inputs and settings: every case runs the real vorn in
a fresh directory and compares the files it leaves (every piece byte for byte,
and the set of names), the exit code and, for the runs without -Q, the report
lines, with what the model says.  The inputs are built so that return strings
often straddle the ends of 4096-byte blocks and the pieces' boundaries, search
limits are often reached, and ranges often start mid-file.

    VORN_DIFF_SEED=n     the seed (default below); it is printed
    VORN_DIFF_CASES=n    how many random cases (default 600)
    VORN_DIFF_CASE=i     run only case i of the seed
    VORN_DIFF_KEEP=dir   keep the input of every failing case in dir
    VORN_DIFF_STORE=n    every n-th case runs through an S3 store too (default
                         20; 0 for none)

Every n-th case also runs through a store of the test's own (moto_server on
127.0.0.1): its input an object split into local pieces, a local file split
into piece objects, and an object split into objects, each of which must
leave the model's pieces, exit code and report lines (the names shown cut to
their name parts). Where moto_server or boto3 is missing that share is
skipped, and says so.

Every case whose split needs no size (-S, -W, or a single piece) runs a
second time with its input a FIFO of the same name, which vorn reads as a
stream: it must leave the same pieces, exit code and report lines.

The hand-picked cases at the end give their pieces in full.
"""
import os
import pathlib
import random
import shutil
import sys
import tempfile
import threading

import subprocess
import unittest

import harness
import splitmodel
import store
from splitmodel import BLOCK, Settings

DEFAULT_SEED = 20240605
EMPTY_RANGE_LINE = "No bytes to extract: no output file written."


# ---------------------------------------------------------------- arguments

def encode_return_str(b, rng):
    """The -N text for the bytes b: printable bytes as they are, the others
    (and "$" and the double quote) as dollar codes in either case."""
    out = []
    for c in b:
        if 33 <= c <= 126 and chr(c) not in '$"' and rng.random() < 0.8:
            out.append(chr(c))
        else:
            code = "%02X" % c
            out.append("$" + (code.lower() if rng.random() < 0.3 else code))
    return "".join(out)


def real_text(x, rng):
    """A number as -B, -E, -S or -L accept it."""
    if x == int(x):
        n = int(x)
        if n >= 1000 and n % 100 == 0 and rng.random() < 0.3:
            return f"{n / 1000:g}E3"
        return str(n)
    return repr(x)


def swap_case(b, rng):
    return bytes((c ^ 32) if (65 <= c <= 90 or 97 <= c <= 122) and rng.random() < 0.5 else c
                 for c in b)


RETURN_STRINGS = [b"\r\n", b"\n", b"#:", b"MSG:", b"ab", b"xYz", b"\x00\xff", b"\r\n\r\n",
                  b"END", b"q", b"\x1a", b"\xe9t"]


def make_case(rng):
    """One random case: (input bytes, Settings, arguments, -Q given).

    An input whose extension is a number never gets a range that begins
    beyond its end: the count of pieces that -S gives such a range (which the
    check of the numeric extension uses) is left open."""
    s = Settings()
    args = []

    # The input.
    r = rng.random()
    if r < 0.03:
        size = 0
    elif r < 0.2:
        size = rng.randint(1, 300)
    elif r < 0.35:
        size = rng.choice([1, 2, 3, 4]) * BLOCK + rng.choice([-2, -1, 0, 0, 0, 1, 2])
    else:
        size = rng.randint(301, 5 * BLOCK)
    r = rng.random()
    if r < 0.75:
        s.input_name = "FOO.BAR"
    elif r < 0.85:
        s.input_name = "FOO"
    else:
        s.input_name = rng.choice(["FOO.2", "FOO.3", "FOO.5", "FOO.0", "FOO.007"])
    typed_name = swap_case(s.input_name.encode(), rng).decode()

    # The range.
    r = rng.random()
    numeric_name = s.input_name[4:].isdigit()
    if r < 0.5 or size == 0:
        pass
    elif r < 0.8:
        near = rng.choice([rng.randint(1, size), (size // 2) + 1,
                           max(1, BLOCK * rng.randint(0, 3) + rng.randint(-3, 3))])
        s.begin = max(0, near)
        if numeric_name:
            s.begin = min(s.begin, size)   # no empty range: see make_case's note
        if rng.random() < 0.15:
            s.begin += 0.5
        if rng.random() < 0.4:
            s.end = rng.randint(int(s.begin), max(int(s.begin), size + 50))
    elif r < 0.95:
        s.end = rng.randint(1, size + 100)
        if rng.random() < 0.15:
            s.end += 0.75
    elif not numeric_name:
        s.begin = size + rng.randint(1, 3)       # beyond the end
    if s.begin != 1:
        args.append("-B" + real_text(s.begin, rng))
    elif rng.random() < 0.05:
        args.append("-B1")
    if s.end != splitmodel.WHOLE_FILE_END:
        args.append("-E" + real_text(s.end, rng))
    elif rng.random() < 0.03:
        args.append("-E99999999")

    # The mode.
    mode_args = []
    r = rng.random()
    if r < 0.15:
        pass                                      # the default number of pieces
    elif r < 0.45:
        s.num_partitions = rng.choice([1, 2, 3, 4, 5, 7, rng.randint(8, 40), rng.randint(50, 400)])
        mode_args.append(f"-P{s.num_partitions}")
    elif r < 0.8:
        s.mode = "S"
        s.partition_size = rng.choice([
            rng.randint(1, 50), rng.randint(51, 3000), BLOCK + rng.randint(-100, 100),
            BLOCK, BLOCK * 2, rng.randint(3000, 9000), rng.randint(1, 4000) + 0.5])
        mode_args.append("-S" + real_text(s.partition_size, rng))
    else:
        s.break_each = True
        if rng.random() < 0.3:
            s.num_partitions = rng.randint(1, 9)
            mode_args.append(f"-P{s.num_partitions}")
        mode_args.append("-W")
    args += mode_args

    # Return string or exact breaks.
    r = rng.random()
    if r < 0.35:
        rs = b"\r\n"
        if rng.random() < 0.3:
            args.append("-N" + encode_return_str(rs, rng))
    elif r < 0.98 or harness.HOST != "posix":  # -N"" reaches vorn on Windows quoted
        rs = rng.choice(RETURN_STRINGS)
        if rng.random() < 0.2:
            rs = bytes(rng.choice(b"ab\r\n#:") for _ in range(rng.randint(1, 4)))
        if rng.random() < 0.5:
            rs = swap_case(rs, rng)
        args.append("-N" + encode_return_str(rs, rng))
    else:
        rs = b""
        args.append('-N""')
    s.return_str = rs
    if rng.random() < 0.2:
        s.use_return = False
        args.append("-X")
    elif rng.random() < 0.05:
        args.append("-R")
    if rng.random() < 0.25:
        s.break_after = False
        args.append("-H")
    elif rng.random() < 0.05:
        args.append("-A")
    if rng.random() < 0.3:
        s.ignore_case = False
        args.append("-C")

    # The search limit.
    r = rng.random()
    if r < 0.35:
        s.search_limit = rng.randint(1, 60)
    elif r < 0.5:
        s.search_limit = rng.choice([95, 96, 97, 98, 100, 1000, 4095, 4096, 4097])
    elif r < 0.55:
        s.search_limit = 0
    elif r < 0.6:
        s.search_limit = rng.randint(1, 200) + 0.5
    if s.search_limit != 1000:
        args.append("-L" + real_text(s.search_limit, rng))

    # Numbers, limits, end marks, directory.
    if rng.random() < 0.2:
        s.start_file_num = rng.choice([0, 0, 2, 3, 5, 9, 32766])
        args.append(f"-G{s.start_file_num}")
    if rng.random() < 0.2:
        s.max_pieces = rng.choice([1, 2, 2, 3, 4, 0, -1])
        args.append(f"-M{s.max_pieces}")
    if rng.random() < 0.3:
        s.no_ctrl_z = True
        args.append("-Z")
    if rng.random() < 0.08:
        s.trample = True
        args.append("-T")
    if rng.random() < 0.06:
        s.output_dir = "sub"
        args.append("-Osub")
        s.output_dir_exists = rng.random() < 0.5
    quiet = rng.random() < 0.8
    if quiet:
        args.append("-Q")

    # Keep -W after -P so that -W decides the mode, and the name anywhere.
    rng.shuffle(args)
    for a in mode_args:
        args.remove(a)
    args += mode_args
    args.insert(rng.randint(0, len(args)), typed_name)

    data = make_input(rng, size, s)
    return data, s, args, quiet


def make_input(rng, size, s):
    """Bytes of the given size: a filler, with the return string (whole, in
    another case, or only its first bytes) planted near the ends of blocks,
    near the pieces' boundaries and near the search limit past them."""
    rs = s.return_str or b"\r\n"
    style = rng.choice(["text", "sparse", "noisy"])
    if style == "text":
        buf = bytearray()
        while len(buf) < size:
            buf += bytes(rng.choice(b"abcdefghij ") for _ in range(rng.randint(0, 150)))
            buf += b"\r\n"
        buf = buf[:size]
    elif style == "sparse":
        buf = bytearray(b"." * size)
    else:
        alphabet = b"..." + rs + b"xY\n"
        buf = bytearray(rng.choice(alphabet) for _ in range(size))
    if size == 0:
        return b""

    plan = splitmodel.make_plan(size, s)
    first = plan.first if plan.outcome == "ok" else 0
    piece = plan.piece_size if plan.outcome == "ok" and plan.piece_size > 0 else 1000
    limit = int(plan.search_limit) if plan.outcome == "ok" else 1000
    spots = []
    for k in range(0, size // BLOCK + 2):
        spots += [first + k * BLOCK + d for d in range(-len(rs) - 1, 2)]
    for k in range(1, 6):
        spots += [first + k * piece + d for d in range(-len(rs), 2)]
        spots += [first + k * piece + limit + d for d in range(-len(rs) - 1, 2)]
    spots = [p for p in spots if 0 <= p < size]
    for p in rng.sample(spots, min(len(spots), rng.randint(0, 12))):
        r = rng.random()
        if r < 0.6:
            what = rs
        elif r < 0.8:
            what = swap_case(rs, rng)
        else:
            what = rs[:max(1, len(rs) - 1)]
        what = what[:size - p]
        buf[p:p + len(what)] = what
    return bytes(buf)


# ---------------------------------------------------------------- running

def streams(s):
    """True when the split needs no size, so that a stream can be split so:
    -S, -W, or a single piece (a range's default)."""
    if s.mode == "S" or s.break_each:
        return True
    begin = max(s.begin, 1)
    default = 2 if (begin == 1 and s.end == splitmodel.WHOLE_FILE_END) else 1
    return (s.num_partitions if s.num_partitions != 999 else default) == 1


def numeric_extension_with_size(s):
    """-S on an input named with a number: a stream, whose count of pieces is
    not known, keeps every number a piece may get clear of it, where a file
    keeps only those its count gives."""
    return s.mode == "S" and not s.break_each and s.input_name[4:].isdigit()


class FifoFeed:
    """The input as a FIFO that a thread fills, in writes of random sizes, so
    that vorn's reads seldom end where its blocks do. The writer has the FIFO
    open before vorn starts (a reader held here lets its open return at
    once): vorn, which never waits for a writer to come, then reads every
    byte however late the thread gets to run."""

    def __init__(self, path, data, rng):
        os.mkfifo(path)
        self.path = path
        self.keep = os.open(path, os.O_RDONLY | os.O_NONBLOCK)
        opened = threading.Event()
        sizes = [rng.choice([1, 2, 7, 100, 1000, 4095, 4097, 9000]) for _ in range(64)]
        self.thread = threading.Thread(target=self._write, args=(data, sizes, opened),
                                       daemon=True)
        self.thread.start()
        opened.wait(timeout=10)

    def _write(self, data, sizes, opened):
        try:
            with open(self.path, "wb", buffering=0) as f:
                opened.set()
                at = 0
                for size in sizes:
                    f.write(data[at:at + size])
                    at += size
                f.write(data[at:])
        except OSError:
            pass                   # vorn stopped before the end of the input
        opened.set()

    def close(self):
        """Lets the writer go when vorn stopped before the end: with no reader
        left its writes fail."""
        os.close(self.keep)
        self.thread.join(timeout=10)


def put_old_pieces(workdir, pieces, input_name, rng):
    """Files in the pieces' places for -T to replace: empty, shorter or
    longer than the piece, so that a byte of theirs left behind shows."""
    for name, data in pieces.items():
        if name == input_name:
            continue
        size = rng.choice([0, max(len(data) // 2, 1), len(data) + rng.randint(1, 9000)])
        (workdir / name).write_bytes(b"OLD!" * (size // 4) + b"O" * (size % 4))


def run_case(data, s, args, quiet, workdir, through_fifo=False):
    """Runs vorn and the model; returns a list of differences (empty when they
    agree). through_fifo: the input is a FIFO that vorn reads as a stream."""
    for entry in workdir.iterdir():
        if entry.is_dir():
            shutil.rmtree(entry)
        else:
            entry.unlink()
    feed = None
    if through_fifo:
        feed = FifoFeed(workdir / s.input_name, data, random.Random(len(data)))
    else:
        (workdir / s.input_name).write_bytes(data)
    if s.output_dir and getattr(s, "output_dir_exists", False):
        (workdir / s.output_dir.upper()).mkdir()
    want = splitmodel.split(data, s)
    made_as = s.output_dir.upper() if getattr(s, "output_dir_exists", False) else s.output_dir
    prefix = made_as + "/" if s.output_dir else ""
    want_files = {prefix + want.name(p.num): p.data for p in want.pieces}
    if s.trample and (not s.output_dir or getattr(s, "output_dir_exists", False)):
        put_old_pieces(workdir, want_files, s.input_name, random.Random(len(data)))
    got = harness.vorn(args, cwd=workdir)
    if feed:
        feed.close()
    diffs = []

    if got.rc != want.rc:
        diffs.append(f"exit code {got.rc}, model {want.rc} ({want.outcome}); "
                     f"last lines {got.lines[-3:]!r}, error output {got.err[-300:]!r}")
    if not through_fifo and (workdir / s.input_name).read_bytes() != data:
        diffs.append("the input file was changed")

    # The files left behind, as paths below the working directory.
    # A directory vorn makes is spelled as typed; one that exists in
    # another case is found.
    got_files = {}
    for entry in workdir.rglob("*"):
        rel = entry.relative_to(workdir).as_posix()
        if entry.is_file() and rel != s.input_name:
            got_files[rel] = entry.read_bytes()
    missing = sorted(set(want_files) - set(got_files))
    extra = sorted(set(got_files) - set(want_files))
    if missing:
        diffs.append(f"pieces not written: {missing[:5]}{'...' if len(missing) > 5 else ''}")
    if extra:
        diffs.append(f"files not expected: {extra[:5]}{'...' if len(extra) > 5 else ''}")
    for name in sorted(set(want_files) & set(got_files)):
        g, w = got_files[name], want_files[name]
        if g != w:
            at = next((i for i in range(min(len(g), len(w))) if g[i] != w[i]), min(len(g), len(w)))
            diffs.append(f"{name}: {len(g)} bytes, model {len(w)}; first difference at "
                         f"offset {at}: {g[at:at + 8]!r} vs {w[at:at + 8]!r}")

    # The screen.
    lines = got.lines
    out_dir_text = s.output_dir.upper() + "\\" if s.output_dir else ""
    if want.outcome == "param_error":
        pass
    elif want.outcome == "empty":
        if (quiet and lines != [EMPTY_RANGE_LINE]) or EMPTY_RANGE_LINE not in lines:
            diffs.append(f"screen {lines[-3:]!r}, model {[EMPTY_RANGE_LINE]!r}")
    elif want.outcome == "self":
        pass                       # the message is the program's own
    elif want.outcome == "numeric_ext":
        two = ["You cannot vorn a file with a numeric extension if that ",
               "file would be overwritten by an output file."]
        if (lines if quiet else lines[9:]) != [t.rstrip() for t in two]:
            diffs.append(f"screen {lines[-3:]!r}")
    else:
        report = splitmodel.report_lines(want, s, out_dir_text)
        shown = lines if quiet else lines[9:]
        if quiet:
            report = [t for t in report if t in ("Too many output files",) or
                      t.startswith("Output file ") or t.startswith("Use -T")]
        if shown != report:
            first = next((i for i in range(min(len(shown), len(report)))
                          if shown[i] != report[i]), min(len(shown), len(report)))
            diffs.append(f"report line {first}: {shown[first:first + 2]!r}, "
                         f"model {report[first:first + 2]!r}")
        if not quiet and not s.break_each and not through_fifo:
            rows = ["  Number of partitions: " + str(want.num_partitions).rjust(9),
                    "        Partition size: " + splitmodel.count_format(want.piece_size)]
            for row in rows:
                if not any(row in line for line in lines[:9]):
                    diffs.append(f"no panel row {row!r}")
    return diffs


class Differential(harness.TempDirTest):
    def test_random_cases_agree_with_the_model(self):
        seed = int(os.environ.get("VORN_DIFF_SEED", DEFAULT_SEED))
        count = int(os.environ.get("VORN_DIFF_CASES", 600))
        only = os.environ.get("VORN_DIFF_CASE")
        keep = os.environ.get("VORN_DIFF_KEEP")
        indices = [int(only)] if only is not None else range(count)
        print(f"\nseed {seed}, {len(indices)} cases", file=sys.stderr)
        failures = []
        seen = {}
        for i in indices:
            rng = random.Random(f"{seed}:{i}")
            data, s, args, quiet = make_case(rng)
            outcome = splitmodel.split(data, s, seen).outcome
            seen[outcome] = seen.get(outcome, 0) + 1
            diffs = run_case(data, s, args, quiet, self.dir)
            if (harness.HOST == "posix" and streams(s)
                    and not numeric_extension_with_size(s)):
                stream_diffs = run_case(data, s, args, quiet, self.dir, through_fifo=True)
                diffs += ["read as a stream: " + d for d in stream_diffs]
                seen["read as a stream"] = seen.get("read as a stream", 0) + 1
            if diffs:
                failures.append(i)
                print(f"case {i} (VORN_DIFF_SEED={seed} VORN_DIFF_CASE={i}): "
                      f"input {s.input_name} of {len(data)} bytes, arguments {args}"
                      + (" (directory SUB made beforehand)"
                         if getattr(s, "output_dir_exists", False) else ""),
                      file=sys.stderr)
                for d in diffs:
                    print("    " + d, file=sys.stderr)
                if keep:
                    pathlib.Path(keep).mkdir(parents=True, exist_ok=True)
                    (pathlib.Path(keep) / f"case{i}.bin").write_bytes(data)
        print("covered: " + ", ".join(f"{k} {v}" for k, v in sorted(seen.items())),
              file=sys.stderr)
        self.assertEqual(failures, [], f"{len(failures)} of {len(indices)} cases differ "
                                       f"(seed {seed})")


# ---------------------------------------------------------------- through a store

def through_the_store(s):
    """True for a case that a store can take as it stands: no directory of
    its own (-O is the store's), no old pieces for -T, no input named with a
    number (whose check looks at the pieces' place), none that would be its
    own piece."""
    return not (s.output_dir or s.trample or s.input_name[4:].isdigit())


def run_store_case(data, s, args, quiet, workdir, st, bucket, tag, source, target, threads=None):
    """Runs vorn with the input an object (source "object") or a file and
    the pieces objects (target "object") or files in a directory, on
    `threads` copy threads (None: as many as vorn takes); returns the
    differences from the model."""
    for entry in workdir.iterdir():
        if entry.is_dir():
            shutil.rmtree(entry)
        else:
            entry.unlink()
    at = next(k for k, a in enumerate(args) if not a.startswith("-") and
              a.upper() == s.input_name)
    typed = args[at]
    args = list(args)
    if source == "object":
        st.put(bucket, f"{tag}/in/{typed}", data)
        args[at] = f"s3://{bucket}/{tag}/in/{typed}"
    else:
        (workdir / typed).write_bytes(data)
    args.append(f"-Os3://{bucket}/{tag}/out/" if target == "object" else "-Opieces")
    if threads is not None:
        args.append(f"--threads={threads}")
    proc = subprocess.run(harness.command(harness.VORN, args), cwd=workdir,
                          stdin=subprocess.DEVNULL, capture_output=True, timeout=60,
                          env=st.environment())
    got = harness.Result(proc)
    if target == "object":
        prefix = f"{tag}/out/"
        got_files = {key[len(prefix):]: body for key, body in st.objects(bucket, prefix).items()}
    else:
        got_files = {p.name: p.read_bytes() for p in (workdir / "pieces").glob("*")}
    want = splitmodel.split(data, s)
    want_files = {want.name(p.num): p.data for p in want.pieces}

    diffs = []
    if got.rc != want.rc:
        diffs.append(f"exit code {got.rc}, model {want.rc} ({want.outcome}); "
                     f"last lines {got.lines[-3:]!r}, error output {got.err[-300:]!r}")
    if store.SECRET.encode() in got.out + got.err:
        diffs.append("the secret key was shown")
    if sorted(got_files) != sorted(want_files):
        diffs.append(f"pieces {sorted(got_files)[:5]}, model {sorted(want_files)[:5]}")
    for name in sorted(set(want_files) & set(got_files)):
        if got_files[name] != want_files[name]:
            diffs.append(f"{name}: {len(got_files[name])} bytes, model {len(want_files[name])}")
    if st.open_uploads(bucket):
        diffs.append(f"uploads left open: {st.open_uploads(bucket)}")
    lines = got.lines
    if want.outcome == "param_error":
        pass
    elif want.outcome == "empty":
        if EMPTY_RANGE_LINE not in lines:
            diffs.append(f"screen {lines[-3:]!r}, model {[EMPTY_RANGE_LINE]!r}")
    else:
        report = splitmodel.report_lines(want, s, "PIECES\\")
        if quiet:
            report = [t for t in report if t in ("Too many output files",) or
                      t.startswith("Output file ") or t.startswith("Use -T")]
        shown = store.shown(lines if quiet else lines[9:])
        if shown != store.shown(report):
            diffs.append(f"report {(lines if quiet else lines[9:])[-3:]!r}, "
                         f"model {report[-3:]!r}")
    return diffs


class ThroughTheStore(harness.TempDirTest):
    DIRECTIONS = [("object", "local"), ("local", "object"), ("object", "object")]

    @classmethod
    def setUpClass(cls):
        reason = store.unavailable()
        if reason:
            raise unittest.SkipTest(f"the cases through a store: {reason}")
        cls.store = store.Store()

    @classmethod
    def tearDownClass(cls):
        cls.store.stop()

    def test_a_share_of_the_cases_through_a_store(self):
        seed = int(os.environ.get("VORN_DIFF_SEED", DEFAULT_SEED))
        count = int(os.environ.get("VORN_DIFF_CASES", 600))
        every = int(os.environ.get("VORN_DIFF_STORE", 20))
        only = os.environ.get("VORN_DIFF_CASE")
        if every <= 0:
            self.skipTest("VORN_DIFF_STORE=0")
        indices = [int(only)] if only is not None else range(0, count, every)
        bucket = self.store.new_bucket("diff")
        failures, ran = [], 0
        for i in indices:
            data, s, args, quiet = make_case(random.Random(f"{seed}:{i}"))
            if not through_the_store(s):
                continue
            ran += 1
            # Every other case on one copy thread, the run's own: the pieces
            # are then made at their reports, not ahead on the threads.
            threads = 1 if ran % 2 else None
            for source, target in self.DIRECTIONS:
                tag = f"c{i}-{source[0]}{target[0]}"
                diffs = run_store_case(data, s, args, quiet, self.dir, self.store, bucket, tag,
                                       source, target, threads)
                if diffs:
                    failures.append((i, source, target))
                    print(f"case {i} (VORN_DIFF_SEED={seed} VORN_DIFF_CASE={i}) from "
                          f"{source} to {target}, threads {threads or 'default'}: input {s.input_name} of {len(data)} bytes, "
                          f"arguments {args}", file=sys.stderr)
                    for d in diffs:
                        print("    " + d, file=sys.stderr)
        print(f"\nthrough a store: {ran} cases, 3 ways each", file=sys.stderr)
        self.assertGreater(ran, 0)
        self.assertEqual(failures, [], f"{len(failures)} runs through the store differ")


# ---------------------------------------------------------------- by hand

def with_bytes(size, fill=b"x", **at):
    """size bytes of fill, with the bytes given as pos=b"..." at 1-based positions."""
    buf = bytearray(fill * size)
    for pos, b in at.items():
        p = int(pos[1:]) - 1
        buf[p:p + len(b)] = b
    return bytes(buf)


class HandPicked(harness.TempDirTest):
    """Each case: the input, the arguments, the model's settings, and the
    pieces in full.  The model and vorn must both give exactly those pieces."""

    def check(self, data, args, settings, pieces, rc=0, lines=None, name="FOO.BAR"):
        settings.input_name = name
        res = splitmodel.split(data, settings)
        self.assertEqual(res.rc, rc, "model")
        self.assertEqual([(res.name(p.num), p.data) for p in res.pieces], pieces, "model")
        self.write(name, data)
        got = self.vorn([name, *args])
        self.assertEqual(got.rc, rc)
        files = {p.name: p.read_bytes() for p in self.dir.iterdir() if p.name != name}
        self.assertEqual(files, dict(pieces))
        self.assertEqual(self.dir.joinpath(name).read_bytes(), data)
        if lines is not None:
            self.assertEqual(got.lines, lines)
        return got

    def test_each_occurrence_with_an_occurrence_at_a_piece_start(self):
        # a b CR LF CR LF c d: the CR LF right at the start of the second piece
        # does not end it.
        self.check(b"ab\r\n\r\ncd", ["-W", "-Q"], Settings(break_each=True),
                   [("FOO.1", b"ab\r\n\x1a"), ("FOO.2", b"\r\ncd\x1a")])

    def test_each_occurrence_before_the_string(self):
        self.check(b"ab\r\ncd\r\nef", ["-W", "-H", "-Q", "-Z"],
                   Settings(break_each=True, break_after=False, no_ctrl_z=True),
                   [("FOO.1", b"ab"), ("FOO.2", b"\r\ncd"), ("FOO.3", b"\r\nef")])

    def test_return_string_ending_on_the_last_byte_of_a_full_block(self):
        # Boundary after 4000 bytes; CR LF at 4095-4096: the piece takes the
        # whole first block.
        data = with_bytes(8192, p4095=b"\r\n")
        self.check(data, ["-S4000", "-Z", "-Q"], Settings(mode="S", partition_size=4000,
                                                          no_ctrl_z=True),
                   [("FOO.1", data[:4096]), ("FOO.2", data[4096:])])

    def test_two_byte_string_beginning_on_the_last_byte_of_a_full_block(self):
        # CR at 4096, LF at 4097: accepted on the CR; the piece ends before
        # byte 4096, which begins the next piece.
        data = with_bytes(8192, p4096=b"\r\n")
        self.check(data, ["-S4000", "-Z", "-Q"], Settings(mode="S", partition_size=4000,
                                                          no_ctrl_z=True),
                   [("FOO.1", data[:4095]), ("FOO.2", data[4095:])])

    def test_first_byte_of_the_string_ending_a_short_last_block(self):
        # The range's only block holds 3000 bytes, ending with CR: no match;
        # the piece runs to the end of the range.
        data = with_bytes(3000, p3000=b"\r")
        self.check(data, ["-S2500", "-Z", "-Q"], Settings(mode="S", partition_size=2500,
                                                          no_ctrl_z=True),
                   [("FOO.1", data)])

    def test_boundary_96_bytes_before_a_block_end_and_the_limit(self):
        # Boundary at 4000; no CR LF in the 96 bytes to the block's end.  In
        # the next block a CR LF at its positions 902-903 breaks at offset
        # 96 + 904 = 1000, within the limit ...
        data = with_bytes(8192, p4998=b"\r\n")
        self.check(data, ["-S4000"], Settings(mode="S", partition_size=4000),
                   [("FOO.1", data[:4999] + b"\x1a"), ("FOO.2", data[4999:] + b"\x1a")])
        for p in self.dir.glob("FOO.[0-9]*"):
            p.unlink()
        # ... one byte later the break would be at offset 1001: the piece ends
        # at the end of the first block, with the note.
        data = with_bytes(8192, p4999=b"\r\n")
        got = self.check(data, ["-S4000"], Settings(mode="S", partition_size=4000),
                         [("FOO.1", data[:4096] + b"\x1a"), ("FOO.2", data[4096:] + b"\x1a")])
        self.assertEqual(got.lines[9:11], [
            "Created FOO.1          4097 bytes  (return string not matched)",
            "Created FOO.2          4097 bytes"])

    def test_limit_reached_inside_the_block_ends_the_piece_at_its_boundary(self):
        # Pieces of 100, limit 50.  The first piece finds CR LF at 120-121
        # (break offset 22); the second has none within 50 bytes past its
        # boundary and ends exactly at it, with the note.
        data = with_bytes(300, p120=b"\r\n")
        settings = Settings(mode="S", partition_size=100, search_limit=50, no_ctrl_z=True)
        report = ["Created FOO.1           121 bytes",
                  "Created FOO.2           100 bytes  (return string not matched)",
                  "Created FOO.3            79 bytes",
                  "",
                  "                  ---------",
                  "Total                   300 bytes",
                  "                  =========",
                  "1 piece reached the search limit of 50 bytes: -L sets a longer one."]
        got = self.check(data, ["-S100", "-L50", "-Z"], settings,
                         [("FOO.1", data[:121]), ("FOO.2", data[121:221]),
                          ("FOO.3", data[221:])])
        self.assertEqual(splitmodel.report_lines(splitmodel.split(data, settings), settings),
                         report)
        self.assertEqual(got.lines[9:], report)

    def test_exact_multiple_of_the_block_gives_no_empty_piece(self):
        data = bytes(range(256)) * 32          # 8192 bytes
        self.check(data, ["-S4096", "-X", "-Z", "-Q"],
                   Settings(mode="S", partition_size=4096, use_return=False, no_ctrl_z=True),
                   [("FOO.1", data[:4096]), ("FOO.2", data[4096:])])

    def test_too_many_output_files(self):
        data = b"0123456789"
        self.check(data, ["-P3", "-X", "-M2", "-Q"],
                   Settings(num_partitions=3, use_return=False, max_pieces=2),
                   [("FOO.1", b"0123\x1a"), ("FOO.2", b"4567\x1a")], rc=1,
                   lines=["Too many output files"])

    def test_mixed_case_return_string(self):
        data = b"one msg: two MSG: three Msg: four"
        self.check(data, ["-W", "-Nmsg:", "-Z", "-Q"],
                   Settings(break_each=True, return_str=b"msg:", no_ctrl_z=True),
                   [("FOO.1", b"one msg:"), ("FOO.2", b" two MSG:"), ("FOO.3", b" three Msg:"),
                    ("FOO.4", b" four")])
        for p in self.dir.glob("FOO.[0-9]*"):
            p.unlink()
        self.check(data, ["-W", "-Nmsg:", "-C", "-Z", "-Q"],
                   Settings(break_each=True, return_str=b"msg:", ignore_case=False,
                            no_ctrl_z=True),
                   [("FOO.1", b"one msg:"), ("FOO.2", b" two MSG: three Msg: four")])

    def test_dollar_codes_in_the_return_string(self):
        data = b"k1#:v1#:k2#:v2"
        self.check(data, ["-W", "-N#$3A", "-Z", "-Q"],
                   Settings(break_each=True, return_str=b"#:", no_ctrl_z=True),
                   [("FOO.1", b"k1#:"), ("FOO.2", b"v1#:"), ("FOO.3", b"k2#:"),
                    ("FOO.4", b"v2")])

    def test_range_in_the_middle_with_a_fraction(self):
        # Bytes 3 to 12 (-B3.5 counts from byte 3, -E12.9 to byte 12) in two
        # exact pieces of 5.
        data = b"abcdefghijklmnopqrst"
        self.check(data, ["-B3.5", "-E12.9", "-P2", "-X", "-Z", "-Q"],
                   Settings(begin=3.5, end=12.9, num_partitions=2, use_return=False,
                            no_ctrl_z=True),
                   [("FOO.1", b"cdefg"), ("FOO.2", b"hijkl")])

    def test_fractional_piece_size_is_rounded_up(self):
        data = b"abcdefghij"
        self.check(data, ["-S2.5", "-X", "-Z", "-Q"],
                   Settings(mode="S", partition_size=2.5, use_return=False, no_ctrl_z=True),
                   [("FOO.1", b"abc"), ("FOO.2", b"def"), ("FOO.3", b"ghi"), ("FOO.4", b"j")])

    def test_empty_range_writes_no_piece(self):
        self.check(b"abc", ["-B4", "-Q"], Settings(begin=4), [],
                   lines=[EMPTY_RANGE_LINE])

    def test_piece_numbers_beyond_16_bits(self):
        self.check(b"abcdef", ["-G32767", "-P3", "-X", "-Z", "-Q"],
                   Settings(start_file_num=32767, num_partitions=3, use_return=False,
                            no_ctrl_z=True),
                   [("FOO.32767", b"ab"), ("FOO.32768", b"cd"), ("FOO.32769", b"ef")])

    def test_each_occurrence_reaching_the_input_own_name(self):
        # FOO.3 split at every CR LF: FOO.1 and FOO.2 are written, then the
        # third piece would be the input itself, which exists.
        data = b"a\r\nb\r\nc\r\nd"
        self.check(data, ["-W", "-Q", "-Z"], Settings(break_each=True, no_ctrl_z=True),
                   [("FOO.1", b"a\r\n"), ("FOO.2", b"b\r\n")], rc=1,
                   lines=["Output file FOO.3 already exists.",
                          "Use -T switch to trample over it."], name="FOO.3")


if __name__ == "__main__":
    harness.main()
