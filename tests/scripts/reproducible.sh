#!/bin/sh
# Builds the packages (Debian, RPM, the static archives for Linux, the
# Windows zip) twice, from two clones of the same commit in two
# folders, side by side, and fails unless every file in their dist/
# folders is byte for byte the same.
# Outside a git clone it is skipped, and says so in SKIPPED, the list that
# make test prints at its end.
#   tests/scripts/reproducible.sh SOURCE SKIPPED
set -eu
source=$1
if ! git -C "$source" rev-parse --git-dir >/dev/null 2>&1; then
    echo "$source is not a git clone"
    echo "Package.TwoBuildsOfOneCommitAreIdentical ($source is not a git clone)" >>"$2"
    exit 77
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The two builds side by side, the second started two seconds after the
# first, so that a time of the build that leaks into a package shows.
for clone in first second; do
    git clone -q "$source" "$work/$clone"
    # Run as a user runs it, not as a part of the make that runs the tests.
    { env -u MAKEFLAGS -u MAKELEVEL -u MFLAGS -u COMPILER -u SANITIZE make -C "$work/$clone" package \
        >"$work/$clone.log" 2>&1 || echo failed >"$work/$clone.failed"; } &
    sleep 2
done
wait
for clone in first second; do
    [ ! -e "$work/$clone.failed" ] || { cat "$work/$clone.log"; exit 1; }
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
ls ./*-linux-*.tar.gz >/dev/null 2>&1 || { echo "no static archives for Linux were built"; status=1; }
[ "$(ls "$work/second/dist" | wc -l)" = "$(ls | wc -l)" ] || { echo "the builds made different files"; status=1; }
exit $status
