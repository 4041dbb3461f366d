#!/usr/bin/env python3
"""Runs every bench_*.py in this directory in turn and fails if any fails."""
import pathlib
import subprocess
import sys

here = pathlib.Path(__file__).resolve().parent
failed = []
for script in sorted(here.glob("bench_*.py")):
    print(f"== {script.name}", flush=True)
    if subprocess.call([sys.executable, str(script)]) != 0:
        failed.append(script.name)
if failed:
    print("failed:", ", ".join(failed))
sys.exit(1 if failed else 0)
