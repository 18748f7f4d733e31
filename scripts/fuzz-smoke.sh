#!/usr/bin/env bash
# Builds the libFuzzer harnesses with clang in build-fuzz/ and runs each for a
# short while (FUZZ_SECONDS, 20 by default), starting from its seed corpus in
# fuzz/corpus/<harness>; exits non-zero when one finds a crash, a leak or
# undefined behaviour. What a run finds beyond the seeds stays in
# build-fuzz/corpus/<harness>, so later runs start where earlier ones ended.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${FUZZ_SECONDS:-20}"
harnesses=(fuzz_hid_receive fuzz_channel_reply fuzz_core_item_reply fuzz_core_param_block
    fuzz_lockapi_file_listing fuzz_lockapi_file_info fuzz_lockapi_status_block fuzz_lockapi_device_info
    fuzz_lockapi_key_replies fuzz_sim_state)

scripts/bootstrap.sh
cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DVELKOR_FUZZ=ON -DVELKOR_TESTS=OFF -DVELKOR_BENCH=OFF >/dev/null
cmake --build build-fuzz --target "${harnesses[@]}"

for harness in "${harnesses[@]}"; do
    corpus="build-fuzz/corpus/$harness"
    mkdir -p "$corpus"
    echo "fuzz-smoke: $harness for ${seconds}s"
    "build-fuzz/bin/$harness" -max_total_time="$seconds" -timeout=30 -print_final_stats=1 \
        -artifact_prefix="build-fuzz/$harness-" "$corpus" "fuzz/corpus/$harness" 2>&1 | tail -n 12
done
