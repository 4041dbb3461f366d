"""The help pages in the transcript: vorn started without arguments, keys given
one at a time as a person would press them at each prompt."""
import os
import re
import select
import signal
import subprocess
import time

import harness
from test_manual_page import long_options

PROMPT = "Press any key to continue"

# Each page's text lines by screen row, leading blanks included.
PAGE_LINES = [
    {
        2: '   VORN -- version: 3.0                      Last update: 12/06/87',
        5: '   VORN breaks big files into smaller ones.  A number of options are',
        6: '   supported to determine exactly where the breaks take place.',
        8: '   Usage:',
        9: '     A>VORN infile [-switches]',
        11: '   "Infile" is a unambiguous file name.  The original input file',
        12: '   will be unchanged.  The output files will have the same stem as the ',
        13: '   input file, but the extension will be numbered consecutively from 1.',
        14: '   For example, if you break FOO.BAR into three smaller files, FOO.BAR',
        15: '   will be unchanged, and there will be three output files--FOO.1, FOO.2',
        16: '   and FOO.3.',
        18: '   Each switch requires a separate switch character (e.g., "-a -b" rather',
        19: '   than "-ab".',
        21: '   See following screens for a description of switches.',
    },
    {
        2: '   Command line options:',
        4: '   This table summarizes command line options.  Options can be preceded',
        5: '   by a hyphen(-) or a slash(/) and can be upper or lower case.',
        7: '   These options determine how much of the file will be output',
        9: '      -Bx           Beginning byte to extract (default = 1)',
        10: '      -Ex           Ending byte to extract (default = end of file)',
        12: '   These options determine how the file will be partitioned.  They',
        13: '   are mutually-exclusive.',
        15: '      -Px           Vorn file into x pieces (default = 2)',
        16: '      -Sxxx         Vorn file into xxx-sized pieces',
        18: '   These options determine where the data comes from and where it goes.',
        20: '      -Ifilename    Read input from "filename"',
        21: '      -Odirectory   Send output to "directory"',
        22: '      -T            Trample over existing files--overwrite them',
    },
    {
        2: '   Command line options (continued):',
        4: '   These options determine if the break will occur at a precise byte',
        5: '   or at a set of characters near the computed boundary.  -R and -X are',
        6: '   mutually-exclusive.  -N, -A, -H, -L, -C and -W have no meaning if -X is',
        7: '   selected.  -R is the default option.',
        9: '      -R           Try to vorn at a "return" character (usually CR/LF)',
        10: '        -Nfoo      Define a sequence of "return" characters (i.e.,"foo")',
        11: '        -A         Vorn after the "return" characters (default)',
        12: '        -H         Vorn before the "return" characters',
        13: '        -Lxxx      Limit search for "return" characters to xxx bytes',
        14: '        -C         Make "return" string case sensitive',
        15: '        -W         Vorn at each occurrence of the "return" string',
        16: '      -X           Vorn at exact computed byte',
        18: '   Other options',
        20: '      -Mxxx        Define the maximum number of vorns (default = 256)',
        21: '      -Gxxx        Start output file numbering with xxx',
        22: '      -Q           Quiet.  Do not show program status on screen',
        23: '      -Z           Do not insert a Ctrl-Z EOF at end of each output file',
    },
    {
        2: '   For example, VORN foo.bat -p5',
        3: '     vorns the foo.bat program into five files of approximately',
        4: '     equal size.  The breaks take place after a CR/LF pair.',
        6: '   VORN foo.bat -s2000 -x -q',
        7: '     vorns foo.bat into 2000-byte pieces.  The first vorn occurs exactly at',
        8: '     byte 2000.  Do not show program status on the screen.',
        10: '   VORN foo.bat -e2000',
        11: '     copies the first 2000 bytes of foo.bat to FOO.1',
        13: '   VORN foo.bat -e2000 -p2',
        14: '     puts the first 2000 bytes of foo.bat into 2 files of 1000 bytes each',
        16: '   VORN foo.bat -b3000 -e3999 -p2 -r -t',
        17: '     puts the 1000 bytes in foo.bat between byte 3000 and 3999 into 2',
        18: '     files, FOO.1 and FOO.2.  The vorn will occur at the first CR/LF',
        19: '     pair after byte 3500.  ',
    },
    {
        2: '   VORN foo.bat -s20000 -nMSG: -oD:\\VORNOUT -g5',
        3: '     vorns foo.bat into pieces of approximately 20,000 bytes.',
        4: '     The first vorn will occur immediately after the first occurrence',
        5: '     of the string "MSG:" (case insensitive) after byte 20000.',
        6: '     The output files will be D:\\VORNOUT\\FOO.5, FOO.6, etc.',
        8: '   VORN cserv.thd -p10 -n#: -h -l2000',
        9: '     vorns cserv.thd into about 10 pieces, with the breaks occurring',
        10: '     immediately before the character string "#:" (used by Compuserve',
        11: '     forum software to designate a new message).  VORN will search up',
        12: '     to 2000 bytes past the computed break point for the "#:" string.',
        13: '     If it cannot find "#:" within 2000 bytes, it will give up and',
        14: '     break at the computed point.',
        16: '   VORN cserv.thd -h -n#: -w',
        17: '     vorns cserv.thd into many files--one for each occurrence of the',
        18: '     "#:" string.  The -w switch implies an unlimited search limit and',
        19: '     overrides the -P, -S and -X switches.',
        21: '   VORN foo.bar -n$0D$0A -p3',
        22: '     This example shows how to put hex codes in the "return" string.  The',
        23: '     codes must be exactly two digits and must be preceded by a dollar sign.',
    },
    {
        2: '   Long options:',
        4: '   These options shape a split.  They may stand anywhere among the switches.',
        6: "      --manifest         Also write STEM.sha256, each piece's SHA-256",
        7: '      --header[=N]       Put the first N lines atop each piece (default = 1)',
        8: '      --digits=N         Number the pieces with at least N digits (FOO.001)',
        9: '      --threads=N        Copy N pieces at once (1 to 32)',
        10: '      --at-most          Make -S pieces at most xxx bytes, end mark included',
        11: '      --stem=NAME        Name the pieces NAME.1, NAME.2, ... as spelled',
        12: '      --recovery=N       Write N PAR2 recovery slices too (implies --manifest)',
        14: '   These options are runs of their own and come first on the command line.',
        16: '      --verify MANIFEST  Check every piece the manifest names',
        17: "      --join MANIFEST    Join the pieces into the input's range (-O, -T)",
        18: '      --repair MANIFEST  Rebuild the bad pieces from the recovery files',
        20: '   These options must be given alone.',
        22: '      --help             Show these screens',
        23: "      --version          Show the program's name and version",
    },
]
RULE_ROWS = [(4, 7), (3, 6, 11, 17), (3, 17), (), (), (3, 13, 19)]
# The last page, the long options, is the one that waits for no key.
LAST_PAGE = len(PAGE_LINES)
ALL_PAGES = list(range(1, LAST_PAGE + 1))


