#!/usr/bin/env bash
# Answers each byte that reaches the peer end of line N with the termios of the line's end A, as one text
# line, so a test under Wine can see what the driver asked of the Linux tty.
#   report_termios.sh N      (needs ZORFR_LINE<N>_PEER and ZORFR_LINE<N>_A, as with_line.sh sets them)
set -euo pipefail
peer_var="ZORFR_LINE${1}_PEER"
a_var="ZORFR_LINE${1}_A"
peer="${!peer_var}"
a="${!a_var}"
exec 3<>"$peer"
while IFS= read -r -n 1 -u 3 _; do
    printf '%s\n' "$(stty -a -F "$a" | tr '\n' ' ')" >&3
done
