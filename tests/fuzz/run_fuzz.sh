#!/usr/bin/env bash
# Runs the libFuzzer targets for a set time each, then prints one summary line per target.
#   run_fuzz.sh SECONDS BIN_DIR CORPUS_DIR SCRATCH_DIR [TARGET...]
# BIN_DIR holds fuzz_<target>; CORPUS_DIR/<target> holds the checked-in seeds, which are only read, and
# CORPUS_DIR/../dictionaries/<target>.dict the target's words, when it has any. New corpus entries, findings
# (crash, leak, timeout and oom files) and the log go to SCRATCH_DIR/<target>. Without TARGETs every fuzz_*
# in BIN_DIR runs. FUZZ_JOBS targets run side by side (default: one for each core). SECONDS 0 only replays
# the corpus. Exits 1 on any finding, 2 when a target could not run.
set -uo pipefail

if [ $# -lt 4 ] || ! [[ $1 =~ ^[0-9]+$ ]]; then
    sed -n '2,9s/^# \{0,1\}//p' "$0" >&2
    exit 2
fi
seconds=$1 bin_dir=$2 corpus_dir=$3 scratch_dir=$4
shift 4
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
    for binary in "$bin_dir"/fuzz_*; do
        [ -x "$binary" ] && targets+=("${binary##*/fuzz_}")
    done
fi
if [ ${#targets[@]} -eq 0 ]; then
    echo "run_fuzz: no fuzz targets in $bin_dir" >&2
    exit 2
fi
jobs=${FUZZ_JOBS:-$(nproc)}
[[ $jobs =~ ^[1-9][0-9]*$ ]] || jobs=1

# Sanitizer reports abort the run with a stack trace; leaks count as findings too.
export ASAN_OPTIONS=${ASAN_OPTIONS:-abort_on_error=1:detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

# The value after `key` in the last libFuzzer status line that has it ("cov: 146", "corp: 79/2314b").
last_field() {
    grep -o "$2 [^ ]*" "$1" | tail -n 1 | cut -d' ' -f2
}
final_stat() {
    sed -n "s/^stat::$2: *//p" "$1" | tail -n 1
}

# One target's run. Its report goes to WORK/report, its table row to WORK/row, and its verdict (0 clean,
# 1 findings, 2 could not run) to WORK/verdict.
run_target() {
    local target=$1 binary=$bin_dir/fuzz_$1 work=$scratch_dir/$1
    local log=$work/fuzz.log report=$work/report
    rm -rf "$work/findings" "$work/report" "$work/row" "$work/verdict"
    mkdir -p "$work/corpus" "$work/findings"
    local seeds=() dictionary=() limit=(-max_total_time="$seconds")
    [ -d "$corpus_dir/$target" ] && seeds=("$corpus_dir/$target")
    [ -f "$corpus_dir/../dictionaries/$target.dict" ] && dictionary=(-dict="$corpus_dir/../dictionaries/$target.dict")
    [ "$seconds" -eq 0 ] && limit=(-runs=0)

    echo "== $target: ${seconds} s, seeds ${seeds[*]:-none}, new entries in $work/corpus" >"$report"
    local status=0
    if [ -x "$binary" ]; then
        # New entries go into the first corpus folder only, so the seeds stay as they are.
        "$binary" "${limit[@]}" "${dictionary[@]}" -timeout=10 -print_final_stats=1 \
            -artifact_prefix="$work/findings/" "$work/corpus" "${seeds[@]}" >"$log" 2>&1 </dev/null || status=$?
    else
        echo "run_fuzz: $binary is missing (build the native tree first)" >"$log"
        status=127
    fi

    local findings=("$work"/findings/*)
    [ -e "${findings[0]}" ] || findings=()
    local execs rate cov features corpus verdict=0
    execs=$(final_stat "$log" number_of_executed_units)
    rate=$(final_stat "$log" average_exec_per_sec)
    cov=$(last_field "$log" cov:)
    features=$(last_field "$log" ft:)
    corpus=$(last_field "$log" corp:)
    echo "   executions ${execs:--}  exec/s ${rate:--}  corpus ${corpus:--}  coverage ${cov:--} edges," \
         "${features:--} features  findings ${#findings[@]}" >>"$report"
    if [ ${#findings[@]} -gt 0 ] || [ "$status" -ne 0 ]; then
        # The sanitizer's or libFuzzer's report, from its first line.
        local start
        start=$(grep -n -m 1 -E '^==[0-9]+==|runtime error|^run_fuzz:' "$log" | cut -d: -f1)
        sed -n "${start:-1},+30p" "$log" | sed 's/^/   | /' >>"$report"
        for f in "${findings[@]}"; do
            echo "   finding: $f  (reproduce: $binary $f)" >>"$report"
        done
        if [ ${#findings[@]} -gt 0 ]; then
            verdict=1
        else
            echo "   $target exited with status $status and no finding; log: $log" >>"$report"
            verdict=2
        fi
    fi
    printf '%-18s %12s %9s %14s %6s %8s %8s\n' "$target" "${execs:--}" "${rate:--}" "${corpus:--}" \
        "${cov:--}" "${features:--}" "${#findings[@]}" >"$work/row"
    echo "$verdict" >"$work/verdict"
}

running=0
for target in "${targets[@]}"; do
    if [ "$running" -ge "$jobs" ]; then
        wait -n
        running=$((running - 1))
    fi
    run_target "$target" &
    running=$((running + 1))
done
wait

failed=0
for target in "${targets[@]}"; do
    work=$scratch_dir/$target
    cat "$work/report"
    verdict=$(cat "$work/verdict" 2>/dev/null || echo 2)
    if [ "$verdict" -eq 1 ] || { [ "$verdict" -eq 2 ] && [ "$failed" -eq 0 ]; }; then
        failed=$verdict
    fi
done
echo
printf '%-18s %12s %9s %14s %6s %8s %8s\n' target executions exec/s corpus cov ft findings
for target in "${targets[@]}"; do
    cat "$scratch_dir/$target/row"
done
exit $failed
