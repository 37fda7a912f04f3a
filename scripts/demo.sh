#!/usr/bin/env bash
# A short tour of the driver at work: zorfr-cli loads zorfr.dll as the host does and talks, over a pty line,
# to the panel simulator playing three compressor panels, then to a second one with a fault. Needs a finished
# build; no input; about a minute.
#   demo.sh BUILD_DIR
# Everything it starts it stops: the line and the simulator by process id (with_line.sh), the Wine server
# of its own prefix with wine-prefix.sh down.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
tools="$here/../tests/tools"

# Bold headings and dim command lines on a terminal, plain text in a log.
if [ -t 1 ]; then
    bold=$'\033[1m' dim=$'\033[2m' plain=$'\033[0m'
else
    bold='' dim='' plain=''
fi

heading() {
    printf '\n%s== %s%s\n' "$bold" "$*" "$plain"
}

# Inside the line (see the end of this file): the tour itself.
tour() {
    local cli="$1" sim_log="$2" pid_file="$3" failed=0
    for _ in $(seq 1 100); do
        [ -s "$pid_file" ] && break
        sleep 0.1
    done
    [ -s "$pid_file" ] || { echo "demo: the simulator did not come up:"; cat "$sim_log"; return 1; }
    echo "simulator: $(head -n 1 "$sim_log")"
    echo "its line end is $ZORFR_LINE1_COM in Wine; zorfr-cli takes the port from ZORFR_PORT=$ZORFR_LINE1_COM"
    export ZORFR_PORT="$ZORFR_LINE1_COM"

    # Runs one command and checks its exit status. Each command opens and closes the port as the host does;
    # a pty refuses a reopen whose only change is the parity it cannot keep, so the pty's input parity check
    # is cleared first. A real serial port needs nothing of the kind.
    run() {
        local want="$1" status=0
        shift
        printf '%s$ zorfr-cli %s%s\n' "$dim" "$*" "$plain"
        stty -F "$ZORFR_LINE1_A" -inpck
        wine "$cli" "$@" </dev/null || status=$?
        if [ "$status" -ne "$want" ]; then
            echo "demo: exit status $status, expected $want"
            failed=1
        elif [ "$want" -ne 0 ]; then
            echo "(exit status $status, as expected)"
        fi
    }

    heading "1. The driver introduces itself (FN_INFO: no port needed)"
    run 0 info
    heading "2. Which panel numbers answer? (a silent one costs 4 reply timeouts; scan waits 150 ms each)"
    run 0 scan --from 1 --to 12
    heading "3. Every kind of gate of panel 05: states, slide valve, amps, pressures, temperatures, annunciators"
    run 0 read 05I1 05I2 05I3 05I4 05I5 05I6 05P1 05P2 05P3 05P4 05T1 05T2 05T3 05T4 05A1 05A2 05A3 05A4
    heading "4. The nine set points of panel 05, read as one block"
    run 0 setpoints 5
    heading "5. Start and stop the compressor at panel 01 (--yes: no one to ask here)"
    run 0 read 01I3
    run 0 start 1 --yes
    run 0 read 01I3
    run 0 stop 1 --yes
    run 0 read 01I3
    heading "6. Panel 12 is in manual mode, so it refuses a start (status 1: rejected)"
    run 0 read 12I4
    run 1 start 12 --yes
    heading "7. Without --yes and without a console to ask at, zorfr-cli sends nothing (status 64)"
    run 64 start 1
    heading "8. For scripts: one JSON document per command"
    run 0 --json read 05I3 05A1
    heading "9. A short poll: three rounds, half a second apart (Ctrl-C would end it and close the port)"
    run 0 poll 01I1 05P1 05T2 12I4 --count 3 --interval 500
    faulty_line "$cli"
    return "$failed"
}

