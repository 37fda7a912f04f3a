#!/usr/bin/env python3
"""Every link and picture of the given documents leads somewhere: a relative target names a file beside it,
and a #part of a guide names one of that guide's headings (as the heading's web anchor). Run on the source's
README and docs/, and on the package's text copies, where a link to a file left out of the package breaks.
  doc_links.py FILE|FOLDER...      a FOLDER stands for its *.md
"""
import pathlib
import re
import sys

LINK = re.compile(r"!?\[[^\]]*\]\(([^)\s]+)\)")
CODE = re.compile(r"`[^`]*`")


def anchor(heading):
    """A heading's anchor as the web renders it: lower case, punctuation dropped, spaces as hyphens."""
    text = re.sub(r"[^\w\- ]", "", heading.strip().lower())
    return text.replace(" ", "-")


def lines(path):
    """The document's lines outside code blocks, where a bracket is text, not a link."""
    fenced = False
    for number, line in enumerate(path.read_text(encoding="utf-8-sig").splitlines(), 1):
        if line.startswith("```"):
            fenced = not fenced
        elif not fenced and not line.startswith("    "):
            yield number, line


def anchors(path):
    return {anchor(line.lstrip("#")) for _, line in lines(path) if line.startswith("#")}


def problems(path):
    for number, line in lines(path):
        for target in LINK.findall(CODE.sub("", line)):
            if re.match(r"[a-z]+:", target):
                continue
            file, _, part = target.partition("#")
            linked = (path.parent / file).resolve() if file else path
            if not linked.is_file():
                yield f"{path}:{number}: {target}: no such file"
            elif part and part not in anchors(linked):
                yield f"{path}:{number}: {target}: no heading '{part}' in {linked.name}"


def main(arguments):
    paths = []
    for argument in map(pathlib.Path, arguments):
        paths += sorted(argument.glob("*.md")) if argument.is_dir() else [argument]
    found = [problem for path in paths for problem in problems(path)]
    print("\n".join(found) if found else f"ok: the links of {len(paths)} documents lead somewhere")
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
