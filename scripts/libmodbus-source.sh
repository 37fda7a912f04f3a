#!/usr/bin/env bash
# Fetches Debian's source package of libmodbus into DIR (the build folder's), for the gateway's Modbus
# library; nothing when it is there (scripts/debian-source.sh).
#   libmodbus-source.sh DIR
set -euo pipefail
exec "$(dirname "$0")/debian-source.sh" libmodbus "$1" 'libmodbus-*/src/modbus.c'