# A line of its own for one fault: a second simulator on a pty it makes itself, linked as COM19 of the demo's
# prefix, with panel 03 answering 600 ms late; stopped by its process id.
faulty_line() {
    local cli="$1" build native dir sim_pid
    build=$(cd "${cli%/*}/.." && pwd)
    native=$(sed -n 's/^ZORFR_NATIVE_DIR:PATH=//p' "$build/CMakeCache.txt" 2>/dev/null || true)
    dir=$(mktemp -d /tmp/zorfr-demo-fault.XXXXXX)
    heading "10. A faulty line: panel 03 answers 600 ms late, the reply timeout is 200 ms"
    "${native:-$build/native}/bin/zorfr-sim" --pty --wine-com 19 --panels 3 --set 3:P1=34 \
        --fault 3:late:always:600 --pid-file "$dir/sim.pid" >"$dir/sim.log" 2>&1 &
    sim_pid=$!
    for _ in $(seq 1 100); do
        [ -s "$dir/sim.pid" ] && break
        sleep 0.1
    done
    echo "simulator: $(head -n 1 "$dir/sim.log")"
    echo "The driver takes the late reply of its first try in its third; zorfr-cli says so, and what to do:"
    run 0 -p COM19 -t 200 read 03P1
    echo "doctor finds it step by step (status 2: not healthy):"
    run 2 -p COM19 -t 200 doctor 3
    echo "With the timeout it suggests, the line is clean:"
    run 0 -p COM19 -t 800 read 03P1
    kill "$sim_pid" 2>/dev/null || true
    wait "$sim_pid" 2>/dev/null || true
    rm -rf "$dir"
}

if [ "${1:-}" = "--tour" ]; then
    shift
    tour "$@"
    exit
fi

build=$(cd "${1:?usage: demo.sh BUILD_DIR}" && pwd)
native=$(sed -n 's/^ZORFR_NATIVE_DIR:PATH=//p' "$build/CMakeCache.txt" 2>/dev/null || true)
native=${native:-$build/native}
cli="$build/cli/zorfr-cli.exe"
sim="$native/bin/zorfr-sim"
for file in "$cli" "$sim"; do
    [ -x "$file" ] || { echo "demo: $file is missing; run 'make build' first" >&2; exit 1; }
done

export WINEPREFIX="$build/wine-demo" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
heading "0. Setting up: a Wine prefix of the demo's own, a pty line with a COM port, the panel simulator"
server_down() { "$tools/wine-prefix.sh" down "$WINEPREFIX" >/dev/null 2>&1 || true; }
fresh=$([ -f "$WINEPREFIX/system.reg" ] && echo no || echo yes)
# A server left over from an interrupted demo would keep 'up' from starting a lasting one.
server_down
trap server_down EXIT
"$tools/wine-prefix.sh" up "$WINEPREFIX"
if [ "$fresh" = yes ]; then
    # The server that created the prefix ends when idle, and the next program would start one that holds
    # the demo's output; a second start makes it the lasting one.
    server_down
    "$tools/wine-prefix.sh" up "$WINEPREFIX"
fi
echo "Wine prefix: $WINEPREFIX"
echo "panels: 01 and 05 in remote mode, 12 in manual mode (it obeys no start); 05 has an alarm"

# The simulator's files live in the line's own temporary folder, which with_line.sh removes.
sim_cmd="'$sim' --port \"\$ZORFR_LINE1_PEER\" --panels 1,5,12 --set 1:state=O --set 5:alarm=A"
sim_cmd+=" --set 5:ann1=-*---- --set 12:mode=M --pid-file \"\${ZORFR_LINE1_A%/*}/sim.pid\""
sim_cmd+=" >\"\${ZORFR_LINE1_A%/*}/sim.log\" 2>&1"
status=0
"$tools/with_line.sh" --lines 1 --start "$sim_cmd" -- \
    bash -c '"$0" --tour "$1" "${ZORFR_LINE1_A%/*}/sim.log" "${ZORFR_LINE1_A%/*}/sim.pid"' "$0" "$cli" ||
    status=$?

server_down
heading "Done: simulator and line stopped, Wine server ended"
[ "$status" -eq 0 ] || echo "demo: a step did not go as expected (status $status)"
exit "$status"
