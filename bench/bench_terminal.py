#!/usr/bin/env python3
"""The terminal renderer's cost: a -W run that writes one piece per line of a
20,000-line file, with the status panel and a report line per piece shown in a
real terminal (a detached 80 x 25 tmux pane), against the same run with -Q in
the same kind of pane. Both are timed inside the pane; fails when the shown run
takes more than 25% longer than the quiet one.

VORN_BENCH_PIECES sets another number of pieces; VORN_BENCH_RUNS the number of
runs of each kind (the best is taken)."""
import os
import pathlib
import shlex
import shutil
import subprocess
import sys
import tempfile
import time

VORN = os.environ.get("VORN", str(pathlib.Path(__file__).resolve().parents[1] / "build" / "vorn"))
TMUX = shutil.which("tmux")
PIECES = int(os.environ.get("VORN_BENCH_PIECES", "20000"))
RUNS = int(os.environ.get("VORN_BENCH_RUNS", "3"))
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
        raise SystemExit(f"vorn {' '.join(args)} ended with {rc}:\n{screen}")
    return float(seconds), screen


def one_run(tmp, data, quiet, n):
    workdir = pathlib.Path(tmp) / f"{'quiet' if quiet else 'shown'}-{n}"
    workdir.mkdir()
    (workdir / "LINES.TXT").write_bytes(data)
    args = ["LINES.TXT", "-w", f"-m{PIECES}"] + (["-q"] if quiet else [])
    seconds, screen = run_in_pane(workdir, args, f"vorn-bench-{os.getpid()}-{n}-{quiet}")
    pieces = sum(1 for p in workdir.iterdir() if p.name.startswith("LINES.") and
                 p.name[6:].isdigit())
    if pieces != PIECES:
        raise SystemExit(f"expected {PIECES} pieces, found {pieces}")
    if not quiet and f"Created LINES.{PIECES}" not in screen:
        raise SystemExit("the shown run's last report line is not on the screen:\n" + screen)
    shutil.rmtree(workdir)
    return seconds


def main():
    if TMUX is None:
        print("tmux not found; skipped")
        return 0
    data = b"".join(b"line %05d\r\n" % n for n in range(PIECES))
    quiet, shown = [], []
    with tempfile.TemporaryDirectory(prefix="vorn-bench-terminal-") as tmp:
        for n in range(RUNS):
            quiet.append(one_run(tmp, data, True, n))
            shown.append(one_run(tmp, data, False, n))
    ratio = min(shown) / min(quiet)
    print(f"-W run of {PIECES} pieces in an 80 x 25 tmux pane: panel shown {min(shown):.3f} s, "
          f"-Q {min(quiet):.3f} s, ratio shown/quiet {ratio:.3f} (limit {LIMIT})")
    return 0 if ratio <= LIMIT else 1


if __name__ == "__main__":
    sys.exit(main())
