#!/usr/bin/env bash
# make bench: times requests through zorfr.dll on pty lines to two panel simulators (one instant, one paced
# at 9600 baud 8E1), then reports the DLL's size and whether the driver's objects reference a heap function.
# First, zorfr-cli's poll rounds with an absent panel against the driver's own requests.
#
#   run_bench.sh BUILD NATIVE [--prefix WINEPREFIX] [zorfr_bench options]
#
# Without --prefix the bench brings up a Wine prefix of its own (BUILD/wine-bench) and stops its server at the
# end, so that nobody else's wine_down can stop it mid-run. With --prefix (the ctest smoke run) the prefix and
# its server belong to the caller.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
harness="$here/../harness"
build=$(cd "$1" && pwd)
native=$(cd "$2" && pwd)
shift 2

prefix="$build/wine-bench"
own_prefix=1
if [ "${1:-}" = --prefix ]; then
    prefix="$2"
    own_prefix=0
    shift 2
fi
export WINEPREFIX="$prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="

objects="$build/bench/objects.txt"
listed() { awk -v kind="$1" '$1 == kind { print $2 }' "$objects"; }

if [ "$own_prefix" = 1 ]; then
    trap '"$harness/wine-prefix.sh" down "$prefix"' EXIT
    "$harness/wine-prefix.sh" up "$prefix"
fi

# What the simulators say goes to logs, so that the figures stay one table.
logs="$build/bench/$(basename "$prefix")"
mkdir -p "$logs"
sim="$native/bin/zorfr-sim --panels 5"
set +e
# A poll's round with a panel that is not there, against the driver's own requests in it (see poll_round.sh);
# the smoke run (with --prefix) makes it short.
poll_rounds=(12 200 1000)
[ "$own_prefix" = 1 ] || poll_rounds=(3 200)
"$harness/with_line.sh" --lines 1 \
    --start "$native/bin/zorfr-sim --panels 5 --port \$ZORFR_LINE1_PEER --pid-file '$logs/sim-poll.pid' \
             >'$logs/sim-poll.log' 2>&1" \
    -- "$here/../cli/poll_round.sh" "$build/cli/zorfr-cli.exe" "$logs/sim-poll.pid" "${poll_rounds[@]}"
poll_status=$?
"$harness/with_line.sh" --lines 4 \
    --start "$sim --port \$ZORFR_LINE1_PEER --control \$ZORFR_LINE2_PEER >'$logs/sim-instant.log' 2>&1" \
    --start "$sim --port \$ZORFR_LINE3_PEER --control \$ZORFR_LINE4_PEER --pace --baud 9600 --format 8E1 \
             >'$logs/sim-paced.log' 2>&1" \
    -- wine "$(listed bench)" "$@"
status=$?
set -e
[ "$status" = 0 ] || echo "zorfr_bench: exit status $status; simulator logs: $logs/sim-*.log" >&2
[ "$poll_status" = 0 ] || status=1

# Heap functions in every spelling an object can reference them by: the C allocators, operator new and
# delete in all their overloads (_Znw/_Zna/_Zdl/_Zda), and the Win32 heap, local, global and virtual ones.
heap_pattern='^(__imp_)?_(malloc|calloc|realloc|free|_?strdup|_?wcsdup|_aligned_[a-z_]*|_expand|_recalloc|_msize'
heap_pattern+='|_Z(nw|na|dl|da)[A-Za-z0-9_]*|__cxa_allocate_exception'
heap_pattern+='|(Heap(Alloc|ReAlloc|Free|Create)|Local(Alloc|ReAlloc|Free)|Global(Alloc|ReAlloc|Free)'
heap_pattern+='|Virtual(Alloc|AllocEx|Free)|Rtl(Allocate|ReAllocate|Free)Heap|CoTaskMem(Alloc|Realloc))(@[0-9]+)?)$'
heap_references() { i686-w64-mingw32-nm -u "$@" | awk '$1 == "U" { print $2 }' | grep -E "$heap_pattern" || true; }

mapfile -t driver < <(listed driver)
found=$(heap_references "${driver[@]}" | sort -u)
control=$(heap_references "$(listed control)" | sort -u | wc -l)
dll=$(listed dll)

echo
echo "DLL: $(basename "$dll"), $(stat -c %s "$dll") bytes"
if [ -z "$found" ]; then
    echo "Heap references in the driver's ${#driver[@]} object files (i686-w64-mingw32-nm -u): none"
else
    echo "Heap references in the driver's ${#driver[@]} object files (i686-w64-mingw32-nm -u): FOUND"
    sed 's/^/  /' <<<"$found"
    status=1
fi
echo "  (the same check finds $control in $(basename "$(listed control)"), so it does see them)"
exit "$status"
