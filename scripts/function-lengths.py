#!/usr/bin/env python3
"""Lists the longest function bodies in C++ sources, longest first.

  python3 scripts/function-lengths.py [--over N] [--top N] [PATH...]

PATH is a file or a folder (default: src). A function's length is the
number of lines from the line of its opening brace to the line of its
closing brace. The count works on braces with comments, string, character
and raw string literals blanked out; a body is a brace at file, namespace
or class level whose header holds a parameter list. Brace initialisers of
variables (`... = {`) and of members in a constructor's list are not
bodies. Exit status 1 when --over is given and some function exceeds it.
"""

import argparse
import os
import re
import sys

SOURCE_SUFFIXES = (".cpp", ".h", ".hpp", ".cc", ".inc")


def blanked(text):
    """The text with comments and literals replaced by spaces, newlines kept."""
    out = []
    i = 0
    n = len(text)
    while i < n:
        c = text[i]
        if text.startswith("//", i):
            j = text.find("\n", i)
            j = n if j < 0 else j
            out.append(" " * (j - i))
            i = j
        elif text.startswith("/*", i):
            j = text.find("*/", i + 2)
            j = n if j < 0 else j + 2
            out.append(re.sub(r"[^\n]", " ", text[i:j]))
            i = j
        elif c == "R" and text.startswith('"', i + 1) and not (
            i > 0 and (text[i - 1].isalnum() or text[i - 1] == "_")
        ):
            m = re.match(r'R"([^(\s]{0,16})\(', text[i:])
            if not m:
                out.append(c)
                i += 1
                continue
            end = ")" + m.group(1) + '"'
            j = text.find(end, i + m.end())
            j = n if j < 0 else j + len(end)
            out.append(re.sub(r"[^\n]", " ", text[i:j]))
            i = j
        elif c in "\"'":
            # A digit separator (1'000) is no character literal.
            if c == "'" and i > 0 and text[i - 1].isalnum() and i + 1 < n and text[i + 1].isalnum():
                out.append(" ")
                i += 1
                continue
            j = i + 1
            while j < n and text[j] != c and text[j] != "\n":
                j += 2 if text[j] == "\\" else 1
            j = min(j + 1, n)
            out.append(re.sub(r"[^\n]", " ", text[i:j]))
            i = j
        else:
            out.append(c)
            i += 1
    # Preprocessor lines (with their continuations) go too: macro bodies are no functions.
    lines = "".join(out).split("\n")
    directive = False
    for k, text_line in enumerate(lines):
        if directive or text_line.lstrip().startswith("#"):
            directive = text_line.rstrip().endswith("\\")
            lines[k] = " " * len(text_line)
    return "\n".join(lines)


def function_name(header):
    """The name before the header's parameter list, e.g. TFoo::Bar."""
    depth = 0
    for k in range(len(header) - 1, -1, -1):
        ch = header[k]
        if ch == ")":
            depth += 1
        elif ch == "(":
            depth -= 1
            if depth == 0:
                before = header[:k].rstrip()
                m = re.search(r"(operator\s*\S+|[~\w:]+(?:<[^<>]*>)?)$", before)
                if m and m.group(1) not in ("if", "for", "while", "switch", "return"):
                    head = before[: m.start()].rstrip()
                    if head.endswith("=") or head.endswith("("):
                        continue  # a call inside an initialiser or a default argument
                    return m.group(1)
    return None


def classified(header):
    """What a brace at file, namespace or class level opens, and its name."""
    if re.match(r"^(template\s*<.*>\s*)?(namespace|class|struct|union|enum)\b", header):
        return "scope", None
    if re.match(r"^extern\s*$", header):  # extern "C", its literal blanked
        return "scope", None
    lambda_ = re.search(r"([\w]+)\s*=\s*\[[^\]]*\]\s*\(", header)
    if lambda_:
        return "body", lambda_.group(1)
    if "(" not in header or re.search(r"=\s*$", header):
        return "other", None
    init = re.search(r"\)\s*(noexcept\s*)?:(?!:)", header)
    if init and re.search(r"[\w>]\s*$", header) and not re.search(
        r"\)\s*(const|noexcept|override|final|\s)*$", header
    ):
        return "init", None  # a member's brace initialiser in a constructor's list
    name = function_name(header[: init.start() + 1] if init else header)
    return ("body", name) if name else ("other", None)


def functions(path):
    with open(path, encoding="utf-8", errors="replace") as f:
        text = blanked(f.read())
    results = []
    stack = []  # per open brace: kind (scope, body, init, other), its line, its name
    header_start = 0
    line = 1
    for i, ch in enumerate(text):
        if ch == "\n":
            line += 1
        elif ch == ";":
            if not stack or stack[-1][0] == "scope":
                header_start = i + 1
        elif ch == "{":
            if stack and stack[-1][0] not in ("scope",):
                stack.append(("other", line, None))
                continue
            kind, name = classified(" ".join(text[header_start:i].split()))
            stack.append((kind, line, name))
            if kind != "init":
                header_start = i + 1
        elif ch == "}":
            if not stack:
                continue
            kind, start, name = stack.pop()
            if kind == "body":
                results.append((line - start + 1, start, name))
            if kind != "init" and (not stack or stack[-1][0] == "scope"):
                header_start = i + 1
    return results


def sources(paths):
    for p in paths:
        if os.path.isdir(p):
            for root, _, files in os.walk(p):
                for name in sorted(files):
                    if name.endswith(SOURCE_SUFFIXES):
                        yield os.path.join(root, name)
        else:
            yield p


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("paths", nargs="*", default=["src"])
    parser.add_argument("--over", type=int, help="list only functions longer than this")
    parser.add_argument("--top", type=int, default=20, help="how many to list (0: all)")
    args = parser.parse_args()
    rows = []
    for path in sources(args.paths):
        for length, start, name in functions(path):
            rows.append((length, f"{path}:{start}", name))
    rows.sort(key=lambda r: (-r[0], r[1]))
    if args.over is not None:
        rows = [r for r in rows if r[0] > args.over]
    if args.top:
        rows = rows[: args.top]
    for length, where, name in rows:
        print(f"{length:5d}  {where}  {name}")
    return 1 if args.over is not None and rows else 0


if __name__ == "__main__":
    sys.exit(main())
