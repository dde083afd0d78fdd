#!/usr/bin/env python3
"""Compares a Markdown document with its translation.

A translation carries everything its original does. The headings of the two
are paired by position, and each pair must have the same level. Within each
pair of sections the code blocks must be the same, one by one, line by line
(in a shell block a comment line is prose and may be translated), and so must
the set of commands quoted inline, such as `kvirlan-arena run --seed 42 ...`:
a command is not translated, only its placeholders in capitals may be
(`kvirlan FILE...` and `kvirlan ФАЙЛ...` are one command). The prose around
them is free. Every link to a heading, in the same document or in another Markdown file, must lead to a
heading that exists.

Usage: translations.py ORIGINAL TRANSLATION [ORIGINAL TRANSLATION ...]
Prints what differs, one problem a line, and exits with 1 when anything does.
"""

import os
import re
import sys

# The programs whose invocations count as command examples when quoted inline.
PROGRAMS = {
    "kvirlan", "kvirlan-arena", "kvirlan-hill", "ctest", "cmake", "ffmpeg", "iconv", "jq", "sudo", "apt",
    "apt-get", "dpkg", "lintian", "python3",
}
FENCE = re.compile(r"^(\s*)(```+|~~~+)(.*)$")
HEADING = re.compile(r"^(#{1,6})\s+(.*?)\s*#*\s*$")
SPAN = re.compile(r"(`+)(.+?)\1", re.S)
LINK = re.compile(r"\]\(([^)\s]*)\)")
ASSIGNMENT = re.compile(r"^[A-Z_][A-Z0-9_]*=")
# A word in capitals stands for what the reader puts there (FILE, N, A,B) and
# may be translated: `kvirlan FILE...` and `kvirlan ФАЙЛ...` are one command.
PLACEHOLDER = re.compile(r"(?<![\w-])[A-ZА-ЯЁ]+(?:-[A-Za-zА-ЯЁа-яё]+)*(?![\w-])")


class Section:
    def __init__(self, level, title, line):
        self.level, self.title, self.line = level, title, line
        self.blocks = []  # (line, info, lines) of each fenced code block
        self.prose = []  # the lines outside code blocks

    def label(self, path):
        if self.level == 0:
            return f"{path}:{self.line}: the text before the first heading"
        return f"{path}:{self.line}: section {'#' * self.level} {self.title}"


def parse(text):
    """Splits a document into its sections, with their code blocks and prose."""
    sections = [Section(0, "", 1)]
    fence = None  # (indent, marker, info, first line, lines) while inside a block
    for number, line in enumerate(text.split("\n"), 1):
        if fence:
            indent, marker, info, first, lines = fence
            stripped = line.strip()
            if stripped.startswith(marker) and stripped.strip(marker[0]) == "":
                sections[-1].blocks.append((first, info, lines))
                fence = None
            else:
                lines.append(line[len(indent):] if line.startswith(indent) else line.lstrip())
            continue
        opening = FENCE.match(line)
        if opening:
            fence = (opening.group(1), opening.group(2), opening.group(3).strip(), number, [])
            continue
        heading = HEADING.match(line)
        if heading:
            sections.append(Section(len(heading.group(1)), heading.group(2), number))
            continue
        sections[-1].prose.append(line)
    if fence:
        sections[-1].blocks.append((fence[3], fence[2], fence[4]))
    return sections


def block_commands(info, lines):
    """What of a code block must stay as it is: all of it but a shell block's comments."""
    if info in ("sh", "bash", "shell", "console"):
        return [line for line in lines if not line.lstrip().startswith("#")]
    return lines


def is_command(span):
    words = span.split()
    while words and (words[0] == "$" or ASSIGNMENT.match(words[0])):
        words = words[1:]
    if not words:
        return False
    program, arguments = words[0], words[1:]
    name = program.rstrip("/").rsplit("/", 1)[-1]
    if "/" in program and not program.endswith("/") and "." not in name:
        return program.startswith(("scripts/", "build", "./"))
    if name not in PROGRAMS:
        return False
    # `kvirlan-arena check` names a subcommand in prose; an example has more.
    return len(arguments) > 1 or (len(arguments) == 1 and not arguments[0].isalpha())


