#!/usr/bin/env bash
# The console log's guards: a host with zorfr-cli's KASTOR.dll fails to start, loudly; zorfr-cli refuses a
# foreign KASTOR.dll; and a driver next to a foreign KASTOR.dll still logs through zorfr-cli's own.
#   guard_test.sh WINE_RUN BUILD_DIR
set -uo pipefail
run="$1" build="$2"
work=$(mktemp -d /tmp/zorfr-cli-guard.XXXXXX)
trap 'rm -rf "$work"' EXIT
. "$(dirname "$0")/../support/checks.sh"

mkdir "$work/host" "$work/cli"
cp "$build/tests/fake_host.exe" "$build/cli/KASTOR.dll" "$work/host/"
"$run" "$work/host/fake_host.exe" >"$work/out" 2>"$work/err" </dev/null
status=$?
[ "$status" -ne 0 ] || fail "a host started with zorfr-cli's KASTOR.dll"
grep -q "ran" "$work/out" && fail "the host's code ran"
grep -q "this is zorfr-cli's console log, not the host's KASTOR library; it loads only into zorfr-cli.exe or zorfr-gateway.exe, not into fake_host.exe" "$work/err" ||
    fail "the refusal was not said: $(cat "$work/err")"

cp "$build/cli/zorfr-cli.exe" "$build/cli/zorfr.dll" "$work/cli/"
cp "$build/tests/KASTOR.dll" "$work/cli/"  # the tests' recording log: no marker
"$run" "$work/cli/zorfr-cli.exe" info >"$work/out" 2>"$work/err" </dev/null
status=$?
[ "$status" -eq 2 ] || fail "with a foreign KASTOR.dll the status is $status, want 2"
grep -q "KASTOR.dll is not zorfr-cli's console log (a foreign KASTOR.dll?): refusing to run" "$work/err" ||
    fail "no refusal of the foreign KASTOR.dll: $(cat "$work/err")"
[ -s "$work/out" ] && fail "it ran anyway: $(cat "$work/out")"

# The driver in a folder with a foreign KASTOR.dll, as in a host's folder: its messages still reach ours.
cp "$build/tests/KASTOR.dll" "$build/cli/zorfr.dll" "$work/host/"
driver="Z:${work//\//\\}\\host\\zorfr.dll"  # Wine's Z: is the Linux root
"$run" "$build/cli/zorfr-cli.exe" --driver "$driver" -p COM250 read 01I1 >"$work/out" 2>"$work/err" </dev/null
status=$?
[ "$status" -eq 2 ] || fail "a read on a missing port gave status $status, want 2"
grep -Fqx 'driver: DIVAV: Fail to open \\.\COM250' "$work/err" || fail "the driver's message did not come out: $(cat "$work/err")"

[ "$failures" -eq 0 ] && echo "ok: the console log's guards hold"
exit $((failures > 0))
