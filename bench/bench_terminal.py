#!/usr/bin/env python3
"""The terminal renderer's cost: a -W run that writes one piece per line of a 20,000-line file,
with the status panel and a report line per piece shown in a real terminal (a detached 80 x 25
tmux pane), against the same run with -Q in the same kind of pane. Both are timed inside the
pane; the shown run may take at most 25% longer than the quiet one.

VORN_BENCH_PIECES sets another number of pieces."""
import os
import shlex
import shutil
import subprocess
import sys
import statistics
import time

import benchlib
from benchlib import VORN, Result

TMUX = shutil.which("tmux")
PIECES = int(os.environ.get("VORN_BENCH_PIECES", "20000"))
LIMIT = 1.25
TIMER = ("import subprocess, sys, time; t = time.perf_counter(); rc = subprocess.call(sys.argv[1:]);"
         " open('time.txt', 'w').write(f'{time.perf_counter() - t} {rc}')")


def run_in_pane(workdir, args, socket):
    """Runs vorn with args in a fresh 80 x 25 pane; its time in seconds and the
    pane's last screen."""
    command = " ".join(shlex.quote(a) for a in [sys.executable, "-c", TIMER, VORN, *args])
    script = workdir / "run.sh"
    script.write_text(f"cd {shlex.quote(str(workdir))}\n{command}\nexec sleep 3600\n")
    tmux = [TMUX, "-u", "-L", socket, "-f", "/dev/null"]
    subprocess.run(tmux + ["new-session", "-d", "-x", "80", "-y", "25", "-s", "b",
                           f"sh {shlex.quote(str(script))}"], check=True)
    try:
        result = workdir / "time.txt"
        while not (result.exists() and result.read_text().strip()):
            time.sleep(0.05)
        seconds, rc = result.read_text().split()
        screen = subprocess.run(tmux + ["capture-pane", "-p", "-t", "b"], capture_output=True,
                                text=True).stdout
    finally:
        subprocess.run(tmux + ["kill-server"], capture_output=True)
    if rc != "0":
        raise benchlib.CommandFailed(f"vorn {' '.join(args)} ended with {rc}:\n{screen}")
    return float(seconds), screen


def one_run(root, data, quiet, n):
    workdir = root / f"{'quiet' if quiet else 'shown'}-{n}"
    workdir.mkdir()
    (workdir / "LINES.TXT").write_bytes(data)
    args = ["LINES.TXT", "-w", f"-m{PIECES}"] + (["-q"] if quiet else [])
    seconds, screen = run_in_pane(workdir, args, f"vorn-bench-{os.getpid()}-{n}-{quiet}")
    pieces, _ = benchlib.count_pieces(workdir, "LINES")
    if pieces != PIECES:
        raise benchlib.CommandFailed(f"expected {PIECES} pieces, found {pieces}")
    if not quiet and f"Created LINES.{PIECES}" not in screen:
        raise benchlib.CommandFailed(
            "the shown run's last report line is not on the screen:\n" + screen)
    shutil.rmtree(workdir)
    return seconds


def rows(ctx):
    case = f"-W run of {PIECES} pieces in an 80 x 25 tmux pane: panel shown vs -Q"
    if TMUX is None:
        yield Result(case, "-", f"at most {LIMIT}", "SKIP", "tmux not found")
        return
    data = b"".join(b"line %05d\r\n" % n for n in range(PIECES))
    root = ctx.root / "terminal"
    root.mkdir()
    one_run(root, data, True, "warm")
    ratios, quiet, shown = [], [], []
    for n in range(ctx.runs):
        # Alternate which kind runs first, as the other rows do.
        first, second = (True, False) if n % 2 == 0 else (False, True)
        times = {first: one_run(root, data, first, n), second: one_run(root, data, second, n)}
        quiet.append(times[True])
        shown.append(times[False])
        ratios.append(times[False] / times[True])
    median = statistics.median
    ratio = median(ratios)
    yield Result(case, f"{ratio:.3f}", f"at most {LIMIT}", "PASS" if ratio <= LIMIT else "FAIL",
                 f"shown {median(shown):.3f} s, -Q {median(quiet):.3f} s "
                 f"(medians of {ctx.runs})")


if __name__ == "__main__":
    benchlib.main(__import__(__name__))
