"""A reference model of vorn's split, written as plainly as possible.

The whole input is held in memory, and the copy walks it in blocks of 4096
bytes exactly as vorn's copy loop does: each step disposes of the rest of the
block, a fill up to the piece's boundary, or what the break-point search
decides once the piece is full.  The model knows nothing of vorn's sources; it
is a second, independent account of the split, so that a differential test
can compare the two.

Use:
    s = Settings(num_partitions=3)         # the same as: vorn FOO.BAR -p3
    r = split(data, s)
    r.outcome, r.rc, r.pieces              # [Piece(num, data, not_matched), ...]
"""
from dataclasses import dataclass, field
from typing import List, Optional

BLOCK = 4096
WHOLE_FILE_END = 99999999
CTRL_Z = b"\x1a"


@dataclass
class Settings:
    """The run settings as the command line gives them (before validation).

    Each field has vorn's default.  `mode` is "P" (a number of pieces, -P, also
    the default), or "S" (a piece size, -S)."""
    begin: float = 1            # -B
    end: float = WHOLE_FILE_END  # -E
    mode: str = "P"             # "P" or "S"
    num_partitions: int = 999   # -P; 999 means "not given"
    partition_size: float = 10000  # -S
    use_return: bool = True     # -R (True) / -X (False)
    return_str: bytes = b"\r\n"  # -N, already decoded
    break_after: bool = True    # -A (True) / -H (False)
    search_limit: float = 1000  # -L; 0 means 1000
    ignore_case: bool = True    # cleared by -C
    break_each: bool = False    # -W
    start_file_num: int = 1     # -G
    max_pieces: int = 256       # -M; 0 means 256
    no_ctrl_z: bool = False     # -Z
    trample: bool = False       # -T
    input_name: str = "FOO.BAR"  # the input's name part, as typed
    output_dir: str = ""        # -O, as typed; empty for the current directory


@dataclass
class Piece:
    num: int             # the piece's number, its extension
    data: bytes          # the file's contents, end mark included
    not_matched: bool    # the report line carries "(return string not matched)"


@dataclass
class Result:
    # "ok": every piece written and the totals shown (exit code 0)
    # "empty": no byte in the range, no piece (exit code 0)
    # "param_error": the settings were refused (exit code 1)
    # "numeric_ext": the input's numeric extension is among the piece numbers (exit code 1)
    # "too_many": one piece more than the maximum was needed (exit code 1)
    # "exists": a piece's name exists and -T was not given (exit code 1)
    # "self": a piece would be the input file itself (exit code 1)
    outcome: str
    rc: int
    pieces: List[Piece] = field(default_factory=list)
    stem: str = ""
    piece_size: int = 0         # the plan's nominal piece size
    num_partitions: int = 0     # the plan's number of pieces, as the panel shows it
    stopped_at: Optional[int] = None  # the number of the piece that could not be started
    search_limit: float = 1000  # the limit in force
    # What the searches met: the return string (within the limit or past it),
    # and, when it is CR LF, an LF in the bytes of a block searched without it.
    met_string: bool = False
    met_line_feed: bool = False

    def name(self, num):
        return f"{self.stem}.{num}"

    @property
    def total_written(self):
        return sum(len(p.data) for p in self.pieces)


def upper(b):
    """Upper-casing as vorn does it: a to z only."""
    return bytes(c - 32 if 97 <= c <= 122 else c for c in b)


def whole(x):
    """The whole part of a number (fraction dropped toward zero)."""
    return int(x)


def ceil_div(a, b):
    q = a // b
    return q + 1 if q * b != a else q


def low16(n):
    n &= 0xFFFF
    return n - 0x10000 if n >= 0x8000 else n


def read_int(text):
    """An integer by the number rules: blanks in front, optional sign, decimal
    digits or "$" and hex digits, nothing after.  None when not a number."""
    t = text.lstrip(" ")
    sign = 1
    if t[:1] in ("+", "-"):
        sign = -1 if t[0] == "-" else 1
        t = t[1:]
    if t.startswith("$"):
        digits = t[1:]
        if not digits or any(c not in "0123456789abcdefABCDEF" for c in digits):
            return None
        value = int(digits, 16)
        if value > 0xFFFFFFFF:
            return None
    else:
        if not t or any(c not in "0123456789" for c in t):
            return None
        value = int(t)
        if value > 2147483647:
            return None
    return low16(sign * value)


def split_name(name):
    """The stem and extension of a name: trimmed of blanks, upper-cased, cut at
    the first dot."""
    n = name.strip(" ").upper()
    if "." in n:
        stem, ext = n.split(".", 1)
    else:
        stem, ext = n, ""
    return stem, ext


