# Sourced by the set-up scripts: sets as_root to what runs a command as root (nothing when we are root,
# sudo otherwise), or ends the script with "WHY, and I am not root (no sudo)".
#   use_root "WHY"
use_root() {
    if [ "$(id -u)" -eq 0 ]; then
        as_root=()
    elif command -v sudo >/dev/null; then
        as_root=(sudo)
    else
        echo "$1, and I am not root (no sudo)" >&2
        exit 1
    fi
}
