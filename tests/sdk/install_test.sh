#!/usr/bin/env bash
# Installs the SDK from a build tree into a fresh prefix, builds the walk
# programs against it through the CMake package and through pkg-config, and
# runs both builds on a simulated lock; OpenSSL checks what the lock computed
# with a key that openssl made.
#   install_test.sh BUILD_DIR CONSUMER_DIR VELKOR_SIM C_COMPILER GENERATOR [EXTRA_FLAGS]
set -euo pipefail
build=$1 consumer=$2 velkor_sim=$3 cc=$4 generator=$5 extra_flags=${6:-}

work=$(mktemp -d /tmp/velkor-sdk-test-XXXXXX)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix
"$(dirname "$0")/install_sdk.sh" "$build" "$prefix"

cmake -S "$consumer" -B "$work/by-cmake" -G "$generator" -DCMAKE_PREFIX_PATH="$prefix" \
    -DCMAKE_C_COMPILER="$cc" -DCMAKE_C_FLAGS="$extra_flags" -DCMAKE_EXE_LINKER_FLAGS="$extra_flags" >/dev/null
cmake --build "$work/by-cmake" >/dev/null

pc_file=$(find "$prefix" -name velkorlock.pc)
export PKG_CONFIG_PATH=$(dirname "$pc_file")
mkdir "$work/by-pkg-config"
for program in velkor_walk velkor_files_keys; do
    # shellcheck disable=SC2046,SC2086 # flags are word lists
    "$cc" -std=c99 -pedantic-errors -Wall -Wextra -Werror $extra_flags "$consumer/$program.c" \
        $(pkg-config --cflags --libs velkorlock) -o "$work/by-pkg-config/$program"
done
libdir=$(pkg-config --variable=libdir velkorlock)

# The PID the lock derives from the walk's seed: SHA-1's first four bytes, little-endian.
digest=$(printf '%s' "my product seed" | sha1sum)
expected_pid="0x$(echo "${digest:6:2}${digest:4:2}${digest:2:2}${digest:0:2}" | tr a-f A-F)"

export VELKOR_SIM_DIR=$work/sim
export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config XDG_DATA_HOME=$work/home/.local/share XDG_CACHE_HOME=$work/home/.cache
for walk in "$work/by-cmake/velkor_walk" "$work/by-pkg-config/velkor_walk"; do
    "$velkor_sim" new demo --pid 0x00C0FFEE >/dev/null
    # A program that does not ask for simulated locks sees none, though the
    # variable names a directory with one and the default directory has one too.
    (unset VELKOR_SIM_DIR && "$velkor_sim" new default-demo --pid 0x00C0FFEE >/dev/null)
    test -f "$XDG_DATA_HOME/velkor/sim/default-demo.vklock" || { echo "no lock in the default directory" >&2; exit 1; }
    output=$(LD_LIBRARY_PATH=$libdir "$walk" || true)
    grep -qF "locks: 0 (core: 0)" <<<"$output" || { echo "$output"; echo "$walk saw simulated locks unasked" >&2; exit 1; }
    rm -rf "$XDG_DATA_HOME/velkor"

    output=$(LD_LIBRARY_PATH=$libdir "$walk" "$VELKOR_SIM_DIR") || { echo "$output"; echo "$walk failed" >&2; exit 1; }
    echo "$output"
    for line in "locks: 1 (core: 1)" "lock 0: sim:hid:demo pid 0x00C0FFEE simulated" "verified level: 2" "PINs changed" \
        "pid 0x00C0FFEE firmware 2.3.0.1" "developer PIN changed yes" "new pid $expected_pid" \
        "other PID refused" "library $(cat "$build/packaging/version")" \
        "reset to factory state"; do
        grep -qF -- "$line" <<<"$output" || { echo "$walk: no line with: $line" >&2; exit 1; }
    done
    "$velkor_sim" rm demo >/dev/null
done

fail() {
    echo "$1" >&2
    exit 1
}

# The files-and-keys walk imports a key as openssl makes it and leaves what
# the lock computed with it, and with the two raw keys it knows, for OpenSSL.
openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:2048 -out "$work/key.pem" 2>/dev/null
openssl pkey -in "$work/key.pem" -pubout -out "$work/public.pem"
aes_key=000102030405060708090a0b0c0d0e0f
iv=f0f1f2f3f4f5f6f7f8f9fafbfcfdfeff
hmac_key=$(printf '%s' velkor-hmac-key | od -An -tx1 | tr -d ' \n')
for build in by-cmake by-pkg-config; do
    walk=$work/$build/velkor_files_keys out=$work/out-$build
    mkdir "$out"
    "$velkor_sim" new demo --pid 0x00C0FFEE >/dev/null
    output=$(LD_LIBRARY_PATH=$libdir "$walk" "$work/key.pem" "$out" "$VELKOR_SIM_DIR") || { echo "$output"; fail "$walk failed"; }
    echo "$output"
    for line in "data file read back: 4000 bytes" "keys imported" "file rsa2048.qmp type 2" "AES-CBC round trip" \
        "RSA round trip" "signature: 256 bytes, verified" "changed message refused" "HMAC: 32 bytes" "files: 0"; do
        grep -qF -- "$line" <<<"$output" || fail "$walk: no line with: $line"
    done
    openssl dgst -sha256 -verify "$work/public.pem" -signature "$out/signature.bin" "$out/signed.bin" >/dev/null ||
        fail "$walk: OpenSSL does not verify the lock's signature"
    cmp -s <(openssl pkeyutl -decrypt -inkey "$work/key.pem" -in "$out/rsa.bin") "$out/rsa_plain.bin" ||
        fail "$walk: OpenSSL decrypts the lock's RSA ciphertext otherwise"
    cmp -s <(openssl enc -d -aes-128-cbc -nopad -K $aes_key -iv $iv -in "$out/aes_cbc.bin") "$out/message.bin" ||
        fail "$walk: OpenSSL decrypts the lock's AES-CBC ciphertext otherwise"
    cmp -s <(openssl dgst -sha256 -mac HMAC -macopt "hexkey:$hmac_key" -binary "$out/message.bin") "$out/hmac.bin" ||
        fail "$walk: OpenSSL computes another HMAC"
    "$velkor_sim" rm demo >/dev/null
done
