#!/usr/bin/env bash
# Fetches one of Debian's source packages into DIR (the build folder's), for a library a tool is built
# on; nothing when FILE (a glob under DIR) is already there. Its sources are never copied into the
# repository: the build compiles them from DIR. Adds a deb-src entry for the release's own archive when
# apt has none. PATCH, a patch of ours, is applied to the unpacked source once, also to one fetched before
# the patch existed.
#   debian-source.sh PACKAGE DIR FILE [PATCH]
set -euo pipefail
package="$1" dir="$2" marker="$3" patch_file="${4:-}"

apply_patch() {
    [ -n "$patch_file" ] || return 0
    local found rel root
    for found in "$dir"/$marker; do
        rel="${found#"$dir"/}"
        root="$dir/${rel%%/*}"
        # Applied already when it reverses cleanly.
        if ! patch -d "$root" -p1 -R -f -s --dry-run <"$patch_file" >/dev/null 2>&1; then
            echo "setup: patching $package in $root ($patch_file)"
            patch -d "$root" -p1 -N -f -s <"$patch_file"
        fi
    done
}

if compgen -G "$dir/$marker" >/dev/null; then
    apply_patch
    exit 0
fi

# The source lines of the archives apt already uses, in the same format; a separate file, so the machine's
# own lists stay as they are.
has_sources() {
    grep -rqsE '^(deb-src |Types:.*deb-src)' /etc/apt/sources.list /etc/apt/sources.list.d/
}
if ! has_sources; then
    . "$(dirname "$0")/as-root.sh"
    use_root "setup: apt has no deb-src entry for $package's source package"
    tmp=$(mktemp)
    if [ -f /etc/apt/sources.list.d/debian.sources ]; then
        sed 's/^Types: deb$/Types: deb-src/' /etc/apt/sources.list.d/debian.sources >"$tmp"
        target=/etc/apt/sources.list.d/zorfr-deb-src.sources
    else
        sed -n 's/^deb /deb-src /p' /etc/apt/sources.list >"$tmp"
        target=/etc/apt/sources.list.d/zorfr-deb-src.list
    fi
    echo "setup: adding $target (source packages of the archives in use)"
    "${as_root[@]}" install -m 644 "$tmp" "$target"
    rm -f "$tmp"
    "${as_root[@]}" apt-get update -qq
fi

mkdir -p "$dir"
echo "setup: fetching Debian's $package source package into $dir"
# apt-get source unpacks with dpkg-source (dpkg-dev); a stale list is refreshed once if it finds nothing.
if ! (cd "$dir" && apt-get source -qq "$package" >/dev/null 2>&1); then
    . "$(dirname "$0")/as-root.sh"
    use_root "setup: apt-get source $package failed"
    "${as_root[@]}" apt-get update -qq
    (cd "$dir" && apt-get source -qq "$package" >/dev/null)
fi
compgen -G "$dir/$marker" >/dev/null || { echo "setup: no $package sources in $dir" >&2; exit 1; }
apply_patch
