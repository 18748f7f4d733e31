#!/usr/bin/env bash
# Builds everything and runs every test through CTest; then runs every suite
# of the C-style layers and the simulator (the fuzz corpora among them) again
# under AddressSanitizer with UndefinedBehaviorSanitizer, the thread and
# process suites under ThreadSanitizer, and each fuzz harness for a short
# while. The sanitizer builds make only the suites they run. Exits non-zero
# when anything fails. Extra arguments go to the main ctest run.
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

configure build-sanitize -DVELKOR_SANITIZE=ON -DVELKOR_BENCH=OFF
cmake --build build-sanitize --target c_layer_tests
ctest --test-dir build-sanitize --output-on-failure -j "$(nproc)" -L '^(base|platform|comm|core|lockapi|sim|hidraw|concurrency)$'

configure build-tsan -DVELKOR_TSAN=ON -DVELKOR_BENCH=OFF
cmake --build build-tsan --target concurrency_tests
ctest --test-dir build-tsan --output-on-failure -L '^concurrency$'

FUZZ_SECONDS="${FUZZ_SECONDS:-10}" scripts/fuzz-smoke.sh
