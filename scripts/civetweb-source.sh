#!/usr/bin/env bash
# Fetches Debian's source package of civetweb into DIR (the build folder's), for the gateway's HTTP server,
# and applies scripts/civetweb-poll.patch to it (also to sources fetched before the patch existed); nothing
# when both are done.
#   civetweb-source.sh DIR
set -euo pipefail
here="$(dirname "$0")" dir="$1"
"$here/debian-source.sh" civetweb "$dir" 'civetweb-*/src/civetweb.c'
for source in "$dir"/civetweb-*/src/civetweb.c; do
    root="${source%/src/civetweb.c}"
    # Applied already when it reverses cleanly.
    if ! patch -d "$root" -p1 -R -f -s --dry-run <"$here/civetweb-poll.patch" >/dev/null 2>&1; then
        echo "setup: patching civetweb in $root (scripts/civetweb-poll.patch)"
        patch -d "$root" -p1 -N -f -s <"$here/civetweb-poll.patch"
    fi
done
