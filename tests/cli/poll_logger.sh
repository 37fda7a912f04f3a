#!/usr/bin/env bash
# zorfr-cli poll as a commissioning logger, against the simulator on a pty line: 20 rounds on a period of
# 500 ms, of a discharge temperature on a ramp and a panel that falls silent for a moment, into a CSV log
# and an SVG trend. check_poll_log.py
# then holds the log's start times to the period and the trend's lines to the log. Run by with_line.sh:
# line 1 is the panels' line, line 2 the simulator's control line.
#   poll_logger.sh WINE_RUN CLI_EXE CHECKER
set -uo pipefail
run="$1" cli="$2" checker="$3"
: "${ZORFR_LINE2_A:?needs the lines from with_line.sh}"
work=$(mktemp -d /tmp/zorfr-poll-log.XXXXXX)
faulter=""
cleanup() {
    if [ -n "$faulter" ]; then
        kill "$faulter" 2>/dev/null
        wait "$faulter" 2>/dev/null
    fi
    rm -rf "$work"
}
trap cleanup EXIT

pid_file="${ZORFR_LINE1_A%/*}/sim.pid"
. "$(dirname "$0")/../support/wait_until.sh"
wait_for_file "$pid_file" || { echo "FAIL: the simulator did not come up"; exit 1; }

# The control line: one command, one answer.
exec 3<>"$ZORFR_LINE2_A"
control() {
    local reply
    printf '%s\n' "$1" >&3
    IFS= read -r -t 2 reply <&3
    case "$reply" in OK*) ;; *) echo "control '$1' answered '$reply'" >&2 ;; esac
}
control ping

# Once the log holds three rounds (it is written through every round), panel 05 ignores four commands, so
# one gate of the fourth round fails.
fault_later() {
    for _ in $(seq 1 300); do
        [ -f "$work/log.csv" ] && [ "$(wc -l <"$work/log.csv")" -ge 4 ] && break
        sleep 0.02
    done
    control "fault 5 silent 4"
}
fault_later &
faulter=$!

stty -F "$ZORFR_LINE1_A" -inpck
"$run" "$cli" -p "$ZORFR_LINE1_COM" -t 50 poll 05T2 05I3 05P1 --period 500 --count 20 \
    --csv "$work/log.csv" --plot "$work/trend.svg" >"$work/out" 2>"$work/err" </dev/null
status=$?
kill "$faulter" 2>/dev/null
wait "$faulter" 2>/dev/null
faulter=""

# One gate failed, so the status is 2; anything else means the poll did not run as planned.
if [ "$status" -ne 2 ]; then
    echo "FAIL: poll's status $status, want 2; stderr: $(cat "$work/err")"
    exit 1
fi
grep -Fq "the trend of 20 rounds is in $work/trend.svg" "$work/err" || { echo "FAIL: $(cat "$work/err")"; exit 1; }
overruns=$(sed -n 's/^zorfr-cli: \([0-9]*\) of 20 rounds overran.*/\1/p' "$work/err")
skipped=$(sed -n 's/^zorfr-cli: [0-9]* of 20 rounds overran.* (\([0-9]*\) rounds\{0,1\} skipped).*/\1/p' "$work/err")
python3 "$checker" "$work/log.csv" "$work/trend.svg" --period 500 --rounds 20 --overruns "${overruns:-0}" \
    --skipped "${skipped:-0}" \
    --gates 05T2 05I3 05P1
