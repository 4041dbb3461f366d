"""Parameter files (-F): one argument per line, nesting, standard input, the
question for a missing file, names found without regard to case or slash,
the nesting limit, and files with any bytes in them."""
import os
import shutil
import subprocess
import unittest

import harness

NOT_FOUND = "Parameter file not found--"
NO_INPUT = "No input file name found."
BEGIN_ERROR = "Error specifying beginning column--"
TOO_DEEP = "Parameter files nested too deeply--"


class ParamFileTest(harness.TempDirTest):
    def assertTerminated(self, result, message, code):
        """The run ended through the I/O check: its message and the closing
        line are the last lines of the transcript."""
        self.assertEqual(result.rc, code, result)
        self.assertEqual(result.lines[-2:], [message, "Terminating program"], result)

    def assertArgumentsRead(self, result, lines):
        """The arguments passed validation, so the run went on to open the
        input, which these tests leave missing."""
        self.assertEqual(result.lines, lines + ["File not found"], result)
        self.assertEqual(result.rc, 2, result)

    def assertNoFailure(self, result):
        self.assertNotIn("Terminating program", result.lines, result)
        self.assertEqual(result.err, b"", result)


class FormatTest(ParamFileTest):
    def test_only_non_empty_lines_before_the_ctrl_z_are_arguments(self):
        self.write("params.txt",
                   b"\r\n"
                   b"   \r\n"
                   b"-D\r\n"
                   b"\n"
                   b"  \tfirst\t  \n"
                   b"-Bx\t\n"
                   b"\x1a-Bafter\n"
                   b"second\n")
        r = self.vorn(["-Fparams.txt"])
        self.assertEqual(r.lines, ["InputFName = \tFIRST\t", BEGIN_ERROR + "x\t"], r)
        self.assertEqual(r.rc, 1)

    def test_a_line_is_one_argument_blanks_and_all(self):
        self.write("params.txt", "-P5 -S100\n")
        r = self.vorn(["-Fparams.txt", "foo"])
        self.assertEqual(r.lines[0], "Error specifying number of partitions--5 -S100", r)
        self.assertEqual(r.rc, 1)

    def test_blanks_before_a_number_are_skipped(self):
        # -B 100 is read as 100: greater than the last byte 50, and no
        # complaint about the -B value itself.
        for begin, expected in [("-B 100", ["The beginning byte cannot be greater than the "
                                            "ending byte."]),
                                ("-B 40", [])]:
            with self.subTest(begin=begin):
                self.write("params.txt", f"{begin}\n-E50\nfoo\n")
                r = self.vorn(["-Fparams.txt"])
                if expected:
                    self.assertEqual((r.lines, r.rc), (expected, 1), r)
                else:
                    self.assertArgumentsRead(r, [])

    def test_line_ends_of_any_kind(self):
        self.write("params.txt", b"-D\rone\ntwo\r\nthree")
        r = self.vorn(["-Fparams.txt"])
        self.assertArgumentsRead(r, ["InputFName = ONE", "InputFName = TWO", "InputFName = THREE"])


