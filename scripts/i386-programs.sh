#!/usr/bin/env bash
# Makes sure this machine runs 32-bit x86 Linux programs, which Wine's 32-bit side is. Some kernels are built
# or booted without 32-bit emulation ("32-bit emulation disabled" in the kernel log): they refuse such a
# program with "Exec format error" and have no 32-bit code segment, so even Wine's WoW64 cannot help. There
# the programs run under qemu's user-mode emulator, registered with binfmt_misc. qemu 10 from
# bookworm-backports, as bookworm's qemu 7.2 ignores MAP_FIXED_NOREPLACE, which makes every Wine process
# spend about 50 s reserving its address space. Runs as root, or through sudo otherwise.
set -euo pipefail

probe=/lib/ld-linux.so.2  # the 32-bit loader that wine32 brings
runs_i386() {
    "$probe" --version >/dev/null 2>&1
}
runs_i386 && exit 0

. "$(dirname "$0")/as-root.sh"
use_root "i386-programs: this kernel does not run 32-bit programs"

emulator=/usr/bin/qemu-i386
if ! "$emulator" --version 2>/dev/null | grep -q 'version \(9\|[1-9][0-9]\)\.'; then
    echo "i386-programs: this kernel does not run 32-bit programs; installing qemu's emulator for them"
    sources=/etc/apt/sources.list.d/zorfr-bookworm-backports.sources
    if ! grep -rqs 'bookworm-backports' /etc/apt/sources.list /etc/apt/sources.list.d; then
        printf '%s\n' 'Types: deb' 'URIs: http://deb.debian.org/debian' 'Suites: bookworm-backports' \
            'Components: main' 'Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg' |
            "${as_root[@]}" tee "$sources" >/dev/null
    fi
    export DEBIAN_FRONTEND=noninteractive
    "${as_root[@]}" apt-get update -qq
    # wine64 brings the 64-bit wineserver, which then runs natively instead of emulated.
    "${as_root[@]}" apt-get install -y -qq --no-install-recommends -t bookworm-backports qemu-user wine64 </dev/null
fi

binfmt=/proc/sys/fs/binfmt_misc
[ -e "$binfmt/register" ] || "${as_root[@]}" mount -t binfmt_misc binfmt_misc "$binfmt"
if ! grep -qs "interpreter $emulator\$" "$binfmt/qemu-i386"; then
    [ -e "$binfmt/qemu-i386" ] && echo -1 | "${as_root[@]}" tee "$binfmt/qemu-i386" >/dev/null
    # An i386 ELF executable or shared object; F opens the emulator now, so it is found from any mount namespace.
    magic='\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00'
    mask='\xff\xff\xff\xff\xff\xfe\xfe\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff'
    echo ":qemu-i386:M::$magic:$mask:$emulator:F" | "${as_root[@]}" tee "$binfmt/register" >/dev/null
fi
if ! runs_i386; then
    echo "i386-programs: 32-bit programs still do not run (through $emulator)" >&2
    exit 1
fi
echo "i386-programs: 32-bit programs run through $emulator"
