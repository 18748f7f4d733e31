#!/usr/bin/env bash
# Builds the Debian packages from a copy of this tree with
# `dpkg-buildpackage -us -uc -b` and moves the results (packages with their
# -dbgsym packages, .buildinfo, .changes) into OUT_DIR. The copy, in WORK_DIR
# (by default build-deb/ in this tree), keeps the source tree clean and the
# results out of its parent directory; at a fixed place, a compiler cache finds
# the objects of the last package build.
#   scripts/build-debs.sh OUT_DIR [WORK_DIR]
# DEB_BUILD_OPTIONS is passed on (for example parallel=2).
set -euo pipefail
source_dir=$(cd "$(dirname "$0")/.." && pwd)
mkdir -p "$1"
out=$(cd "$1" && pwd)
work=${2:-$source_dir/build-deb}

tree=$work/velkor-devtool
rm -rf "$tree" "$work"/*.deb "$work"/*.buildinfo "$work"/*.changes
mkdir -p "$tree"
tar -C "$source_dir" --exclude=./.git --exclude='./build*' --exclude=./dist --exclude='./obj-*' \
    --exclude=./debian/.debhelper --exclude='./debian/tmp' -cf - . | tar -C "$tree" -xf -
(cd "$tree" && dpkg-buildpackage -us -uc -b)

mv "$work"/*.deb "$work"/*.buildinfo "$work"/*.changes "$out"/
