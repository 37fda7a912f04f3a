#!/usr/bin/env bash
# zorfr-cli on a faulty line, through the real driver: a reading is good only when its reply was, a scan
# invents no panel, doctor finds what is wrong, and Ctrl-C or a closed output end the tool as they should.
# Run by with_line.sh with three lines: the simulator for panels 1 and 3 on line 1, steered through its
# control line 2; a second simulator drawing random faults for panel 1 on line 3.
#   faulty_line.sh WINE_RUN CLI_EXE
set -uo pipefail
run="$1" cli="$2"
: "${ZORFR_LINE3_COM:?needs three lines from with_line.sh}"
work=$(mktemp -d /tmp/zorfr-cli-faults.XXXXXX)
control_fd=
cleanup() {
    [ -n "$control_fd" ] && exec 7>&-
    rm -rf "$work"
}
trap cleanup EXIT
. "$(dirname "$0")/../support/checks.sh"

. "$(dirname "$0")/../support/wait_until.sh"
for pid_file in "${ZORFR_LINE1_A%/*}"/sim-{a,b}.pid; do
    wait_for_file "$pid_file" || { echo "FAIL: a simulator did not come up ($pid_file)"; exit 1; }
done

# The simulator's control line: one command out, one answer line back.
stty -F "$ZORFR_LINE2_A" raw -echo
exec 7<>"$ZORFR_LINE2_A"
control_fd=7
control() {
    local answer=""
    printf '%s\n' "$*" >&7
    read -t 3 -r answer <&7
    [ "${answer%$'\r'}" = OK ] || fail "control '$*' answered '$answer'"
}

# Each command opens and closes the port as the host does. A pty refuses a reopen whose only change is the
# parity it cannot keep, so the input parity check is cleared first; a real port needs nothing of the kind.
on_line() {
    local line="$1"
    shift
    local a_var="ZORFR_LINE${line}_A" com_var="ZORFR_LINE${line}_COM"
    stty -F "${!a_var}" -inpck
    "$run" "$cli" -p "${!com_var}" "$@" >"$work/out" 2>"$work/err" </dev/null
    status=$?
}
cli() { on_line 1 "$@"; }
want_status() { [ "$status" -eq "$1" ] || fail "status $status, want $1; out: $(cat "$work/out"); err: $(cat "$work/err")"; }
want_out() { grep -Fq -- "$1" "$work/out" || fail "no '$1' in: $(cat "$work/out")"; }
want_err() { grep -Fq -- "$1" "$work/err" || fail "no '$1' on stderr: $(cat "$work/err")"; }
never_out() { ! grep -Fq -- "$1" "$work/out" || fail "'$1' in: $(cat "$work/out")"; }
fresh() {
    control clear 1
    control clear 3
}

control set 1 p_suction 31
control set 1 p_discharge 152
control set 1 p_oil 61

# A late reply must not be taken for the next gate's: each gate shown good shows its own value.
step="late replies and the next gates"
fresh
control fault 1 late 2 1500
cli read 01P1 01P2 01P3
want_out "01P1  suction pressure                 31  PSIA"
want_out "note: the panel answers late"
want_out "01P2  discharge pressure              152  PSI"
want_out "01P3  oil pressure                     61  PSI"
want_status 0

# A panel that answers only after the driver gave up: its reply must not pass for the next gate's, of
# another panel, of the same panel, or of a panel that is not there. The tool waits for it, says so, and
# names the late panel.
control set 1 t_discharge 177
control set 3 t_discharge 166
control set 3 t_oil 155
step="a reply later than the four tries"
while IFS='|' read -r gates next_line; do
    fresh
    control fault 3 late 1 1500
    # shellcheck disable=SC2086
    cli -t 200 read $gates
    want_out "03T2  discharge temperature             -  failed: the panel answers late: after 15"
    want_out "$next_line"
    want_err "zorfr-cli: waiting up to "
    want_err " ms for a late reply from panel 03"
    never_out "  166  deg"
    want_status 2
done <<'CASES'
03T2 01T2|01T2  discharge temperature           177  deg
03T2 03T3|03T3  oil temperature                 155  deg
03T2 07T2|07T2  discharge temperature             -  failed: no answer (4 tries)
CASES

# The next run on the line must not take what the last one left owed: the replies come while it polls, and
# it sees them for what they are.
step="late replies owed to an earlier run"
fresh
control fault 3 late 1 3500
cli -t 200 read 03T2
# The run waits out the horizon of what it leaves owed; this reply comes later still, in the next run.
want_err "ms for panel 03's late reply, so that the next run on this line cannot take it"
cli -t 200 --json poll 01T2 -c 60 -i 50
python3 - "$work/out" <<'PY' || fail "the next run: $(head -c 2000 "$work/out")"
import json, sys
readings = [g for line in open(sys.argv[1]) for g in json.loads(line)["gates"]]
assert len(readings) == 60, len(readings)
assert all(g["value"] == 177 for g in readings if g["result"] == "ok"), readings
seen = [g for g in readings if g["result"] != "ok" or "first_tries" in g
        or any("nothing asked" in n["what"] for n in g.get("notes", []))]
