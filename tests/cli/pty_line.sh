#!/usr/bin/env bash
# The by-hand session: zorfr-sim makes its own line and COM port, and zorfr-cli runs against it again and
# again with nothing else done by hand. The commands are the simulator guide's (docs/zorfr-sim.md), bar the
# COM number, which this test claims for itself (the simulator refuses a number that is taken, and the next
# one is tried).
#   pty_line.sh SIMULATOR CLI_EXE      (needs WINEPREFIX with its Wine server up)
set -uo pipefail
sim="$1" cli="$2"
: "${WINEPREFIX:?needs WINEPREFIX}"
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
work=$(mktemp -d /tmp/zorfr-pty-line.XXXXXX)
sim_pid=""
cleanup() {
    if [ -n "$sim_pid" ]; then
        kill "$sim_pid" 2>/dev/null
        wait "$sim_pid" 2>/dev/null
    fi
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM
. "$(dirname "$0")/../support/checks.sh"

# Starts the simulator on COM$n; 0 once it answers, 1 when the number is taken, 2 when it failed otherwise.
start_sim() {
    n="$1"
    rm -f "$work/sim.pid"
    "$sim" --pty --wine-com "$n" --panels 5 --set 5:T2=ramp:150:180:30s --pid-file "$work/sim.pid" \
        >"$work/sim.out" 2>"$work/sim.err" &
    sim_pid=$!
    for _ in $(seq 1 100); do
        [ -s "$work/sim.pid" ] && return 0
        if ! kill -0 "$sim_pid" 2>/dev/null; then
            wait "$sim_pid" 2>/dev/null
            sim_pid=""
            grep -q "is taken" "$work/sim.err" && return 1
            return 2
        fi
        sleep 0.05
    done
    return 2
}

step="the simulator makes its line"
n=""
# From a range of its own (240-244), as it looks at its COM link after the simulator let it go: a test
# beside it taking the freed number would be taken for a link left behind.
for candidate in $(seq 240 244); do
    start_sim "$candidate"
    case $? in
        0) n="$candidate"; break ;;
        1) continue ;;
        *) echo "FAIL: the simulator did not come up: $(cat "$work/sim.err")"; exit 1 ;;
    esac
done
[ -n "$n" ] || { echo "FAIL: no free COM number"; exit 1; }
link="$WINEPREFIX/dosdevices/com$n"
grep -Eq "^zorfr-sim: ready on /dev/pts/[0-9]+ \(COM$n of $WINEPREFIX\), panels 5 \(9600 8E1\)$" "$work/sim.out" ||
    fail "unexpected ready line: $(cat "$work/sim.out")"
pty=$(sed -n 's/^zorfr-sim: ready on \([^ ]*\) .*/\1/p' "$work/sim.out")
[ "$(readlink "$link")" = "$pty" ] ||
    fail "COM$n does not lead to the pty: $(ls -l "$link")"

step="ten reads in a row"
for i in $(seq 1 10); do
    wine "$cli" -p "COM$n" read 05T2 >"$work/out" 2>"$work/err" </dev/null
    status=$?
    [ "$status" -eq 0 ] || fail "read $i: status $status: $(cat "$work/err")"
    grep -Eq '^05T2  discharge temperature +1[5-8][0-9]  deg$' "$work/out" ||
        fail "read $i: unexpected output: $(cat "$work/out")"
done

step="a poll of the ramped field"
wine "$cli" -p "COM$n" poll 05T2 --count 4 --interval 1000 >"$work/out" 2>"$work/err" </dev/null
status=$?
[ "$status" -eq 0 ] || fail "status $status: $(cat "$work/err")"
values=$(awk 'NR > 1 { print $(NF - 1) }' "$work/out" | sort -u | wc -l)
[ "$values" -ge 2 ] || fail "the value did not move: $(cat "$work/out")"
cat "$work/out"

step="the simulator ends and takes its COM port along"
kill -TERM "$sim_pid"
wait "$sim_pid"
status=$?
sim_pid=""
[ "$status" -eq 0 ] || fail "status $status: $(cat "$work/sim.err")"
# The simulator leaves a link that is no longer its own: say where it leads, to tell who changed it.
[ ! -L "$link" ] || fail "$link is still there (to $(readlink "$link"); the simulator's pty was $pty)"

[ "$failures" -eq 0 ] && echo "ok: zorfr-cli ten times and a poll on zorfr-sim --pty --wine-com $n"
exit $((failures > 0))
