#!/usr/bin/env python3
"""The copy on several threads: vorn's splits of the big CR LF input, and its each-occurrence
run on the marked input, at the default number of threads that copy, against split(1), cp(1)
and csplit(1); the exact split on one thread (--threads=1) against cp(1); and the peak resident
memory of runs at the default threads on 1 GiB and 5 GiB inputs, which may grow by one copy
buffer per thread and no more. Skipped, with a note, on a machine of fewer than 4 cores, where
the threads have too few cores to run on."""
import os

import benchlib
from benchlib import VORN, Cmd, MIB, Result

LEAST_CORES = 4
# The memory of a run, and what each thread that copies may add (its copy buffer).
BASE_KIB = 8 * 1024
PER_THREAD_KIB = 1024


def rows(ctx):
    cores = os.cpu_count() or 1
    if cores < LEAST_CORES:
        yield Result("copies on several threads", "-", "-", "SKIP",
                     f"{cores} cores here, fewer than {LEAST_CORES}")
        return
    yield from ratio_rows(ctx)
    yield from memory_rows(ctx)


def ratio_rows(ctx):
    big, marked = ctx.inputs.big(), ctx.inputs.marked()
    where = benchlib.run_dir(ctx.root, "threads", [big, marked])
    keep = (big.name, marked.name)

    def cmd(*argv):
        return Cmd(list(argv), where, keep=keep)

    def pieces(count, end_marks=False, stem="BIG"):
        return benchlib.expect_pieces(where, stem, ctx.size, count, end_marks)

    megabyte_pieces = -(-ctx.size // MIB)
    cp = cmd("cp", big.name, "x")
    pairs = [
        (0.4, cmd(VORN, big.name, "-p4", "-x", "-z", "-q"), cp, pieces(4)),
        (0.3, cmd(VORN, big.name, "-p4", "-q"), cmd("split", "-n", "l/4", big.name),
         pieces(4, True)),
        (0.35, cmd(VORN, big.name, "-s1048576", "-x", "-z", "-q",
                   f"-m{max(1024, megabyte_pieces)}"),
         cmd("split", "-b", "1048576", big.name), pieces(megabyte_pieces)),
        # The text before the first marker is a piece of its own.
        (0.08, cmd(VORN, marked.name, "-w", "-n#:", "-h", "-q", "-m2000"),
         cmd("csplit", "-s", marked.name, "/^#:/", "{*}"), pieces(1001, True, "MARKED")),
        (1.0, cmd(VORN, big.name, "-p4", "-x", "-z", "-q", "--threads=1"), cp, pieces(4)),
    ]
    for limit, a, b, check in pairs:
        yield benchlib.ratio_result(f"`{a.text()}` vs `{b.text()}`", limit, a, b, ctx.runs,
                                    check)


def memory_rows(ctx):
    big = ctx.inputs.big()
    if not benchlib.have_gnu_time():
        yield Result("peak resident memory at the default threads", "-", "-", "SKIP",
                     f"{benchlib.GNU_TIME} not found (Debian package time)")
        return
    five = ctx.inputs.big_times(5)
    where = benchlib.run_dir(ctx.root, "threads-memory", [big, five])
    keep = (big.name, five.name)
    threads = benchlib.default_threads(big)
    limit_kib = BASE_KIB + PER_THREAD_KIB * threads
    target = (f"at most {limit_kib // 1024} MiB (8 MiB + 1 MiB for each of {threads} threads, "
              "the default count worked out as CopyWorkers::DefaultCount does)")
    for path in (big, five):
        for args in (["-p4", "-q"], ["-p4", "-x", "-z", "-q"]):
            cmd = Cmd([VORN, path.name, *args], where, keep=keep)
            kib = benchlib.peak_rss_kib(cmd)
            benchlib.clean(cmd)
            yield Result(f"peak resident memory of `{cmd.text()}` "
                         f"({path.stat().st_size / MIB:.0f} MiB input)",
                         f"{kib / 1024:.1f} MiB", target,
                         "PASS" if kib <= limit_kib else "FAIL")


if __name__ == "__main__":
    benchlib.main(__import__(__name__))
