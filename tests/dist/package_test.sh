#!/usr/bin/env bash
# The Windows package as its user gets it: unpacked into a fresh folder, it holds the promised files, all in
# SHA256SUMS and matching; every copy of the driver is the tested build's; its documents are the README and the
# user's guides (not the developer's) as Windows text, whose links lead to files of the package; its programs
# and DLLs are stripped and zorfr-cli.exe is at most 2 MB; and the unpacked zorfr-cli (run after run, as the
# simulator guide's session with the package on Linux does it: each further run after the input parity check
# of the line's end is cleared), then zorfr-gateway read by mbpoll, work with the unpacked zorfr-sim under
# Wine on a pty line.
#   package_test.sh WINE_RUN ZIP BUILD_DIR SOURCE_DIR WITH_LINE
set -uo pipefail
. "$(dirname "$0")/../support/checks.sh"
. "$(dirname "$0")/../support/wait_until.sh"

# Inside the line: the unpacked zorfr-cli reads the unpacked simulator's panel.
if [ "${1:-}" = --read ]; then
    run="$2" root="$3" work="$4" step="read through the line"
    # The simulator's Windows build starts under Wine: slower than a native program.
    wait_until 30 test -s "$work/sim.pid" || { fail "the simulator did not come up: $(cat "$work/sim.log")"; exit 1; }
    for attempt in first second; do
        step="read through the line, $attempt run"
        [ "$attempt" = first ] || stty -F "$ZORFR_LINE1_A" -inpck
        "$run" "$root/zorfr-cli/zorfr-cli.exe" -p "$ZORFR_LINE1_COM" read 05T2 05I3 >"$work/out" 2>"$work/err" \
            </dev/null
        status=$?
        [ "$status" -eq 0 ] || fail "status $status; stderr: $(cat "$work/err")"
        printf '%s\n' "05T2  discharge temperature           171  deg" "05I3  compressor state                  0  off" \
            | diff - "$work/out" >"$work/diff" || fail "unexpected read output: $(cat "$work/diff")"
    done

    # The unpacked gateway on the same line, read by mbpoll (the pty keeps no parity for the reopen).
    step="the gateway through the line"
    stty -F "$ZORFR_LINE1_A" -inpck
    port=$(/usr/bin/python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
    "$run" "$root/zorfr-gateway/zorfr-gateway.exe" -p "$ZORFR_LINE1_COM" --panels 5 --period 100 \
        --listen "127.0.0.1:$port" >"$work/gateway.out" 2>"$work/gateway.err" </dev/null &
    gateway=$!
    read_05t2() { mbpoll -m tcp -p "$port" -a 5 -t 3 -r 12 -c 1 -1 127.0.0.1 >"$work/out" 2>&1; }
    wait_until 30 read_05t2
    grep -Fq "[12]: 	171" "$work/out" || fail "mbpoll did not read 05T2 through the gateway: $(cat "$work/out" "$work/gateway.err")"
    kill -INT "$gateway"
    wait "$gateway"
    status=$?
    [ "$status" -eq 130 ] || fail "the gateway ended with status $status: $(cat "$work/gateway.err")"
    finish "zorfr-cli, run after run, and the gateway read the simulator's panel through the line"
fi

run="$1" zip="$(cd "$(dirname "$2")" && pwd)/$(basename "$2")" build="$3" source="$4" with_line="$5"
name=$(basename "$zip" .zip)
version=${name#zorfr-} version=${version%-win32}
work=$(mktemp -d /tmp/zorfr-dist.XXXXXX)
trap 'rm -rf "$work"' EXIT
root="$work/$name"

step="unpack"
(cd "$work" && cmake -E tar xf "$zip") || { echo "FAIL [$step]: cannot unpack $zip"; exit 1; }
guides="driver zorfr-cli zorfr-sim zorfr-gateway gateway-service gateway-mqtt listen gateway-status-page late-replies"
files="README.txt SHA256SUMS docs/driver.txt docs/gateway-mqtt.txt docs/gateway-service.txt docs/gateway-status-page.png docs/gateway-status-page.txt
docs/late-replies.txt docs/listen-tap.svg docs/listen.txt docs/poll-trend.svg
docs/zorfr-cli.txt docs/zorfr-gateway.txt docs/zorfr-sim.txt driver/INSTALL.txt driver/zorfr.dll wireshark/zorfr.lua
zorfr-cli/KASTOR.dll zorfr-cli/README.txt
zorfr-cli/zorfr-cli.exe zorfr-cli/zorfr.dll zorfr-gateway/KASTOR.dll zorfr-gateway/README.txt
zorfr-gateway/civetweb-LICENSE.txt zorfr-gateway/libmodbus-5.dll zorfr-gateway/libmosquitto.dll zorfr-gateway/zorfr-gateway.example.ini zorfr-gateway/zorfr-gateway.exe
zorfr-gateway/zorfr.dll zorfr-sim.exe"
[ "$(cd "$work" && find . -type f -printf '%P\n' | LC_ALL=C sort)" = "$(printf "$name/%s\n" $files)" ] ||
    fail "unexpected files: $(cd "$work" && find . -type f -printf '%P\n' | LC_ALL=C sort | tr '\n' ' ')"

step="checksums"
[ "$(cut -c67- "$root/SHA256SUMS")" = "$(printf '%s\n' $files | grep -vx SHA256SUMS)" ] ||
    fail "SHA256SUMS does not list every other file: $(cat "$root/SHA256SUMS")"
(cd "$root" && sha256sum --quiet -c SHA256SUMS) || fail "a checksum does not match"

step="the tested build's files"
for file in driver/zorfr.dll zorfr-cli/zorfr.dll zorfr-gateway/zorfr.dll; do
    cmp -s "$root/$file" "$build/bin/zorfr.dll" || fail "$file is not the tested bin/zorfr.dll"
done
for file in zorfr-cli.exe KASTOR.dll README.txt; do
    cmp -s "$root/zorfr-cli/$file" "$build/cli/$file" || fail "zorfr-cli/$file is not the build's"
done
for file in zorfr-gateway.exe libmodbus-5.dll libmosquitto.dll KASTOR.dll; do
    cmp -s "$root/zorfr-gateway/$file" "$build/gateway/$file" || fail "zorfr-gateway/$file is not the build's"
done
cmp -s "$root/zorfr-sim.exe" "$build/bin/zorfr-sim.exe" || fail "zorfr-sim.exe is not the build's"
cmp -s "$root/docs/poll-trend.svg" "$source/docs/poll-trend.svg" || fail "docs/poll-trend.svg is not the source's"

step="stripped and small, as shipped"
# The count of COFF symbols, 12 bytes into the header after "PE\0\0": an unstripped build has thousands.
symbols() {
    local pe
    pe=$(od -An -tu4 -j60 -N4 "$1" | tr -d ' ')
    od -An -tu4 -j$((pe + 16)) -N4 "$1" | tr -d ' '
}
for file in driver/zorfr.dll zorfr-cli/zorfr-cli.exe zorfr-cli/KASTOR.dll zorfr-gateway/zorfr-gateway.exe \
    zorfr-gateway/libmodbus-5.dll zorfr-gateway/libmosquitto.dll zorfr-gateway/KASTOR.dll zorfr-sim.exe; do
    [ "$(symbols "$root/$file")" = 0 ] || fail "$file is not stripped ($(symbols "$root/$file") symbols)"
done
size=$(stat -c %s "$root/zorfr-cli/zorfr-cli.exe")
[ "$size" -le 2000000 ] || fail "zorfr-cli.exe is $size bytes, more than 2 MB"

step="text for Windows"
for file in README.txt driver/INSTALL.txt zorfr-gateway/README.txt zorfr-gateway/zorfr-gateway.example.ini \
    $(printf 'docs/%s.txt ' $guides); do
    grep -qv $'\r$' "$root/$file" && fail "$file has a line without CRLF"
done
# Each text is its source whole, but for its links to the shipped documents, which name their .txt.
shipped="README|${guides// /|}"
as_text() { sed -E "s/(^|[^[:alnum:]_-])($shipped)\.md/\1\2.txt/g" "$1"; }
from_text() { sed $'1s/^\xef\xbb\xbf//; s/\r$//' "$1"; }
as_text "$source/README.md" | cmp -s - <(from_text "$root/README.txt") || fail "README.txt is not the README"
for guide in $guides; do
    as_text "$source/docs/$guide.md" | cmp -s - <(from_text "$root/docs/$guide.txt") ||
        fail "docs/$guide.txt is not docs/$guide.md"
done
/usr/bin/python3 "$source/tests/dist/doc_links.py" "$root/README.txt" "$root"/docs/*.txt >"$work/links" ||
    fail "a link of the package's documents leads nowhere: $(cat "$work/links")"
grep -Fq "zorfr $version driver" "$root/driver/INSTALL.txt" || fail "INSTALL.txt does not name version $version"

step="zorfr-cli info"
"$run" "$root/zorfr-cli/zorfr-cli.exe" info >"$work/out" 2>"$work/err" </dev/null
status=$?
[ "$status" -eq 0 ] || fail "status $status; stderr: $(cat "$work/err")"
grep -Fq "version $version " "$work/out" || fail "the driver's banner does not say version $version: $(cat "$work/out")"
driver="Z:${root//\//\\}\\zorfr-cli\\zorfr.dll"  # Wine's Z: is the Linux root
grep -Fxq "driver        $driver" "$work/out" || fail "not the unpacked driver: $(cat "$work/out")"

sim="'$run' '$root/zorfr-sim.exe' --port \"\$ZORFR_LINE1_PEER_COM\" --panels 5 --set 5:t_discharge=171"
sim+=" --set 5:state=O --pid-file '$work/sim.pid' >'$work/sim.log' 2>&1"
"$with_line" --lines 1 --start "$sim" -- "$0" --read "$run" "$root" "$work" || failures=$((failures + 1))

finish "the package $name unpacks, checks and runs"
