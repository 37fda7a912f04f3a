#!/usr/bin/env python3
"""The driver's and the tools' folders depend on each other one way: each folder's includes, and the calls
its compiled objects make, against the table of what it may use, so that nothing below imports or calls what
stands above it. A file belongs to the longest folder of the table its path starts with; a folder of the
tools that the table does not know fails the check, so that a new one is placed on purpose. Includes of the
folder's own files, of the driver's public headers (host/, and the number of exchanges of a request in
panel/commands.h) and of libraries (<...>) are always allowed. A call is seen by its symbol: undefined in
one object, defined in the objects of one folder only (what several folders define, inline functions and
templates, belongs to none); what a folder may always include, it may call.

Usage: check_includes.py SOURCE_DIR [--objects BUILD_DIR NM]... Prints each include and call that climbs,
and exits 1 when there is one."""
import collections
import pathlib
import re
import subprocess
import sys

# Lowest first. What each folder may include and call besides itself.
ALLOWED = {
    # The driver: the host's entry point dispatches to the connection and the panel operations, which stand
    # on the gate addresses and the serial line.
    "serial": [],
    "gates": [],
    "connection": ["serial"],
    "panel": ["gates", "serial"],
    "host": ["panel", "connection", "gates", "serial"],
    "tools/common": [],
    "tools/trace": ["tools/common"],
    "tools/judge": ["tools/trace", "tools/common"],
    "tools/interposer": ["tools/trace", "tools/common"],
    "tools/judged_call": ["tools/interposer", "tools/judge", "tools/trace", "tools/common"],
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
    "tools/cli/listen": ["tools/cli/report", "tools/capture", "tools/judged_call", "tools/judge", "tools/trace", "tools/common"],
    "tools/cli/commands": ["tools/cli/listen", "tools/capture", "tools/cli/poll", "tools/cli/output", "tools/cli/doctor", "tools/cli/report",
                           "tools/cli/command_line", "tools/judged_call", "tools/judge", "tools/trace",
                           "tools/common"],
    "tools/cli": ["tools/cli/commands", "tools/cli/listen", "tools/capture", "tools/cli/command_line", "tools/interposer", "tools/judged_call",
                  "tools/trace", "tools/common"],
    # zorfr-gateway: its platform-free core, and the Windows side over the shared ground; never zorfr-cli.
    "tools/gateway/core": ["tools/common"],
    # Its MQTT messages and publisher, platform-free over the cache.
    "tools/gateway/mqtt": ["tools/gateway/core", "tools/common"],
    "tools/gateway": ["tools/gateway/mqtt", "tools/gateway/core", "tools/judged_call", "tools/interposer", "tools/judge", "tools/trace",
                      "tools/common"],
    "tools/sim": ["tools/capture", "tools/common"],
}
# The driver's public headers, and the number of exchanges it makes of a request, which the tools report.
# And the driver's own decoding of a reply, so that listen shows the value the host's driver stored.
ALWAYS = ["host/", "panel/commands.h", "panel/decode.h"]
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.MULTILINE)
# The driver's folders, checked beside the tools'.
DRIVER = ["host", "serial", "connection", "gates", "panel"]
# Objects of a DLL of their own, which nothing links: the tools' stand-in for the host's log.
APART = ["tools/common/console_log/"]
# build/<folder>/CMakeFiles/<target>.dir/<file>.o: the object of <folder>/<file>.
OBJECT = re.compile(r"^(.*?)/CMakeFiles/[^/]+\.dir/(.*)\.(?:o|obj)$")
DEFINED = set("TDBRC")


def folder_of(path):
    """The table's longest folder that `path` lies in; None when there is none."""
    best = None
    for folder in ALLOWED:
        if path.startswith(folder + "/") and (best is None or len(folder) > len(best)):
            best = folder
    return best


def objects_of(root, build):
    """Each object of the build compiled from a file of the table's folders, with that file's path. Copies
    of a file compiled by another folder's target (a path through "__/") are left out, and so are the
    objects of files since removed, which a build folder keeps."""
    for obj in sorted(build.rglob("*")):
        match = OBJECT.match(obj.relative_to(build).as_posix())
        if not match or "__/" in match.group(2) or not obj.is_file():
            continue
        path = match.group(1) + "/" + match.group(2)
        if folder_of(path) is not None and not path.startswith(tuple(APART)) and (root / path).is_file():
            yield obj, path


def climbing_calls(root, build, nm):
    """Calls from an object of one folder to a function or datum that only another folder defines, which the
    table does not allow; and how many objects were read."""
    defined = collections.defaultdict(set)  # symbol: the files that define it
    undefined = {}  # path: its undefined symbols
    for obj, path in objects_of(root, build):
        listing = subprocess.run([nm, str(obj)], capture_output=True, text=True, check=True).stdout
        wanted = set()
        for line in listing.splitlines():
            parts = line.split()
            if len(parts) == 2 and parts[0] == "U":
                wanted.add(parts[1])
            elif len(parts) == 3 and parts[1] in DEFINED:
                defined[parts[2]].add(path)
        undefined[path] = wanted
    problems = []
    for path, wanted in sorted(undefined.items()):
        folder = folder_of(path)
        for symbol in sorted(wanted):
            files = defined.get(symbol, set())
            owners = {folder_of(f) for f in files}
            if len(owners) != 1 or always_allowed(files):
                continue
            owner = next(iter(owners))
            if owner != folder and owner not in ALLOWED[folder]:
                problems.append(f"{path}: calls {demangled(symbol)}, of {owner}, which {folder} may not")
    return problems, len(undefined)


def always_allowed(files):
    """What a folder may always include it may call: the functions of the files behind those headers."""
    return all(f.startswith(tuple(ALWAYS)) or f.rsplit(".", 1)[0] + ".h" in ALWAYS for f in files)


def demangled(symbol):
    """The name as the code writes it (i686 Windows symbols carry one more leading underscore)."""
    name = symbol[1:] if symbol.startswith("__Z") else symbol
    done = subprocess.run(["c++filt", name], capture_output=True, text=True)
    return done.stdout.strip() or symbol


def main():
    root = pathlib.Path(sys.argv[1])
    builds = []
    rest = sys.argv[2:]
    while rest[:1] == ["--objects"] and len(rest) >= 3:
        builds.append((pathlib.Path(rest[1]), rest[2]))
        rest = rest[3:]
    problems = []
    files = 0
    sources = [s for top in ["tools"] + DRIVER for s in sorted((root / top).rglob("*"))]
    for source in sources:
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
    climbing_includes = len(problems)
    objects = 0
    for build, nm in builds:
        calls, read = climbing_calls(root, build, nm)
        problems += calls
        objects += read
    for problem in problems:
        print(problem)
    # A check that saw no file checked nothing.
    if files == 0 or (builds and objects == 0):
        print(f"no source files under {root / 'tools'}" if files == 0 else "no objects in the builds given")
        return 1
    print(f"{files} files of the driver and the tools, {climbing_includes} includes that climb"
          + (f"; {objects} objects, {len(problems) - climbing_includes} calls that climb" if builds else ""))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
