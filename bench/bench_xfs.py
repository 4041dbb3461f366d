#!/usr/bin/env python3
"""An exact split at block-aligned boundaries on a file system that shares extents (XFS, in a
loop-mounted image made for the run), where copying a piece can share the input's blocks
instead of moving its bytes; against split(1) making the same pieces. Needs root, mkfs.xfs
(Debian's xfsprogs) and a free loop device; the row is skipped, with the reason, otherwise.
The image is unmounted and its loop device detached on every way out."""
import contextlib
import os
import shutil
import subprocess

import benchlib
from benchlib import VORN, Cmd, MIB, Result

BLOCK = 4096


def rows(ctx):
    piece = max(BLOCK, ctx.size // 4 // BLOCK * BLOCK)
    case = (f"on XFS (a loop-mounted image): `vorn big -s{piece} -x -z -q` vs "
            f"`split -b {piece} big`")
    missing = why_not_possible()
    if missing:
        yield Result(case, "-", "at most 0.1", "SKIP", missing)
        return
    big = ctx.inputs.big()
    try:
        with xfs_mount(ctx.root, 3 * ctx.size + 512 * MIB) as mount:
            where = mount / "run"
            where.mkdir()
            shutil.copyfile(big, where / big.name)
            os.sync()
            keep = (big.name,)
            ours = Cmd([VORN, big.name, f"-s{piece}", "-x", "-z", "-q"], where, keep=keep)
            peer = Cmd(["split", "-b", str(piece), big.name], where, keep=keep)
            check = benchlib.expect_pieces(where, "BIG", ctx.size, -(-ctx.size // piece))
            result = benchlib.ratio_result(case, 0.1, ours, peer, ctx.runs, check)
            result.detail += "; " + sharing_floor(where, big.name)
    except MountFailed as fault:
        result = Result(case, "-", "at most 0.1", "SKIP", str(fault))
    yield result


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


def why_not_possible():
    if os.geteuid() != 0:
        return "not root, so no loop device can be mounted"
    for tool in ("mkfs.xfs", "losetup", "mount", "umount"):
        if not shutil.which(tool):
            return f"{tool} not found (mkfs.xfs is in Debian's xfsprogs)"
    return None


class MountFailed(Exception):
    pass


def must(argv):
    proc = subprocess.run(argv, capture_output=True, text=True)
    if proc.returncode != 0:
        raise MountFailed(f"{' '.join(argv)} failed: {proc.stderr.strip()}")
    return proc.stdout.strip()


@contextlib.contextmanager
def xfs_mount(root, size):
    """A fresh XFS file system of size bytes (a sparse image under root), mounted on a loop
    device; its mount point."""
    image, mount = root / "xfs.img", root / "xfs"
    with open(image, "wb") as f:
        f.truncate(size)
    mount.mkdir()
    must(["mkfs.xfs", "-q", "-f", "-m", "reflink=1", str(image)])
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
        image.unlink()


if __name__ == "__main__":
    benchlib.main(__import__(__name__))
