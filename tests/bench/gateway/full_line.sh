#!/usr/bin/env bash
# make bench, a full line: the gateway polling 99 panels (an instant simulator on a pty line) with every gate
# every round, then with the screens (annunciator pages, set points) every 10 rounds. For each: the round's
# time (median of the rounds after the first, which reads everything), what check-config estimates for a
# real 9600-baud line, and how a client reading every panel's values and set points after the first round is
# answered under the default --stale 30. Prints figures; asserts nothing about time.
#
#   full_line.sh BUILD NATIVE [--rounds N]
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
harness="$here/../../harness"
. "$here/../../support/wait_until.sh"

if [ "${1:-}" = --inside ]; then
    build="$2" native="$3" rounds="$4" work="$5"
    load="$native/bin/zorfr-modbus-load"
    gateway="$build/gateway/zorfr-gateway.exe"
    port() { /usr/bin/python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'; }
    wait_until 10 test -s "$work/sim.pid"
    printf '%-34s %12s %8s %14s %22s\n' "99 panels" "round p50" "rounds" "9600 baud est." "reads answered / 0x0B"
    configs=("every gate every round|" "A1-A4, S1 every 10 rounds|A1 A2 A3 A4 S1 every 10")
    for config in "${configs[@]}"; do
        name=${config%%|*} scan=${config#*|}
        args=(-p "$ZORFR_LINE1_COM" -t 100 --panels 1-99 -q)
        [ -n "$scan" ] && args+=(--scan "$scan")
        estimate=$(wine "$gateway" "${args[@]}" check-config </dev/null 2>/dev/null |
                   sed -n 's/.*a round of 99 panels takes about \([0-9.]* s\).*/\1/p')
        gw_port=$(port)
        stty -F "$ZORFR_LINE1_A" -inpck 2>/dev/null || true  # each gateway opens the pty again
        wine "$gateway" "${args[@]}" --listen "127.0.0.1:$gw_port" >"$work/gateway.out" 2>"$work/gateway.err" </dev/null &
        gw=$!
        wait_until 60 "$load" reads "$gw_port" 0 1 1 >/dev/null
        # A client reading every panel as a SCADA does, while it watches the rounds in the gateway's block.
        measured=$(/usr/bin/python3 - "$gw_port" "$rounds" <<'PY'
import socket, statistics, sys, time
port, wanted = int(sys.argv[1]), int(sys.argv[2])
ok = stale = other = 0
s = socket.create_connection(("127.0.0.1", port))
s.settimeout(30)
def ask(unit, start, count):
    s.sendall(bytes([0, 1, 0, 0, 0, 6, unit, 4, start >> 8, start & 0xFF, 0, count]))
    head = b""
    while len(head) < 7:
        head += s.recv(7 - len(head))
    body = b""
    while len(body) < head[5] - 1:
        body += s.recv(head[5] - 1 - len(body))
    return body
times, last = [], 0
while len(times) < wanted:
    for unit in range(1, 100):
        body = ask(unit, 0, 27)  # the values and the set points
        if last < 1:
            continue  # before the first round is done, most panels have no reading yet
        if body[0] == 4:
            ok += 1
        elif body[1] == 0x0B:
            stale += 1
        else:
            other += 1
    block = ask(0, 0, 4)
    rounds = (block[2] << 24) | (block[3] << 16) | (block[4] << 8) | block[5]
    # The first round reads everything: the rounds after it are the figure.
    if last >= 1 and rounds == last + 1:
        times.append((block[6] << 24) | (block[7] << 16) | (block[8] << 8) | block[9])
    last = rounds
    time.sleep(0.2)
print(len(times), statistics.median(times), ok, stale, other)
PY
)
        kill -INT "$gw" 2>/dev/null; wait "$gw" 2>/dev/null || true
        read -r n p50 ok stale other <<<"$measured"
        printf '%-34s %9.1f ms %8d %14s %14s / %s%s\n' "$name" "$p50" "$n" "${estimate:-(fits)}" "$ok" "$stale" \
            "$([ "$other" = 0 ] || echo " ($other other)")"
    done
    exit 0
fi

build=$(cd "$1" && pwd)
native=$(cd "$2" && pwd)
shift 2
rounds=2
while [ $# -gt 0 ]; do
    case "$1" in
        --rounds) rounds="$2"; shift 2 ;;
        *) echo "full_line.sh: unknown option $1" >&2; exit 64 ;;
    esac
done
prefix="$build/wine-bench-full-line"
export WINEPREFIX="$prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
work=$(mktemp -d /tmp/zorfr-full-line-bench.XXXXXX)
trap 'rm -rf "$work"; "$harness/wine-prefix.sh" down "$prefix"' EXIT
"$harness/wine-prefix.sh" up "$prefix"
sim="$native/bin/zorfr-sim --panels 1-99 --port \$ZORFR_LINE1_PEER --pid-file '$work/sim.pid' >'$work/sim.log' 2>&1"
echo "zorfr-gateway: a round of a full line (99 panels), and a client's reads of every panel meanwhile"
"$harness/with_line.sh" --lines 1 --start "$sim" -- "$0" --inside "$build" "$native" "$rounds" "$work"
