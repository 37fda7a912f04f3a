#!/usr/bin/env bash
# Runs a command with fresh serial lines: each line is a socat pty pair whose end A is a COM port of the
# Wine prefix and whose end B is a Linux tty for a peer (or a second COM port). Everything it starts it stops
# by process id or its own process group (TERM, then KILL after two seconds), and it removes the COM links it
# made.
#
#   with_line.sh [--lines N] [--start 'CMD']... -- COMMAND [ARGS...]
#
# For line i (1..N) the command sees:
#   ZORFR_LINE<i>_COM       device name of end A for CreateFileA, e.g. \\.\COM31
#   ZORFR_LINE<i>_PEER      Linux path of end B
#   ZORFR_LINE<i>_PEER_COM  device name of end B as a COM port too
#   ZORFR_LINE<i>_A         Linux path of end A
# Each --start CMD runs in the background (through bash -c, with those variables set) once the lines are up,
# and is stopped when the command ends. Needs WINEPREFIX.
set -euo pipefail
. "$(dirname "$0")/../support/wait_until.sh"

lines=1
starts=()
while [ $# -gt 0 ]; do
    case "$1" in
        --lines) lines="$2"; shift 2 ;;
        --start) starts+=("$2"); shift 2 ;;
        --) shift; break ;;
        *) echo "with_line.sh: unknown option $1" >&2; exit 2 ;;
    esac
done
[ $# -gt 0 ] || { echo "with_line.sh: no command" >&2; exit 2; }
: "${WINEPREFIX:?with_line.sh needs WINEPREFIX}"

dir=$(mktemp -d /tmp/zorfr-line.XXXXXX)
pids=()
groups=()
links=()     # the COM links made, and beside each the pty it leads to
link_targets=()

running() {
    # An ended child stays a zombie until it is waited for; that is not running.
    [ -r "/proc/$1/stat" ] && [ "$(sed 's/.*) //' "/proc/$1/stat" | cut -d ' ' -f 1)" != Z ]
}

# Sends a signal to what this script started: socat by its process id, each started command to its process
# group (it leads one of its own), so what the command started goes too.
signal_all() {
    local pid
    for pid in "${pids[@]}"; do
        kill "-$1" "$pid" 2>/dev/null || true
    done
    for pid in "${groups[@]}"; do
        kill "-$1" -- "-$pid" 2>/dev/null || true
    done
}

# Each link goes while its pty still exists and only if it still leads there: a link left dangling by the
# ended socat would be taken over by a simulator (which removes stale links), and removing it after that would
# pull another test's line away.
remove_links() {
    local i
    for i in "${!links[@]}"; do
        [ "$(readlink "${links[$i]}")" = "${link_targets[$i]}" ] && rm -f "${links[$i]}"
    done
}

none_running() {
    local pid
    for pid in "${pids[@]}" "${groups[@]}"; do
        running "$pid" && return 1
    done
    return 0
}

# The links first (above); then TERM, and whatever still runs after a short grace gets KILL, so a child that
# ignores TERM cannot hold the run until ctest's timeout.
cleanup() {
    local pid
    remove_links
    signal_all TERM
    wait_until 2 none_running || true
    signal_all KILL
    for pid in "${pids[@]}" "${groups[@]}"; do
        wait "$pid" 2>/dev/null || true
    done
    rm -rf "$dir"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# Claims a free COM number by creating its link; ln fails if another run holds it.
claim_com() {
    local target="$1" n
    # 20-239: 240-249 are kept for the tests that let their number go and look at it after, and COM250 for
    # the one that needs a port that is not there.
    for n in $(seq 20 239); do
        if ln -s "$target" "$WINEPREFIX/dosdevices/com$n" 2>/dev/null; then
            printf '\\\\.\\COM%d' "$n"
            return 0
        fi
    done
    echo "with_line.sh: no free COM number" >&2
    return 1
}

wait_for() {
    wait_until 5 test -e "$1" && return 0
    echo "with_line.sh: $1 did not appear" >&2
    return 1
}

for i in $(seq 1 "$lines"); do
    a="$dir/line$i-a"
    b="$dir/line$i-b"
    socat pty,raw,echo=0,link="$a" pty,raw,echo=0,link="$b" 2>"$dir/socat$i.log" &
    pids+=($!)
    wait_for "$a"
    wait_for "$b"
    com=$(claim_com "$a")
    links+=("$WINEPREFIX/dosdevices/com${com##*COM}")
    link_targets+=("$a")
    peer_com=$(claim_com "$b")
    # claim_com runs in a command substitution, so its record of the link is made here.
    links+=("$WINEPREFIX/dosdevices/com${peer_com##*COM}")
    link_targets+=("$b")
    export "ZORFR_LINE${i}_COM=$com" "ZORFR_LINE${i}_PEER=$b" "ZORFR_LINE${i}_PEER_COM=$peer_com" \
        "ZORFR_LINE${i}_A=$a"
done

for cmd in "${starts[@]}"; do
    # A background job of a script is no group leader, so setsid makes this one without forking again.
    setsid bash -c "exec $cmd" &
    groups+=($!)
done

set +e
"$@"
status=$?
set -e
exit "$status"
