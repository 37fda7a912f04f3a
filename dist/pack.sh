#!/usr/bin/env bash
# Packs what a Windows user is handed into one zip with a top folder of the zip's name: the host's driver in
# a folder of its own with its install note, the zorfr-cli and zorfr-gateway folders, the simulator, the
# README and the user's guides as text, and SHA256SUMS of every file.
#   pack.sh ZIP VERSION SOURCE_DIR DRIVER SIM CLI_DIR GATEWAY_DIR DOC...
# Each DOC is a file of SOURCE_DIR/docs to ship in the package's docs/: a .md as a .txt, anything else (the
# pictures the guides show) as it is. The developer's guide is not among them: the package is for users.
# Entries come in a fixed order with fixed modes and one modification time (SOURCE_DATE_EPOCH, else the last
# commit's time), so two builds of one commit give the same files with the same checksums. The zip's own
# bytes still differ: it records each file's access and change times and its owner.
set -euo pipefail
zip="$1" version="$2" source="$3" driver="$4" sim="$5" cli="$6" gateway="$7"
shift 7
docs=("$@")
name=$(basename "$zip" .zip)

mkdir -p "$(dirname "$zip")"
zip=$(cd "$(dirname "$zip")" && pwd)/$name.zip
stage=$(mktemp -d "$(dirname "$zip")/.stage.XXXXXX")
trap 'rm -rf "$stage"' EXIT
root="$stage/$name"
mkdir -p "$root/driver" "$root/zorfr-cli" "$root/zorfr-gateway" "$root/docs" "$root/wireshark"

# Text for Windows: CRLF line ends; the README has non-ASCII characters, and the byte order mark makes
# older Notepads read it as UTF-8.
to_windows_text() { sed 's/\r*$/\r/' "$@"; }
# A guide as text: its links to the README and to the other shipped guides name their .txt.
shipped=(README)
for doc in "${docs[@]}"; do [[ "$doc" = *.md ]] && shipped+=("${doc%.md}"); done
links=$(IFS='|'; echo "${shipped[*]}")
to_guide_text() { printf '\xef\xbb\xbf'; sed -E "s/(^|[^[:alnum:]_-])($links)\.md/\1\2.txt/g" "$1" | to_windows_text; }

cp "$driver" "$root/driver/zorfr.dll"
sed "s/@VERSION@/$version/" "$source/dist/INSTALL.txt" | to_windows_text >"$root/driver/INSTALL.txt"
for file in zorfr-cli.exe zorfr.dll KASTOR.dll README.txt; do
    cp "$cli/$file" "$root/zorfr-cli/$file"
done
for file in zorfr-gateway.exe libmodbus-5.dll libmosquitto.dll zorfr.dll KASTOR.dll; do
    cp "$gateway/$file" "$root/zorfr-gateway/$file"
done
for file in README.txt zorfr-gateway.example.ini civetweb-LICENSE.txt; do
    to_windows_text "$gateway/$file" >"$root/zorfr-gateway/$file"
done
cp "$sim" "$root/zorfr-sim.exe"
to_windows_text "$source/wireshark/zorfr.lua" >"$root/wireshark/zorfr.lua"
to_guide_text "$source/README.md" >"$root/README.txt"
for doc in "${docs[@]}"; do
    case "$doc" in
    *.md) to_guide_text "$source/docs/$doc" >"$root/docs/${doc%.md}.txt" ;;
    *) cp "$source/docs/$doc" "$root/docs/$doc" ;;
    esac
done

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