assert seen, "the earlier run's late replies were not seen"
PY

step="scan with a panel later than its four tries"
fresh
control fault 3 late always 700
cli scan --to 6
want_out "  panel 03 answers after 7"
never_out "panel 04 answers"
never_out "panel 05 answers"
never_out "panel 06 answers"
want_out "2 of 6 panels answer: 01 03 (late: 03)"
want_status 0

# A start obeyed late: never "not obeyed"; what the compressor does is read after, on a quiet line.
step="a start obeyed after the four tries"
fresh
control set 3 mode R
control set 3 state O
control fault 3 late 1 1500
cli -t 200 start 3 --yes
want_out "panel 03: start not acknowledged: the panel answers late"
want_out "; the panel may have obeyed"
want_out "  compressor state now: running (03I3, read when the line was quiet)"
never_out "check the wiring"
want_status 2
control set 3 state O
control fault 3 late 1 1500
cli -t 200 --json start 3 --yes
want_out '"may_have_obeyed":true'
want_out '"state_after":{"gate":"03I3","panel":3,"type":"I","index":3,"name":"compressor state","result":"ok","value":1,"text":"running"'
control set 3 mode M

step="scan with a late panel"
fresh
control fault 3 late always 400
cli scan --to 6
want_out "  panel 01 answers (slide valve"
want_out "  panel 03 answers after "
want_out ": raise --timeout to "
want_out "2 of 6 panels answer: 01 03 (late: 03)"
never_out "panel 04 answers"
never_out "panel 05 answers"
want_status 0

# Replies the driver accepts by their length, but that no panel sends: suspect, with the reason, status 2.
step="junk before the reply"
while IFS='|' read -r panel args what; do
    fresh
    control fault "$panel" garbage 1
    # shellcheck disable=SC2086
    cli $args
    want_status 2
    want_out "$what"
    never_out '"result":"ok"'
