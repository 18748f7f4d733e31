#!/usr/bin/env bash
# The example program as its users get it: taken from the installed SDK's
# examples folder, built through the CMake package and through pkg-config as
# its README says, and run on a simulated lock: the lock's information, a data
# file read with the user PIN, a wrong PIN named by its status, and an unplug
# and a plug seen by the watch within its bound.
#   example_test.sh BUILD_DIR VELKOR_SIM VELKOR_CLI C_COMPILER GENERATOR [EXTRA_FLAGS]
set -euo pipefail
build=$1 velkor_sim=$2 velkor_cli=$3 cc=$4 generator=$5 extra_flags=${6:-}
here=$(cd "$(dirname "$0")" && pwd)
fail() { echo "$*" >&2; exit 1; }

work=$(mktemp -d /tmp/velkor-sdk-example-XXXXXX)
watcher=
cleanup() {
    if [ -n "$watcher" ]; then kill "$watcher" 2>/dev/null || true; fi
    rm -rf "$work"
}
trap cleanup EXIT
prefix=$work/prefix
"$here/install_sdk.sh" "$build" "$prefix"
examples=$prefix/share/doc/libvelkorlock-dev/examples
strict="-Wall -Wextra -Werror -pedantic-errors $extra_flags"

cmake -S "$examples" -B "$work/by-cmake" -G "$generator" -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_C_COMPILER="$cc" \
    -DCMAKE_C_FLAGS="$strict" -DCMAKE_EXE_LINKER_FLAGS="$extra_flags" >/dev/null
cmake --build "$work/by-cmake" >/dev/null
export PKG_CONFIG_PATH=$prefix/lib/pkgconfig
[ -f "$PKG_CONFIG_PATH/velkorlock.pc" ] || PKG_CONFIG_PATH=$(dirname "$(find "$prefix" -name velkorlock.pc)")
mkdir "$work/by-pkg-config"
# shellcheck disable=SC2046,SC2086 # flags are word lists
"$cc" -std=c99 $strict "$examples/lock_example.c" $(pkg-config --cflags --libs velkorlock) \
    -o "$work/by-pkg-config/velkor-lock-example"
export LD_LIBRARY_PATH
LD_LIBRARY_PATH=$(pkg-config --variable=libdir velkorlock)

export VELKOR_SIM_DIR=$work/sim
export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config XDG_DATA_HOME=$work/home/.local/share XDG_CACHE_HOME=$work/home/.cache
unset VELKOR_USER_PIN VELKOR_DEVELOPER_PIN
"$velkor_sim" new demo --pid 0x00C0FFEE >/dev/null
VELKOR_DEVELOPER_PIN=314159265358979323846264 "$velkor_cli" file new greeting 64 >/dev/null
printf 'hello from the lock' | VELKOR_USER_PIN=27182818 "$velkor_cli" file write greeting >/dev/null

has_lines() {
    local output=$1 line
    shift
    for line in "$@"; do
        grep -qF -- "$line" <<<"$output" || { echo "$output" >&2; fail "no line with: $line"; }
    done
}

# Waits (at most 30 s) until the watching example has printed the line.
await_line() {
    local line=$1 tries=0
    until grep -qF -- "$line" "$work/watch.out"; do
        tries=$((tries + 1))
        [ $tries -le 300 ] || { cat "$work/watch.out" >&2; fail "the watching example never printed: $line"; }
        sleep 0.1
    done
}

for example in "$work/by-cmake/velkor-lock-example" "$work/by-pkg-config/velkor-lock-example"; do
    # Simulated locks only when asked for.
    output=$("$example") || fail "$example failed without a lock"
    has_lines "$output" "locks: 0"

    output=$(VELKOR_USER_PIN=27182818 "$example" --simulated "$VELKOR_SIM_DIR" --file greeting) ||
        { echo "$output"; fail "$example failed on the simulated lock"; }
    has_lines "$output" "library $(cat "$build/packaging/version")" "locks: 1" "pid 0x00C0FFEE sim:" "(simulated)" \
        "firmware 2.3.0.1" "capacity 65536 bytes" "user PIN tries left 15" "verified PIN level 0" \
        "file greeting: 64 bytes" "read 64 bytes, first: $(printf 'hello from the l' | od -An -tx1 | tr -d ' \n' | tr a-f A-F)"

    status=0
    said=$(VELKOR_USER_PIN=12345678 "$example" --simulated "$VELKOR_SIM_DIR" --file greeting 2>&1) || status=$?
    [ $status -eq 1 ] || fail "a wrong PIN: exit $status"
    has_lines "$said" "vk_verify_pin failed: 0xA006 VK_ERROR_PIN (PIN error)"
    "$velkor_sim" pin demo user 27182818 >/dev/null # the try it cost, given back

    # The watch sees the lock leave and come back, and lists the locks after each.
    "$example" --simulated "$VELKOR_SIM_DIR" --watch 60 --changes 2 >"$work/watch.out" 2>&1 &
    watcher=$!
    await_line "watching for 60 s"
    "$velkor_sim" unplug demo >/dev/null
    await_line "a lock left"
    "$velkor_sim" plug demo >/dev/null
    await_line "a lock arrived"
    status=0
    wait "$watcher" || status=$?
    watcher=
    [ $status -eq 0 ] || { cat "$work/watch.out" >&2; fail "the watching example failed: exit $status"; }
    output=$(cat "$work/watch.out")
    has_lines "$output" "watched: 2 changes"
    [ "$(grep -A1 'a lock left' <<<"$output" | tail -n 1)" = "locks: 0" ] || { echo "$output"; fail "no listing after the unplug"; }
    [ "$(grep -A1 'a lock arrived' <<<"$output" | tail -n 1)" = "locks: 1" ] || { echo "$output"; fail "no listing after the plug"; }
done
echo "the example builds both ways and runs"
