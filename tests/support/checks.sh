# Sourced by the shell tests: a check that fails says so and is counted, and the test ends with a status that
# says whether any failed.
#   fail MESSAGE...   prints "FAIL [STEP]: MESSAGE" (STEP: the script's $step, when it has one) and counts it
#   finish TEXT       prints "ok: TEXT" when no check failed; exits 1 when one did, 0 otherwise
failures=0

fail() {
    echo "FAIL${step:+ [$step]}: $*"
    failures=$((failures + 1))
}

finish() {
    [ "$failures" -eq 0 ] && echo "ok: $*"
    exit $((failures > 0))
}
