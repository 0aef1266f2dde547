#!/usr/bin/env bash
# Prints the last line of `make test`: the build's and the tests' seconds on
# the clock (configure, build and qmllint; then CTest), each also in minutes.
# Usage: scripts/print-test-times.sh <build seconds> <test seconds>
set -euo pipefail
minutes() { printf '%d s (%d min %02d s)' "$1" $(( $1 / 60 )) $(( $1 % 60 )); }
echo "make test: build $(minutes "$1"), tests $(minutes "$2"), in all $(minutes $(( $1 + $2 )))"
