#!/usr/bin/env python3
"""Writes a program's manual page from its own --help, so the help and the
page never differ:

  help-to-man.py PROGRAM NAME SECTION "SUMMARY" OUTPUT.gz [--commands] [--see-also PAGE...]

PROGRAM runs as NAME (its argv[0]) with --help and --version. --commands
adds a section of every command the help lists under "Subcommands:" (and
theirs), from `PROGRAM COMMAND --help`. The help's layout is read as the
programs print it: "Heading:" lines start a section, lines indented by two
are entries (a term, two spaces or more, its description, continued on
deeper lines), other lines are prose; an indented line in prose is kept as
it is. The page is written gzip-compressed, without a name or time in the
gzip header (SOURCE_DATE_EPOCH, when set, gives the page's date).
"""
import datetime
import gzip
import os
import re
import subprocess
import sys


def run(program, name, arguments):
    result = subprocess.run([name] + arguments, executable=program, capture_output=True,
                            text=True, check=False, env=dict(os.environ, COLUMNS="100"))
    if result.returncode != 0:
        sys.exit(f"help-to-man: {program} {' '.join(arguments)} exited {result.returncode}: "
                 f"{result.stderr}")
    return result.stdout


def escape(text):
    text = text.replace("\\", "\\e").replace("-", "\\-")
    return "\\&" + text if text[:1] in (".", "'") else text


def indent_of(line):
    return len(line) - len(line.lstrip(" "))


def parse(help_text):
    """The help as (description lines, usage, blocks); a block is
    ("heading", text), ("entry", term, description), ("prose", text) or
    ("literal", text)."""
    lines = help_text.rstrip("\n").split("\n")
    description, usage, blocks = [], "", []
    index = 0
    while index < len(lines) and not lines[index].startswith("Usage:"):
        if lines[index].strip():
            description.append(lines[index].strip())
        index += 1
    if index < len(lines):
        usage = lines[index][len("Usage:"):].strip()
        index += 1
    # A description after the usage line (Qt's help) runs to the first blank line.
    while not description and index < len(lines) and lines[index].strip():
        while index < len(lines) and lines[index].strip():
            description.append(lines[index].strip())
            index += 1
    in_section = False
    examples = False  # under "Example:", indented lines are commands to type
    for line in lines[index:]:
        stripped = line.strip()
        if not stripped:
            blocks.append(("break",))
            continue
        indent = indent_of(line)
        if indent == 0 and stripped.endswith(":"):
            blocks.append(("heading", stripped[:-1]))
            in_section = True
            examples = stripped.startswith("Example")
        elif indent == 0:
            in_section = False
            blocks.append(("prose", stripped))
        elif in_section and indent == 2 and not examples:
            parts = re.split(r" {2,}", stripped, maxsplit=1)
            blocks.append(("entry", parts[0], parts[1] if len(parts) > 1 else ""))
        elif in_section and not examples and blocks and blocks[-1][0] == "entry":
            term, text = blocks[-1][1], blocks[-1][2]
            blocks[-1] = ("entry", term, (text + " " + stripped).strip())
        else:
            blocks.append(("literal", line[2:] if indent >= 2 else line))
    return description, usage, blocks


def roff_blocks(blocks, heading_macro):
    """The blocks as roff: each heading through heading_macro, prose filled
    into paragraphs, entries as tagged paragraphs, literal lines unfilled."""
    out = []
    mode = None  # "prose", "literal" or None
    for block in blocks:
        kind = block[0]
        if mode == "literal" and kind != "literal":
            out.extend([".RE", ".fi"])
            mode = None
        if kind == "break":
            mode = None
        elif kind == "heading":
            out.extend(heading_macro(block[1]))
            mode = None
        elif kind == "entry":
            out.extend([".TP", "\\fB" + escape(block[1]) + "\\fR"])
            if block[2]:
                out.append(escape(block[2]))
            mode = None
        elif kind == "prose":
            if mode != "prose":
                out.append(".PP")
            out.append(escape(block[1]))
            mode = "prose"
        elif kind == "literal":
            if mode != "literal":
                out.extend([".nf", ".RS 4"] if mode == "prose" else [".PP", ".nf", ".RS 4"])
                mode = "literal"
            out.append(escape(block[1]))
    if mode == "literal":
        out.extend([".RE", ".fi"])
    return out


def top_heading(text):
    # "Switches (a - or / ...)" is the section SWITCHES with its note kept.
    name, _, note = text.partition(" (")
    lines = [".SH " + escape(name.upper())]
    if note:
        lines.append(".PP")
        lines.append(escape("(" + note))
    return lines


def command_heading(text):
    return [".PP", "\\fB" + escape(text) + ":\\fR"]


def subcommands(blocks):
    names, in_list = [], False
    for block in blocks:
        if block[0] == "heading":
            in_list = block[1] == "Subcommands"
        elif block[0] == "entry" and in_list:
            names.append(block[1])
    return names


def command_pages(program, name, path):
    """The COMMANDS section's entries for the commands under path."""
    out = []
    description, usage, blocks = parse(run(program, name, path + ["--help"]))
    if path:
        out.append('.SS "' + escape(" ".join([name] + path)) + '"')
        if description:
            out.append(".PP")
            out.append(escape(" ".join(description)))
        if usage:
            out.extend([".PP", ".nf", ".RS 4", escape(usage), ".RE", ".fi"])
        out.extend(roff_blocks(blocks, command_heading))
    for command in subcommands(blocks):
        out.extend(command_pages(program, name, path + [command]))
    return out


def main(arguments):
    if len(arguments) < 5:
        sys.exit(__doc__)
    program, name, section, summary, output = arguments[:5]
    rest = arguments[5:]
    with_commands = "--commands" in rest
    see_also = rest[rest.index("--see-also") + 1:] if "--see-also" in rest else []
    version = run(program, name, ["--version"]).split("\n")[0].split(" (")[0]
    epoch = os.environ.get("SOURCE_DATE_EPOCH")
    day = (datetime.datetime.fromtimestamp(int(epoch), datetime.timezone.utc)
           if epoch else datetime.datetime.now(datetime.timezone.utc)).strftime("%Y-%m-%d")

    description, usage, blocks = parse(run(program, name, ["--help"]))
    page = [
        f'.TH "{escape(name.upper())}" "{section}" "{day}" "{escape(version)}" "User Commands"',
        ".nh",
        ".SH NAME",
        escape(name) + " \\- " + escape(summary),
        ".SH SYNOPSIS",
        ".B " + escape(name),
    ]
    if usage.startswith(name):
        usage = usage[len(name):].strip()
    if usage:
        page.append(escape(usage))
    page.append(".SH DESCRIPTION")
    prefix = name + ": "
    text = " ".join(line[len(prefix):] if line.startswith(prefix) else line
                    for line in description)
    page.append(escape(text[:1].upper() + text[1:]) if text else escape(summary))
    page.extend(roff_blocks(blocks, top_heading))
    if with_commands:
        commands = command_pages(program, name, [])
        if commands:
            page.append(".SH COMMANDS")
            page.extend(commands)
    if see_also:
        page.append('.SH "SEE ALSO"')
        page.append(",\n".join("\\fB" + escape(p.split("(")[0]) + "\\fR(" + p.split("(")[1]
                               for p in see_also))
    data = ("\n".join(page) + "\n").encode("utf-8")
    with open(output, "wb") as file:
        file.write(gzip.compress(data, compresslevel=9, mtime=0))


if __name__ == "__main__":
    main(sys.argv[1:])