def page_rows(page, frame=("╔", "═", "╗", "║", "╝", "╚"), rule="─"):
    """The 25 rows of a help page (1-based page number), trailing blanks
    removed. `frame` and `rule` are the glyphs of the frame and the rules."""
    top_left, horizontal, top_right, vertical, bottom_right, bottom_left = frame
    rows = []
    for row in range(1, 26):
        if row == 1:
            text = top_left + horizontal * 78 + top_right
        elif row == 24:
            text = bottom_left + horizontal * 78 + bottom_right
        elif row == 25:
            text = PROMPT if page < LAST_PAGE else ""
        else:
            inside = rule * 78 if row in RULE_ROWS[page - 1] else \
                PAGE_LINES[page - 1].get(row, "")[1:].ljust(78)
            text = vertical + inside + vertical
        rows.append(text.rstrip(" "))
    return rows


def transcript_of(pages):
    """The transcript of the given pages: every row of the pages that wait
    for a key, and the last page down to its frame's bottom."""
    lines = []
    for page in pages:
        rows = page_rows(page)
        lines += rows if page < LAST_PAGE else rows[:24]
    return lines


class HelpSession:
    """vorn without arguments, its standard input a pipe kept open so that keys
    can be given one at a time."""

    def __init__(self, cwd):
        self.proc = subprocess.Popen(harness.command(harness.VORN), cwd=cwd, stdin=subprocess.PIPE,
                                     stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        self.out = b""

    def text(self):
        return self.out.decode("utf-8", "replace")

    def wait_for_prompts(self, count, timeout=10):
        """Reads the transcript until it holds `count` prompts."""
        deadline = time.monotonic() + timeout
        while self.text().count(PROMPT) < count:
            left = deadline - time.monotonic()
            if left <= 0:
                raise AssertionError(f"no prompt {count} in {self.text()!r}")
            ready, _, _ = select.select([self.proc.stdout], [], [], left)
            if ready:
                chunk = os.read(self.proc.stdout.fileno(), 65536)
                if not chunk:
                    raise AssertionError(f"ended before prompt {count}: {self.text()!r}")
                self.out += chunk

    def press(self, keys):
        self.proc.stdin.write(keys)
        self.proc.stdin.flush()

    def finish(self, timeout=10):
        """Closes the keyboard and waits for the end; returns the exit code."""
        rest, _ = self.proc.communicate(timeout=timeout)
        self.out += rest
        return self.proc.returncode

    def lines(self):
        return self.text().split("\n")[:-1]


class HelpTest(harness.TempDirTest):
    def session(self):
        s = HelpSession(self.dir)
        self.addCleanup(lambda: s.proc.poll() is None and s.proc.kill())
        return s

    def test_one_key_at_each_prompt_shows_every_page(self):
        s = self.session()
        for prompt in range(1, LAST_PAGE):
            s.wait_for_prompts(prompt)
            s.press(b"x")
        self.assertEqual(s.finish(), 0)
        self.assertEqual(s.lines(), transcript_of(ALL_PAGES))

    def test_ctrl_c_at_the_fifth_prompt_leaves_the_long_options_unshown(self):
        s = self.session()
        for prompt in range(1, 5):
            s.wait_for_prompts(prompt)
            s.press(b"x")
        s.wait_for_prompts(5)
        s.press(b"\x03")
        self.assertEqual(s.finish(), 0)
        self.assertEqual(s.lines(), transcript_of([1, 2, 3, 4, 5]))

    def test_the_last_page_lists_every_long_option_the_program_spells(self):
        # "--header[=N]" lists --header and --header=, "--digits=N" --digits=.
        listed = set()
        for text in PAGE_LINES[LAST_PAGE - 1].values():
            word = text.split()[0]
            if text.startswith("      --"):
                listed.add(re.match(r"--[a-z-]+", word).group(0))
                if "=" in word:
                    listed.add(re.match(r"--[a-z-]+=", word.replace("[=", "=")).group(0))
        self.assertIn("--stem=", listed)
        spelled = long_options()
        self.assertIn("--manifest", spelled)
        self.assertEqual(spelled - listed, set())

    def test_ctrl_c_at_the_second_prompt_ends_with_zero_on_page_two(self):
        s = self.session()
        s.wait_for_prompts(1)
        s.press(b"x")
        s.wait_for_prompts(2)
        s.press(b"\x03")
        self.assertEqual(s.finish(), 0)
        self.assertEqual(s.lines(), transcript_of([1, 2]))

    def test_keys_typed_ahead_turn_one_page(self):
        s = self.session()
        s.press(b"abc")
        s.wait_for_prompts(2)
        s.press(b"\x03")
        self.assertEqual(s.finish(), 0)
        self.assertEqual(s.lines(), transcript_of([1, 2]))

    def test_keys_given_at_once(self):
        cases = [
            (b"a\x03", [1]),       # Ctrl-C among the keys typed ahead
            (b"\x03", [1]),
            (b"", ALL_PAGES),  # no key will ever come: every wait returns
        ]
        for stdin, pages in cases:
            with self.subTest(stdin=stdin):
                r = self.vorn([], stdin=stdin)
                self.assertEqual(r.rc, 0)
                self.assertEqual(r.lines, transcript_of(pages))

    @harness.posix_only("SIGINT")
    def test_ctrl_break_at_a_prompt_ends_with_255_though_no_key_comes(self):
        s = self.session()
        s.wait_for_prompts(1)
        s.proc.send_signal(signal.SIGINT)  # the keyboard stays open and silent
        self.assertEqual(s.proc.wait(timeout=10), 255)
        s.out += s.proc.stdout.read()
        self.assertEqual(s.lines()[-1], PROMPT + "^C")

    def test_help_and_version_options(self):
        r = self.vorn(["--help"])
        self.assertEqual((r.rc, r.lines), (0, transcript_of(ALL_PAGES)))
        r = self.vorn(["--version"])
        self.assertEqual((r.rc, r.out, r.err), (0, b"vorn 3.0\n", b""))
        # Only whole arguments of their own: with others they are refused,
        # not read as the switches their letters make (-H, -V).
        cases = [
            (["--version", "FOO.BAR"], ["--version must be given alone."]),
            (["FOO.BAR", "-p2", "--help"], ["--help must be given alone."]),
            (["--help", "--version"], ["--help must be given alone.",
                                       "--version must be given alone.",
                                       "", "No input file name found."]),
        ]
        self.write("FOO.BAR", b"text\r\n" * 10)
        for args, lines in cases:
            with self.subTest(args=args):
                r = self.vorn(args)
                self.assertEqual((r.rc, r.lines), (1, lines))
                self.assertEqual(sorted(p.name for p in self.dir.iterdir()), ["FOO.BAR"])
        # In a parameter file they are switches, as before (--help is -H);
        # inside a quoted -N value, part of the string.
        self.write("params", "--help\n")
        for args in (["-Fparams"], ['-N"x', "--help", 'y"']):
            with self.subTest(args=args):
                r = self.vorn(["FOO.BAR", "-q", "-p1", "-t", *args])
                self.assertEqual((r.rc, r.out), (0, b""), r)

    def test_any_argument_shows_no_help(self):
        for args in (["FOO.BAR"], ["-Bx"], ["-q"]):
            with self.subTest(args=args):
                r = self.vorn(args)
                self.assertNotIn(PROMPT, r.out.decode("utf-8", "replace"))


if __name__ == "__main__":
    harness.main()
