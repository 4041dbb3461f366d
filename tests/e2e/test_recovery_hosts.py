"""A recovery set made on one host rebuilds on the other: the committed sets
in fixtures/recovery-hosts/ (the same input split with --recovery=2 by the
POSIX build and by the Windows build; fixtures/make_recovery_hosts.py makes
them again) are damaged, verified, joined and repaired by the programs of
this host. Their pieces are of different lengths, headers and end marks
included, so every rebuilt piece but the longest is cut from a padded slice."""
import pathlib
import shutil
import subprocess
import unittest

import harness
from harness import change_byte

PAR2 = shutil.which("par2")
FIXTURES = pathlib.Path(__file__).resolve().parent / "fixtures" / "recovery-hosts"
INPUT = "orders.csv"
MANIFEST = "ORDERS.sha256"
PIECES = [f"ORDERS.{n}" for n in range(1, 6)]
RECOVERY = ["ORDERS.par2", "ORDERS.vol0+1.par2", "ORDERS.vol1+1.par2"]
HOSTS = ["posix", "windows"]
CREATOR = b"PAR 2.0\0Creator\0"


def snapshot(directory):
    return {p.name: p.read_bytes() for p in directory.iterdir() if p.is_file()}


def without_creator(data):
    """A PAR2 file's packets but the creator's, which names the program's
    version: what two builds of any version must write alike."""
    packets, at = [], 0
    while at < len(data):
        assert data[at:at + 8] == b"PAR2\0PKT", at
        length = int.from_bytes(data[at + 8:at + 16], "little")
        if data[at + 48:at + 64] != CREATOR:
            packets.append(data[at:at + length])
        at += length
    return b"".join(packets)


def comparable(files):
    """A set's files with what names the version left out: the creator
    packets, and the manifest's checksums of the files that hold them."""
    def manifest(data):
        return b"".join(line for line in data.splitlines(keepends=True)
                        if not line.rstrip().endswith(b".par2") or line.startswith(b"#"))
    return {name: without_creator(data) if name.endswith(".par2") else
            manifest(data) if name == MANIFEST else data for name, data in files.items()}


class SetsOfBothHosts(harness.TempDirTest):
    def setUp(self):
        super().setUp()
        self.input = (FIXTURES / INPUT).read_bytes()
        self.sets = {host: snapshot(FIXTURES / host) for host in HOSTS}

    def copy(self, host):
        """A fresh directory holding the set `host` made."""
        place = self.dir / host
        if place.exists():
            shutil.rmtree(place)
        place.mkdir()
        for name, data in self.sets[host].items():
            (place / name).write_bytes(data)
        return place

    def vorn_in(self, place, args):
        return harness.vorn(args, cwd=place)

    def test_either_hosts_set_rebuilds_here(self):
        # (lost pieces, changed pieces, pieces cut short, lost recovery
        # files): the first piece and the last, shortest one; two in the
        # middle; two lost; one lost with a volume and the index.
        cases = [((0,), (4,), (), ()), ((), (1,), (2,), ()), ((1, 2), (), (), ()),
                 ((3,), (), (), (0, 2))]
        for host in HOSTS:
            for lost, changed, cut, gone in cases:
                with self.subTest(host=host, lost=lost, changed=changed, cut=cut, gone=gone):
                    place = self.copy(host)
                    for k in gone:
                        (place / RECOVERY[k]).unlink()
                    for k in lost:
                        (place / PIECES[k]).unlink()
                    for k in changed:
                        change_byte(place / PIECES[k], 10)
                    for k in cut:
                        path = place / PIECES[k]
                        path.write_bytes(path.read_bytes()[:-3])
                    bad = sorted(lost + changed + cut)
                    why = {k: "missing" for k in lost} | {k: "changed" for k in changed} | \
                        {k: "wrong length" for k in cut}
                    v = self.vorn_in(place, ["--verify", MANIFEST])
                    self.assertEqual((v.rc, v.lines), (1, [
                        f"{name}: " + (f"FAILED {why[k]}" if k in why else "OK")
                        for k, name in enumerate(PIECES)] + [
                        f"{len(bad)} of 5 pieces FAILED",
                        *(f"{name}: " + ("FAILED missing" if k in gone else "OK")
                          for k, name in enumerate(RECOVERY)),
                        *([f"{len(gone)} of 3 recovery files FAILED"] if gone else []),
                        "1 bad piece; the recovery data can rebuild it" if len(bad) == 1
                        else f"{len(bad)} bad pieces; the recovery data can rebuild them"]))

                    j = self.vorn_in(place, ["--join", MANIFEST, "-Oback"])
                    self.assertEqual(j.rc, 0, j)
                    self.assertEqual([l for l in j.lines if "rebuilt" in l],
                                     [f"{PIECES[k]}: rebuilt" for k in bad])
                    self.assertEqual((place / "back" / INPUT).read_bytes(), self.input)
                    shutil.rmtree(place / "back")

                    # A recovery file made again carries the set's own
                    # creator, whichever version of vorn made the set.
                    r = self.vorn_in(place, ["--repair", MANIFEST])
                    self.assertEqual(r.rc, 0, r)
                    self.assertEqual(r.lines[-len(bad) - len(gone) - 1:-1],
                                     [f"{PIECES[k]}: rebuilt" for k in bad] +
                                     [f"{RECOVERY[k]}: made again" for k in gone])
                    self.assertEqual(snapshot(place), self.sets[host])
                    again = self.vorn_in(place, ["--verify", MANIFEST, "-Q"])
                    self.assertEqual((again.rc, again.lines), (0, []))

    def test_both_hosts_make_the_same_set(self):
        # The committed sets are byte for byte alike, and this host's split
        # of the same input makes them again (the creator's text aside,
        # which names the version that made them). A change to what such a
        # split writes makes them again with fixtures/make_recovery_hosts.py.
        self.assertEqual(self.sets["posix"], self.sets["windows"])
        (self.dir / INPUT).write_bytes(self.input)
        r = self.vorn([INPUT, "-s900", "--header", "-q", "--recovery=2"])
        self.assertEqual(r.rc, 0, r)
        (self.dir / INPUT).unlink()
        self.assertEqual(comparable(snapshot(self.dir)), comparable(self.sets["posix"]))

    @unittest.skipUnless(PAR2, "par2 is not installed")
    @harness.posix_only("par2 runs on the POSIX host")
    def test_par2_verifies_either_hosts_set(self):
        for host in HOSTS:
            with self.subTest(host=host):
                place = self.copy(host)
                p = subprocess.run([PAR2, "verify", "-q", "ORDERS.par2"], cwd=place,
                                   capture_output=True, timeout=60)
                self.assertEqual(p.returncode, 0, p)


if __name__ == "__main__":
    harness.main()
