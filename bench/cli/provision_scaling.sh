#!/usr/bin/env bash
# How provisioning scales with the number of locks: velkor-cli provisions 1 and then 8 fresh
# simulated HID locks with a 16 KiB data file and an RSA key, every feature report taking 1 ms as on
# a real bus, and prints both times (medians over the rounds) and their ratio. The goal is 1.5 at most.
#   provision_scaling.sh [BUILD_DIR] [ROUNDS]      (defaults: build, 5)
set -euo pipefail
build=$(cd "${1:-build}" && pwd) rounds=${2:-5}
cli=$build/bin/velkor-cli sim=$build/bin/velkor-sim
many=8 latency_ms=${LATENCY_MS:-1}

work=$(mktemp -d /tmp/velkor-provision-bench-XXXXXX)
trap 'rm -rf "$work"' EXIT
export VELKOR_SIM_DIR=$work/sim
mkdir -p "$VELKOR_SIM_DIR" "$work/manifest"
unset VELKOR_USER_PIN VELKOR_DEVELOPER_PIN

cd "$work/manifest"
printf '314159265358979323846264\n' >dev.pin
head -c 16384 /dev/urandom >conf.bin
openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:2048 -out sign-key.pem 2>/dev/null
cat >manifest.json <<'JSON'
{
  "developer_pin": { "current_file": "dev.pin" },
  "files": [ { "name": "conf.bin", "access": "readonly", "contents_file": "conf.bin" } ],
  "keys": [ { "name": "sign.qmp", "file": "sign-key.pem" } ]
}
JSON

fresh_locks() { # count
    rm -rf "${VELKOR_SIM_DIR:?}"/*
    for ((n = 0; n < $1; n++)); do
        "$sim" new "lock$n" --pid 0x00C0FFEE >/dev/null
        "$sim" fault "lock$n" latency "$latency_ms" >/dev/null
    done
}

# Milliseconds for one provisioning run of every attached lock; every lock must come out provisioned.
provision_ms() {
    local start end
    start=$(date +%s%N)
    "$cli" --json provision manifest.json >"$work/result.json" || {
        cat "$work/result.json" >&2
        echo "provisioning failed" >&2
        exit 1
    }
    end=$(date +%s%N)
    echo $(((end - start) / 1000000))
}

median() {
    sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : int((v[NR / 2] + v[NR / 2 + 1]) / 2) }'
}

one=() eight=()
for ((round = 0; round < rounds; round++)); do
    fresh_locks 1
    one+=("$(provision_ms)")
    fresh_locks "$many"
    eight+=("$(provision_ms)")
done
one_ms=$(printf '%s\n' "${one[@]}" | median)
many_ms=$(printf '%s\n' "${eight[@]}" | median)
echo "1 lock:  ${one[*]} ms, median $one_ms ms"
echo "$many locks: ${eight[*]} ms, median $many_ms ms"
awk -v one="$one_ms" -v many="$many_ms" -v n="$many" \
    'BEGIN { printf "ratio %d locks / 1 lock: %.2f (goal: at most 1.50)\n", n, many / one }'
