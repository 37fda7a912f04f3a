# Sourced by the shell tests, the harness and the demo: waiting for an event nothing announces (a ready
# file, a pty's link, children that have ended) by looking for it every 50 ms until it is there or the time
# is up, never for a set time.
#   wait_until SECONDS COMMAND [ARGS...]   0 once COMMAND succeeds, 1 when it has not within about SECONDS
#   wait_for_file PATH                      0 once PATH is there and not empty, 1 after 10 s
#   wait_for_text PATH TEXT                 0 once PATH holds TEXT, 1 after 20 s
wait_until() {
    local seconds="$1" _
    shift
    for _ in $(seq 1 $((seconds * 20))); do
        "$@" && return 0
        sleep 0.05
    done
    "$@"
}

wait_for_file() {
    wait_until 10 test -s "$1"
}

wait_for_text() {
    wait_until 20 grep -Fq -- "$2" "$1" 2>/dev/null
}
