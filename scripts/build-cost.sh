#!/usr/bin/env bash
# Builds the Check configuration from clean in its own folder, without ccache,
# and prints the CPU time (user + system) of each target's compiles and links,
# largest first, with their sum and the whole build's CPU time.
#
# Usage: scripts/build-cost.sh [folder (build-cost)] [jobs (nproc)] [cmake arguments...]
# The folder is removed and made again. Every compile and link goes through
# this script as the launcher (`--record`), which times it and appends
# "<user> <system> <output file>" to the folder's build-cost.log.
set -euo pipefail

if [ "${1:-}" = "--record" ]; then
    shift
    out=""
    previous=""
    for arg in "$@"; do
        [ "$previous" = "-o" ] && out=$arg
        previous=$arg
    done
    times=$(mktemp)
    status=0
    /usr/bin/time -f '%U %S' -o "$times" "$@" || status=$?
    # On a failure time writes a line of its own first; the figures are last.
    line=$(tail -n 1 "$times")
    rm -f "$times"
    # One short append per command, so parallel jobs cannot interleave.
    printf '%s %s\n' "$line" "${out:-unknown}" >>"$BUILD_COST_LOG"
    exit "$status"
fi

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(dirname "$here")
dir=${1:-build-cost}
jobs=${2:-$(nproc)}
shift $(($# < 2 ? $# : 2))
case $dir in
    /*) ;;
    *) dir="$root/$dir" ;;
esac
if [ -e "$dir" ] && [ ! -f "$dir/CMakeCache.txt" ] && [ -n "$(ls -A "$dir")" ]; then
    echo "build-cost: $dir is not a build folder; not removing it" >&2
    exit 1
fi
[ -x /usr/bin/time ] || { echo "build-cost: /usr/bin/time is missing (Debian package time)" >&2; exit 1; }

rm -rf "$dir"
mkdir -p "$dir"
launcher="$here/build-cost.sh;--record"
cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Check \
    "-DCMAKE_CXX_COMPILER_LAUNCHER=$launcher" "-DCMAKE_C_COMPILER_LAUNCHER=$launcher" \
    "-DCMAKE_CXX_LINKER_LAUNCHER=$launcher" "-DCMAKE_C_LINKER_LAUNCHER=$launcher" "$@" >"$dir/build-cost.configure" 2>&1 ||
    { tail -n 30 "$dir/build-cost.configure" >&2; exit 1; }

export BUILD_COST_LOG="$dir/build-cost.log" CCACHE_DISABLE=1
: >"$BUILD_COST_LOG"
echo "build-cost: building $dir with $jobs jobs" >&2
/usr/bin/time -f '%U %S %e' -o "$dir/build-cost.total" cmake --build "$dir" -j "$jobs" >"$dir/build-cost.out" 2>&1 ||
    { tail -n 30 "$dir/build-cost.out" >&2; exit 1; }

read -r build_user build_sys build_wall < <(tail -n 1 "$dir/build-cost.total")
# An object lies in CMakeFiles/<target>.dir/; a linked program or library is
# named after its target.
awk '
    {
        cpu = $1 + $2
        target = $3
        if (match(target, /CMakeFiles\/[^\/]+\.dir\//)) {
            target = substr(target, RSTART + 11, RLENGTH - 16)
        } else {
            n = split(target, parts, "/")
            target = parts[n]
            sub(/^lib/, "", target)
            sub(/\.(a|so.*)$/, "", target)
        }
        sum[target] += cpu
        commands[target]++
        total += cpu
    }
    END {
        for (target in sum)
            printf "%10.1f %6.1f%% %8d  %s\n", sum[target], (total > 0 ? 100 * sum[target] / total : 0), commands[target], target
    }
' "$BUILD_COST_LOG" | sort -rn >"$dir/build-cost.table"

printf '%10s %7s %8s  %s\n' "CPU s" "share" "commands" "target"
cat "$dir/build-cost.table"
awk -v user="$build_user" -v sys="$build_sys" -v wall="$build_wall" '
    { total += $1 + $2; count++ }
    END {
        printf "%10.1f %7s %8d  compiles and links in all\n", total, "", count
        printf "%10.1f %7s %8s  the whole build (user %.1f + system %.1f; %.0f s on the clock)\n", user + sys, "", "", user, sys, wall
        printf "%10.1f %7s %8s  outside the compiler and linker (code generators, archiver, CMake, Ninja)\n", user + sys - total, "", ""
    }
' "$BUILD_COST_LOG"
