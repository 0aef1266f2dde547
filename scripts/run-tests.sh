#!/usr/bin/env bash
# Runs the tests of a build tree. The recordings over the private sound
# daemon hear a tone through its loopback, which a loaded machine now and then
# starves into silence; when only such tests failed, they run once more, one
# at a time, and must pass then. Any other failure fails at once.
set -uo pipefail
cd "$1"
jobs="$2"
if ctest --output-on-failure -j "$jobs" --timeout 300; then
    exit 0
fi
failed=Testing/Temporary/LastTestsFailed.log
if [[ ! -s "$failed" ]] || grep -qv 'OverPulse' "$failed"; then
    exit 1
fi
echo "Only recordings over the sound daemon failed; running them once more:"
cut -d: -f2- "$failed" | sed 's/  # GetParam.*//'
exec ctest --rerun-failed --output-on-failure --timeout 300
