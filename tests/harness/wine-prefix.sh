#!/usr/bin/env bash
# Brings the test Wine prefix up (created on first use, server kept alive between test programs) or down.
#   wine-prefix.sh up|down PREFIX
set -euo pipefail
action="$1"
export WINEPREFIX="$2" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
case "$action" in
    up)
        if [ ! -f "$WINEPREFIX/system.reg" ]; then
            mkdir -p "$WINEPREFIX"
            wineboot -i >/dev/null 2>&1
            # The server wineboot started is not persistent: let it end, so the one started below is.
            wineserver -w
        fi
        # Stale COM links of an interrupted run would hold their numbers.
        find "$WINEPREFIX/dosdevices" -maxdepth 1 -name 'com*' -xtype l -delete 2>/dev/null || true
        wineserver -p </dev/null >/dev/null 2>&1 || true  # already up for a run beside this one
        # The first program of a session starts Wine's own services, which outlive it: start them here, away
        # from the test runner's output pipes, which they would otherwise hold open.
        wine cmd.exe /c exit </dev/null >/dev/null 2>&1
        ;;
    down)
        # Ends only this prefix's server.
        wineserver -k || true
        ;;
    *) echo "usage: wine-prefix.sh up|down PREFIX" >&2; exit 2 ;;
esac
