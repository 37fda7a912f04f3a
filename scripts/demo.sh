#!/usr/bin/env bash
# A short tour of the driver at work: zorfr-cli loads zorfr.dll as the host does and talks, over a pty line,
# to the panel simulator playing three compressor panels, then to a second one with a fault; at last
# zorfr-gateway serves the first simulator's panels on Modbus TCP and mbpoll reads them. Each simulator
# makes its line itself (--pty) and links it as a COM port of the demo's own Wine prefix, as a user does by
# hand. Needs a finished build; no input; about a minute.
#   demo.sh BUILD_DIR
# Everything it starts it stops: the simulators by process id (which removes their COM links), the Wine
# server of its prefix with wine-prefix.sh down.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
harness="$here/../tests/harness"
. "$here/../tests/support/wait_until.sh"

# Bold headings and dim command lines on a terminal, plain text in a log.
if [ -t 1 ]; then
    bold=$'\033[1m' dim=$'\033[2m' plain=$'\033[0m'
else
    bold='' dim='' plain=''
fi

heading() {
    printf '\n%s== %s%s\n' "$bold" "$*" "$plain"
}

# Starts a simulator that makes its own line as COM$1 of the prefix; waits until it answers. The rest of the
# arguments are the simulator's. Sets sim_pid.
start_sim() {
    local com="$1" dir
    shift
    dir=$(mktemp -d /tmp/zorfr-demo.XXXXXX)
    dirs+=("$dir")
    "$sim" --pty --wine-com "$com" --pid-file "$dir/sim.pid" "$@" >"$dir/sim.log" 2>&1 &
    sim_pid=$!
    sims+=("$sim_pid")
    wait_for_file "$dir/sim.pid" || { echo "demo: the simulator did not come up:"; cat "$dir/sim.log"; return 1; }
    echo "simulator: $(head -n 1 "$dir/sim.log")"
}

stop_sims() {
    local pid
    for pid in "${sims[@]}"; do
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
    sims=()
    rm -rf "${dirs[@]}"
    dirs=()
}

# Runs one zorfr-cli command and checks its exit status. Each command opens and closes the port as the host
# does; the simulator's line takes any number of clients one after the other.
run() {
    local want="$1" status=0
    shift
    printf '%s$ zorfr-cli %s%s\n' "$dim" "$*" "$plain"
    wine "$cli" "$@" </dev/null || status=$?
    if [ "$status" -ne "$want" ]; then
        echo "demo: exit status $status, expected $want"
        failed=1
    elif [ "$want" -ne 0 ]; then
        echo "(exit status $status, as expected)"
    fi
}

tour() {
    echo "zorfr-cli takes the port from ZORFR_PORT=COM5"
    export ZORFR_PORT=COM5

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
    heading "9. Values that move: panel 05's discharge temperature ramps, its suction pressure swings (Ctrl-C would end the poll and close the port)"
    run 0 poll 01I1 05P1 05T2 12I4 --count 4 --period 1000
    heading "10. poll as a logger: a round every 500 ms whatever it costs, a CSV row each (here on standard output), the trend drawn at the end"
    run 0 poll 05T2 05P1 05I3 --period 500 --count 8 --csv - --plot "$trend"
    echo "trend of the poll: $trend (open it in a browser)"
    faulty_line
    gateway_tour
}

# mbpoll, a Modbus client nobody here wrote, without its banner; checks the exit status.
mbpoll_run() {
    local want="$1" status=0
    shift
    printf '%s$ mbpoll %s%s\n' "$dim" "$*" "$plain"
    mbpoll "$@" >"$gateway_dir/mbpoll.out" 2>&1 </dev/null || status=$?
    sed -n '/^\[/p; /failed/p' "$gateway_dir/mbpoll.out"
    if [ "$status" -ne "$want" ]; then
        echo "demo: exit status $status, expected $want"
        failed=1
    fi
}

