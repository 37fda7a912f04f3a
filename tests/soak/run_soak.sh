#!/usr/bin/env bash
# Runs the fault soak: four fresh pty lines, two simulators playing the same panels (each on a driver line
# with a control line of its own), and the soak program under Wine. Needs WINEPREFIX. With --own-server it
# brings up that prefix's Wine server first and ends it afterwards, for a long run beside ctest's server.
#
#   run_soak.sh [--own-server] SIMULATOR SOAK_PROGRAM [SOAK OPTIONS...]
set -euo pipefail
tools="$(cd "$(dirname "$0")/../tools" && pwd)"
own=0
if [ "${1:-}" = --own-server ]; then
    own=1
    shift
fi
[ $# -ge 2 ] || { echo "usage: run_soak.sh [--own-server] SIMULATOR SOAK_PROGRAM [OPTIONS...]" >&2; exit 2; }
sim="$1"
program="$2"
shift 2
: "${WINEPREFIX:?run_soak.sh needs WINEPREFIX}"
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="

if [ "$own" = 1 ]; then
    "$tools/wine-prefix.sh" up "$WINEPREFIX"
    trap '"$tools/wine-prefix.sh" down "$WINEPREFIX"' EXIT
fi

panels=1,7,42
"$tools/with_line.sh" --lines 4 \
    --start "$sim --panels $panels --port \$ZORFR_LINE1_PEER --control \$ZORFR_LINE2_PEER" \
    --start "$sim --panels $panels --port \$ZORFR_LINE3_PEER --control \$ZORFR_LINE4_PEER" \
    -- wine "$program" "$@"
