#!/usr/bin/env bash
# Fetches Debian's source package of libmodbus into DIR (the build folder's), for the gateway's Modbus
# library; nothing when it is there.
#   libmodbus-source.sh DIR
exec "$(dirname "$0")/debian-source.sh" libmodbus "$1" 'libmodbus-*/src/modbus.c'