def inline_commands(section):
    """The commands quoted inline, each as it is compared and as it is written."""
    commands = {}
    for m in SPAN.finditer("\n".join(section.prose)):
        if is_command(m.group(2)):
            written = " ".join(m.group(2).split())
            commands.setdefault(PLACEHOLDER.sub("…", written), written)
    return commands


def slug(title):
    """The anchor a heading gets, as GitHub makes it."""
    title = SPAN.sub(lambda m: m.group(2), title)
    title = re.sub(r"\[([^\]]*)\]\([^)]*\)", r"\1", title)
    return re.sub(r"[^\w\- ]", "", title.strip().lower()).replace(" ", "-")


def anchors(sections):
    seen, result = {}, set()
    for section in sections[1:]:
        base = slug(section.title)
        count = seen.get(base, 0)
        seen[base] = count + 1
        result.add(base if count == 0 else f"{base}-{count}")
    return result


def check_links(path, sections, read):
    problems = []
    own = anchors(sections)
    for section in sections:
        for offset, line in enumerate(section.prose):
            for target in LINK.findall(line):
                if "#" not in target or "://" in target:
                    continue
                file, anchor = target.split("#", 1)
                if file:
                    other = os.path.normpath(os.path.join(os.path.dirname(path), file))
                    text = read(other)
                    if text is None:
                        problems.append(f"{section.label(path)}: the link {target} leads to a"
                                        f" file that does not exist")
                        continue
                    known = anchors(parse(text))
                else:
                    known = own
                if anchor not in known:
                    problems.append(f"{section.label(path)}: the link {target} leads to no heading")
    return problems


def compare(original_path, original, translation_path, translation):
    """The problems that keep the translation from carrying what the original does."""
    a, b = parse(original), parse(translation)
    problems = []
    for i in range(max(len(a), len(b))):
        if i >= len(a):
            problems.append(f"{b[i].label(translation_path)} has no counterpart in"
                            f" {original_path}")
            continue
        if i >= len(b):
            problems.append(f"{a[i].label(original_path)} has no counterpart in"
                            f" {translation_path}")
            continue
        x, y = a[i], b[i]
        if x.level != y.level:
            problems.append(f"{x.label(original_path)} is paired with {y.label(translation_path)},"
                            f" a heading of another level: a section is missing or extra")
            break
        where = f"{x.label(original_path)} and {y.label(translation_path)}"
        if len(x.blocks) != len(y.blocks):
            problems.append(f"{where}: code blocks {len(x.blocks)} against {len(y.blocks)}")
        for (xline, xinfo, xlines), (yline, yinfo, ylines) in zip(x.blocks, y.blocks):
            xs, ys = block_commands(xinfo, xlines), block_commands(yinfo, ylines)
            if xs != ys:
                differ = next((k for k in range(min(len(xs), len(ys))) if xs[k] != ys[k]),
                              min(len(xs), len(ys)))
                shown = lambda lines: repr(lines[differ]) if differ < len(lines) else "nothing"
                problems.append(f"{original_path}:{xline} and {translation_path}:{yline}: the code"
                                f" blocks differ: {shown(xs)} against {shown(ys)}")
        xc, yc = inline_commands(x), inline_commands(y)
        for command in sorted(xc.keys() - yc.keys()):
            problems.append(f"{where}: the command `{xc[command]}` is only in {original_path}")
        for command in sorted(yc.keys() - xc.keys()):
            problems.append(f"{where}: the command `{yc[command]}` is only in {translation_path}")
    return problems


def read_file(path):
    try:
        with open(path, encoding="utf-8") as f:
            return f.read()
    except FileNotFoundError:
        return None


def main(arguments):
    if len(arguments) < 2 or len(arguments) % 2:
        sys.exit(__doc__.strip())
    problems = []
    for original_path, translation_path in zip(arguments[0::2], arguments[1::2]):
        texts = []
        for path in (original_path, translation_path):
            text = read_file(path)
            if text is None:
                sys.exit(f"{path}: no such file")
            texts.append(text)
            problems += check_links(path, parse(text), read_file)
        problems += compare(original_path, texts[0], translation_path, texts[1])
    for problem in problems:
        print(problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