done <<'CASES'
3|setpoints 3|panel 03 set points (03S1): suspect: junk before the reply
3|--json setpoints 3|"result":"suspect","reason":"junk before the reply
3|--json setpoints 3|{"setpoint":1,"value":
1|read 01P1|01P1  suction pressure                  ?  suspect: junk before the reply (7 bytes)
1|--json read 01P1|"result":"suspect","reason":"junk before the reply (7 bytes)"
CASES

step="failures say what they were"
while IFS='|' read -r fault what check; do
    fresh
    # shellcheck disable=SC2086
    control fault 1 $fault
    cli -t 100 read 01P1
    want_status 2
    want_out "01P1  suction pressure                  -  failed: $what"
    want_out "hint: $check"
done <<'CASES'
short always|incomplete reply (2 of 5 bytes)|check the line settings
silent always|no answer (4 tries)|check the wiring and the panel address
CASES

# What the driver took for a reply, on a line that echoes: the command's own bytes.
step="echo"
fresh
control fault 1 echo always
cli -t 200 read 01P1
want_status 2
want_out "suspect: the command's own bytes came back before the reply (echo)"
want_out "hint: a 2-wire converter with echo on"

step="the driver's traffic traced"
fresh
cli --trace-file "$work/trace" -t 100 read 01T2
want_status 0
grep -Fq -- '-> 23 30 31 54 44' "$work/trace" || fail "no command in the trace: $(cat "$work/trace")"
grep -Fq -- '"#01TD"' "$work/trace" || fail "no command text in the trace: $(cat "$work/trace")"
grep -Fq -- 'complete: 5 of 5 bytes' "$work/trace" || fail "no reply in the trace: $(cat "$work/trace")"

# Random faults: the retries the driver makes show, and every round counts each gate once.
step="poll with random faults"
on_line 3 -t 200 --json poll 01I1 01P1 01T1 -c 15 -i 0
python3 - "$work/out" <<'PY' || fail "poll's JSON: $(head -c 600 "$work/out")"
import json, sys
rounds = [json.loads(line) for line in open(sys.argv[1])]
assert len(rounds) == 15, len(rounds)
last = rounds[-1]["gates"]
assert all(g["ok"] + g["failed"] == 15 for g in last), last
retried = [g for r in rounds for g in r["gates"] if len(g.get("attempts", [])) > 1]
assert retried, "no retries seen"
assert sum(g["retries"] for g in last) > 0
# A reading shown ok came from a well-formed reply on its attempt.
for r in rounds:
    for g in r["gates"]:
        if g["result"] == "ok":
            assert g["attempts"][g["answered_on"] - 1]["outcome"] == "answered", g
        else:
            assert g["reason"], g
PY

step="doctor"
while IFS='|' read -r fault timeout panel want what; do
    fresh
    # shellcheck disable=SC2086
    [ -n "$fault" ] && control fault $fault
    cli -t "$timeout" doctor "$panel"
    want_status "$want"
    want_out "$what"
done <<'CASES'
|200|1|0|verdict: healthy
3 late always 600|200|3|2|the panel answered after 6
3 silent always|200|3|2|no answer from panel 03
3 echo always|200|3|2|echo         PROBLEM  the command's own bytes come back before the reply (echo)
3 babble always 200|200|3|2|quiet line   PROBLEM  bytes arrive unasked
3 wrong-settings always|200|3|2|answer       PROBLEM  a reply the panel never sends
3 slow always 150|200|3|0|answered 10 of 10 times, after 15
CASES

step="a port that does not open"
"$run" "$cli" -p COM249 read 01I1 >"$work/out" 2>"$work/err" </dev/null
status=$?
want_status 2
want_err "cannot open \\\\.\\COM249 at 9600 8E1: no such port on this PC"

# The simulator's count of the commands it got since its last reset: what a running tool has sent.
commands_seen() {
    local answer=""
    printf 'stats\n' >&7
    read -t 3 -r answer <&7
    answer=${answer#*commands=}
    echo "${answer%% *}"
}
# Ctrl-C to the tool running as `pid`: sets status, and took, the ms from the Ctrl-C to its end.
interrupt() {
    local sent
    sent=$(date +%s%N)
    kill -INT "$1"
    wait "$1"
    status=$?
    took=$((($(date +%s%N) - sent) / 1000000))
}
# Waits until the simulator has got `count` commands since its reset; 1 when they do not come.
wait_for_commands() {
    local _
    for _ in $(seq 1 400); do
        [ "$(commands_seen)" -ge "$1" ] 2>/dev/null && return 0
        sleep 0.05
    done
    return 1
}

# Ctrl-C (SIGINT reaches the program as a console Ctrl-C under Wine): "stopping...", the work left shown as
# interrupted, status 130, well within the reply timeout that a read of a silent panel would wait out. It
# comes once the simulator has the command the tool then waits on, a silent panel's.
step="Ctrl-C"
fresh
control fault 3 silent always
while IFS='|' read -r commands args where what; do
    stty -F "$ZORFR_LINE1_A" -inpck
    control reset
    # shellcheck disable=SC2086
    "$run" "$cli" -p "$ZORFR_LINE1_COM" $args >"$work/out" 2>"$work/err" </dev/null &
    pid=$!
    wait_for_commands "$commands" || fail "$args: the simulator never got $commands commands"
    interrupt "$pid"
    want_status 130
    want_err "stopping..."
    grep -Fq -- "$what" "$work/$where" || fail "$args: no '$what' in: $(cat "$work/$where")"
    [ "$took" -lt 5000 ] || fail "$args: ended $took ms after Ctrl-C; the reply timeout is 5000 ms"
done <<'CASES'
1|-t 5000 read 03I1 01I1|out|01I1  slide valve position              -  interrupted
2|-t 5000 poll 01I1 03I1 -i 0|err|zorfr-cli: poll stopped after
1|-t 5000 scan --from 2 --to 9|out|interrupted after
1|-t 5000 doctor 3|out|verdict: interrupted
CASES

step="a second Ctrl-C"
stty -F "$ZORFR_LINE1_A" -inpck
control reset
"$run" "$cli" -p "$ZORFR_LINE1_COM" -t 5000 read 03I1 >"$work/out" 2>"$work/err" </dev/null &
pid=$!
wait_for_commands 1 || fail "the simulator never got the command"
kill -INT "$pid"
kill -INT "$pid"
wait "$pid"
status=$?
want_status 130

# A reader that goes away ends the tool at once and without a word.
step="a closed output"
fresh
stty -F "$ZORFR_LINE1_A" -inpck
timeout 30 "$run" "$cli" -p "$ZORFR_LINE1_COM" poll 01I1 -i 300 2>"$work/err" </dev/null | head -3 >"$work/out"
status=${PIPESTATUS[0]}
want_status 141
[ "$(wc -l <"$work/out")" -eq 3 ] || fail "want three lines: $(cat "$work/out")"
[ ! -s "$work/err" ] || fail "words on stderr: $(cat "$work/err")"

# A wait for a late reply ends as promptly: it is said on standard error, and Ctrl-C comes then. Last, as
# the late reply it leaves on the line would greet the next run.
step="Ctrl-C while a late reply is waited for"
fresh
control fault 3 late 1 4000
stty -F "$ZORFR_LINE1_A" -inpck
"$run" "$cli" -p "$ZORFR_LINE1_COM" -t 200 --late-horizon 8000 read 03T2 01T2 >"$work/out" 2>"$work/err" </dev/null &
pid=$!
wait_for_text "$work/err" "ms for a late reply from panel 03" || fail "no wait said: $(cat "$work/err")"
interrupt "$pid"
want_status 130
want_out "01T2  discharge temperature             -  interrupted"
[ "$took" -lt 4000 ] || fail "ended $took ms after Ctrl-C, in a wait of up to 8000 ms"

[ "$failures" -eq 0 ] && echo "ok: zorfr-cli on a faulty line"
exit $((failures > 0))