def search_buffer(block, start, pattern, ignore_case):
    """The 1-based position in block at which pattern begins, searching from
    position start; 0 when not found.  A candidate whose comparisons would run
    past the end of the block is accepted when the block is a full one of 4096
    bytes (its rest may follow in the next block), and rejected otherwise."""
    if ignore_case:
        block = upper(block)
        pattern = upper(pattern)
    n = len(block)
    if not pattern:
        return 0            # an empty return string is never found
    for i in range(start, n + 1):
        matched = True
        for k in range(len(pattern)):
            p = i + k
            if p > n:
                # the comparison would fall beyond the block
                matched = (n == BLOCK)
                break
            if block[p - 1] != pattern[k]:
                matched = False
                break
        if matched:
            return i
    return 0


@dataclass
class Plan:
    outcome: str          # "ok", "empty" or "param_error"
    first: int = 0        # 0-based offset of the range's first byte
    extract_size: int = 0
    piece_size: int = 0
    search_limit: float = 1000
    max_pieces: int = 256
    num_partitions: int = 0
    use_return: bool = True   # the break is sought at the return string


def make_plan(input_size, s):
    """Validation and the partition plan for an input of input_size bytes."""
    begin = s.begin if s.begin >= 1 else 1
    if begin > s.end:
        return Plan("param_error")
    num_partitions = s.num_partitions
    if s.mode == "P" and num_partitions == 0:
        return Plan("param_error")
    if num_partitions == 999:
        num_partitions = 2 if (begin == 1 and s.end == WHOLE_FILE_END) else 1
    if s.mode == "S" and s.partition_size <= 0:
        return Plan("param_error")
    if s.mode == "P" and num_partitions <= 0:
        return Plan("param_error")
    p = Plan("ok")
    p.search_limit = s.search_limit if s.search_limit != 0 else 1000
    p.max_pieces = s.max_pieces if s.max_pieces != 0 else 256

    end = s.end
    if end == WHOLE_FILE_END or end > input_size:
        end = input_size
    p.extract_size = whole(end) - whole(begin) + 1
    p.first = whole(begin) - 1
    p.use_return = s.use_return or s.break_each   # -W overrides -X
    if s.mode == "P":
        p.piece_size = ceil_div(p.extract_size, num_partitions)
    else:
        size = int(-(-s.partition_size // 1))      # rounded up to a whole byte
        p.piece_size = max(1, size)
        num_partitions = low16(ceil_div(p.extract_size, p.piece_size)) \
            if p.extract_size > 0 else 0
    p.num_partitions = num_partitions
    if s.break_each:
        p.piece_size = 1
        p.search_limit = input_size
    if p.extract_size <= 0:
        p.outcome = "empty"
    return p


def split(data, s, seen=None):
    """Runs the split of `data` (the whole input file) with settings s.

    seen, when given, is a dict that counts the ways the steps went (for a
    test that wants to know what its cases covered)."""
    def saw(what):
        if seen is not None:
            seen[what] = seen.get(what, 0) + 1

    stem, ext = split_name(s.input_name)
    plan = make_plan(len(data), s)
    res = Result(plan.outcome, 1 if plan.outcome == "param_error" else 0, stem=stem,
                 piece_size=plan.piece_size, num_partitions=plan.num_partitions)
    if plan.outcome == "param_error":
        return res
    extract_size, piece_size = plan.extract_size, plan.piece_size
    search_limit, max_pieces = plan.search_limit, plan.max_pieces
    num_partitions, first = plan.num_partitions, plan.first
    return_str = s.return_str
    use_return = plan.use_return
    res.search_limit = search_limit

    # The input's own numeric extension among the piece numbers?  (Checked
    # before the copy, so also for an empty range.)
    ext_num = read_int(ext) if ext else None
    if ext_num is not None and \
            s.start_file_num <= ext_num <= s.start_file_num + num_partitions - 1:
        res.outcome, res.rc = "numeric_ext", 1
        return res
    if plan.outcome == "empty":
        return res

    # The copy.
    pieces = res.pieces
    total_read = 0
    in_pos = first
    file_num = s.start_file_num - 1
    piece = None             # bytearray of the open piece
    piece_bytes = 0
    need_new = True
    not_matched = False
    searched = 0

    def finish(p, nm):
        out = bytes(p) + (b"" if s.no_ctrl_z else CTRL_Z)
        pieces.append(Piece(file_num, out, use_return and nm))

    while True:
        read_count = min(BLOCK, extract_size - total_read)
        block = data[in_pos:in_pos + read_count]
        in_pos += len(block)
        bytes_read = len(block)
        total_read += bytes_read
        buf_pos = 0
        while buf_pos < bytes_read:
            # Start a piece.
            if need_new:
                if piece is not None:
                    finish(piece, not_matched)
                file_num += 1
                if file_num > max_pieces + s.start_file_num - 1:
                    res.outcome, res.rc, res.stopped_at = "too_many", 1, file_num
                    return res
                if not s.output_dir and \
                        res.name(file_num) == s.input_name.strip(" ").upper():
                    res.outcome = "self" if s.trample else "exists"
                    res.rc, res.stopped_at = 1, file_num
                    return res
                piece = bytearray()
                piece_bytes = 0
                need_new = False
                searched = 0
                not_matched = False

            # How many bytes of the block go into the piece in this step.
            if (bytes_read - buf_pos) + piece_bytes < piece_size:
                # rest of block: all of it stays below the boundary
                write_count = bytes_read - buf_pos
            elif use_return and piece_bytes >= piece_size:
                # search: the piece is full
                match_pos = search_buffer(block, buf_pos + 1, return_str, s.ignore_case)
                if match_pos > 0:
                    res.met_string = True
                elif return_str == b"\r\n" and b"\n" in block[buf_pos:bytes_read]:
                    res.met_line_feed = True
                if match_pos > 0 and s.break_after:
                    match_pos += len(return_str)
                    if match_pos > BLOCK + 1:
                        # accepted on its first bytes at the end of a full block
                        match_pos = BLOCK
                        saw("accepted on its first bytes")
                    elif match_pos == BLOCK + 1:
                        saw("string ends on the block's last byte")
                if match_pos > 0:
                    offset = searched + match_pos - buf_pos
                    if offset <= search_limit:          # found in time
                        write_count = match_pos - buf_pos - 1
                        need_new = True
                        not_matched = False
                        saw("found in time")
                        if searched > 0:
                            saw("found in a later block")
                    else:                               # found too late
                        saw("found too late")
                        write_count = 0
                        need_new = True
                        not_matched = True
                else:
                    offset = searched + bytes_read - buf_pos
                    if offset <= search_limit:          # go on in the next block
                        write_count = bytes_read - buf_pos
                        searched += write_count
                        saw("searching on in the next block")
                    else:                               # limit reached
                        saw("limit reached")
                        write_count = 0
                        need_new = True
                        not_matched = True
            else:
                # fill: the bytes that make the piece full
                write_count = piece_size - piece_bytes
                if not use_return:
                    need_new = True

            piece += block[buf_pos:buf_pos + write_count]
            buf_pos += write_count
            piece_bytes += write_count

        if bytes_read == read_count and total_read != extract_size:
            continue
        break

    finish(piece, not_matched)
    return res


def count_format(n):
    """A byte count as the report writes it: right-aligned in 9."""
    return str(int(n)).rjust(9)


LF_HINT = "No line ended in CR LF; these lines end in LF alone: -n$0A breaks at them."


def closing_hint(res):
    """The line after the totals of a completed run whose searches went astray:
    CR LF met nowhere but LF met, or pieces unmatched though the string was met
    somewhere; None otherwise."""
    if res.met_line_feed and not res.met_string:
        return LF_HINT
    unmatched = sum(p.not_matched for p in res.pieces)
    if res.met_string and unmatched:
        limit = int(res.search_limit + 0.5)     # rounded, a half upwards
        return (f"{unmatched} piece{'s' if unmatched > 1 else ''} reached the search limit "
                f"of {limit} bytes: -L sets a longer one.")
    return None


def report_lines(res, s, output_dir=""):
    """The report that follows the panel: one "Created " line per finished
    piece, then the totals block and the closing hint, if any (a completed
    run), or the message that stopped the run.  output_dir is the directory
    text as the pieces' names carry it, ending in a backslash, or empty."""
    count_column = len(output_dir) + 19
    lines = []
    for p in res.pieces:
        line = ("Created " + output_dir + res.name(p.num)).ljust(count_column - 1)
        line += count_format(len(p.data)) + " bytes"
        if p.not_matched:
            line += "  (return string not matched)"
        lines.append(line)
    if res.outcome == "ok":
        lines.append("")
        lines.append(" " * (count_column - 1) + "-" * 9)
        total = "Total".ljust(count_column - 1) + count_format(res.total_written) + " bytes"
        if not s.no_ctrl_z:
            total += f" (includes {len(res.pieces)} EOF marks)"
        lines.append(total)
        lines.append(" " * (count_column - 1) + "=" * 9)
        if closing_hint(res):
            lines.append(closing_hint(res))
    elif res.outcome == "too_many":
        lines.append("Too many output files")
    elif res.outcome == "exists":
        lines.append("Output file " + output_dir + res.name(res.stopped_at) + " already exists.")
        lines.append("Use -T switch to trample over it.")
    return lines
