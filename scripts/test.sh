#!/usr/bin/env bash
# Builds everything and runs every test through CTest; then runs the thread and
# process suites again under ThreadSanitizer and under AddressSanitizer with
# UndefinedBehaviorSanitizer, and each fuzz harness for a short while.
# Exits non-zero when anything fails. Extra arguments go to the main ctest run.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/bootstrap.sh

configure() { # build-dir, extra cmake options...
    local dir=$1
    shift
    cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
}

configure build
cmake --build build
ctest --test-dir build --output-on-failure -j "$(nproc)" "$@"

for sanitizer in TSAN SANITIZE; do
    dir="build-$(echo "$sanitizer" | tr 'A-Z' 'a-z')"
    configure "$dir" "-DVELKOR_$sanitizer=ON" -DVELKOR_BENCH=OFF
    cmake --build "$dir" --target concurrency_tests
    ctest --test-dir "$dir" --output-on-failure -L concurrency
done

FUZZ_SECONDS="${FUZZ_SECONDS:-10}" scripts/fuzz-smoke.sh
