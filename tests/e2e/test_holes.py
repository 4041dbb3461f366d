"""An input with holes (runs of zeros that hold no blocks on the disk) is
split into the same pieces as the same bytes written out in full: every
piece byte for byte, the same names, report lines and exit code. The bytes
of a piece that fall in a hole stay a hole in the piece, so the pieces hold
about as many blocks as the input, not as many as its size."""
import os
import random

import harness

MIB = 1 << 20
PAGE = 4096
SIZE = 40 * MIB
# The input's data, at its offsets; everything else is a hole. Text lines
# with CR LF, so that the search finds return strings in the data and none
# in the holes.
DATA_AT = [3 * MIB, 12 * MIB - 7000, 20 * MIB, 25 * MIB + 100, 30 * MIB - 50]


def text(rng, size):
    lines = []
    while sum(map(len, lines)) < size:
        lines.append(bytes(rng.choices(b"abcdefgh ", k=rng.randint(0, 70))) + b"\r\n")
    return b"".join(lines)[:size]


def allocated(path):
    return os.stat(path).st_blocks * 512


# Each case: its arguments, and whether pieces of its names are there before
# the run (to be replaced with -T).
CASES = [
    (["-p4", "-x", "-z"], False),       # a piece starting and one ending in a hole
    (["-p4", "-x"], False),             # the end mark after a hole
    (["-s2M", "-x", "-z"], False),      # pieces wholly in a hole
    (["-s3000000", "-x"], False),       # boundaries that are not on a block
    (["-p3"], False),                   # the search, through zeros and text
    (["-p5", "-l2M", "-h"], False),  # a search limit past a hole
    (["-B5M", "-E30M", "-p2", "-x"], False),  # a range starting in a hole
    (["-B1M", "-s7M", "-x", "-z"], False),
    (["-B12M", "-E13M", "-p1", "-z"], False),
    (["-p4", "-x", "-z", "-t"], True),  # pieces that replace larger files
]


@harness.posix_only("holes found by SEEK_DATA and SEEK_HOLE, and the host's block counts")
class Holes(harness.TempDirTest):
    def setUp(self):
        super().setUp()
        rng = random.Random(20)
        self.sparse_dir, self.dense_dir = self.dir / "sparse", self.dir / "dense"
        self.sparse_dir.mkdir()
        self.dense_dir.mkdir()
        content = bytearray(SIZE)
        with open(self.sparse_dir / "FOO.BAR", "wb") as f:
            for at in DATA_AT:
                chunk = text(rng, rng.randint(3000, 30000))
                content[at:at + len(chunk)] = chunk
                f.seek(at)
                f.write(chunk)
            f.truncate(SIZE)
        self.content = bytes(content)
        (self.dense_dir / "FOO.BAR").write_bytes(self.content)
        self.keeps_holes = allocated(self.sparse_dir / "FOO.BAR") < SIZE // 4

    def split(self, where, args, existing):
        for p in where.iterdir():
            if p.name != "FOO.BAR":
                p.unlink()
        if existing:
            for n in range(1, 5):
                (where / f"FOO.{n}").write_bytes(b"\xff" * (11 * MIB))
        result = harness.vorn(["FOO.BAR", *args], cwd=where, stdin=None)
        pieces = sorted((p for p in where.iterdir() if p.name != "FOO.BAR"),
                        key=lambda p: int(p.suffix[1:]))
        return result, pieces

    def test_pieces_of_a_sparse_input_equal_the_dense_ones_and_keep_its_holes(self):
        input_blocks = allocated(self.sparse_dir / "FOO.BAR")
        for args, existing in CASES:
            with self.subTest(args=" ".join(args)):
                sparse, sparse_pieces = self.split(self.sparse_dir, args, existing)
                dense, dense_pieces = self.split(self.dense_dir, args, existing)
                self.assertEqual(sparse.rc, 0, sparse)
                self.assertEqual(sparse.lines, dense.lines)
                self.assertEqual([p.name for p in sparse_pieces], [p.name for p in dense_pieces])
                for s, d in zip(sparse_pieces, dense_pieces):
                    self.assertTrue(s.read_bytes() == d.read_bytes(), s.name)
                if not self.keeps_holes:
                    continue
                # A piece holds the blocks of its data, its first page (written
                # before the piece is created) and its end mark's block.
                total = sum(allocated(p) for p in sparse_pieces)
                self.assertLessEqual(total, input_blocks + len(sparse_pieces) * 3 * PAGE)
                for p in sparse_pieces:
                    if p.read_bytes().strip(b"\0\x1a") == b"":
                        self.assertLessEqual(allocated(p), 2 * PAGE, p.name)


if __name__ == "__main__":
    harness.main()
