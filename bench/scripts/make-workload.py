#!/usr/bin/env python3
"""Writes a workload file (skavix --workload) of real-looking cases: lines of
the project's own sources searched for words of them.

    make-workload.py [--cases N] [--seed S] [--root DIR] OUT

Each case is a source line (tabs become spaces; empty lines skipped) as S
and a word as SubStr: a word of the same line in three cases of four (its
letters' case changed at random in half of them), else a word of another
line (mostly no match). The offset is 1, or a position inside the line in
one case of ten.
"""
import argparse
import pathlib
import random
import re

WORD = re.compile(r"[A-Za-z_][A-Za-z0-9_]{2,}")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("out")
    parser.add_argument("--cases", type=int, default=10000)
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--root", default=str(pathlib.Path(__file__).resolve().parents[2]))
    args = parser.parse_args()
    rng = random.Random(args.seed)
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
