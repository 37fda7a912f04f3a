# Sourced by the shell tests and the demo: waits for a file a started program writes once it is ready.
#   wait_for_file PATH    0 once PATH is there and not empty, 1 after 10 s
wait_for_file() {
    local _
    for _ in $(seq 1 100); do
        [ -s "$1" ] && return 0
        sleep 0.1
    done
    return 1
}
