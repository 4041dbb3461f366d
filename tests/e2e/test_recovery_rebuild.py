"""What --verify, --join and --repair do with a manifest that lists a
recovery set: every bad piece and recovery file named, what the recovery
data can rebuild said, the bad pieces rebuilt for a join or in place, and
more damage than recovery data leaving every file as it was."""
import hashlib
import itertools
import pathlib
import re
import shutil
import subprocess
import unittest

import harness
from harness import change_byte, numbered_lines

PAR2 = shutil.which("par2")


def sha256(path):
    return hashlib.sha256(path.read_bytes()).hexdigest()


def add_recovery_set(directory, stem, count):
    """Makes a recovery set of `count` slices over the pieces the manifest
    STEM.sha256 lists, with par2 (the index STEM.par2 and one volume a
    slice), and adds its records and checksum lines to the manifest."""
    manifest = directory / f"{stem}.sha256"
    lines = manifest.read_text().splitlines()
    records = [line for line in lines if line.startswith("#")]
    sums = [line for line in lines if not line.startswith("#")]
    pieces = [line.split("  ", 1)[1] for line in sums]
    largest = max((directory / name).stat().st_size for name in pieces)
    slice_size = (largest + 3) // 4 * 4
    subprocess.run([PAR2, "create", "-q", "-q", f"-s{slice_size}", f"-c{count}", f"-n{count}",
                    "-u", f"{stem}.par2", *pieces], cwd=directory, check=True,
                   capture_output=True)
    names = [f"{stem}.par2"] + [f"{stem}.vol{e}+1.par2" for e in range(count)]
    records.append(f"# recovery index name {names[0]}")
    records += [f"# recovery volume {e} name {names[e + 1]}" for e in range(count)]
    sums += [f"{sha256(directory / name)}  {name}" for name in names]
    manifest.write_text("\n".join(records + sums) + "\n")
    return pieces, names


def snapshot(directory):
    return {p.name: p.read_bytes() for p in directory.iterdir() if p.is_file()}


