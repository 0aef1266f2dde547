#!/usr/bin/env bash
# Runs the tests of a build tree, two at a time per build job; any failure
# fails. Most of the suite's time is tests that wait on real time (sound
# servers, X servers, child processes), so a second test per core fills the
# waits.
set -euo pipefail
cd "$1"
exec ctest --output-on-failure -j "$(( $2 * 2 ))" --timeout 600
