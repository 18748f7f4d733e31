#!/usr/bin/env bash
# Installs the SDK from a build tree into a fresh prefix, builds the walk
# program against it through the CMake package and through pkg-config, and
# runs both builds on a simulated lock.
#   install_test.sh BUILD_DIR CONSUMER_DIR VELKOR_SIM C_COMPILER GENERATOR [EXTRA_FLAGS]
set -euo pipefail
build=$1 consumer=$2 velkor_sim=$3 cc=$4 generator=$5 extra_flags=${6:-}

work=$(mktemp -d /tmp/velkor-sdk-test-XXXXXX)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix

cmake --install "$build" --prefix "$prefix" --component sdk >/dev/null
for header in vk_api.h r4_api.h; do
    test -f "$prefix/include/velkor/$header" || { echo "missing header $header" >&2; exit 1; }
done

cmake -S "$consumer" -B "$work/by-cmake" -G "$generator" -DCMAKE_PREFIX_PATH="$prefix" \
    -DCMAKE_C_COMPILER="$cc" -DCMAKE_C_FLAGS="$extra_flags" -DCMAKE_EXE_LINKER_FLAGS="$extra_flags" >/dev/null
cmake --build "$work/by-cmake" >/dev/null

pc_file=$(find "$prefix" -name velkorlock.pc)
export PKG_CONFIG_PATH=$(dirname "$pc_file")
# shellcheck disable=SC2046,SC2086 # flags are word lists
"$cc" -std=c99 -pedantic-errors -Wall -Wextra -Werror $extra_flags "$consumer/velkor_walk.c" \
    $(pkg-config --cflags --libs velkorlock) -o "$work/by-pkg-config"
libdir=$(pkg-config --variable=libdir velkorlock)

# The PID the lock derives from the walk's seed: SHA-1's first four bytes, little-endian.
digest=$(printf '%s' "my product seed" | sha1sum)
expected_pid="0x$(echo "${digest:6:2}${digest:4:2}${digest:2:2}${digest:0:2}" | tr a-f A-F)"

export VELKOR_SIM_DIR=$work/sim VELKOR_NAMED_DIR=$work/named
for walk in "$work/by-cmake/velkor_walk" "$work/by-pkg-config"; do
    "$velkor_sim" new demo --pid 0x00C0FFEE >/dev/null
    output=$(LD_LIBRARY_PATH=$libdir "$walk") || { echo "$output"; echo "$walk failed" >&2; exit 1; }
    echo "$output"
    for line in "locks: 1 (core: 1)" "lock 0: sim:hid:demo pid 0x00C0FFEE" "verified level: 2" "PINs changed" \
        "pid 0x00C0FFEE firmware 2.3.0.1" "developer PIN changed yes" "new pid $expected_pid" \
        "reset to factory state"; do
        grep -qF -- "$line" <<<"$output" || { echo "$walk: no line with: $line" >&2; exit 1; }
    done
    "$velkor_sim" rm demo >/dev/null
done
