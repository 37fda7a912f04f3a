#!/usr/bin/env bash
# Fails the build, naming what is missing, unless every program given exists and can run.
#   check_programs.sh PROGRAM...
missing=0
for program in "$@"; do
    if [ ! -x "$program" ]; then
        echo "missing: $program (build the native build first: make build)" >&2
        missing=1
    fi
done
exit "$missing"
