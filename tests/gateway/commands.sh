#!/usr/bin/env bash
# zorfr-gateway's commands that serve nothing: the map in its three forms and per unit, check-config with a
# config file (each setting and where it came from, and its warnings), and the errors of the command line and
# of a config file.
#   commands.sh WINE_RUN GATEWAY_EXE
set -uo pipefail
run="$1" gateway="$2"
work=$(mktemp -d /tmp/zorfr-gateway-commands.XXXXXX)
trap 'rm -rf "$work"' EXIT
. "$(dirname "$0")/../support/checks.sh"
checks=0
gw() {
    "$run" "$gateway" "$@" >"$work/out" 2>"$work/err" </dev/null
    status=$?
    checks=$((checks + 1))
}
want_status() { [ "$status" -eq "$1" ] || fail "status $status, want $1; stderr: $(cat "$work/err")"; }
want_out() { grep -Fq -- "$1" "$work/out" || fail "no '$1' in: $(head -c 2000 "$work/out")"; }
want_err() { grep -Fq -- "$1" "$work/err" || fail "no '$1' on stderr: $(cat "$work/err")"; }

step="map as a table"
gw map
want_status 0
want_out "1-99     input register    10       30011   T1            int16   suction temperature (deg, signed)"
want_out "0, 255   input register    0        30001   rounds        uint32  polling rounds done (high word first)"
[ "$(wc -l <"$work/out" | tr -d ' ')" -gt 100 ] || fail "a short map: $(cat "$work/out")"

step="map as CSV and JSON, low word first"
gw map --csv --word-order low-first
want_status 0
want_out "unit,table,address,number,registers,name,format,what,values"
want_out "panel,discrete input,0,10001,1,A1.1,bit,"
want_out "low word first"
gw map --json
want_status 0
/usr/bin/python3 -c 'import json,sys; d=json.load(open(sys.argv[1])); assert len(d["points"]) > 100, d' "$work/out" ||
    fail "the JSON map does not parse"

step="check-config"
cat >"$work/hall2.ini" <<'INI'
; hall 2
port = COM3
timeout = 500
[gateway]
panels = 5, 6
listen = 0.0.0.0:1502
allow-writes = 6
INI
gw --config "$work/hall2.ini" --period 250 check-config
want_status 0
want_out "port               COM3"
want_out "parity             even                    driver default"
want_out "line 2"
want_out "panels             5, 6"
want_out "--config $work/hall2.ini line 5"
want_out "period             250"
want_out "command line (--period)"
want_out "warning: --write-timeout 800 ms is shorter than a silent panel's request (20 ms + 4 x 500 ms)"
want_out "warning: listening on 0.0.0.0:1502 with no --allow list"
want_out "the settings work, but see the 2 warnings above"

step="check-config: a full line against its staleness limit"
gw -p COM3 -t 100 --panels 1-99 check-config
want_status 0
want_out "warning: a round of 99 panels takes about 250.7 s at 9600 baud"
want_out "longer than --stale 30 s"
gw -p COM3 -t 100 --panels 1-99 --stale 600 check-config
want_status 0
want_out "the settings are good"

step="map per unit"
gw map --csv --units 5,6 --holding-registers as-input
want_status 0
want_out "6,holding register,46,40047,1,I1 age,uint16"

step="a bad config file names its line"
printf '[gateway]\npanels = 5\nlisten = here\n' >"$work/bad.ini"
gw --config "$work/bad.ini" check-config
want_status 64
want_err "bad.ini line 3: listen: 'here' is no IP address"

step="MQTT settings: the password never shown"
printf '[gateway]\npanels = 5\n[mqtt]\nbroker = 10.1.2.5\npassword = file-s3cret\n' >"$work/mqtt.ini"
ZORFR_MQTT_USER=hall2 ZORFR_MQTT_PASSWORD=env-s3cret gw -p COM3 --config "$work/mqtt.ini" --mqtt-every 5 check-config
want_status 0
want_out "[mqtt]"
want_out "broker             10.1.2.5"
want_out "user               hall2                   ZORFR_MQTT_USER"
want_out "password           (set, not shown)        ZORFR_MQTT_PASSWORD"
want_out "discovery-prefix   homeassistant"
want_out "command line (--mqtt-every)"
! grep -q "s3cret" "$work/out" "$work/err" || fail "a password shown: $(cat "$work/out" "$work/err")"
gw map --mqtt --mqtt-topic-prefix plant/hall2
want_status 0
want_out "plant/hall2/NN/T2 "

step="usage errors"
gw -p COM3
want_status 64
want_err "zorfr-gateway: no panels to serve"
gw -p COM3 --panels 5 --allow-writes 7
want_status 64
want_err "--allow-writes names panel 7, which is not served"

step="version and help"
gw --version
want_status 0
want_out "zorfr-gateway $ZORFR_EXPECTED_VERSION (libmodbus 3.1.6, libmosquitto 2.0.11)"
gw --help
want_status 0
want_out "--allow-writes"
want_out "Line options"

echo "$((checks - failures)) passed, $failures failed"
[ "$failures" -eq 0 ] && [ "$checks" -gt 0 ]
