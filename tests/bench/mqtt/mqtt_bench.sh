#!/usr/bin/env bash
# make bench, the gateway's MQTT part: 99 gates (11 on each of 9 panels, most of them moving) read back to
# back through the driver from an instant simulator on a pty line, published to Debian's mosquitto on a
# loopback port and read by a paho subscriber. Prints the readings made and the messages published per
# second, and the delay from each reading to its message at the subscriber (p50, p99); asserts nothing.
#
#   mqtt_bench.sh BUILD NATIVE [--seconds N]
#
# In a Wine prefix of its own (BUILD/wine-bench-mqtt), whose server it stops at the end.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
harness="$here/../../harness"
build=$(cd "$1" && pwd) native=$(cd "$2" && pwd)
shift 2
seconds=20
while [ $# -gt 0 ]; do
    case "$1" in
        --seconds) seconds="$2"; shift 2 ;;
        *) echo "mqtt_bench.sh: unknown option $1" >&2; exit 2 ;;
    esac
done

prefix="$build/wine-bench-mqtt"
export WINEPREFIX="$prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
"$harness/wine-prefix.sh" up "$prefix"
trap '"$harness/wine-prefix.sh" down "$prefix"' EXIT

panels=1-9
sim="$native/bin/zorfr-sim --port \$ZORFR_LINE1_PEER --panels $panels --pid-file \${ZORFR_LINE1_A%/*}/sim.pid"
for p in 1 2 3 4 5 6 7 8 9; do
    for field in slide amps p_suction p_discharge t_discharge t_oil; do
        sim+=" --set $p:$field=ramp:10:90:${p}s"
    done
done
"$harness/with_line.sh" --lines 1 --start "$sim" -- \
    /usr/bin/python3 "$here/mqtt_bench.py" wine "$build/gateway/zorfr-gateway.exe" \
    "$panels" "$seconds"
