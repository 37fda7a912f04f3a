#!/usr/bin/env python3
"""The tools' folders depend on each other one way: each folder's includes against the table of what it may
include, so that nothing below imports what stands above it. A file belongs to the longest folder of the
table its path starts with; a folder of the tools that the table does not know fails the check, so that a new
one is placed on purpose. Includes of the folder's own files, of the driver's public headers (host/, and the
number of exchanges of a request in panel/commands.h) and of libraries (<...>) are always allowed.

Usage: check_includes.py SOURCE_DIR. Prints each include that climbs, and exits 1 when there is one."""
import pathlib
import re
import sys

# Lowest first. What each folder may include besides itself.
ALLOWED = {
    "tools/common": [],
    "tools/trace": ["tools/common"],
    "tools/judge": ["tools/trace", "tools/common"],
    "tools/interposer": ["tools/trace", "tools/common"],
    "tools/watch": ["tools/interposer", "tools/judge", "tools/trace", "tools/common"],
    "tools/capture": ["tools/common"],
    # zorfr-cli: commands -> {poll, output} -> {report, doctor} -> command_line, and all of them over the
    # shared ground.
    "tools/cli/command_line": ["tools/common"],
    "tools/cli/doctor": ["tools/judge", "tools/trace", "tools/common"],
    "tools/cli/report": ["tools/cli/command_line", "tools/judge", "tools/trace", "tools/common"],
    "tools/cli/output": ["tools/cli/report", "tools/cli/doctor", "tools/cli/command_line", "tools/judge",
                         "tools/trace", "tools/common"],
    "tools/cli/poll": ["tools/cli/report", "tools/cli/command_line", "tools/common"],
    # listen: the line heard through a tap, each request judged as the tool's own readings are.
    "tools/cli/listen": ["tools/cli/report", "tools/capture", "tools/watch", "tools/judge", "tools/trace", "tools/common"],
    "tools/cli/commands": ["tools/cli/listen", "tools/capture", "tools/cli/poll", "tools/cli/output", "tools/cli/doctor", "tools/cli/report",
                           "tools/cli/command_line", "tools/watch", "tools/judge", "tools/trace",
                           "tools/common"],
    "tools/cli": ["tools/cli/commands", "tools/cli/listen", "tools/capture", "tools/cli/command_line", "tools/interposer", "tools/watch",
                  "tools/trace", "tools/common"],
    # zorfr-gateway: its platform-free core, and the Windows side over the shared ground; never zorfr-cli.
    "tools/gateway/core": ["tools/common"],
    "tools/gateway": ["tools/gateway/core", "tools/watch", "tools/interposer", "tools/judge", "tools/trace",
                      "tools/common"],
    "tools/sim": ["tools/capture", "tools/common"],
}
# The driver's public headers, and the number of exchanges it makes of a request, which the tools report.
# And the driver's own decoding of a reply, so that listen shows the value the host's driver stored.
ALWAYS = ["host/", "panel/commands.h", "panel/decode.h"]
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.MULTILINE)


def folder_of(path):
    """The table's longest folder that `path` lies in; None when there is none."""
    best = None
    for folder in ALLOWED:
        if path.startswith(folder + "/") and (best is None or len(folder) > len(best)):
            best = folder
    return best


def main():
    root = pathlib.Path(sys.argv[1])
    problems = []
    files = 0
    for source in sorted((root / "tools").rglob("*")):
        if source.suffix not in (".h", ".cpp") or not source.is_file():
            continue
        files += 1
        path = source.relative_to(root).as_posix()
        folder = folder_of(path)
        if folder is None:
            problems.append(f"{path}: its folder is not in the table of {sys.argv[0]}")
            continue
        for included in INCLUDE.findall(source.read_text(encoding="utf-8", errors="replace")):
            if included.startswith(tuple(ALWAYS)):
                continue
            target = folder_of(included)
            if target != folder and target not in ALLOWED[folder]:
                problems.append(f"{path}: includes {included}, which {folder} may not")
    for problem in problems:
        print(problem)
    # A check that saw no file checked nothing.
    if files == 0:
        print(f"no source files under {root / 'tools'}")
        return 1
    print(f"{files} files of the tools, {len(problems)} includes that climb")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
