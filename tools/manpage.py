#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Writes panelhost's manual page from its own --help: help2man's page of the top-level help,
with a section per subcommand made from that subcommand's --help, compressed as Debian wants."""

import argparse
import gzip
import os
import re
import subprocess
import sys
import tempfile


def roff(text):
    """Text as roff shows it: backslashes and hyphens kept, no line taken for a request."""
    text = text.replace("\\", "\\e").replace("-", "\\-")
    return "\\&" + text if text[:1] in (".", "'") else text


def helps(program):
    """Each subcommand's name and its --help, in the order the top-level help lists them."""
    top = subprocess.run([program, "--help"], capture_output=True, text=True, check=True).stdout
    names = re.findall(r"^  ([a-z][a-z-]*) ", top.split("Subcommands:", 1)[1], re.M)
    for name in names:
        text = subprocess.run([program, name, "--help"], capture_output=True, text=True,
                              check=True).stdout
        yield name, text.replace(program, "panelhost")


def section(name, text):
    """The subcommand's help as roff: its description, usage, then each option as a tagged
    paragraph."""
    lines = [f'.SS "panelhost {name}"']
    for line in text.splitlines():
        option = re.match(r"^  (\S.*?)(?:\s{2,}(\S.*))?$", line)
        if option:
            lines += [".TP", "\\fB" + roff(option.group(1)) + "\\fR"]
            if option.group(2):
                lines.append(roff(option.group(2)))
        elif re.match(r"^\s{3,}\S", line):
            # A description on a line of its own, below a long option.
            lines.append(roff(line.strip()))
        elif line.strip():
            lines += [".PP", roff(line.strip())]
    return "\n".join(lines)


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("program", help="the built panelhost")
    parser.add_argument("output", help="the page to write, e.g. panelhost.1.gz")
    parser.add_argument("--version", required=True)
    parser.add_argument("--help2man", default="help2man")
    arguments = parser.parse_args()

    include = "[COMMANDS]\n" + "\n".join(section(n, t) for n, t in helps(arguments.program))
    include += "\n[SEE ALSO]\nThe README and the documentation in /usr/share/doc/panelhost " \
               "(PREFIX/share/doc/panelhost for an installed tree).\n"
    with tempfile.TemporaryDirectory() as folder:
        include_file = os.path.join(folder, "commands.h2m")
        with open(include_file, "w", encoding="utf-8") as out:
            out.write(include)
        page = subprocess.run(
            [arguments.help2man, "--no-info", "--no-discard-stderr",
             "--version-string=" + arguments.version,
             "--name=runs cockpit gauge modules headless, in a window or fed by FlightGear",
             "--include=" + include_file, arguments.program],
            capture_output=True, text=True, check=True).stdout
    page = page.replace(arguments.program, "panelhost")
    # No name or time in the header, so that the same build makes the same bytes.
    with open(arguments.output, "wb") as raw:
        with gzip.GzipFile(filename="", mode="wb", fileobj=raw, compresslevel=9, mtime=0) as out:
            out.write(page.encode("utf-8"))
    return 0


if __name__ == "__main__":
    sys.exit(main())
