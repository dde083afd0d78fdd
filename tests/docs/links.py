#!/usr/bin/env python3
"""Checks that every link of Markdown documents leads somewhere.

A link to a web address is left alone. Any other link names a file beside
the document (a page, a picture), which must exist; a link with "#" must
lead to a heading of that page, or of the document itself. Run on the
documents as a package installs them, it finds a link to a file that was
left out of the package.

Usage: links.py DOCUMENT...
Prints each link that leads nowhere, one a line, and exits with 1 if any does.
"""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from translations import LINK, anchors, parse, read_file  # noqa: E402


def broken_links(path):
    text = read_file(path)
    if text is None:
        return [f"{path}: no such document"]
    sections = parse(text)
    problems = []
    for section in sections:
        for line in section.prose:
            for target in LINK.findall(line):
                if "://" in target or target.startswith("mailto:") or not target:
                    continue
                file, _, anchor = target.partition("#")
                other = os.path.normpath(os.path.join(os.path.dirname(path), file)) if file else path
                if not os.path.exists(other):
                    problems.append(f"{section.label(path)}: the link {target} leads to a file"
                                    f" that is not there")
                    continue
                if anchor and other.endswith(".md") and anchor not in anchors(parse(read_file(other))):
                    problems.append(f"{section.label(path)}: the link {target} leads to no heading")
    return problems


def main(arguments):
    if not arguments:
        sys.exit(__doc__.strip())
    problems = [problem for path in arguments for problem in broken_links(path)]
    for problem in problems:
        print(problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
