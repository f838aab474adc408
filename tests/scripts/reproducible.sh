#!/bin/sh
# Builds the packages (Debian, RPM, the Windows zip) twice, from two clones of the same commit in two
# folders, one after the other, and fails unless every file in their dist/
# folders is byte for byte the same.
#   tests/scripts/reproducible.sh SOURCE
set -eu
source=$1
git -C "$source" rev-parse --git-dir >/dev/null 2>&1 || { echo "$source is not a git clone"; exit 77; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for clone in first second; do
    git clone -q "$source" "$work/$clone"
    # Run as a user runs it, not as a part of the make that runs the tests.
    if ! env -u MAKEFLAGS -u MAKELEVEL -u MFLAGS -u COMPILER -u SANITIZE make -C "$work/$clone" package \
        >"$work/$clone.log" 2>&1; then
        cat "$work/$clone.log"
        exit 1
    fi
    sleep 2
done
cd "$work/first/dist"
ls
status=0
for f in *; do
    if ! cmp -s "$f" "$work/second/dist/$f"; then
        echo "$f differs between the two builds"
        status=1
    fi
done
[ "$(ls | wc -l)" -ge 1 ] || { echo "no packages were built"; status=1; }
if command -v rpmbuild >/dev/null 2>&1 && ! ls ./*.rpm >/dev/null 2>&1; then
    echo "no RPM packages were built"
    status=1
fi
[ "$(ls "$work/second/dist" | wc -l)" = "$(ls | wc -l)" ] || { echo "the builds made different files"; status=1; }
exit $status
