#!/usr/bin/env bash
# The gateway's soak (make soak): gateway_soak.py in a Wine prefix and server of its own, so that a ctest
# run beside it cannot end its server. Figures and the logs go to BUILD/soak-gateway.
#   gateway_soak.sh BUILD NATIVE [gateway_soak.py's options...]   (--gateway EXE overrides the build's)
set -euo pipefail
build="$1" native="$2"
shift 2
here="$(cd "$(dirname "$0")" && pwd)"
export WINEPREFIX="$(cd "$build" && pwd)/soak-gateway-wine" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
"$here/../harness/wine-prefix.sh" up "$WINEPREFIX"
trap '"$here/../harness/wine-prefix.sh" down "$WINEPREFIX"' EXIT
/usr/bin/python3 "$here/gateway_soak.py" --sim "$native/bin/zorfr-sim" --gateway "$build/gateway/zorfr-gateway.exe" \
    --out "$build/soak-gateway" "$@"
