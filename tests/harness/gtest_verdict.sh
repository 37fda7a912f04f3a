#!/usr/bin/env bash
# Runs a GoogleTest program (or a command that runs one, such as with_line.sh) and judges it by its exit
# status and by the program's own summary: it passes only when the program exited 0, at least one test ran,
# none failed and none was skipped. The summary is needed beside the status: Wine can exit 0 when its server
# is ended under a program, and a run cut short, or filtered down to nothing, must not pass. No program here
# is meant to skip: a line test skips only when its lines are missing, which means the plumbing broke.
#
#   gtest_verdict.sh [--filter PATTERN] -- COMMAND [ARGS...]
#
# --filter selects the program's tests (GTEST_FILTER) unless the caller's environment already has a
# GTEST_FILTER, which then applies instead.
set -uo pipefail

if [ "${1:-}" = --filter ]; then
    [ -n "${GTEST_FILTER:-}" ] || export GTEST_FILTER="$2"
    shift 2
fi
[ "${1:-}" = -- ] && shift
[ $# -gt 0 ] || { echo "usage: gtest_verdict.sh [--filter PATTERN] -- COMMAND [ARGS...]" >&2; exit 2; }

log=$(mktemp /tmp/zorfr-verdict.XXXXXX)
trap 'rm -f "$log"' EXIT
"$@" 2>&1 | tee "$log"
status=${PIPESTATUS[0]}

# The summary lines, without the CR a Windows program ends its lines with.
summary=$(tr -d '\r' <"$log" | grep -E '^\[(==========|  PASSED  |  FAILED  |  SKIPPED )\]')
ran=$(echo "$summary" | sed -nE 's/^\[==========\] ([0-9]+) tests? from .* ran\..*/\1/p' | tail -n 1)
passed=$(echo "$summary" | sed -nE 's/^\[  PASSED  \] ([0-9]+) tests?\..*/\1/p' | tail -n 1)

verdict() {
    echo "gtest_verdict: FAIL: $*" >&2
    exit 1
}
[ "$status" -eq 0 ] || verdict "exit status $status"
[ -n "$ran" ] || verdict "no GoogleTest summary: the program did not run to its end"
[ "$ran" -gt 0 ] || verdict "no test ran (GTEST_FILTER=${GTEST_FILTER:-})"
echo "$summary" | grep -q '^\[  FAILED  \]' && verdict "a test failed"
echo "$summary" | grep -q '^\[  SKIPPED \]' && verdict "a test was skipped"
[ "${passed:-0}" -eq "$ran" ] || verdict "$ran tests ran but ${passed:-no} passed"
echo "gtest_verdict: $ran tests ran and passed"