class RebuildCases:
    """The cases, for a set made by par2 beside a split with --manifest and
    for one vorn's split makes with --recovery."""
    COUNT = 3
    VORN_MADE = False

    def split(self, pieces=5):
        self.data = numbered_lines(4000)
        self.write("nums", self.data)
        if self.VORN_MADE:
            r = self.vorn(["nums", f"-p{pieces}", "-q", f"--recovery={self.COUNT}"])
            self.assertEqual(r.rc, 0, r)
            self.pieces = [f"NUMS.{n}" for n in range(1, pieces + 1)]
            self.recovery = ["NUMS.par2"] + [f"NUMS.vol{e}+1.par2" for e in range(self.COUNT)]
        else:
            r = self.vorn(["nums", f"-p{pieces}", "-q", "--manifest"])
            self.assertEqual(r.rc, 0, r)
            self.pieces, self.recovery = add_recovery_set(self.dir, "NUMS", self.COUNT)
        self.whole = snapshot(self.dir)
        self.assertEqual(sorted(self.whole),
                         sorted(["nums", "NUMS.sha256", *self.pieces, *self.recovery]))

    def damage(self, lost=(), changed=()):
        for k in lost:
            (self.dir / self.pieces[k]).unlink()
        for k in changed:
            change_byte(self.dir / self.pieces[k], 7)

    def subTest(self, **params):
        """A case of a table, after which the directory is made whole again."""
        test = self

        class Case:
            def __enter__(self):
                self.inner = unittest.TestCase.subTest(test, **params)
                return self.inner.__enter__()

            def __exit__(self, *exc):
                try:
                    test.restore()
                finally:
                    return self.inner.__exit__(*exc)
        return Case()

    def test_verify_says_what_the_recovery_data_can_rebuild(self):
        self.split()
        ok = [f"NUMS.{n}: OK" for n in range(1, 6)]
        files_ok = [f"{name}: OK" for name in self.recovery]
        cases = [
            # (lost, changed, damaged recovery files, the lines after the pieces')
            ((), (), (), ["All 5 pieces OK"] + files_ok),
            ((1,), (), (), ["1 of 5 pieces FAILED"] + files_ok +
             ["1 bad piece; the recovery data can rebuild it"]),
            ((0, 4), (2,), (), ["3 of 5 pieces FAILED"] + files_ok +
             ["3 bad pieces; the recovery data can rebuild them"]),
            ((0, 1), (2,), (2,), ["3 of 5 pieces FAILED"] +
             [f"{name}: " + ("FAILED changed" if k == 2 else "OK")
              for k, name in enumerate(self.recovery)] +
             ["1 of 4 recovery files FAILED",
              "3 bad pieces; the recovery data needs 1 more recovery slice to rebuild them"]),
            ((0, 1, 2, 3), (), (), ["4 of 5 pieces FAILED"] + files_ok +
             ["4 bad pieces; the recovery data needs 1 more recovery slice to rebuild them"]),
        ]
        for lost, changed, damaged, after in cases:
            with self.subTest(lost=lost, changed=changed, damaged=damaged):
                self.damage(lost, changed)
                for k in damaged:
                    change_byte(self.dir / self.recovery[k], 100)
                bad = {k: "missing" for k in lost} | {k: "changed" for k in changed}
                lines = [f"NUMS.{k + 1}: " + (f"FAILED {bad[k]}" if k in bad else "OK")
                         for k in range(5)]
                v = self.vorn(["--verify", "NUMS.sha256"])
                self.assertEqual((v.rc, v.lines), (1 if bad or damaged else 0, lines + after))

    def restore(self):
        for p in self.dir.iterdir():
            if p.is_dir():
                shutil.rmtree(p)
            elif p.name not in self.whole:
                p.unlink()
        for name, data in self.whole.items():
            (self.dir / name).write_bytes(data)

    def test_join_rebuilds_every_combination_of_up_to_three_bad_pieces(self):
        self.split()
        for count in range(1, self.COUNT + 1):
            for bad in itertools.combinations(range(5), count):
                # The first of them lost, the others changed.
                with self.subTest(bad=bad):
                    self.damage(bad[:1], bad[1:])
                    j = self.vorn(["--join", "NUMS.sha256", "-Oback"])
                    self.assertEqual(j.rc, 0, j)
                    self.assertRegex(j.lines[-1], r"^Joined .*nums from 5 pieces\.$")
                    self.assertEqual([l for l in j.lines if "rebuilt" in l],
                                     [f"NUMS.{k + 1}: rebuilt" for k in bad])
                    self.assertEqual((self.dir / "back" / "nums").read_bytes(), self.data)
                    # The pieces stay as they were: the join rebuilt them aside.
                    (self.dir / "back" / "nums").unlink()
                    self.assertEqual(sorted(snapshot(self.dir)),
                                     sorted(set(self.whole) - {self.pieces[bad[0]]}))
    
    def test_repair_makes_the_set_whole(self):
        self.split()
        for lost, changed in [((2,), ()), ((0,), (3, 4)), ((), (1,))]:
            with self.subTest(lost=lost, changed=changed):
                self.damage(lost, changed)
                r = self.vorn(["--repair", "NUMS.sha256"])
                bad = sorted(lost + changed)
                self.assertEqual(r.rc, 0, r)
                self.assertEqual(r.lines[-len(bad) - 1:],
                                 [f"NUMS.{k + 1}: rebuilt" for k in bad] +
                                 [f"Repaired {len(bad)} piece" + ("s." if len(bad) > 1 else ".")])
                self.assertEqual(snapshot(self.dir), self.whole)
                self.assert_par2_finds_it_whole()
        again = self.vorn(["--repair", "NUMS.sha256"])
        self.assertEqual((again.rc, again.lines[-1]), (0, "Nothing to repair."))
        self.assertEqual(snapshot(self.dir), self.whole)

    def test_more_damage_than_recovery_data_changes_nothing(self):
        self.split()
        # Four bad pieces for three slices; two bad pieces with two of the
        # three volumes damaged.
        for lost, changed, damaged in [((0, 1), (2, 3), ()), ((4,), (0,), (1, 3))]:
            with self.subTest(lost=lost, changed=changed, damaged=damaged):
                self.damage(lost, changed)
                for k in damaged:
                    change_byte(self.dir / self.recovery[k], 200)
                before = snapshot(self.dir)
                bad = sorted(lost + changed)
                named = [f"NUMS.{k + 1}: FAILED " + ("missing" if k in lost else "changed")
                         for k in bad]
                named += [f"{self.recovery[k]}: FAILED changed" for k in damaged]
                need = f"{len(bad)} bad pieces; the recovery data needs 1 more recovery slice " \
                       "to rebuild them"
                for run, last in [(["--join", "NUMS.sha256", "-Oback"], "Nothing joined."),
                                  (["--repair", "NUMS.sha256"], "Nothing repaired.")]:
                    r = self.vorn(run)
                    self.assertEqual((r.rc, r.lines), (1, named + [need, last]))
                    self.assertEqual(snapshot(self.dir), before)
                    self.assertFalse((self.dir / "back").exists() and
                                     any((self.dir / "back").iterdir()))

    def test_a_damaged_index_leaves_the_set_to_the_volumes(self):
        self.split()
        change_byte(self.dir / self.recovery[0], 30)
        self.damage((0,), (4,))
        v = self.vorn(["--verify", "NUMS.sha256", "-Q"])
        self.assertEqual((v.rc, v.lines),
                         (1, ["NUMS.1: FAILED missing", "NUMS.5: FAILED changed",
                              f"{self.recovery[0]}: FAILED changed",
                              "2 bad pieces; the recovery data can rebuild them"]))
        j = self.vorn(["--join", "NUMS.sha256", "-Oback", "-Q"])
        self.assertEqual(j.rc, 0, j)
        self.assertEqual((self.dir / "back" / "nums").read_bytes(), self.data)

    def test_lost_recovery_files_and_a_damaged_index(self):
        # The critical packets come from any intact file: the index lost
        # and a volume gone, two pieces still come back.
        self.split()
        (self.dir / self.recovery[0]).unlink()
        (self.dir / self.recovery[2]).unlink()
        self.damage((1,), (3,))
        r = self.vorn(["--repair", "NUMS.sha256"])
        self.assertIn(f"{self.recovery[0]}: FAILED missing", r.lines)
        self.assertIn(f"{self.recovery[2]}: FAILED missing", r.lines)
        for name in self.pieces:
            self.assertEqual((self.dir / name).read_bytes(), self.whole[name])
        # The files are made again byte for byte, the set's own creator kept:
        # the set is whole.
        self.assertEqual(r.rc, 0, r)
        self.assertEqual(r.lines[-3:], [f"{self.recovery[0]}: made again",
                                        f"{self.recovery[2]}: made again",
                                        "Repaired 2 pieces and 2 recovery files."])
        self.assertEqual(snapshot(self.dir), self.whole)
        self.assert_par2_finds_it_whole()

    def test_a_recovery_file_not_made_again_as_recorded_is_named_and_left(self):
        # An index that holds more than its packets (bytes after them, as
        # the format allows), recorded so in the manifest: lost, it cannot be
        # made again as the manifest records it.
        self.split()
        index = self.dir / self.recovery[0]
        manifest = self.dir / "NUMS.sha256"
        old = sha256(index)
        index.write_bytes(index.read_bytes() + b"note")
        manifest.write_text(manifest.read_text().replace(old, sha256(index)))
        index.unlink()
        self.damage((1,))
        r = self.vorn(["--repair", "NUMS.sha256"])
        self.assertEqual(r.rc, 1, r)
        self.assertIn(f"{self.recovery[0]}: FAILED, not made again as the manifest records it",
                      r.lines)
        self.assertEqual(r.lines[-1], "Repaired 1 piece.")
        self.assertFalse(index.exists())
        for name in self.pieces:
            self.assertEqual((self.dir / name).read_bytes(), self.whole[name])

    def assert_par2_finds_it_whole(self):
        if harness.HOST == "posix" and PAR2:
            p = subprocess.run([PAR2, "verify", "-q", "NUMS.par2"], cwd=self.dir,
                               capture_output=True)
            self.assertEqual(p.returncode, 0, p)



