#!/usr/bin/env bash
# Runs the tests of a build tree with the given number of jobs; any failure
# fails.
set -euo pipefail
cd "$1"
exec ctest --output-on-failure -j "$2" --timeout 600
