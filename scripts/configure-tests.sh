#!/usr/bin/env bash
# Configures the test build in FOLDER: the Check build type, C++ by Clang 16
# where the setup installed it (C and the program's own build keep the
# system's compiler). A folder configured with another C++ compiler loses its
# cache first: CMake would drop it itself on the change, and with it the
# build type given here.
# Usage: scripts/configure-tests.sh FOLDER      configure FOLDER
#        scripts/configure-tests.sh --compiler  print the compiler argument
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
clang=$(command -v "${TEST_CXX:-clang++-16}" || true)
args=()
[ -n "$clang" ] && args=("-DCMAKE_CXX_COMPILER=$clang")
if [ "${1:-}" = "--compiler" ]; then
    echo "${args[@]}"
    exit 0
fi
dir=${1:?usage: configure-tests.sh FOLDER}
cache="$dir/CMakeCache.txt"
if [ -n "$clang" ] && [ -f "$cache" ] && [ "$(sed -n 's/^CMAKE_CXX_COMPILER:[A-Z]*=//p' "$cache")" != "$clang" ]; then
    rm -rf "$cache" "$dir/CMakeFiles"
fi
exec cmake -S "$here/.." -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Check "${args[@]}"