def names_in_slice_order(index):
    """The input files' names of a PAR2 index, in the main packet's order of
    file IDs, which numbers the input slices."""
    data = index.read_bytes()
    order, names, at = [], {}, 0
    while at + 64 <= len(data) and data[at:at + 8] == b"PAR2\0PKT":
        length = int.from_bytes(data[at + 8:at + 16], "little")
        kind, body = data[at + 48:at + 64], data[at + 64:at + length]
        if kind == b"PAR 2.0\0Main\0\0\0\0":
            count = int.from_bytes(body[8:12], "little")
            order = [body[12 + 16 * k:28 + 16 * k] for k in range(count)]
        elif kind == b"PAR 2.0\0FileDesc":
            names[body[:16]] = body[56:].rstrip(b"\0").decode()
        at += length
    return [names[file_id] for file_id in order]


class SingularChoice(harness.TempDirTest):
    def test_a_singular_first_choice_takes_other_recovery_slices(self):
        # The input slices 2^1 and 2^256 (slices 0 and 128): recovery slices
        # 0 and 257 give a singular system for them (the quotient 2^255 has
        # the order 257), 0 and 258 do not.
        data = bytes(range(256)) * 51  # 130 pieces of 100 bytes and a short one
        self.write("nums", data)
        r = self.vorn(["nums", "-s100", "-x", "-z", "-q", "--recovery=259"])
        self.assertEqual(r.rc, 0, r)
        order = names_in_slice_order(self.dir / "NUMS.par2")
        self.assertEqual(len(order), 131)
        for name in (order[0], order[128]):
            (self.dir / name).unlink()
        for e in range(1, 257):
            (self.dir / f"NUMS.vol{e:03d}+1.par2").unlink()
        v = self.vorn(["--verify", "NUMS.sha256", "-Q"])
        self.assertEqual(v.rc, 1, v)
        self.assertEqual(v.lines[-2:], [
            "The recovery slices chosen first give a singular system; others were taken.",
            "2 bad pieces; the recovery data can rebuild them"])
        j = self.vorn(["--join", "NUMS.sha256", "-Oback"])
        self.assertEqual(j.rc, 0, j)
        self.assertIn("The recovery slices chosen first give a singular system; others were "
                      "taken.", j.lines)
        self.assertEqual((self.dir / "back" / "nums").read_bytes(), data)


