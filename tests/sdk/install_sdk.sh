#!/usr/bin/env bash
# Installs the SDK of a build tree under a fresh prefix, as its users get it
# (the runtime and sdk components), and checks that its files are there.
#   install_sdk.sh BUILD_DIR PREFIX
set -euo pipefail
build=$1 prefix=$2

for component in runtime sdk; do
    cmake --install "$build" --prefix "$prefix" --component $component >/dev/null
done
for file in include/velkor/vk_api.h include/velkor/r4_api.h share/man/man3/velkor-lockapi.3.gz \
    share/doc/libvelkorlock-dev/examples/lock_example.c; do
    test -f "$prefix/$file" || { echo "the SDK lacks $file" >&2; exit 1; }
done
