#!/usr/bin/env bash
# What the truth of zorfr-cli's readings costs, against the driver's own requests in each poll round (poll's
# JSON gives both per round): on a clean line, the rounds after the first and the first request's extra; on
# a line with one panel late past its four tries every round, what the waits for its owed replies and the
# looks for second replies cost. Prints the figures; asserts nothing about time.
#   truth_price.sh BUILD NATIVE [ROUNDS]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "$1" && pwd)
native=$(cd "$2" && pwd)
rounds="${3:-200}"
harness="$here/../../harness"

if [ -z "${ZORFR_LINE1_COM:-}" ]; then
    export WINEPREFIX="$build/wine-truth-price" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
    trap '"$harness/wine-prefix.sh" down "$WINEPREFIX"' EXIT
    "$harness/wine-prefix.sh" up "$WINEPREFIX"
    logs="$build/bench/truth-price"
    mkdir -p "$logs"
    rm -f "$logs/sim.pid"
    "$harness/with_line.sh" --lines 2 \
        --start "$native/bin/zorfr-sim --panels 5,6 --port \$ZORFR_LINE1_PEER --control \$ZORFR_LINE2_PEER \
                 --pid-file '$logs/sim.pid' >'$logs/sim.log' 2>&1" \
        -- "$0" "$build" "$native" "$rounds"
    exit $?
fi

. "$here/../../support/wait_until.sh"
wait_for_file "$build/bench/truth-price/sim.pid" || { echo "truth_price: the simulator did not come up"; exit 1; }
stty -F "$ZORFR_LINE2_A" raw -echo
exec 7<>"$ZORFR_LINE2_A"
control() {
    local answer=""
    printf '%s\n' "$*" >&7
    read -t 3 -r answer <&7
    [ "${answer%$'\r'}" = OK ] || { echo "truth_price: control '$*' answered '$answer'"; exit 1; }
}
out=$(mktemp /tmp/zorfr-truth-price.XXXXXX)
trap 'rm -f "$out"; exec 7>&-' EXIT
poll() {
    stty -F "$ZORFR_LINE1_A" -inpck
    wine "$build/cli/zorfr-cli.exe" -p "$ZORFR_LINE1_COM" -t 200 --json poll "$@" -i 0 >"$out" 2>/dev/null </dev/null || true
}
figures() {
    python3 - "$out" "$1" <<'PY'
import json, statistics, sys
rounds = [json.loads(line) for line in open(sys.argv[1]) if line.startswith("{")]
if len(rounds) < 2:
    sys.exit("truth_price: no rounds: %s" % rounds[:1])
later = rounds[1:]
ratios = [r["took_ms"] / r["driver_ms"] for r in later]
first = rounds[0]
print("%s, -t 200, %d rounds back to back:" % (sys.argv[2], len(rounds)))
print("  round 1: %d ms, the driver's requests %.0f ms (+%.0f ms)" %
      (first["took_ms"], first["driver_ms"], first["took_ms"] - first["driver_ms"]))
print("  rounds 2-%d: median %.3fx of the driver's own requests (min %.3f, max %.3f; median round %.0f ms,"
      " of it %.0f ms waiting for late replies)" %
      (len(rounds), statistics.median(ratios), min(ratios), max(ratios),
       statistics.median(r["took_ms"] for r in later), statistics.median(r["waited_ms"] for r in later)))
PY
}

control clear 5
control clear 6
poll 05T2 05P1 05I3 06T2 -c "$rounds"
figures "clean line: poll 05T2 05P1 05I3 06T2"

control fault 6 late always 1000
poll 05T2 05P1 05I3 06T2 -c $((rounds / 10 > 5 ? rounds / 10 : 5))
figures "panel 06 late 1000 ms every time (past its 4 tries): poll 05T2 05P1 05I3 06T2"
control clear 6
