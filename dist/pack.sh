#!/usr/bin/env bash
# Packs what a Windows user is handed into one zip with a top folder of the zip's name: the host's driver in
# a folder of its own with its install note, the zorfr-cli and zorfr-gateway folders, the simulator, the
# README as text, and SHA256SUMS of every file.
#   pack.sh ZIP VERSION SOURCE_DIR DRIVER SIM CLI_DIR GATEWAY_DIR
# Entries come in a fixed order with fixed modes and one modification time (SOURCE_DATE_EPOCH, else the last
# commit's time), so two builds of one commit give the same files with the same checksums. The zip's own
# bytes still differ: it records each file's access and change times and its owner.
set -euo pipefail
zip="$1" version="$2" source="$3" driver="$4" sim="$5" cli="$6" gateway="$7"
name=$(basename "$zip" .zip)

mkdir -p "$(dirname "$zip")"
zip=$(cd "$(dirname "$zip")" && pwd)/$name.zip
stage=$(mktemp -d "$(dirname "$zip")/.stage.XXXXXX")
trap 'rm -rf "$stage"' EXIT
root="$stage/$name"
mkdir -p "$root/driver" "$root/zorfr-cli" "$root/zorfr-gateway"

# Text for Windows: CRLF line ends; the README has non-ASCII characters, and the byte order mark makes
# older Notepads read it as UTF-8.
to_windows_text() { sed 's/\r*$/\r/' "$@"; }

cp "$driver" "$root/driver/zorfr.dll"
sed "s/@VERSION@/$version/" "$source/dist/INSTALL.txt" | to_windows_text >"$root/driver/INSTALL.txt"
for file in zorfr-cli.exe zorfr.dll KASTOR.dll README.txt; do
    cp "$cli/$file" "$root/zorfr-cli/$file"
done
for file in zorfr-gateway.exe libmodbus-5.dll zorfr.dll KASTOR.dll; do
    cp "$gateway/$file" "$root/zorfr-gateway/$file"
done
for file in README.txt zorfr-gateway.example.ini civetweb-LICENSE.txt; do
    to_windows_text "$gateway/$file" >"$root/zorfr-gateway/$file"
done
cp "$sim" "$root/zorfr-sim.exe"
{ printf '\xef\xbb\xbf'; to_windows_text "$source/README.md"; } >"$root/README.txt"

cd "$root"
find . -type f -printf '%P\n' | LC_ALL=C sort >"$stage/files"
xargs -d '\n' sha256sum -- <"$stage/files" >SHA256SUMS
find . -type f \( -name '*.exe' -o -name '*.dll' \) -exec chmod 0755 {} +
find . -type f ! -name '*.exe' ! -name '*.dll' -exec chmod 0644 {} +

epoch=${SOURCE_DATE_EPOCH:-$(git -C "$source" log -1 --format=%ct 2>/dev/null || date +%s)}
{ echo SHA256SUMS; cat "$stage/files"; } | LC_ALL=C sort | sed "s|^|$name/|" >"$stage/entries"
cd "$stage"
TZ=UTC cmake -E tar cf "$stage/package.zip" --format=zip --mtime="$(date -u -d "@$epoch" '+%Y-%m-%d %H:%M:%S UTC')" \
    --files-from="$stage/entries"
mv "$stage/package.zip" "$zip"
echo "$zip: $(wc -l <"$stage/entries") files, $(stat -c %s "$zip") bytes"
