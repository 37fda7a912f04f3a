#!/usr/bin/env bash
echo "The demo comes with the panel protocol: the driver builds and its tests run with 'make test'."