class NestingTest(ParamFileTest):
    def test_nested_files_are_read_in_place(self):
        self.write("outer.txt", "-Bx1\n-Finner.txt\n-Bx4\n")
        self.write("inner.txt", "-Bx2\n-Finnermost.txt\n-Bx3\n")
        self.write("innermost.txt", "-Bin\n")
        r = self.vorn(["-Bx0", "-Fouter.txt", "-Bx5", "foo"])
        self.assertEqual(r.lines, [BEGIN_ERROR + v for v in
                                   ["x0", "x1", "x2", "in", "x3", "x4", "x5"]], r)

    def test_sixteen_files_deep_is_allowed(self):
        for level in range(1, 16):
            self.write(f"level{level}.txt", f"-Flevel{level + 1}.txt\n")
        self.write("level16.txt", "-D\nfoo\n")
        r = self.vorn(["-Flevel1.txt"])
        self.assertArgumentsRead(r, ["InputFName = FOO"])

    def test_a_file_open_higher_in_the_chain_is_not_opened_again(self):
        # Each -F of a file already being read writes one line and the file's
        # other lines are still read, once: the work is that of the lines.
        self.write("self.txt", "-Fself.txt\n-Bx\n")
        r = self.vorn(["-Fself.txt", "foo"], timeout=20)
        self.assertEqual(r.lines, [TOO_DEEP + "self.txt", BEGIN_ERROR + "x"], r)
        self.assertEqual(r.rc, 1)

    def test_a_file_naming_itself_three_times_ends_at_once(self):
        self.write("p", "-Fp\n-Fp\n-Fp\n")
        r = self.vorn(["-Fp"], timeout=20)
        self.assertEqual(r.lines, [TOO_DEEP + "p"] * 3 + ["", NO_INPUT], r)
        self.assertEqual(r.rc, 1)

    def test_the_same_file_under_another_name_is_not_opened_again(self):
        # Reached through another file, a case variant, a symbolic link and a
        # hard link: the same file each time.
        self.write("sub/outer.txt", "-Finner.txt\n")
        names = ["SUB\\OUTER.TXT", "hard"]
        os.link(self.dir / "sub/outer.txt", self.dir / "hard")
        if harness.HOST == "posix":
            os.symlink("sub/outer.txt", self.dir / "link")
            names.insert(1, "link")
        self.write("inner.txt", "-D\n" + "".join(f"-F{name}\n" for name in names) + "-Bx\n")
        r = self.vorn(["-Fsub/outer.txt", "foo"], timeout=20)
        self.assertEqual(r.lines, [TOO_DEEP + name for name in names] +
                         [BEGIN_ERROR + "x", "InputFName = FOO"], r)
        self.assertEqual(r.rc, 1)

    def test_a_file_read_again_after_its_reading_ends_is_read_again(self):
        # Only a file still open is refused: naming it twice in turn reads it
        # twice.
        self.write("once.txt", "-Bx\n")
        self.write("twice.txt", "-Fonce.txt\n-Fonce.txt\n")
        r = self.vorn(["-Ftwice.txt", "-Fonce.txt", "foo"], timeout=20)
        self.assertEqual(r.lines, [BEGIN_ERROR + "x"] * 3, r)

    def test_a_chain_deeper_than_sixteen_files_stops_at_the_limit(self):
        for level in range(1, 18):
            self.write(f"level{level}.txt", f"-Flevel{level + 1}.txt\n-Bx{level}\n")
        self.write("level18.txt", "-Bdeepest\n")
        r = self.vorn(["-Flevel1.txt", "foo"], timeout=20)
        self.assertEqual(r.lines, [TOO_DEEP + "level17.txt"] +
                         [BEGIN_ERROR + f"x{level}" for level in range(16, 0, -1)], r)
        self.assertEqual(r.rc, 1)


class StandardInputTest(ParamFileTest):
    @harness.posix_only("under wine a standard handle inherited from a POSIX process has no file "
                        "identity (no name, no volume), so it cannot be matched with a file")
    def test_standard_input_is_not_opened_again(self):
        # Named by a line of its own, and as the file it was given.
        self.write("p", "-Fp\n-F\n-Bx\n")
        with open(self.dir / "p", "rb") as stdin:
            proc = subprocess.run(harness.command(harness.VORN, ["-F"]), stdin=stdin, cwd=self.dir,
                                  capture_output=True, timeout=20)
        r = harness.Result(proc)
        self.assertEqual(r.lines, [TOO_DEEP + "p", TOO_DEEP, BEGIN_ERROR + "x", "", NO_INPUT], r)
        self.assertEqual(r.rc, 1)

    def test_no_name_reads_lines_from_standard_input(self):
        r = self.vorn(["-D", "-F", "-Bx"], stdin=b"one\r\n\n  -P3  \ntwo")
        self.assertEqual(r.lines, ["InputFName = ONE", "InputFName = TWO", BEGIN_ERROR + "x"], r)

    def test_the_answer_comes_from_the_same_input(self):
        # The line after the -F line read from standard input is the answer.
        r = self.vorn(["-F"], stdin=b"-Fmissing.txt\ny\n")
        self.assertEqual(r.lines[:2], [NOT_FOUND + "missing.txt", "Continue?"], r)
        self.assertTerminated(r, "File not found", 2)


    @harness.posix_only("a directory as standard input")
    def test_a_read_error_on_standard_input_is_a_runtime_error(self):
        (self.dir / "folder").mkdir()
        folder = os.open(self.dir / "folder", os.O_RDONLY)  # reads fail: it is a directory
        try:
            proc = subprocess.run(harness.command(harness.VORN, ["-F"]), stdin=folder, cwd=self.dir,
                                  capture_output=True, timeout=20)
        finally:
            os.close(folder)
        self.assertEqual(proc.returncode, 100)
        self.assertEqual(proc.stderr, b"Runtime error 100 at ReadParamFile.\n")


