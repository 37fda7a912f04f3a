#!/usr/bin/env bash
# make bench: what the line costs zorfr-cli, at its default settings, against simulated panels paced at
# 9600 8E1. Prints the figures; each ends with whether its goal holds, and the exit status is 1 when one
# does not.
#  - A dead panel in poll: panels 01 and 12 answer, 05 is not there; poll 01I1 05I3 05P1 05T2 12T2 back to
#    back against a poll of the live gates alone. A silent panel is read one gate a round, so a round
#    should cost at most one dead gate's tries (four reply timeouts) beyond the live gates' time.
#  - A full scan of 01-99 with panels 01 05 12 40 99 there: at most 25 s, and exactly those listed.
#   cli_line_costs.sh BUILD NATIVE [ROUNDS]
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
harness="$here/../harness"
. "$here/../support/wait_until.sh"

# Run by with_line.sh once the simulator is starting.
dead_panel() {
    local cli="$1" pid_file="$2" rounds="$3" timeout=1000  # zorfr-cli's default reply timeout
    wait_for_file "$pid_file" || { echo "cli_line_costs: the simulator did not come up" >&2; return 1; }
    local out
    out=$(mktemp -d /tmp/zorfr-line-costs.XXXXXX)
    wine "$cli" -p "$ZORFR_LINE1_COM" -t "$timeout" --json poll 01I1 12T2 -c "$rounds" -i 0 \
        >"$out/live" 2>/dev/null </dev/null || true
    # A pty refuses a reopen whose only change is the parity it cannot keep (see the platform notes).
    stty -F "$ZORFR_LINE1_A" -inpck
    wine "$cli" -p "$ZORFR_LINE1_COM" -t "$timeout" --json poll 01I1 05I3 05P1 05T2 12T2 -c "$rounds" -i 0 \
        >"$out/dead" 2>/dev/null </dev/null || true
    local status=0
    /usr/bin/python3 - "$out/live" "$out/dead" "$timeout" <<'PY' || status=1
import json, statistics, sys
def rounds(path):
    return [json.loads(line) for line in open(path) if line.startswith("{")]
live, dead = rounds(sys.argv[1]), rounds(sys.argv[2])
if len(live) < 3 or len(dead) < 3:
    sys.exit("cli_line_costs: too few rounds (%d live, %d with the dead panel)" % (len(live), len(dead)))
tries = 4 * int(sys.argv[3])
# The first round also waits out the dead panel's late horizon once (it is learned absent after it).
live_ms = statistics.median(r["took_ms"] for r in live[1:])
dead_ms = [r["took_ms"] for r in dead[1:]]
beyond = max(dead_ms) - live_ms
print("poll 01I1 05I3 05P1 05T2 12T2, panel 05 dead, reply timeout %s ms, %d rounds back to back:"
      % (sys.argv[3], len(dead)))
print("  round 1: %d ms (the dead panel's late horizon waited out once)" % dead[0]["took_ms"])
print("  rounds 2-%d: median %d ms, max %d ms; the live gates alone (01I1 12T2): median %d ms"
      % (len(dead), statistics.median(dead_ms), max(dead_ms), live_ms))
held = beyond <= tries * 1.1
print("  the slowest round beyond the live gates: %d ms; one dead gate's 4 tries: %d ms: %s"
      % (beyond, tries, "holds" if held else "DOES NOT HOLD"))
sys.exit(0 if held else 1)
PY
    rm -rf "$out"
    return "$status"
}

full_scan() {
    local cli="$1" pid_file="$2" want="$3"
    wait_for_file "$pid_file" || { echo "cli_line_costs: the simulator did not come up" >&2; return 1; }
    local out start end
    out=$(mktemp /tmp/zorfr-line-costs.XXXXXX)
    start=$(date +%s.%N)
    wine "$cli" -p "$ZORFR_LINE1_COM" scan >"$out" 2>/dev/null </dev/null || true
    end=$(date +%s.%N)
    local listed
    listed=$(sed -n 's/^[0-9]* of [0-9]* panels answer: *//p' "$out")
    rm -f "$out"
    local seconds
    seconds=$(/usr/bin/python3 -c "print(f'{$end - $start:.1f}')")
    local held=holds status=0
    if [ "$listed" != "$want" ] || /usr/bin/python3 -c "import sys; sys.exit($seconds <= 25)"; then
        held="DOES NOT HOLD"
        status=1
    fi
    printf 'scan of 01-99 at the default settings, panels %s there:\n' "$want"
    printf '  %s s (goal: 25 s at most), listed: %s: %s\n' "$seconds" "${listed:-none}" "$held"
    return "$status"
}

case "${1:-}" in
    --dead-panel) shift; dead_panel "$@"; exit ;;
    --full-scan) shift; full_scan "$@"; exit ;;
esac

build=$(cd "$1" && pwd)
native=$(cd "$2" && pwd)
rounds="${3:-8}"
prefix="$build/wine-bench-line-costs"
export WINEPREFIX="$prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
trap '"$harness/wine-prefix.sh" down "$prefix"' EXIT
"$harness/wine-prefix.sh" up "$prefix"
logs="$build/bench/line-costs"
mkdir -p "$logs"
sim="$native/bin/zorfr-sim --pace --baud 9600 --format 8E1 --port \$ZORFR_LINE1_PEER"
status=0
rm -f "$logs/sim-poll.pid" "$logs/sim-scan.pid"
"$harness/with_line.sh" --lines 1 \
    --start "$sim --panels 1,12 --pid-file '$logs/sim-poll.pid' >'$logs/sim-poll.log' 2>&1" \
    -- "$here/cli_line_costs.sh" --dead-panel "$build/cli/zorfr-cli.exe" "$logs/sim-poll.pid" "$rounds" ||
    status=1
"$harness/with_line.sh" --lines 1 \
    --start "$sim --panels 1,5,12,40,99 --pid-file '$logs/sim-scan.pid' >'$logs/sim-scan.log' 2>&1" \
    -- "$here/cli_line_costs.sh" --full-scan "$build/cli/zorfr-cli.exe" "$logs/sim-scan.pid" "01 05 12 40 99" ||
    status=1
exit "$status"
