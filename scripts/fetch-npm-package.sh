#!/usr/bin/env bash
# Fetches an npm package pinned in a pins file (package, version, sha512
# integrity, and the folder of it to unpack) into the user's cache, checks the
# package against its pinned digest before anything of it is unpacked, and
# unpacks only that folder, under the given name beside the package's cached
# copy. Idempotent and silent once done.
#
# Usage: fetch-npm-package.sh PINS DESCRIPTION FOLDER REQUIRED-FILE
# where FOLDER is the unpacked folder's name in the cache and REQUIRED-FILE a
# file the unpacked folder must hold.
#
# Without npm or a network (and no cached copy) it warns and exits 0, so that
# setup and the build go on without the package. A package whose digest does
# not match is deleted and the script fails.
set -euo pipefail
if [ $# -ne 4 ]; then
    echo "usage: $0 PINS DESCRIPTION FOLDER REQUIRED-FILE" >&2
    exit 2
fi
pins=$1
what=$2
folder=$3
required=$4

pin() {
    local value
    value=$(sed -n "s/^$1=//p" "$pins")
    if [ -z "$value" ]; then
        echo "setup: error: $pins has no $1" >&2
        exit 1
    fi
    printf '%s' "$value"
}
package=$(pin package)
version=$(pin version)
integrity=$(pin integrity)
tree=$(pin tree)

cache="${MURMURSCRIBE_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/murmurscribe}"
dest="$cache/$package-$version"
final="$dest/$folder"
tarball="$cache/$package-$version.tgz"

# The folder only ever appears by a rename of a fully unpacked copy, so its
# presence alone says it is complete.
[ -d "$final" ] && exit 0

warn_and_go_on() {
    echo "setup: warning: $what is not available ($1); building without it" >&2
    exit 0
}

case "$integrity" in
    sha512-*) ;;
    *) echo "setup: error: the pinned integrity of $package@$version is not a sha512 digest" >&2; exit 1 ;;
esac
expected=$(printf '%s' "${integrity#sha512-}" | base64 -d | od -An -v -tx1 | tr -d ' \n')
if [ ${#expected} -ne 128 ]; then
    echo "setup: error: the pinned integrity of $package@$version is malformed" >&2
    exit 1
fi
digest_matches() {
    [ "$(sha512sum <"$1" | cut -d' ' -f1)" = "$expected" ]
}

work=$(mkdir -p "$cache" 2>/dev/null && mktemp -d "$cache/.fetch.XXXXXX") || warn_and_go_on "cannot write to $cache"
trap 'rm -rf "$work"' EXIT

# A cached package that no longer matches is fetched again, never trusted.
if [ -f "$tarball" ] && ! digest_matches "$tarball"; then
    rm -f "$tarball"
fi

if [ ! -f "$tarball" ]; then
    command -v npm >/dev/null 2>&1 || warn_and_go_on "npm is not installed"
    # npm's default wait for a silent registry is five minutes per request.
    if ! (cd "$work" && npm pack "$package@$version" --pack-destination "$work" --prefer-offline \
            --fetch-retries=1 --fetch-timeout=60000 --loglevel=error >/dev/null 2>"$work/npm.log"); then
        warn_and_go_on "npm pack $package@$version failed: $(head -n 1 "$work/npm.log" | sed 's/^npm error //')"
    fi
    downloaded="$work/$package-$version.tgz"
    [ -f "$downloaded" ] || warn_and_go_on "npm pack $package@$version wrote no package"
    if ! digest_matches "$downloaded"; then
        rm -f "$downloaded"
        echo "setup: error: $package@$version does not match its pinned sha512 digest; the download was deleted" >&2
        exit 1
    fi
    mv -f "$downloaded" "$tarball" || warn_and_go_on "cannot write to $cache"
fi

# Unpacked beside its final place and renamed into it, so that an interrupted
# unpack never leaves a folder that looks complete.
stage=$(mkdir -p "$dest" 2>/dev/null && mktemp -d "$dest/.$folder.XXXXXX") || warn_and_go_on "cannot write to $dest"
trap 'rm -rf "$work" "$stage"' EXIT
tar -xzf "$tarball" -C "$stage" --no-same-owner "$tree" 2>"$work/tar.log" ||
    warn_and_go_on "unpacking failed: $(head -n 1 "$work/tar.log")"
if [ ! -f "$stage/$tree/$required" ]; then
    echo "setup: error: $tarball does not hold $tree/$required" >&2
    exit 1
fi
if ! mv -T "$stage/$tree" "$final" 2>/dev/null; then
    # Another setup run put its copy in place first.
    [ -d "$final" ] || { echo "setup: error: could not move $what to $final" >&2; exit 1; }
fi
echo "setup: $what ($package $version) is in $final"