class MissingFileTest(ParamFileTest):
    def test_any_answer_but_yes_skips_the_file(self):
        for answer in [b"n\n", b"\n", b"", b"no\n", b" y\n", b"\r\n"]:
            with self.subTest(answer=answer):
                r = self.vorn(["-Fmissing.txt", "-D", "foo"], stdin=answer)
                self.assertArgumentsRead(r, [NOT_FOUND + "missing.txt", "Continue?",
                                             "InputFName = FOO"])

    def test_yes_ends_the_run_through_the_io_check(self):
        for answer in [b"y\n", b"Y\n", b"yes please\n", b"Yn"]:
            with self.subTest(answer=answer):
                r = self.vorn(["-Fmissing.txt", "-D", "foo"], stdin=answer)
                self.assertEqual(r.lines[:2], [NOT_FOUND + "missing.txt", "Continue?"], r)
                self.assertNotIn("InputFName = FOO", r.lines)
                self.assertTerminated(r, "File not found", 2)

    def test_a_missing_directory_is_path_not_found(self):
        r = self.vorn(["-Fnodir\\params.txt"], stdin=b"y\n")
        self.assertEqual(r.lines[0], NOT_FOUND + "nodir\\params.txt", r)
        self.assertTerminated(r, "Path not found", 3)

    def test_the_io_check_clears_the_bottom_rows(self):
        # The message starts on row 25, far below the cursor on row 3, and
        # its two line ends scroll the question off the top: the transcript
        # holds those two rows, then the screen's rows 1 to 24.
        r = self.vorn(["-Fmissing.txt"], stdin=b"y\n")
        self.assertEqual(len(r.lines), 2 + 24, r)
        self.assertEqual(r.lines[2:24], [""] * 22, r)
        self.assertTerminated(r, "File not found", 2)


class NameTest(ParamFileTest):
    def test_names_are_found_whatever_their_case_and_slashes(self):
        self.write("params.txt", "-D\nfrom_root\n")
        self.write("sub/Params.Txt", "-D\nfrom_sub\n")
        cases = [
            ("-Fparams.txt", "FROM_ROOT"),
            ("-FPARAMS.TXT", "FROM_ROOT"),
            ("-Fsub\\params.txt", "FROM_SUB"),
            ("-FSUB\\PARAMS.TXT", "FROM_SUB"),
            ("-Fsub/Params.Txt", "FROM_SUB"),
        ]
        for arg, name in cases:
            with self.subTest(arg=arg):
                r = self.vorn([arg])
                self.assertArgumentsRead(r, ["InputFName = " + name])

    def test_a_nested_name_is_found_the_same_way(self):
        self.write("outer.txt", "-FSUB\\INNER.TXT\n")
        self.write("sub/inner.txt", "-D\nfoo\n")
        r = self.vorn(["-FOUTER.TXT"])
        self.assertArgumentsRead(r, ["InputFName = FOO"])

    def test_a_long_name_is_not_cut(self):
        long_dir = "d" * 60 + "/" + "e" * 60
        self.write(long_dir + "/" + "p" * 70 + ".txt", "-D\nfoo\n")
        # The file that the first 67 characters name must not be read instead.
        self.write("d" * 60 + "/" + "e" * 6, "-D\nwrong\n")
        name = (long_dir + "/" + "p" * 70 + ".txt").upper().replace("/", "\\")
        r = self.vorn(["-F" + name])
        self.assertArgumentsRead(r, ["InputFName = FOO"])


