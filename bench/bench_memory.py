#!/usr/bin/env python3
"""Peak resident memory (GNU time's %M) of vorn's kinds of run on the big input and on a sparse
input five times its size, and of crlines: each must stay flat, whatever the input's size. A
vorn run may hold one copy buffer (1 MiB) for each thread that copies, beside its 8 MiB."""
import benchlib
from benchlib import CRLINES, VORN, Cmd, MIB, Result

LIMIT_KIB = 8 * 1024


def rows(ctx):
    threads = benchlib.default_threads(ctx.inputs.big())
    target = f"at most {LIMIT_KIB // 1024} MiB"
    if not benchlib.have_gnu_time():
        yield Result("peak resident memory", "-", target, "SKIP",
                     f"{benchlib.GNU_TIME} not found (Debian package time)")
        return
    big, marked, lf = ctx.inputs.big(), ctx.inputs.marked(), ctx.inputs.lf()
    sparse = ctx.inputs.sparse(5 * ctx.size)
    where = benchlib.run_dir(ctx.root, "memory", [big, marked, lf, sparse])
    keep = tuple(p.name for p in (big, marked, lf, sparse))
    commands = [
        Cmd([VORN, big.name, "-p4", "-q"], where, keep=keep),
        Cmd([VORN, big.name, "-p4", "-x", "-z", "-q"], where, keep=keep),
        Cmd([VORN, sparse.name, "-p4", "-x", "-z", "-q"], where, keep=keep),
        Cmd([VORN, marked.name, "-w", "-n#:", "-h", "-q", "-m2000"], where, keep=keep),
        Cmd([CRLINES], where, stdin=lf, stdout=where / "out", keep=keep),
    ]
    for cmd in commands:
        kib = benchlib.peak_rss_kib(cmd)
        benchlib.clean(cmd)
        size = (where / (cmd.argv[1] if cmd.argv[0] == VORN else lf.name)).stat().st_size
        limit = LIMIT_KIB + (threads * 1024 if cmd.argv[0] == VORN else 0)
        shown = (f"at most {limit // 1024} MiB ({threads} copy threads)" if cmd.argv[0] == VORN
                 else target)
        yield Result(f"peak resident memory of `{cmd.text()}` ({size / MIB:.0f} MiB input)",
                     f"{kib / 1024:.1f} MiB", shown, "PASS" if kib <= limit else "FAIL")


if __name__ == "__main__":
    benchlib.main(__import__(__name__))
