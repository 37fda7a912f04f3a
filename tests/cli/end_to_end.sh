#!/usr/bin/env bash
# zorfr-cli against the panel simulator on a pty line, as a field engineer would use it. Run by with_line.sh,
# which starts the simulator (panels 2 and 5, see CMakeLists.txt) on the line's peer end.
#   end_to_end.sh WINE_RUN CLI_EXE
set -uo pipefail
run="$1" cli="$2"
: "${ZORFR_LINE1_COM:?needs the line from with_line.sh}"
work=$(mktemp -d /tmp/zorfr-cli-e2e.XXXXXX)
trap 'rm -rf "$work"' EXIT
. "$(dirname "$0")/../support/checks.sh"

pid_file="${ZORFR_LINE1_A%/*}/sim.pid"
. "$(dirname "$0")/../support/wait_until.sh"
wait_for_file "$pid_file" || { echo "FAIL: the simulator did not come up"; exit 1; }

# Each command opens and closes the port as the host does. A pty refuses a reopen whose only change is the
# parity it cannot keep, so the input parity check is cleared first; a real port needs nothing of the kind.
cli() {
    stty -F "$ZORFR_LINE1_A" -inpck
    "$run" "$cli" -p "$ZORFR_LINE1_COM" "$@" >"$work/out" 2>"$work/err" </dev/null
    status=$?
}
want_status() { [ "$status" -eq "$1" ] || fail "status $status, want $1; stderr: $(cat "$work/err")"; }
want_out() { grep -Fq -- "$1" "$work/out" || fail "no '$1' in: $(cat "$work/out")"; }
want_err() { grep -Fq -- "$1" "$work/err" || fail "no '$1' on stderr: $(cat "$work/err")"; }

step="read of every kind"
cli read 02I1 02I2 02I3 02I4 02I5 02I6 02P1 02P2 02T1 02T4 02A1 02A4 05I4
want_status 0
cat >"$work/want" <<'TEXT'
02I1  slide valve position             75  %
02I2  slide valve mode                  1  auto
02I3  compressor state                  0  off
02I4  compressor mode                   3  remote
02I5  alarm state                       1  alarm
02I6  full-load amps                   85  A
02P1  suction pressure                 34  PSIA
02P2  discharge pressure              152  PSI
02T1  suction temperature             -15  deg
02T4  separator temperature           162  deg
02A1  annunciator page 1               58  active 1,3 (of 1-6)
02A4  annunciator page 4                1  active 2 (of 1-2)
05I4  compressor mode                   1  manual
TEXT
diff "$work/want" "$work/out" >"$work/diff" || fail "unexpected read output: $(cat "$work/diff")"

step="read with a silent panel"
cli -t 50 read 02I1 03I1
want_status 2
want_out "03I1  slide valve position              -  failed: no answer (4 tries)"
want_err "driver: DIVAV: Read Failed. GAS = 03I1 rc = 2"

step="read as json"
cli --json read 02I3 02A1
want_status 0
want_out '"gate":"02I3","panel":2,"type":"I","index":3,"name":"compressor state","result":"ok","value":0,"text":"off",'
want_out '"value":58,"active":[1,3],"clear":[2,4,5,6],"answered_on":1,'
want_out '"attempts":[{"attempt":1,"outcome":"answered","received":336,"expected":336,'
[ "$(wc -l <"$work/out")" -eq 1 ] || fail "more than one line of JSON"

# The driver's own traffic, on standard error: its command and the panel's reply, byte by byte.
step="read traced"
cli --trace read 05T2
want_status 0
want_out "05T2  discharge temperature"
want_err '-> 23 30 35 54 44                                   "#05TD"'
want_err '\r\n"  complete: 5 of 5 bytes'
want_err "end: ok"

step="scan 1-6"
cli scan --from 1 --to 6
want_status 0
want_out "  panel 02 answers (slide valve 75 %)"
want_out "2 of 6 panels answer: 02 05"

step="set points"
cli setpoints 2
want_status 0
want_out "  set point 1     120"
want_out "  set point 9      45"

step="start refused by a panel in manual mode"
cli start 5 --yes
want_status 1
want_out "panel 05: start refused by the panel (it obeys only in remote mode)"
want_err "driver: DIVAV: Write failed. GAS=05R rc = 1"

step="start without --yes and no console"
cli start 2
want_status 64
[ "$(cat "$work/err")" = "zorfr-cli: start sends a command to a compressor: confirm it with --yes (standard input is not a console to ask at)" ] ||
    fail "unexpected refusal: $(cat "$work/err")"
cli read 02I3
want_out "02I3  compressor state                  0  off"

step="start with --yes"
cli start 2 --yes
want_status 0
want_out "panel 02: start acknowledged"
cli read 02I3
want_out "02I3  compressor state                  1  running"

step="poll two rounds"
cli poll 02I1 05I3 -c 2 -i 100
want_status 0
[ "$(wc -l <"$work/out")" -eq 3 ] || fail "want a header and two rounds: $(cat "$work/out")"
want_out "time                     02I1      05I3"

step="the driver's success messages only with -v"
cli read 02I1
want_status 0
grep -Fq "loaded successfully" "$work/err" && fail "a success message without -v: $(cat "$work/err")"
cli -v read 02I1
want_err "driver: DIVAV: Driver for $ZORFR_LINE1_COM loaded successfully"

step="usage errors"
cli read 01X1
want_status 64
[ "$(cat "$work/err")" = "zorfr-cli: gate '01X1': no gate type X (I P T A S R)" ] || fail "unexpected error: $(cat "$work/err")"
cli --json read 05I7
want_status 64
want_out '{"command":"read","error":"gate '"'"'05I7'"'"': I index 7 is outside 1-6","gate":"05I7","status":64,"log":[]}'
"$run" "$cli" -p LPT1 read 02I1 >"$work/out" 2>"$work/err" </dev/null
status=$?
want_status 64
want_err "zorfr-cli: --port: bad port name 'LPT1'"

# The tool's folder with a zorfr-cli.ini beside it, as a site keeps it; --config and the command line over it.
step="config files"
mkdir "$work/cli"
cp "${cli%/*}"/zorfr-cli.exe "${cli%/*}"/zorfr.dll "${cli%/*}"/KASTOR.dll "$work/cli/"
printf '; the test line\r\nport = %s\r\ntimeout = 300\r\n[poll]\r\ngates = 02I1 02P1\r\n' "$ZORFR_LINE1_COM" \
    >"$work/cli/zorfr-cli.ini"
printf 'baud = 4800\n' >"$work/hall2.ini"
site() {
    stty -F "$ZORFR_LINE1_A" -inpck
    "$run" "$work/cli/zorfr-cli.exe" "$@" >"$work/out" 2>"$work/err" </dev/null
    status=$?
}
site poll -c 1
want_status 0
want_out "time                     02I1      02P1"
site --config "$work/hall2.ini" -t 200 config
want_status 0
want_out "port        $ZORFR_LINE1_COM"
want_out "zorfr-cli.ini line 2"
want_out "baud        4800                  --config $work/hall2.ini line 1"
want_out "timeout     200 ms                command line (--timeout)"
want_out "poll gates  02I1 02P1"
printf 'baud = fast\n' >"$work/hall2.ini"
site --config "$work/hall2.ini" read 02I1
want_status 64
want_err "zorfr-cli: $work/hall2.ini line 1: baud: bad baud rate 'fast'"

[ "$failures" -eq 0 ] && echo "ok: zorfr-cli end to end"
exit $((failures > 0))
