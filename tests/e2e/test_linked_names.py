"""With -T a piece's name may lead to a file by a hard or symbolic link. One
that leads to the input, or to a file an earlier piece of the same run was
put in, is refused before a byte is written to it, with the pieces before it
finished and reported as a run one piece at a time leaves them: no piece is
ever written over another."""
import os
import subprocess
import time

import harness

MIB = 1 << 20
# Five pieces of 1 MiB and a sixth of 12345 bytes with -s1M -x: large enough
# to be handed to copy threads and created while the ones before are copied.
DATA = bytes((n * 7 + n // 4093) % 251 for n in range(5 * MIB + 12345))
SPLIT = ["big", "-s1M", "-x", "-T"]
# --threads=1 copies one piece at a time; the default and 8 copy pieces
# ahead of their report.
THREADS = ([], ["--threads=1"], ["--threads=8"])


def made(directory):
    """The regular files and links a run left, by name."""
    return sorted(p.name for p in directory.iterdir())


class LinkedPieceNames(harness.TempDirTest):
    def reference(self, threads):
        """The transcript and pieces of the split where no name is linked."""
        ref = self.dir / f"ref{len(threads) and threads[0]}"
        ref.mkdir()
        (ref / "big").write_bytes(DATA)
        r = harness.vorn([*SPLIT, *threads], cwd=ref)
        self.assertEqual(r.rc, 0, r)
        return r.lines, {p.name: p.read_bytes() for p in ref.iterdir() if p.name != "big"}

    def linked_run(self, kind, link, target, threads):
        """The split where piece name `link` is a link of the kind to `target`, in a
        directory of its own."""
        work = self.dir / f"{kind}-{link}-{target}{len(threads) and threads[0]}"
        work.mkdir()
        (work / "big").write_bytes(DATA)
        if target != "big":
            (work / target).write_bytes(b"old\n")
        if kind == "symbolic":
            os.symlink(target, work / link)
        else:
            os.link(work / target, work / link)
        return work, harness.vorn([*SPLIT, *threads], cwd=work)

    def test_a_piece_linked_to_an_earlier_piece_or_the_input_is_refused(self):
        kinds = ["hard"]
        if harness.HOST == "posix":
            kinds.append("symbolic")
        # the linked piece's name, the file it leads to, the message's end
        cases = [
            ("BIG.2", "BIG.1", "would replace output file BIG.1."),
            ("BIG.4", "BIG.2", "would replace output file BIG.2."),
            ("BIG.5", "BIG.1", "would replace output file BIG.1."),
            ("BIG.4", "big", "would replace the input file."),
        ]
        for threads in THREADS:
            ref_lines, ref_pieces = self.reference(threads)
            for kind in kinds:
                for link, target, refusal in cases:
                    with self.subTest(threads=threads, kind=kind, link=link, target=target):
                        work, r = self.linked_run(kind, link, target, threads)
                        refused = int(link.split(".")[1])
                        self.assertEqual(r.rc, 1, r)
                        self.assertEqual(r.lines[-1], f"Output file {link} {refusal}", r)
                        # Every piece before the refused one is whole and
                        # reported, as without the link; none after it is made.
                        report = ref_lines.index(f"Created BIG.{refused}       1048577 bytes")
                        self.assertEqual(r.lines[:-1], ref_lines[:report])
                        for n in range(1, refused):
                            self.assertEqual((work / f"BIG.{n}").read_bytes(),
                                             ref_pieces[f"BIG.{n}"], f"BIG.{n}")
                        self.assertEqual((work / "big").read_bytes(), DATA)
                        expected = {"big", link} | {f"BIG.{n}" for n in range(1, refused)}
                        self.assertEqual(made(work), sorted(expected))

    @harness.posix_only("/dev/null")
    def test_pieces_linked_to_the_null_device_are_taken(self):
        # The null device keeps no byte, so a piece put there loses none:
        # several pieces may go there.
        self.write("big", DATA)
        for n in (1, 3, 4):
            os.symlink("/dev/null", self.dir / f"BIG.{n}")
        for threads in THREADS:
            with self.subTest(threads=threads):
                r = self.vorn([*SPLIT, *threads])
                self.assertEqual(r.rc, 0, r)
                self.assertEqual((self.dir / "BIG.2").read_bytes(), DATA[MIB:2 * MIB] + b"\x1a")
                self.assertEqual((self.dir / "BIG.6").read_bytes(), DATA[5 * MIB:] + b"\x1a")


    @harness.posix_only("a pipe named as /dev/stdin")
    def test_a_new_file_with_the_numbers_of_a_removed_piece_is_no_earlier_piece(self):
        # Another program removes STDIN.1 once it is finished; the file
        # system may give its numbers to STDIN.3, made next. Most times ext4
        # does: each such run must write STDIN.3 all the same.
        block = 4096  # a stream is read a block at a time

        def wait_for(name):
            deadline = time.monotonic() + 20
            while not (self.dir / name).exists():
                self.assertLess(time.monotonic(), deadline, f"{name} never appeared")
                time.sleep(0.005)

        reused = 0
        for trial in range(8):
            with self.subTest(trial=trial):
                for p in self.dir.iterdir():
                    p.unlink()
                proc = subprocess.Popen(
                    harness.command(harness.VORN, ["/dev/stdin", f"-s{block}", "-x", "-T", "-q"]),
                    cwd=self.dir, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                    stderr=subprocess.DEVNULL)

                def feed(data):
                    try:
                        proc.stdin.write(data)
                        proc.stdin.flush()
                    except BrokenPipeError:
                        pass  # the run has ended: its outcome says why

                try:
                    feed(b"1" * block + b"2" * block)
                    wait_for("STDIN.2")  # STDIN.1 is finished and closed
                    removed = os.stat(self.dir / "STDIN.1").st_ino
                    os.unlink(self.dir / "STDIN.1")
                    feed(b"3" * block)
                    wait_for("STDIN.3")
                    reused += os.stat(self.dir / "STDIN.3").st_ino == removed
                    feed(b"4")
                finally:
                    feed(b"")
                    try:
                        proc.stdin.close()
                    except BrokenPipeError:
                        pass
                    out = proc.stdout.read()
                    proc.wait(timeout=20)
                self.assertEqual((proc.returncode, out), (0, b""))
                self.assertEqual((self.dir / "STDIN.3").read_bytes(), b"3" * block + b"\x1a")
                self.assertEqual((self.dir / "STDIN.4").read_bytes(), b"4\x1a")
        if reused == 0:
            self.skipTest("the file system never gave a new file a removed file's numbers")


if __name__ == "__main__":
    harness.main()
