#!/usr/bin/env bash
# One part of the fault soak: four fresh pty lines, two simulators playing the same panels (each on a
# driver line with a control line of its own), and the soak program on them under Wine. Needs WINEPREFIX
# and a Wine server that is already up (the coordinator's), so that ending a part cannot end the server.
#
#   soak_part.sh SIMULATOR SOAK_PROGRAM [SOAK OPTIONS...]
set -euo pipefail
harness="$(cd "$(dirname "$0")/../harness" && pwd)"
[ $# -ge 2 ] || { echo "usage: soak_part.sh SIMULATOR SOAK_PROGRAM [OPTIONS...]" >&2; exit 2; }
sim="$1"
program="$2"
shift 2
: "${WINEPREFIX:?soak_part.sh needs WINEPREFIX}"

panels=1,7,42
exec "$harness/with_line.sh" --lines 4 \
    --start "$sim --panels $panels --port \$ZORFR_LINE1_PEER --control \$ZORFR_LINE2_PEER" \
    --start "$sim --panels $panels --port \$ZORFR_LINE3_PEER --control \$ZORFR_LINE4_PEER" \
    -- wine "$program" "$@"
