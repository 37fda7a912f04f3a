#!/usr/bin/env bash
# The fault soak on many pairs of lines at once. Starts PARTS parts (soak_part.sh), each a process of its
# own with its own pair of lines and simulators, splits the requests between them and gives each the run's
# seed and its part number (from which it derives its own seed, so a run repeats); prints progress while
# they run, then one report over all parts (REPORT_PROGRAM). Needs WINEPREFIX. With --own-server it brings
# up that prefix's Wine server first and ends it afterwards, for a long run beside ctest's server. Every
# part runs in a process group of its own, which is ended by its id if the run is cut short.
#
#   run_soak.sh [--own-server] --parts P --requests N [--seed S] --out DIR
#               SIMULATOR SOAK_PROGRAM REPORT_PROGRAM [SOAK OPTIONS...]
#
# DIR receives each part's output (part-K.log) and figures (part-K.figures).
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
harness="$here/../harness"
own=0 parts="" requests="" seed="" out=""
while [ $# -gt 0 ]; do
    case "$1" in
        --own-server) own=1; shift ;;
        --parts) parts="$2"; shift 2 ;;
        --requests) requests="$2"; shift 2 ;;
        --seed) seed="$2"; shift 2 ;;
        --out) out="$2"; shift 2 ;;
        *) break ;;
    esac
done
usage="usage: run_soak.sh [--own-server] --parts P --requests N [--seed S] --out DIR SIM SOAK REPORT [OPTIONS...]"
[ $# -ge 3 ] && [ -n "$parts" ] && [ -n "$requests" ] && [ -n "$out" ] || { echo "$usage" >&2; exit 2; }
[ "$parts" -ge 1 ] && [ "$requests" -ge "$parts" ] || { echo "run_soak.sh: need 1 <= parts <= requests" >&2; exit 2; }
sim="$1" program="$2" report="$3"
shift 3
: "${WINEPREFIX:?run_soak.sh needs WINEPREFIX}"
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
[ -n "$seed" ] || seed=$(( $(date +%s%N) % 4294967296 ))
PROGRESS_SECONDS=60

mkdir -p "$out"
rm -f "$out"/part-*.log "$out"/part-*.figures

pids=()
cleanup() {
    local pid
    for pid in "${pids[@]}"; do
        [ -z "$pid" ] || kill -TERM -- "-$pid" 2>/dev/null || true
    done
    for pid in "${pids[@]}"; do
        [ -z "$pid" ] || wait "$pid" 2>/dev/null || true
    done
    if [ "$own" = 1 ]; then
        "$harness/wine-prefix.sh" down "$WINEPREFIX"
    fi
}
trap cleanup EXIT
trap 'exit 130' INT TERM

if [ "$own" = 1 ]; then
    "$harness/wine-prefix.sh" up "$WINEPREFIX"
fi

# Requests and mismatches so far, from the progress lines the parts print (with Windows line ends).
print_progress() {
    awk -v total="$requests" -v s="$1" '
        { sub(/\r$/, "") }
        /^  [0-9]+ requests, [0-9]+ mismatches$/ { done[FILENAME] = $1; bad[FILENAME] = $3 }
        END { for (f in done) { d += done[f]; b += bad[f] }
              printf "  %d s: %d of %d requests, %d mismatches\n", s, d, total, b }' "$out"/part-*.log
}

# Waits until every part has ended, printing progress now and then; a read with a timeout on a FIFO
# nobody writes waits without starting a process.
await_parts() {
    local tick="$out/.tick" next=$PROGRESS_SECONDS
    rm -f "$tick"
    mkfifo "$tick"
    while [ -n "$(jobs -rp)" ]; do
        read -rt 2 <>"$tick" || true
        if [ "$SECONDS" -ge "$next" ]; then
            print_progress "$SECONDS"
            next=$((next + PROGRESS_SECONDS))
        fi
    done
    rm -f "$tick"
}

echo "zorfr soak: seed $seed, $requests requests in $parts parts ($((parts * 2)) lines); repeat with" \
     "SOAK_SEED=$seed SOAK_REQUESTS=$requests SOAK_PARTS=$parts"
start=$(date +%s.%N)
SECONDS=0
for k in $(seq 0 $((parts - 1))); do
    share=$((requests / parts + (k < requests % parts ? 1 : 0)))
    setsid "$here/soak_part.sh" "$sim" "$program" --requests "$share" --seed "$seed" --part "$k" \
        --figures "$out/part-$k.figures" "$@" >"$out/part-$k.log" 2>&1 &
    pids+=($!)
done
await_parts

failed=0
for k in "${!pids[@]}"; do
    wait "${pids[$k]}" || failed=1
    pids[$k]=""
done
seconds=$(awk -v a="$start" -v b="$(date +%s.%N)" 'BEGIN { printf "%.1f", b - a }')

if [ "$failed" = 1 ]; then
    for k in $(seq 0 $((parts - 1))); do
        if ! grep -q '^zorfr soak: passed' "$out/part-$k.log"; then
            echo "== part $k ($out/part-$k.log), its last lines:"
            tail -n 20 "$out/part-$k.log"
        fi
    done
fi
files=()
for k in $(seq 0 $((parts - 1))); do
    files+=("$out/part-$k.figures")
done
wine "$report" --seconds "$seconds" "${files[@]}"
