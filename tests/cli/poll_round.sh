#!/usr/bin/env bash
# What the truth costs a poll on a healthy line with one panel that is not there: each round's time against
# the driver's own requests in it (their calls into zorfr.dll, which poll's JSON gives per round). The first
# round waits out the absent panel's late horizon once; the rounds after it should cost what the driver's
# requests cost. Prints the figures; asserts nothing about time. Run by with_line.sh, with the simulator
# playing panel 5 on line 1 and writing SIM_PID_FILE once it is up.
#   poll_round.sh CLI_EXE SIM_PID_FILE ROUNDS TIMEOUT_MS...
set -uo pipefail
cli="$1" pid_file="$2" rounds="$3"
shift 3
: "${ZORFR_LINE1_COM:?needs the line from with_line.sh}"
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
. "$(dirname "$0")/../support/wait_until.sh"
wait_for_file "$pid_file" || { echo "poll_round: the simulator did not come up"; exit 1; }
out=$(mktemp /tmp/zorfr-poll-round.XXXXXX)
trap 'rm -f "$out"' EXIT

status=0
for timeout in "$@"; do
    # A pty refuses a reopen whose only change is the parity it cannot keep (see the platform notes).
    stty -F "$ZORFR_LINE1_A" -inpck
    wine "$cli" -p "$ZORFR_LINE1_COM" -t "$timeout" --json poll 05T2 05P1 05I3 06T2 -c "$rounds" -i 0 \
        >"$out" 2>/dev/null </dev/null
    python3 - "$out" "$timeout" <<'PY' || status=1
import json, statistics, sys
rounds = [json.loads(line) for line in open(sys.argv[1]) if line.startswith("{")]
if len(rounds) < 2 or not all(r["driver_ms"] > 0 for r in rounds):
    sys.exit("poll_round: no rounds with the driver's time: %s" % rounds[:1])
ratios = [r["took_ms"] / r["driver_ms"] for r in rounds[1:]]
first = rounds[0]
print("poll 05T2 05P1 05I3 06T2 (06 absent), -t %s, %d rounds back to back:" % (sys.argv[2], len(rounds)))
print("  round 1: %d ms, the driver's requests %.0f ms (%.2fx; %d ms waiting out 06's late horizon once)"
      % (first["took_ms"], first["driver_ms"], first["took_ms"] / first["driver_ms"], first["waited_ms"]))
print("  rounds 2-%d: median %.3fx of the driver's own requests (min %.3f, max %.3f; median round %.0f ms)"
      % (len(rounds), statistics.median(ratios), min(ratios), max(ratios),
         statistics.median(r["took_ms"] for r in rounds[1:])))
PY
done
exit "$status"
