#!/usr/bin/env bash
# make bench, the gateway's part: side by side under the same Wine, a client's read of 65 input registers
# from the gateway's cache against the same read from a bare libmodbus server built the same way (1, 8 and
# 32 clients at once; median and 99th percentile; the gateway polling once a second meanwhile, as it does by
# default), and the gateway's round of one panel's 19 gates against
# the same 19 requests made straight through the driver, on a pty line to an instant simulator. Prints
# figures and ratios; asserts nothing about time.
#
#   gateway_bench.sh BUILD NATIVE [--prefix WINEPREFIX] [--reads N] [--rounds N]
#
# Without --prefix it brings up a Wine prefix of its own (BUILD/wine-bench-gateway) and stops its server at
# the end. With --prefix (the ctest smoke run) the prefix and its server belong to the caller.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
harness="$here/../../harness"
. "$here/../../support/wait_until.sh"

# Inside the line: the measurements themselves.
if [ "${1:-}" = --inside ]; then
    build="$2" native="$3" reads="$4" rounds="$5" work="$6"
    load="$native/bin/zorfr-modbus-load"
    port() { /usr/bin/python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'; }
    wait_until 10 test -s "$work/sim.pid"

    # The driver alone: the 19 requests of a round, one after another.
    driver=$(wine "$build/tests/zorfr-driver-rounds.exe" "$ZORFR_LINE1_COM" 5 "$rounds" 100)
    stty -F "$ZORFR_LINE1_A" -inpck  # the next open is a reopen of this pty

    gateway_port=$(port)
    # Its 32 clients come from one address: they may take every slot.
    wine "$build/gateway/zorfr-gateway.exe" -p "$ZORFR_LINE1_COM" -t 100 --panels 5 --period 1000 -q --max-per-address 32 \
        --listen "127.0.0.1:$gateway_port" >"$work/gateway.out" 2>"$work/gateway.err" </dev/null &
    gateway=$!
    bare_port=$(port)
    wine "$build/bench-gateway/zorfr-bare-modbus.exe" "$bare_port" >"$work/bare.out" 2>"$work/bare.err" </dev/null &
    bare=$!
    trap 'kill -INT $gateway 2>/dev/null; kill $bare 2>/dev/null; wait $gateway $bare || true' EXIT
    both_serve() { grep -q "listening" "$work/bare.err" 2>/dev/null && "$load" reads "$gateway_port" 5 1 1 >/dev/null 2>&1; }
    wait_until 30 both_serve

    # The gateway's rounds, before any load.
    gateway_rounds=$("$load" rounds "$gateway_port" "$rounds")

    printf '%-8s %-10s %12s %12s %12s %12s %9s %9s\n' clients reads "gateway p50" "bare p50" "gateway p99" \
        "bare p99" "p50 ratio" "p99 ratio"
    for clients in 1 8 32; do
        per=$(( (reads + clients - 1) / clients ))
        g=$("$load" reads "$gateway_port" 5 "$clients" "$per")
        b=$("$load" reads "$bare_port" 5 "$clients" "$per")
        read -r _ n _ gerr _ g50 _ g99 <<<"$g"
        read -r _ _ _ berr _ b50 _ b99 <<<"$b"
        awk -v c="$clients" -v n="$n" -v g50="$g50" -v b50="$b50" -v g99="$g99" -v b99="$b99" \
            'BEGIN { printf "%-8d %-10d %9.3f ms %9.3f ms %9.3f ms %9.3f ms %9.3f %9.3f\n", c, n, g50, b50, g99, b99, g50 / b50, g99 / b99 }'
        [ "$gerr" = 0 ] && [ "$berr" = 0 ] || echo "  errors: gateway $gerr, bare server $berr"
    done
    echo
    read -r _ dn _ d50 _ d10 _ d90 _ dfailed <<<"$driver"
    read -r _ gn _ g50 _ g10 _ g90 <<<"$gateway_rounds"
    awk -v dn="$dn" -v d50="$d50" -v d10="$d10" -v d90="$d90" -v gn="$gn" -v g50="$g50" -v g10="$g10" -v g90="$g90" \
        'BEGIN {
            printf "round of 19 gates    median      p10      p90  rounds\n"
            printf "driver alone     %8.1f ms %5.1f ms %5.1f ms %6d\n", d50, d10, d90, dn
            printf "gateway          %8.1f ms %5.1f ms %5.1f ms %6d   ratio %.3f\n", g50, g10, g90, gn, g50 / d50
        }'
    [ "$dfailed" = 0 ] || echo "  the driver alone: $dfailed requests failed"
    exit 0
fi

build=$(cd "$1" && pwd)
native=$(cd "$2" && pwd)
shift 2
prefix="$build/wine-bench-gateway"
own_prefix=1
reads=2000
rounds=21
while [ $# -gt 0 ]; do
    case "$1" in
        --prefix) prefix="$2"; own_prefix=0; shift 2 ;;
        --reads) reads="$2"; shift 2 ;;
        --rounds) rounds="$2"; shift 2 ;;
        *) echo "gateway_bench.sh: unknown option $1" >&2; exit 64 ;;
    esac
done
export WINEPREFIX="$prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
work=$(mktemp -d /tmp/zorfr-gateway-bench.XXXXXX)
finish() {
    rm -rf "$work"
    if [ "$own_prefix" = 1 ]; then
        "$harness/wine-prefix.sh" down "$prefix"
    fi
}
trap finish EXIT
if [ "$own_prefix" = 1 ]; then
    "$harness/wine-prefix.sh" up "$prefix"
fi
sim="$native/bin/zorfr-sim --panels 5 --port \$ZORFR_LINE1_PEER --pid-file '$work/sim.pid' >'$work/sim.log' 2>&1"
echo "zorfr-gateway: a read of 65 input registers (ms, round trip from a native client), and a round"
"$harness/with_line.sh" --lines 1 --start "$sim" -- "$0" --inside "$build" "$native" "$reads" "$rounds" "$work"
