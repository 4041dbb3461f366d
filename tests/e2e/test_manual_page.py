"""The manual page lists every switch and long option the program knows.

The switches and options come from the program's own source, not from a copy
kept here, so that a new one without an entry in man/vorn.1 fails this test:
the switch letters from the three ways the command-line reader takes a letter
(a row of the number-switch table, a letter compared in ApplySwitch, a case
of the flag switches), and the long options from every string literal of the
program that begins with "--" and a letter. The letters are checked against
the help pages and the long options against the built program, so that a
reading of the source that misses one, or takes a word that is none, fails
too. A switch is listed when a tagged paragraph of the manual page begins
with it; a long option when a paragraph's tag or the synopsis names it."""
import pathlib
import re
import tempfile
import unittest

import harness

SOURCE = pathlib.Path(__file__).resolve().parents[2]
READER = SOURCE / "vorn" / "cmdline" / "reader.cpp"
MANUAL = SOURCE / "man" / "vorn.1"
LOADED = SOURCE / "vorn" / "manifest" / "loaded.cpp"

# A C++ string or character literal, or a comment.
CXX_TOKEN = re.compile(r""""(?:[^"\\\n]|\\.)*"|'(?:[^'\\\n]|\\.)*'|//[^\n]*|/\*.*?\*/""",
                       re.DOTALL)
# The reader's three ways of taking a letter: {'B', true, "Error ..."},
# letter == 'I', and case 'A':.
READER_LETTER = re.compile(r"\{'([A-Z])',|letter == '([A-Z])'|case '([A-Z])':")
LONG_OPTION = re.compile(r"^--[a-z][a-z0-9-]*=?")


def code_of(path):
    """The C++ text of path without its comments."""
    return CXX_TOKEN.sub(lambda m: " " if m.group(0)[0] == "/" else m.group(0), path.read_text())


def reader_letters():
    """The switch letters the command-line reader acts on."""
    return {next(g for g in m.groups() if g) for m in READER_LETTER.finditer(code_of(READER))}


def long_options():
    """Every long option the program's source spells: "--manifest", "--digits=" ..."""
    options = set()
    for path in sorted((SOURCE / "vorn").rglob("*")):
        if path.suffix not in (".cpp", ".h"):
            continue
        for token in CXX_TOKEN.finditer(path.read_text()):
            match = LONG_OPTION.match(token.group(0)[1:]) if token.group(0)[0] == '"' else None
            if match:
                options.add(match.group(0))
    return options


def roff_text(line):
    """A line of the manual page's source as it reads: the macro's name, font
    changes and argument quotes dropped, "\\-" a hyphen."""
    line = re.sub(r"^\.[A-Z]{1,2}\s?", "", line)
    line = re.sub(r"\\f[BIRP]|\\&|\"", "", line)
    return line.replace("\\-", "-")


def entry_lines(page_text):
    """{line index: text as it reads} of the lines that list: the tag line of
    every tagged paragraph and the lines of the SYNOPSIS section."""
    lines = page_text.split("\n")
    entries, section = {}, None
    for i, line in enumerate(lines):
        if line.startswith(".SH "):
            section = line[4:].strip()
        elif section == "SYNOPSIS" or (i > 0 and lines[i - 1] == ".TP"):
            entries[i] = roff_text(line)
    return entries


def lists(entry, wanted):
    """True when the entry's text lists the switch ("-T") or the long option
    ("--header" is not "--header=N"; "--digits=" is "--digits=N")."""
    if not wanted.startswith("--"):
        return re.match(re.escape(wanted) + "(?![A-Z])", entry) is not None
    tail = "" if wanted.endswith("=") else r"(?![a-z0-9=-])"
    return re.search(r"(?<![a-z0-9-])" + re.escape(wanted) + tail, entry) is not None


def missing_entries(page_text, wanted):
    """The switches and long options of `wanted` that the page does not list."""
    entries = entry_lines(page_text).values()
    return [name for name in wanted if not any(lists(entry, name) for entry in entries)]


class ManualPageTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.letters = reader_letters()
        cls.options = long_options()
        cls.wanted = [f"-{letter}" for letter in sorted(cls.letters)] + sorted(cls.options)
        cls.page = MANUAL.read_text()

    def test_every_switch_and_long_option_has_an_entry(self):
        self.assertEqual(missing_entries(self.page, self.wanted), [],
                         "man/vorn.1 lacks an entry for what the program knows")

    def test_the_source_reading_holds_every_switch_of_the_help_pages(self):
        # The help pages are written at once when the screen is not a terminal;
        # a switch's row is a frame glyph, blanks, then the switch.
        shown = harness.vorn(["--help"])
        self.assertEqual(shown.rc, 0, shown)
        text = shown.out.decode("utf-8", "replace")
        helped = set(re.findall(r"^\S\s+-([A-Z])[a-z]*\s", text, re.MULTILINE))
        self.assertGreaterEqual(len(helped), 10, text)
        self.assertLessEqual(helped, self.letters,
                             "the help pages show a switch the reading of reader.cpp missed")

    def test_every_long_option_found_is_one_the_program_knows(self):
        # One run: every option among the switches, then a word that is none.
        # The reader goes on after an error, and only the last is unknown to it.
        unknown = "--no-such-option"
        with tempfile.TemporaryDirectory(prefix="vorn-e2e-") as scratch:
            result = harness.vorn(["INPUT.TXT", *sorted(self.options), unknown], stdin=None,
                                  cwd=scratch)
        refused = [line for line in result.lines if line.startswith("Unknown option")]
        self.assertEqual(refused, ["Unknown option " + unknown], result)
        self.assertEqual(result.rc, 1, result)

    def test_a_page_that_lacks_an_entry_fails(self):
        # A copy of the page with one entry taken out lacks just what that
        # entry listed: -T and --version, say, are still named all over the
        # prose, which lists nothing.
        cases = [
            (".TP\n.B \\-Z\n", ["-Z"]),
            (".TP\n.BI \\-M x\n", ["-M"]),
            (".TP\n.B \\-T\n", ["-T"]),
            (".TP\n.BI \\-\\-threads= N\n", ["--threads="]),
            (".TP\n.B \\-\\-manifest\n", ["--manifest"]),
            ('.BR \\-\\-header ", " \\-\\-header= \\fIN\n', ["--header", "--header="]),
            (".br\n.B vorn \\-\\-version\n", ["--version"]),
        ]
        for entry, lacking in cases:
            with self.subTest(entry=entry):
                self.assertIn(entry, self.page)
                copy = self.page.replace(entry, "", 1)
                self.assertEqual(missing_entries(copy, self.wanted), lacking)


