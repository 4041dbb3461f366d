#!/usr/bin/env python3
"""The folder include graph of vorn/: which folders each folder's files include,
and which of those arrows run back up, for the given floors and for the order of
folders that has the fewest back arrows."""
import itertools
import pathlib
import re
import sys

ROOT = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else ".") / "vorn"
# The floors, lowest first; folders on one floor may include each other.
FLOORS = [["base"], ["fileio"], ["cmdline", "console"], ["manifest", "workers"], ["run"], ["main"]]
INCLUDE = re.compile(r'^\s*#\s*include\s+"vorn/([a-z_]+)/', re.M)


def folder_of(path):
    rel = path.relative_to(ROOT)
    return "main" if len(rel.parts) == 1 else rel.parts[0]


arrows = {}
for path in sorted(ROOT.rglob("*")):
    if path.suffix not in (".h", ".cpp"):
        continue
    src = folder_of(path)
    for dst in INCLUDE.findall(path.read_text()):
        if dst != src:
            arrows.setdefault((src, dst), []).append(str(path.relative_to(ROOT.parent)))

floor = {f: i for i, names in enumerate(FLOORS) for f in names}
folders = sorted({f for a in arrows for f in a})
back = [a for a in arrows if floor.get(a[0], 99) < floor.get(a[1], 99)]
side = [a for a in arrows if floor.get(a[0], 99) == floor.get(a[1], 99)]
print(f"folders: {len(folders)} ({', '.join(folders)})")
print(f"arrows: {len(arrows)}")
for src in folders:
    dsts = sorted(d for s, d in arrows if s == src)
    print(f"  {src:9} -> {', '.join(dsts) if dsts else '-'}")
print("floors: " + " < ".join("/".join(f) for f in FLOORS))
print(f"arrows running back up: {len(back)}")
for a in sorted(back):
    print(f"  {a[0]} -> {a[1]}: {', '.join(arrows[a])}")
print(f"arrows within a floor: {len(side)}")
for a in sorted(side):
    print(f"  {a[0]} -> {a[1]}: {', '.join(arrows[a])}")


def back_count(order):
    rank = {f: i for i, f in enumerate(order)}
    return sum(1 for s, d in arrows if rank[s] < rank[d])


best = min(itertools.permutations(folders), key=back_count)
print(f"fewest back arrows of any order of the folders: {back_count(best)} "
      f"({' < '.join(best)})")
