#!/usr/bin/env bash
# Installs what the build and the tests need on Debian 12, and nothing when it is all there.
# Runs as root, or through sudo otherwise. Non-interactive, so CI can run it.
set -euo pipefail

packages=(make cmake g++-mingw-w64-i686 binutils-mingw-w64-i686 wine wine32:i386 socat googletest clang python3
          libclang-rt-14-dev procps libcli11-dev nlohmann-json3-dev dpkg-dev mbpoll python3-pymodbus
          python3-serial-asyncio tshark mosquitto mosquitto-clients python3-paho-mqtt)
# The gateway's status page is tested in a real browser.
packages+=(chromium chromium-driver python3-selenium)
# A library's source package may carry a patch of ours (scripts/civetweb-poll.patch).
packages+=(patch)

installed() {
    dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed'
}

missing=()
for p in "${packages[@]}"; do
    installed "$p" || missing+=("$p")
done
# Wine's 32-bit programs need the kernel to run 32-bit code, or an emulator in its place.
if [ ${#missing[@]} -eq 0 ]; then
    exec "$(dirname "$0")/i386-programs.sh"
fi

. "$(dirname "$0")/as-root.sh"
use_root "setup: these packages are missing: ${missing[*]}"

echo "setup: installing ${missing[*]}"
if ! dpkg --print-foreign-architectures | grep -qx i386; then
    "${as_root[@]}" dpkg --add-architecture i386
fi
export DEBIAN_FRONTEND=noninteractive
"${as_root[@]}" apt-get update -qq
"${as_root[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" </dev/null
exec "$(dirname "$0")/i386-programs.sh"