@harness.posix_only("the recovery sets are made by par2") if not PAR2 else (lambda c: c)
class Par2MadeSet(RebuildCases, harness.TempDirTest):
    pass


class RepairSwitches(harness.TempDirTest):
    def test_repair_takes_t_and_q_and_refuses_what_else_follows(self):
        self.write("nums", numbered_lines(500))
        self.assertEqual(self.vorn(["nums", "-p3", "-q", "--recovery=1"]).rc, 0)
        whole = (self.dir / "NUMS.2").read_bytes()
        missing = b"NUMS.2: FAILED missing\n"
        for extra, rc, out in (
                (["-T"], 0, missing + b"NUMS.2: rebuilt\nRepaired 1 piece.\n"),
                (["-T", "-Q"], 0, missing),
                (["-O."], 1, b"--repair takes the name of a manifest, -T and -Q only.\n")):
            with self.subTest(extra=extra):
                (self.dir / "NUMS.2").unlink()
                r = self.vorn(["--repair", "NUMS.sha256", *extra])
                self.assertEqual((r.rc, r.out), (rc, out), r)
                self.assertEqual((self.dir / "NUMS.2").exists(), rc == 0)
                (self.dir / "NUMS.2").write_bytes(whole)


class JoinOntoTheSet(harness.TempDirTest):
    def test_a_join_with_t_never_replaces_a_recovery_file(self):
        # A manifest whose input bears a recovery file's name: its join, even with -T,
        # stops before the copy and leaves the recovery file as it was.
        self.write("nums", numbered_lines(500))
        r = self.vorn(["nums", "-p3", "-q", "--recovery=1"])
        self.assertEqual(r.rc, 0, r)
        for name in ("NUMS.par2", "NUMS.vol0+1.par2"):
            with self.subTest(name=name):
                manifest = self.dir / "NUMS.sha256"
                text = manifest.read_bytes()
                manifest.write_bytes(re.sub(rb"(# input size .* name ).*", rb"\g<1>" +
                                            name.encode(), text, count=1))
                before = snapshot(self.dir)
                r = self.vorn(["--join", "NUMS.sha256", "-T"])
                self.assertEqual(r.rc, 1, r)
                self.assertIn(f"Output file {name} would replace a recovery file.".encode(),
                              r.out)
                self.assertEqual(snapshot(self.dir), before)
                manifest.write_bytes(text)


class VornMadeSet(RebuildCases, harness.TempDirTest):
    VORN_MADE = True


if __name__ == "__main__":
    harness.main()
