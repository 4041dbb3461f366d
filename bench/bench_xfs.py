#!/usr/bin/env python3
"""Splits on file systems that share extents, XFS and btrfs, each in a loop-mounted image made
for the run: on XFS an exact split at block-aligned boundaries, where copying a piece can share
the input's blocks instead of moving its bytes; on both a split at line ends, whose pieces start
in the middle of a block and are copied byte by byte; each against split(1) making the same
pieces. Needs root, mkfs.xfs and mkfs.btrfs (Debian's xfsprogs and btrfs-progs; `scripts/deps.sh
bench` installs them) and a free loop device; a row is skipped, with the reason, otherwise.
Each image is unmounted and its loop device detached on every way out."""
import contextlib
import os
import shutil
import subprocess

import benchlib
from benchlib import VORN, Cmd, MIB, Result

BLOCK = 4096


# Each file system: its name in a row, the command that makes one in an image, and the Debian
# package of that command.
FILE_SYSTEMS = [
    ("XFS", ["mkfs.xfs", "-q", "-f", "-m", "reflink=1"], "xfsprogs"),
    ("btrfs", ["mkfs.btrfs", "-q", "-f"], "btrfs-progs"),
]


def rows(ctx):
    for name, mkfs, package in FILE_SYSTEMS:
        yield from file_system_rows(ctx, name, mkfs, package)


def file_system_rows(ctx, name, mkfs, package):
    """The rows on one file system, in an image made and mounted for them: on XFS the exact
    split at block-aligned boundaries, on both the split at line ends."""
    piece = max(BLOCK, ctx.size // 4 // BLOCK * BLOCK)
    where_case = f"on {name} (a loop-mounted image)"
    planned = []  # (case, target ratio, what makes the row's commands and check)
    if name == "XFS":
        planned.append((f"{where_case}: `vorn big -s{piece} -x -z -q` vs "
                        f"`split -b {piece} big`", 0.1, lambda w: exact_pair(ctx, w, piece)))
    planned.append((f"{where_case}: `vorn big -p4 -q` vs `split -n l/4 big`", 0.5,
                    lambda w: lines_pair(ctx, w)))
    missing = why_not_possible(mkfs[0], package)
    if missing:
        for case, limit, _ in planned:
            yield Result(case, "-", f"at most {limit}", "SKIP", missing)
        return
    big = ctx.inputs.big()
    results = []
    try:
        with loop_mount(ctx.root, 3 * ctx.size + 512 * MIB, mkfs) as mount:
            where = mount / "run"
            where.mkdir()
            shutil.copyfile(big, where / big.name)
            os.sync()
            for case, limit, make in planned:
                ours, peer, check, floor = make(where)
                result = benchlib.ratio_result(case, limit, ours, peer, ctx.runs, check)
                if floor:
                    result.detail += "; " + floor()
                results.append(result)
    except MountFailed as fault:
        results += [Result(case, "-", f"at most {limit}", "SKIP", str(fault))
                    for case, limit, _ in planned[len(results):]]
    yield from results


def exact_pair(ctx, where, piece):
    """Pieces at block-aligned boundaries, whose copies can share the input's extents."""
    keep = ("big",)
    ours = Cmd([VORN, "big", f"-s{piece}", "-x", "-z", "-q"], where, keep=keep)
    peer = Cmd(["split", "-b", str(piece), "big"], where, keep=keep)
    check = benchlib.expect_pieces(where, "BIG", ctx.size, -(-ctx.size // piece))
    return ours, peer, check, lambda: sharing_floor(where, "big")


def lines_pair(ctx, where):
    """Four pieces cut at line ends, each after the first starting at an offset of the input
    that falls in the middle of a block: no extent can be shared, every byte is copied. The
    threads that copy are the default for the loop device."""
    keep = ("big",)
    ours = Cmd([VORN, "big", "-p4", "-q"], where, keep=keep)
    peer = Cmd(["split", "-n", "l/4", "big"], where, keep=keep)
    check = benchlib.expect_pieces(where, "BIG", ctx.size, 4, end_marks=True)
    threads = benchlib.default_threads(where / "big")
    return ours, peer, check, lambda: (f"{threads} thread{'s' if threads > 1 else ''} "
                                       "copying by default here")


def sharing_floor(where, name):
    """What a whole-file copy that shares the input's extents costs here (cp --reflink), as
    proof that this file system shares them at all: the floor the row's target rests on."""
    reflink = Cmd(["cp", "--reflink=always", name, "x"], where, keep=(name,))
    try:
        seconds = benchlib.timed(reflink)
    except benchlib.CommandFailed as fault:
        return f"no extent sharing here: {fault}"
    finally:
        benchlib.clean(reflink)
    return f"`cp --reflink=always {name} x` {seconds:.3f} s"


def why_not_possible(mkfs, package):
    if os.geteuid() != 0:
        return "not root, so no loop device can be mounted"
    for tool in (mkfs, "losetup", "mount", "umount"):
        if not shutil.which(tool):
            return f"{tool} not found ({mkfs} is in Debian's {package})"
    return None


class MountFailed(Exception):
    pass


def must(argv):
    proc = subprocess.run(argv, capture_output=True, text=True)
    if proc.returncode != 0:
        raise MountFailed(f"{' '.join(argv)} failed: {proc.stderr.strip()}")
    return proc.stdout.strip()


@contextlib.contextmanager
def loop_mount(root, size, mkfs):
    """A fresh file system of size bytes (a sparse image under root, made by the mkfs command
    line), mounted on a loop device; its mount point."""
    image, mount = root / "fs.img", root / "fs"
    with open(image, "wb") as f:
        f.truncate(size)
    mount.mkdir()
    try:
        must([*mkfs, str(image)])
        device = must(["losetup", "--find", "--show", str(image)])
        try:
            must(["mount", device, str(mount)])
            try:
                yield mount
            finally:
                os.sync()
                if subprocess.run(["umount", str(mount)]).returncode != 0:
                    subprocess.run(["umount", "-l", str(mount)])
        finally:
            subprocess.run(["losetup", "-d", device])
    finally:
        image.unlink()
        mount.rmdir()


if __name__ == "__main__":
    benchlib.main(__import__(__name__))
