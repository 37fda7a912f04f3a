#!/usr/bin/env bash
# Checks that the built driver is one drop-in file: at most 24 KiB, the one export, imports only from what
# every Windows has and from the host's KASTOR.dll.
set -euo pipefail
. "$(dirname "$0")/../support/checks.sh"
objdump="$1" dll="$2"
tables=$("$objdump" -p "$dll")

size=$(stat -c %s "$dll")
[ "$size" -le 24576 ] || fail "is $size bytes, more than 24 KiB"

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

# The driver must load on Windows XP SP3: every KERNEL32 function it imports must be one that XP's KERNEL32
# has. These are; a new one goes on the list only once it is known to be there (newer ones are looked up at
# run time instead).
xp_kernel32=(ClearCommError CloseHandle CreateFileA DeleteCriticalSection EnterCriticalSection FreeLibrary
    GetCommState GetCommTimeouts GetLastError GetModuleHandleA GetProcAddress InitializeCriticalSection
    LeaveCriticalSection LoadLibraryA QueryPerformanceCounter QueryPerformanceFrequency ReadFile SetCommState
    SetCommTimeouts SetupComm SetWaitableTimer Sleep TlsGetValue VirtualProtect VirtualQuery
    WaitForSingleObject WriteFile)
kernel32=$(echo "$tables" | sed -n '/DLL Name: KERNEL32.dll/,/^$/p' | awk 'NR > 2 && NF >= 3 {print $3}')
for f in $kernel32; do
    case " ${xp_kernel32[*]} " in
        *" $f "*) ;;
        *) fail "imports $f from KERNEL32.dll, which is not known to be in Windows XP's" ;;
    esac
done

# The log function is taken from KASTOR.dll by name.
kastor=$(echo "$tables" | sed -n '/DLL Name: KASTOR.dll/,/^$/p' | awk 'NR > 2 && NF >= 3 {print $3}')
[ "$kastor" = "err" ] || fail "imports '$kastor' from KASTOR.dll, want err"
[ "$failures" -eq 0 ] || echo "$tables" | sed -n '/DLL Name/p;/Ordinal\/Name Pointer/,/^$/p'
finish "$size bytes; exports ZorMain only; imports $dlls; err from KASTOR.dll"
