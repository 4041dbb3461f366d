"""What --verify and --join say of pieces that are not whole: every bad
piece named in one pass, "OK" only for a piece whose hash was checked, and
a join that puts in place only the bytes it checked, even while a piece's
name is being swapped between a good file and a changed one."""
import os
import pathlib
import subprocess
import sys
import time

import harness
from harness import change_byte, numbered_lines

# Swaps the name argv[1] between the files argv[2] and argv[3] (each put in
# place whole, by a link and a rename, so the name always exists) until
# killed; prints "swapping" once it has begun.
SWAPPER = r"""
import os, sys
name, good, bad = sys.argv[1:4]
spare = name + ".swap"
print("swapping", flush=True)
while True:
    for source in (good, bad):
        try:
            os.unlink(spare)
        except FileNotFoundError:
            pass
        os.link(source, spare)
        os.rename(spare, name)
"""


def leftovers(directory):
    return [p.name for p in pathlib.Path(directory).rglob("*.tmp")]


class EveryBadPieceNamed(harness.TempDirTest):
    def test_missing_short_and_changed_pieces_are_all_named(self):
        self.write("nums", numbered_lines(2600))
        r = self.vorn(["nums", "-p13", "-q", "--manifest"])
        self.assertEqual(r.rc, 0, r)
        (self.dir / "NUMS.4").unlink()
        change_byte(self.dir / "NUMS.2", 100)
        change_byte(self.dir / "NUMS.6", 5)
        short = self.dir / "NUMS.9"
        short.write_bytes(short.read_bytes()[:-3])
        bad = {2: "changed", 4: "missing", 6: "changed", 9: "wrong length"}
        expected = [f"NUMS.{n}: " + (f"FAILED {bad[n]}" if n in bad else "OK")
                    for n in range(1, 14)]
        v = self.vorn(["--verify", "NUMS.sha256"])
        self.assertEqual((v.rc, v.lines), (1, expected + ["4 of 13 pieces FAILED"]))
        j = self.vorn(["--join", "NUMS.sha256", "-Oback"])
        self.assertEqual(
            (j.rc, j.lines),
            (1, [line for line in expected if "FAILED" in line] + ["Nothing joined."]))
        self.assertEqual(sorted(p.name for p in (self.dir / "back").iterdir()), [])
        self.assertEqual(leftovers(self.dir), [])

    def test_a_header_split_damaged_anywhere_is_named(self):
        # With --header each piece after the first begins with the range's
        # first line and, here, ends with an end mark: each of these is a
        # byte of a piece's file that the joined file does not hold, or does.
        data = b"id,name,amount\n" + b"".join(b"%d,name %d,%d\n" % (n, n, n * 7)
                                               for n in range(400))
        header = len(b"id,name,amount\n")
        # label, piece, the byte changed (from the piece's start, or its end
        # when negative)
        damage = [
            ("the header of a later piece", 3, 2),
            ("a byte of the range", 3, header + 10),
            ("the end mark", 2, -1),
            ("the first piece's header", 1, 2),
        ]
        for label, piece, at in damage:
            with self.subTest(label):
                for p in self.dir.iterdir():
                    if p.is_file():
                        p.unlink()
                self.write("rows.csv", data)
                r = self.vorn(["rows.csv", "-p4", "--header", "-q", "--manifest", "-n$0A"])
                self.assertEqual(r.rc, 0, r)
                path = self.dir / f"ROWS.{piece}"
                change_byte(path, at if at >= 0 else path.stat().st_size + at)
                v = self.vorn(["--verify", "ROWS.sha256"])
                self.assertEqual(v.rc, 1, v)
                self.assertIn(f"ROWS.{piece}: FAILED changed", v.lines)
                j = self.vorn(["--join", "ROWS.sha256", "-Oback"])
                self.assertEqual(
                    (j.rc, j.lines), (1, [f"ROWS.{piece}: FAILED changed", "Nothing joined."]))
                self.assertFalse((self.dir / "back" / "rows.csv").exists())
                self.assertEqual(leftovers(self.dir), [])


@harness.posix_only("hard links renamed over a piece while the join runs")
class PieceSwappedDuringJoin(harness.TempDirTest):
    JOINS = 150

    def swapped_joins(self, split_args, lost=()):
        """Joins run while BIG.2 is swapped between a good file and a changed
        one (the pieces `lost` deleted first): the joins that ended with 0 and
        put changed bytes in place, the others (each with whether it left its
        result and what temporaries), and how many joined."""
        data = numbered_lines(12000)  # about 300 KB in three pieces
        self.write("big", data)
        r = self.vorn(["big", "-p3", "-q", *split_args])
        self.assertEqual(r.rc, 0, r)
        for name in lost:
            (self.dir / name).unlink()
        good, bad = self.dir / "good.2", self.dir / "bad.2"
        os.link(self.dir / "BIG.2", good)
        bad.write_bytes(good.read_bytes())
        change_byte(bad, 1000)
        swapper = subprocess.Popen(
            [sys.executable, "-c", SWAPPER, str(self.dir / "BIG.2"), str(good), str(bad)],
            stdout=subprocess.PIPE)
        wrong, refusals, joined = [], [], 0
        try:
            self.assertEqual(swapper.stdout.readline(), b"swapping\n")
            swapper.stdout.close()
            deadline = time.monotonic() + 20
            for n in range(self.JOINS):
                if time.monotonic() > deadline:
                    break
                out = self.dir / f"back{n}"
                j = self.vorn(["--join", "BIG.sha256", f"-O{out.name}"])
                result = out / "big"
                if j.rc == 0:
                    joined += 1
                    if result.read_bytes() != data:
                        wrong.append(j)
                    # Only the joined line, but each lost piece's lines before it
                    # (missing, rebuilt).
                    self.assertEqual(len(j.lines), 1 + 2 * len(lost), j)
                    self.assertRegex(j.lines[-1], r"^Joined .*big from 3 pieces\.$")
                else:
                    refusals.append((j, result.exists(), leftovers(self.dir)))
        finally:
            swapper.kill()
            swapper.wait()
        self.assertEqual(wrong, [], f"{len(wrong)} of {joined} joins that ended with 0 put "
                         "changed bytes in place")
        # Both outcomes must have been seen, or the swapping did not reach
        # the joins and the test proved nothing.
        self.assertGreater(joined, 0)
        self.assertGreater(len(refusals), 0)
        return refusals

    def test_a_join_delivers_the_original_or_nothing(self):
        for j, left, temporary in self.swapped_joins(["--manifest"]):
            self.assertEqual((j.rc, j.lines, left, temporary),
                             (1, ["BIG.2: FAILED changed", "Nothing joined."], False, []))

    def test_a_join_that_rebuilds_a_piece_delivers_the_original_or_nothing(self):
        # BIG.1 is rebuilt from BIG.2 (swapped meanwhile), BIG.3 and the
        # recovery slice: a rebuild from changed bytes is never joined.
        for j, left, temporary in self.swapped_joins(["--recovery=1"], lost=["BIG.1"]):
            self.assertEqual((j.rc, j.lines[-1], left, temporary),
                             (1, "Nothing joined.", False, []), j)


if __name__ == "__main__":
    harness.main()
