#!/usr/bin/env python3
"""Split throughput: vorn cutting the big CR LF text file into pieces, against split(1) making
the same kind of cut and cp(1) copying the file whole, each pair measured in the same run; the
cost of a keyboard that is an open pipe rather than /dev/null; and the file read as a stream,
through a pipe from cat(1), against split(1) reading the same pipe."""
import benchlib
from benchlib import VORN, Cmd, MIB


def pairs(ctx):
    """Each row's (target ratio, command A, command B, check of A's pieces)."""
    big = ctx.inputs.big()
    where = benchlib.run_dir(ctx.root, "split", [big])
    keep = (big.name,)

    def vorn(*args, stdin="null"):
        return Cmd([VORN, big.name, *args], where, stdin=stdin, keep=keep)

    def peer(*args):
        return Cmd(list(args), where, keep=keep)

    def piped(command):
        """command reading the big file through a pipe from cat; "$0" is vorn."""
        return Cmd(["sh", "-c", f"cat {big.name} | {command}", VORN], where, keep=keep)

    def pieces(count, end_marks=False, stem="BIG"):
        return benchlib.expect_pieces(where, stem, ctx.size, count, end_marks)

    megabyte_pieces = -(-ctx.size // MIB)
    exact_four = vorn("-p4", "-x", "-z", "-q")
    return [
        (0.85, vorn("-p4", "-q"), peer("split", "-n", "l/4", big.name), pieces(4, True)),
        (0.8, exact_four, peer("split", "-n", "4", big.name), pieces(4)),
        (0.8, vorn("-s1048576", "-x", "-z", "-q", f"-m{max(1024, megabyte_pieces)}"),
         peer("split", "-b", "1048576", big.name), pieces(megabyte_pieces)),
        (1.15, exact_four, peer("cp", big.name, "x"), pieces(4)),
        (1.05, vorn("-p4", "-x", "-z", "-q", stdin="pipe"), exact_four, pieces(4)),
        (1.1, piped(f'"$0" /dev/stdin -s1M -x -z -q -m{max(1024, megabyte_pieces)}'),
         piped("split -b 1M"), pieces(megabyte_pieces, stem="STDIN")),
    ]


def rows(ctx):
    for limit, a, b, check in pairs(ctx):
        yield benchlib.ratio_result(f"`{a.text()}` vs `{b.text()}`", limit, a, b, ctx.runs,
                                    check)


if __name__ == "__main__":
    benchlib.main(__import__(__name__))
