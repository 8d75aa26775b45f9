#!/usr/bin/env python3
"""Writes a workload file (skavix --workload) of real-looking cases: lines of
the project's own sources searched for words of them.

    make-workload.py [--cases N] [--seed S] [--root DIR] OUT
    make-workload.py --s-length N --substr-length M --match PLACE [--cases N] [--seed S] OUT

Each case is a source line (tabs become spaces; empty lines skipped) as S
and a word as SubStr: a word of the same line in three cases of four (its
letters' case changed at random in half of them), else a word of another
line (mostly no match). The offset is 1, or a position inside the line in
one case of ten.

With --s-length, the cases are made as skavix scan makes a point's: random
lower-case letters as SubStr, letters (one in six upper case) as S, the
match (none, start, middle or end) in mixed case, and any earlier match by
chance broken by a '#'; the offset is 1. A precise run on such a file checks
a point of a scan with the run's own rounds and intervals.
"""
import argparse
import pathlib
import random
import re

WORD = re.compile(r"[A-Za-z_][A-Za-z0-9_]{2,}")
PLACES = ("none", "start", "middle", "end")


def generated_case(rng, s_length, substr_length, place):
    letters = "abcdefghijklmnopqrstuvwxyz"
    sub = "".join(rng.choice(letters) for _ in range(substr_length))
    s = [rng.choice(letters).upper() if rng.randrange(6) == 0 else rng.choice(letters)
         for _ in range(s_length)]
    room = s_length - substr_length
    at = {"none": -1, "start": 0, "middle": room // 2, "end": room}[place]
    if at >= 0:
        for k, c in enumerate(sub):
            s[at + k] = c.upper() if rng.randrange(2) == 0 else c
    while True:
        found = "".join(s).lower().find(sub)
        if found in (-1, at):
            return sub, "".join(s)
        s[found] = "#"


def write_generated(args, rng):
    if not 1 <= args.substr_length <= args.s_length:
        raise SystemExit("make-workload.py: --substr-length must lie between 1 and --s-length")
    with open(args.out, "w") as out:
        out.write("# %d cases: S %d, SubStr %d, match %s, mixed case (make-workload.py --seed %d)\n"
                  % (args.cases, args.s_length, args.substr_length, args.match, args.seed))
        for _ in range(args.cases):
            sub, s = generated_case(rng, args.s_length, args.substr_length, args.match)
            out.write("text\t%s\t%s\t1\n" % (sub, s))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("out")
    parser.add_argument("--cases", type=int, default=10000)
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--root", default=str(pathlib.Path(__file__).resolve().parents[2]))
    parser.add_argument("--s-length", type=int)
    parser.add_argument("--substr-length", type=int, default=4)
    parser.add_argument("--match", choices=PLACES, default="middle")
    args = parser.parse_args()
    rng = random.Random(args.seed)
    if args.s_length is not None:
        write_generated(args, rng)
        return
    lines = []
    for path in sorted(pathlib.Path(args.root, "src").rglob("*.[ch]*")):
        for line in path.read_text(errors="replace").splitlines():
            line = line.replace("\t", " ").strip("\r")
            if line.strip() and WORD.search(line) and "\0" not in line:
                lines.append(line)
    with open(args.out, "w") as out:
        out.write("# %d cases: lines of the sources searched for words (make-workload.py --seed %d)\n"
                  % (args.cases, args.seed))
        for _ in range(args.cases):
            line = rng.choice(lines)
            if rng.random() < 0.75:
                word = rng.choice(WORD.findall(line))
                if rng.random() < 0.5:
                    word = "".join(c.swapcase() if rng.random() < 0.5 else c for c in word)
            else:
                word = rng.choice(WORD.findall(rng.choice(lines)))
            offset = rng.randint(1, len(line)) if rng.random() < 0.1 else 1
            out.write("text\t%s\t%s\t%d\n" % (word, line, offset))


if __name__ == "__main__":
    main()