def entry_text(page_text, tag_start):
    """The tagged paragraph whose tag line begins with tag_start, as it reads:
    (the raw lines, the text in one line with single blanks)."""
    lines = page_text.split("\n")
    start = next(i for i, line in enumerate(lines) if line.startswith(tag_start) and lines[i - 1] == ".TP")
    end = next(i for i in range(start + 1, len(lines)) if re.match(r"\.(TP|PP|SH)\b", lines[i]))
    raw = lines[start:end]
    return raw, " ".join(" ".join(roff_text(line) for line in raw).split())


def fault_words():
    """The verdict words --verify writes after FAILED, from the program's source."""
    body = code_of(LOADED).split("FaultWords(PieceFault fault)", 1)[1].split("\n}\n", 1)[0]
    return [word for word in re.findall(r'return "([^"]+)";', body)]


def shape(line):
    """A pattern for a line the program wrote, its numbers and the set's names
    (BIG.DAT, BIG.1, BIG.sha256) taken as whatever word the page puts there."""
    parts = re.split(r"(BIG\.\w+|\d+)", line)
    return "".join(r"\S+" if i % 2 else re.escape(part).replace(r"\ ", r"\s+") for i, part in enumerate(parts))


class VerifyAndJoinWordsTest(harness.TempDirTest):
    """The manual page's --verify and --join entries name every verdict word
    and every summary line the runs write."""

    def split_set(self, folder):
        # Three pieces of CR LF lines, with a manifest.
        lines = b"".join(b"line %04d of the input\r\n" % n for n in range(600))
        (self.dir / folder).mkdir()
        self.write(f"{folder}/BIG.DAT", lines)
        made = harness.vorn(["BIG.DAT", "-p3", "--manifest", "-q"], stdin=None, cwd=self.dir / folder)
        self.assertEqual(made.rc, 0, made)
        return self.dir / folder

    def damage_pieces(self, where):
        (where / "BIG.1").unlink()
        second = (where / "BIG.2").read_bytes()
        (where / "BIG.2").write_bytes(second[:-5])
        third = bytearray((where / "BIG.3").read_bytes())
        third[10] ^= 0x20
        (where / "BIG.3").write_bytes(bytes(third))

    def damage_range(self, where):
        manifest = (where / "BIG.sha256").read_bytes()
        wrong = re.sub(rb"(# range sha256 )([0-9a-f])", lambda m: m.group(1) + (b"1" if m.group(2) != b"1" else b"2"),
                       manifest)
        self.assertNotEqual(wrong, manifest)
        (where / "BIG.sha256").write_bytes(wrong)

    def test_every_verdict_word_and_summary_is_in_the_page(self):
        page = MANUAL.read_text()
        verify_raw, verify = entry_text(page, '.BI "vorn \\-\\-verify "')
        _, join = entry_text(page, '.BI "vorn \\-\\-join "')
        words = fault_words()
        self.assertEqual(len(words), 4, words)
        for word in words:
            self.assertIn(f".B {word}", verify_raw, f"the --verify entry does not name {word!r}")
        # (folder, damage, command, rc, entry the lines must be in)
        cases = [
            ("whole", None, "--verify", 0, verify),
            ("pieces", self.damage_pieces, "--verify", 1, verify),
            ("range", self.damage_range, "--verify", 1, verify),
            ("joined", None, "--join", 0, join),
            ("not-joined", self.damage_pieces, "--join", 1, join),
            ("range-not-joined", self.damage_range, "--join", 1, join),
        ]
        seen = set()
        for folder, damage, command, rc, entry in cases:
            with self.subTest(folder=folder, command=command):
                where = self.split_set(folder)
                if damage:
                    damage(where)
                if command == "--join":
                    (where / "BIG.DAT").rename(where / "INPUT.KEEP")
                result = harness.vorn([command, "BIG.sha256"], stdin=None, cwd=where)
                self.assertEqual(result.rc, rc, result)
                for line in result.lines:
                    failed = re.fullmatch(r"BIG\.\d+: FAILED (.+)", line)
                    if failed:
                        # The program writes only the words read from its source.
                        self.assertIn(failed.group(1), words, result)
                        seen.add(failed.group(1))
                        self.assertIn("NAME: FAILED", verify)
                    elif re.fullmatch(r"BIG\.\d+: OK", line):
                        self.assertIn("NAME: OK", verify)
                    else:
                        self.assertRegex(entry, shape(line), f"the {command} entry lacks the line {line!r}")
        self.assertEqual(seen, {"missing", "wrong length", "changed"})


if __name__ == "__main__":
    harness.main()