class BadInputTest(ParamFileTest):
    def test_nul_bytes(self):
        self.write("params.txt", b"-D\x00ignored\nfoo\x00bar\n-Fab\x00c\n")
        self.write("ab", "wrong\n")
        r = self.vorn(["-Fparams.txt"], stdin=b"y\n")
        self.assertEqual(r.lines[0], "InputFName = FOO\x00BAR", r)
        # A name with a NUL byte inside names no file: not the file "ab".
        self.assertEqual(r.lines[1], NOT_FOUND + "ab\x00c", r)
        self.assertTerminated(r, "Path not found", 3)

    def test_bytes_above_127(self):
        self.write("params.txt", b"-D\nf\xe9\xff\x80x\n")
        r = self.vorn(["-Fparams.txt"])
        self.assertArgumentsRead(r, ["InputFName = F" + b"\xe9\xff\x80".decode("cp437") + "X"])

    def test_a_ten_thousand_character_line(self):
        self.write("params.txt", "-D\n" + "a" * 10000 + "\n-Bx\n")
        r = self.vorn(["-Fparams.txt"])
        # The whole name, over many screen rows: a line is not cut.
        text = "".join(r.lines[:-1])
        self.assertEqual(text, "InputFName = " + "A" * 10000)
        self.assertEqual(r.lines[-1], BEGIN_ERROR + "x")

    def test_a_long_input_name_opens_that_file(self):
        # 300 characters: the first 255 of them name a different file.
        name = "n" * 150 + "/" + "m" * 149
        self.write(name, b"0123456789")
        self.write(name[:255], b"wrong")
        self.write("params.txt", "-I" + name + "\n-P1\n-X\n")
        r = self.vorn(["-Fparams.txt"])
        self.assertEqual(r.rc, 0, r)
        self.assertEqual((self.dir / ("M" * 149 + ".1")).read_bytes(), b"0123456789\x1a", r)

    def test_a_long_return_string_keeps_its_capacity(self):
        # A 256-character -N value keeps its first 255 characters from a line
        # as from an argument: the 255 x bytes are found after the first 300.
        self.write("data", b"q" * 300 + b"x" * 255 + b"q" * 300)
        value = "x" * 255 + "y"
        self.write("params.txt", f"-N{value}\n")
        for args in [["-Fparams.txt"], ["-N" + value]]:
            with self.subTest(args=args[0][:2]):
                r = self.vorn(args + ["data", "-S300", "-Z", "-T", "-Q"])
                self.assertEqual(r.rc, 0, r)
                sizes = [(self.dir / f"DATA.{n}").stat().st_size for n in (1, 2)]
                self.assertEqual(sizes, [555, 300])

    def test_no_final_line_end(self):
        self.write("params.txt", "-D\nfoo")
        r = self.vorn(["-Fparams.txt"])
        self.assertArgumentsRead(r, ["InputFName = FOO"])

    def test_only_a_ctrl_z(self):
        self.write("params.txt", b"\x1a")
        r = self.vorn(["-Fparams.txt", "-Bx"])
        self.assertEqual(r.lines, [BEGIN_ERROR + "x", "", NO_INPUT], r)

    def test_an_empty_file(self):
        self.write("params.txt", b"")
        r = self.vorn(["-Fparams.txt", "foo"])
        self.assertArgumentsRead(r, [])

    def test_a_directory(self):
        (self.dir / "folder").mkdir()
        r = self.vorn(["-Ffolder", "foo"], stdin=b"n\n")
        self.assertArgumentsRead(r, [NOT_FOUND + "folder", "Continue?"])
        r = self.vorn(["-Ffolder", "foo"], stdin=b"y\n")
        self.assertTerminated(r, "File access denied", 5)

    @harness.posix_only("a FIFO")
    def test_a_fifo_without_a_writer_reads_as_empty(self):
        os.mkfifo(self.dir / "fifo")
        r = self.vorn(["-Ffifo", "-D", "foo"], timeout=10)
        self.assertArgumentsRead(r, ["InputFName = FOO"])

    @harness.posix_only("file modes")
    def test_a_read_only_file_is_read_after_the_answer_yes(self):
        path = self.write("params.txt", "-D\nfoo\n")
        path.chmod(0o444)
        r = self.vorn(["-Fparams.txt"], stdin=b"y\n")
        self.assertArgumentsRead(r, [NOT_FOUND + "params.txt", "Continue?", "InputFName = FOO"])
        self.assertNoFailure(r)

    @harness.posix_only("file modes")
    def test_an_unreadable_file_is_access_denied(self):
        path = self.write("params.txt", "-D\nfoo\n")
        path.chmod(0)
        command = unprivileged_command(self.dir)
        if command is None:
            self.skipTest("permissions do not stop this user, and no other user is at hand")
        proc = subprocess.run(command + harness.command(harness.VORN, ["-Fparams.txt"]),
                              input=b"y\n", cwd=self.dir, capture_output=True, timeout=20)
        r = harness.Result(proc)
        self.assertEqual(r.lines[:2], [NOT_FOUND + "params.txt", "Continue?"], r)
        self.assertTerminated(r, "File access denied", 5)


def unprivileged_command(directory):
    """How to run vorn where file permissions apply: as it is for an ordinary
    user; for the superuser, as the user nobody through setpriv, when that
    user can reach the program and the directory. None when neither works."""
    if os.geteuid() != 0:
        return []
    setpriv = shutil.which("setpriv")
    if setpriv is None:
        return None
    command = [setpriv, "--reuid=65534", "--regid=65534", "--clear-groups"]
    os.chmod(directory, 0o755)
    probe = subprocess.run(command + harness.command(harness.VORN, ["-Bx"]), cwd=directory,
                           capture_output=True, timeout=20)
    if probe.returncode != 1 or BEGIN_ERROR.encode() not in probe.stdout:
        return None
    return command


if __name__ == "__main__":
    harness.main()
