#!/usr/bin/env bash
# Fetches Debian's source package of mosquitto into DIR (the build folder's), for the gateway's MQTT client
# library (its lib/ folder, libmosquitto); nothing when it is there.
#   mosquitto-source.sh DIR
exec "$(dirname "$0")/debian-source.sh" mosquitto "$1" 'mosquitto-*/lib/mosquitto.c'
