#!/usr/bin/env bash
# The long run of the differential test (make truth): truth_test.py over many seeds, in a Wine prefix and
# server of its own, so that a ctest run beside it cannot end its server. The simulators' traces stay in
# OUT.
#   run_truth.sh BUILD NATIVE OUT [truth_test.py options...]
set -euo pipefail
build="$1" native="$2" out="$3"
shift 3
here="$(cd "$(dirname "$0")" && pwd)"
export WINEPREFIX="$(cd "$build" && pwd)/truth-wine"
"$here/../harness/wine-prefix.sh" up "$WINEPREFIX"
trap '"$here/../harness/wine-prefix.sh" down "$WINEPREFIX"' EXIT
mkdir -p "$out"
/usr/bin/python3 "$here/truth_test.py" --sim "$native/bin/zorfr-sim" --cli "$build/cli/zorfr-cli.exe" \
    --work "$out" "$@"
