# Sourced by the shell tests and the demo: waits for a file a started program writes once it is ready, or
# for a line it writes.
#   wait_for_file PATH    0 once PATH is there and not empty, 1 after 10 s
wait_for_file() {
    local _
    for _ in $(seq 1 100); do
        [ -s "$1" ] && return 0
        sleep 0.1
    done
    return 1
}

#   wait_for_text PATH TEXT    0 once PATH holds TEXT, 1 after 20 s
wait_for_text() {
    local _
    for _ in $(seq 1 400); do
        grep -Fq -- "$2" "$1" 2>/dev/null && return 0
        sleep 0.05
    done
    return 1
}
