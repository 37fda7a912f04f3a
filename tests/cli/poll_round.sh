#!/usr/bin/env bash
# What the truth costs a poll on a healthy line with one panel that is not there: each round's time against
# the driver's own requests in it (their calls into zorfr.dll, which poll's JSON gives per round). The first
# round waits out the absent panel's late horizon once; the rounds after it should cost what the driver's
# requests cost. Prints the figures; asserts nothing about time.
#   poll_round.sh SIMULATOR CLI_EXE ROUNDS TIMEOUT_MS...      (needs WINEPREFIX with its Wine server up)
set -uo pipefail
sim="$1" cli="$2" rounds="$3"
shift 3
: "${WINEPREFIX:?needs WINEPREFIX}"
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
work=$(mktemp -d /tmp/zorfr-poll-round.XXXXXX)
sim_pid=""
cleanup() {
    if [ -n "$sim_pid" ]; then
        kill "$sim_pid" 2>/dev/null
        wait "$sim_pid" 2>/dev/null
    fi
    rm -rf "$work"
}
trap cleanup EXIT

# The simulator makes its own line and COM port; a number that is taken is passed over.
for n in $(seq 20 250); do
    "$sim" --pty --wine-com "$n" --panels 5 --pid-file "$work/sim.pid" >"$work/sim.out" 2>"$work/sim.err" &
    sim_pid=$!
    while kill -0 "$sim_pid" 2>/dev/null && [ ! -s "$work/sim.pid" ]; do sleep 0.05; done
    [ -s "$work/sim.pid" ] && break
    wait "$sim_pid" 2>/dev/null
    sim_pid=""
    grep -q "is taken" "$work/sim.err" || { echo "poll_round: the simulator did not come up: $(cat "$work/sim.err")"; exit 1; }
done
[ -n "$sim_pid" ] || { echo "poll_round: no free COM number"; exit 1; }

status=0
for timeout in "$@"; do
    wine "$cli" -p "COM$n" -t "$timeout" --json poll 05T2 05P1 05I3 06T2 -c "$rounds" -i 0 \
        >"$work/out" 2>"$work/err" </dev/null
    python3 - "$work/out" "$timeout" <<'PY' || status=1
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
