#!/usr/bin/env python3
"""`make bench`: runs the rows of every bench_*.py in this directory in one work directory,
prints one table of results and saves it under the date and time in the directory
VORN_BENCH_RESULTS names (`make bench` names build-bench/results/, or bench/results/ with KEEP=1).

The table is a report: the exit code is 0 whatever the targets say, and 1 only when a command
failed outright or wrote something it should not have (an ERROR row)."""
import importlib
import os
import pathlib
import sys

HERE = pathlib.Path(__file__).resolve().parent
sys.path.insert(0, str(HERE))
import benchlib  # noqa: E402

# The rows in the order of the table; any further bench_*.py follows in name order.
ORDER = ["bench_split", "bench_threads", "bench_header", "bench_manifest", "bench_recovery",
         "bench_gf16", "bench_each", "bench_pieces", "bench_crlines", "bench_memory",
         "bench_xfs", "bench_terminal", "bench_objects"]


def modules():
    names = ORDER + sorted(p.stem for p in HERE.glob("bench_*.py") if p.stem not in ORDER)
    return [importlib.import_module(name) for name in names]


if __name__ == "__main__":
    results = os.environ.get("VORN_BENCH_RESULTS")
    sys.exit(benchlib.run_rows(modules(), save_dir=pathlib.Path(results) if results else None))
