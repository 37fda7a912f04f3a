#!/usr/bin/env bash
# Checks the export and import tables of the built driver.
set -euo pipefail
objdump="$1" dll="$2"
tables=$("$objdump" -p "$dll")
fail() { echo "FAIL: $*"; echo "$tables" | sed -n '/DLL Name/p;/Ordinal\/Name Pointer/,/^$/p'; exit 1; }

exports=$(echo "$tables" | sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' | grep -E '^\s+\[' | awk '{print $NF}')
[ "$exports" = "ZorMain" ] || fail "exports are '$exports', want only ZorMain"

dlls=$(echo "$tables" | awk '/DLL Name:/ {print $3}' | sort | tr '\n' ' ')
for d in $dlls; do
    case "$d" in
        KERNEL32.dll|msvcrt.dll|KASTOR.dll) ;;
        *) fail "imports $d, which a host's machine need not have" ;;
    esac
done
echo "$dlls" | grep -q 'KASTOR.dll' || fail "does not import KASTOR.dll"

# The log function is taken from KASTOR.dll by name.
kastor=$(echo "$tables" | sed -n '/DLL Name: KASTOR.dll/,/^$/p' | awk 'NR > 2 && NF >= 3 {print $3}')
[ "$kastor" = "err" ] || fail "imports '$kastor' from KASTOR.dll, want err"
echo "ok: exports ZorMain only; imports $dlls; err from KASTOR.dll; $(stat -c %s "$dll") bytes"