# The simulator's panels on Modbus TCP: zorfr-gateway on COM5, read by mbpoll.
gateway_tour() {
    local port
    port=$(/usr/bin/python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
    heading "12. The panels on Modbus TCP: zorfr-gateway serves COM5's panels as units 1, 5 and 12 on 127.0.0.1:$port (502 by default); writes refused"
    gateway_dir=$(mktemp -d /tmp/zorfr-demo.XXXXXX)
    dirs+=("$gateway_dir")
    printf '%s$ zorfr-gateway -p COM5 -t 200 --panels 1,5,12 --listen 127.0.0.1:%s &%s\n' "$dim" "$port" "$plain"
    wine "$gateway" -p COM5 -t 200 --panels 1,5,12 --listen "127.0.0.1:$port" </dev/null 2>"$gateway_dir/gateway.err" &
    gateway_pid=$!
    # It answers 0x0B until it has read the panels once.
    served() { mbpoll -m tcp -p "$port" -a 12 -t 3 -r 19 -1 127.0.0.1 >/dev/null 2>&1; }
    wait_until 30 served
    echo "Panel 05's values, input registers 30001-30018 (I1-I6, P1-P4, T1-T4, A1-A4):"
    mbpoll_run 0 -m tcp -p "$port" -a 5 -t 3 -r 1 -c 18 -1 127.0.0.1
    echo "Their statuses, 30028-30045 (1: good):"
    mbpoll_run 0 -m tcp -p "$port" -a 5 -t 3 -r 28 -c 18 -1 127.0.0.1
    echo "Panel 05's annunciator page 1 as discrete inputs 10001-10006 (1: active):"
    mbpoll_run 0 -m tcp -p "$port" -a 5 -t 1 -r 1 -c 6 -1 127.0.0.1
    echo "Panel 01's set points, holding registers 40001-40009:"
    mbpoll_run 0 -m tcp -p "$port" -a 1 -t 4 -r 1 -c 9 -1 127.0.0.1
    echo "The gateway itself (unit 0): its rounds, a 32-bit value, high word first:"
    mbpoll_run 0 -m tcp -p "$port" -a 0 -t 3:int -B -r 1 -1 127.0.0.1
    echo "A start of panel 01's compressor is refused: writes need --allow-writes (status 1):"
    mbpoll_run 1 -m tcp -p "$port" -a 1 -t 0 -r 1 -1 127.0.0.1 1
    echo "Panel 07 is not served (status 1):"
    mbpoll_run 1 -m tcp -p "$port" -a 7 -t 3 -r 1 -1 127.0.0.1
    echo "What the gateway said meanwhile, besides a line for each client that came and went:"
    tr '\r' '\n' <"$gateway_dir/gateway.err" | grep '^zorfr-gateway:' | grep -v 'connected' || true
    kill -INT "$gateway_pid"
    wait "$gateway_pid" || true
    echo "Ctrl-C: $(tr '\r' '\n' <"$gateway_dir/gateway.err" | grep -c 'stopped: the line is closed') clean stop"
}

# A line of its own for one fault: a second simulator, its line linked as COM19, with panel 03 answering
# 600 ms late.
faulty_line() {
    heading "11. A faulty line: panel 03 answers 600 ms late, the reply timeout is 200 ms"
    start_sim 19 --panels 3 --set 3:P1=34 --fault 3:late:always:600
    echo "The driver takes the late reply of its first try in its third; zorfr-cli says so, and what to do:"
    run 0 -p COM19 -t 200 read 03P1
    echo "doctor finds it step by step (status 2: not healthy):"
    run 2 -p COM19 -t 200 doctor 3
    echo "With the timeout it suggests, the line is clean:"
    run 0 -p COM19 -t 800 read 03P1
}

build=$(cd "${1:?usage: demo.sh BUILD_DIR}" && pwd)
native=$(sed -n 's/^ZORFR_NATIVE_DIR:PATH=//p' "$build/CMakeCache.txt" 2>/dev/null || true)
native=${native:-$build/native}
cli="$build/cli/zorfr-cli.exe"
gateway="$build/gateway/zorfr-gateway.exe"
sim="$native/bin/zorfr-sim"
for file in "$cli" "$gateway" "$sim"; do
    [ -x "$file" ] || { echo "demo: $file is missing; run 'make build' first" >&2; exit 1; }
done

export WINEPREFIX="$build/wine-demo" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
heading "0. Setting up: a Wine prefix of the demo's own, the panel simulator on a line it makes itself (COM5)"
server_down() { "$harness/wine-prefix.sh" down "$WINEPREFIX" >/dev/null 2>&1 || true; }
fresh=$([ -f "$WINEPREFIX/system.reg" ] && echo no || echo yes)
# A server left over from an interrupted demo would keep 'up' from starting a lasting one.
server_down
trap server_down EXIT
"$harness/wine-prefix.sh" up "$WINEPREFIX"
if [ "$fresh" = yes ]; then
    # The server that created the prefix ends when idle, and the next program would start one that holds
    # the demo's output; a second start makes it the lasting one.
    server_down
    "$harness/wine-prefix.sh" up "$WINEPREFIX"
fi
echo "Wine prefix: $WINEPREFIX"
echo "panels: 01 and 05 in remote mode, 12 in manual mode (it obeys no start); 05 has an alarm and moving values"

sims=() dirs=() failed=0
trend="$build/demo-trend.svg"
trap 'stop_sims; server_down' EXIT
start_sim 5 --panels 1,5,12 --set 1:state=O --set 5:alarm=A --set 5:ann1=-*---- --set 12:mode=M \
    --set 5:T2=ramp:150:180:20s --set 5:P1=sine:34:4:10s
status=0
tour || status=$?
[ "$failed" -eq 0 ] || status=1

stop_sims
server_down
heading "Done: simulators stopped, their COM links removed, Wine server ended"
[ "$status" -eq 0 ] || echo "demo: a step did not go as expected (status $status)"
exit "$status"
