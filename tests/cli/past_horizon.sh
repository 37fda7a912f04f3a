#!/usr/bin/env bash
# zorfr-cli where replies come later than the late horizon, or are still owed when a run ends, through the
# real driver: no reading is shown good with another panel's value, the run waits for what it leaves owed,
# a panel that answered late is said to be late, and a panel silent for one read is not a false alarm
# when it answers again. Run by with_line.sh with two lines: the simulator for panels 4-7 and 9 on line 1,
# steered through its control line 2.
#   past_horizon.sh WINE_RUN CLI_EXE
set -uo pipefail
run="$1" cli="$2"
: "${ZORFR_LINE2_A:?needs two lines from with_line.sh}"
work=$(mktemp -d /tmp/zorfr-cli-horizon.XXXXXX)
control_fd=
cleanup() {
    [ -n "$control_fd" ] && exec 7>&-
    rm -rf "$work"
}
trap cleanup EXIT
. "$(dirname "$0")/../support/checks.sh"
. "$(dirname "$0")/../support/wait_until.sh"
wait_for_file "${ZORFR_LINE1_A%/*}/sim.pid" || { echo "FAIL: the simulator did not come up"; exit 1; }

stty -F "$ZORFR_LINE2_A" raw -echo
exec 7<>"$ZORFR_LINE2_A"
control_fd=7
control() {
    local answer=""
    printf '%s\n' "$*" >&7
    read -t 3 -r answer <&7
    [ "${answer%$'\r'}" = OK ] || fail "control '$*' answered '$answer'"
}
cli() {
    stty -F "$ZORFR_LINE1_A" -inpck
    "$run" "$cli" -p "$ZORFR_LINE1_COM" -t 200 "$@" >"$work/out" 2>"$work/err" </dev/null
    status=$?
}
want_err() { grep -Fq -- "$1" "$work/err" || fail "no '$1' on stderr: $(cat "$work/err")"; }
fresh() {
    for panel in 4 5 6 7 9; do control clear "$panel"; done
}
# Every reading of the JSON documents in the output, in order: gate, result, value, reason.
readings() {
    python3 -c '
import json, sys
for line in open(sys.argv[1]):
    if line.startswith("{"):
        for g in json.loads(line).get("gates", []):
            print(g["gate"], g["result"], g.get("value"), g.get("reason", "-"), g.get("reply_ms"), sep="\t")' "$work/out"
}
# No reading of GATE is shown good with VALUE (another panel's).
never_good() {
    ! readings | awk -F'\t' -v g="$1" -v v="$2" '$1 == g && $2 == "ok" && $3 == v { found = 1 } END { exit !found }' ||
        fail "$1 shown good with $2: $(readings | tr '\n' ';')"
}

# Every field below holds a value no other gate read here shows.
control set 4 p_filter 284
control set 4 p_discharge 331
control set 9 p_filter 383
control set 5 t_discharge 344
control set 6 t_discharge 266
control set 7 t_discharge 277

step="a reply just past the horizon, landing in a slow panel's read"
fresh
control fault 9 slow 1 250
control fault 9 late 1 2150
control fault 4 slow always 150
cli --json read 04P4 09P4 04P2
never_good 04P2 383
never_good 04P4 383

step="replies owed when a run ends"
fresh
control fault 5 late 4 1500
control fault 6 slow always 150
cli read 06T2 05T2
want_err "ms for panel 05's late reply, so that the next run on this line cannot take it"
grep -F "05T2" "$work/out" | grep -Fq "answers late" || fail "05T2 not said late: $(cat "$work/out")"
! grep -F "05T2" "$work/out" | grep -Fq "no answer (4 tries)" || fail "05T2 called silent: $(cat "$work/out")"
cli --json poll 06T2 07T2 --count 40 -i 0
never_good 06T2 344
never_good 07T2 344

step="a panel silent for one read answers again"
fresh
control fault 5 silent 4
cli --json read 05T2 05T2 05T2
third=$(readings | sed -n 3p)
[ "$(cut -f2 <<<"$third")" = ok ] || fail "the third reading: $(readings | tr '\n' ';')"

step="a panel seen late, then silent for a read"
fresh
control fault 5 late 1 700
control fault 5 silent 7
cli --json read 06T2 05T2 05T2 05T2
all=$(readings | tr '\n' ';')
silent=$(readings | sed -n 3p)
grep -Fq "answers late" <<<"$silent" || fail "the silent read: $all"
third=$(readings | sed -n 4p)
[ "$(cut -f2 <<<"$third")" = ok ] || fail "the third reading: $all"

step="Ctrl-C in the end-of-run wait"
# A status read: its late replies, still to come, cannot pass for the temperatures read after it.
fresh
control fault 9 late 4 1800
stty -F "$ZORFR_LINE1_A" -inpck
"$run" "$cli" -p "$ZORFR_LINE1_COM" -t 200 read 09I1 >"$work/out" 2>"$work/err" </dev/null &
tool=$!
wait_for_text "$work/err" "so that the next run on this line cannot take it" ||
    fail "no end-of-run wait: $(cat "$work/err")"
kill -INT "$tool"
wait "$tool"
want_err "still owed: the next run on this line may take it for its own"

# Last for panel 05: its replies 5 s late go on coming, one after the other, after the step.
step="a panel 5 s late, and a slow panel read after it"
fresh
control fault 5 late 4 5000
control fault 6 slow always 150
cli read 05T2
cli --json poll 06T2 --count 60 -i 0
# Every reading is a round's last: one that lands just ahead of 06's own answer is looked behind.
never_good 06T2 344
# Its four replies came while the poll ran: the line showed them.
readings | awk -F'\t' '$2 != "ok" { found = 1 } END { exit !found }' ||
    grep -q "nothing asked" "$work/out" || fail "05's late replies were not seen: $(readings | tr '\n' ';')"

finish
