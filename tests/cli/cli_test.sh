#!/usr/bin/env bash
# velkor-cli end to end on simulated locks in a private directory: the commands with their text,
# JSON and exit statuses, what the locks computed checked with openssl, provisioning of several
# locks (one faulted), re-runs, malformed manifests, and PINs kept out of every output.
#   cli_test.sh VELKOR_CLI VELKOR_SIM SECTION [STANDIN]
#   SECTION: commands, crypto, provision, faulty, secrets, check, verbose, completion; hidraw_check with STANDIN, the
#   library that stands in for the kernel's hidraw driver and libudev
set -euo pipefail
cli=$1 sim=$2 section=$3 standin_library=${4:-}
completion_file=$(realpath "$(dirname "${BASH_SOURCE[0]}")/../../cli/velkor-cli.bash-completion")

work=$(mktemp -d /tmp/velkor-cli-test-XXXXXX)
trap 'rm -rf "$work"' EXIT
# Nothing of the user's: a home and XDG folders, simulated locks of the test's own.
export HOME=$work/home XDG_RUNTIME_DIR=$work/run
export XDG_DATA_HOME=$HOME/.local/share XDG_CONFIG_HOME=$HOME/.config XDG_CACHE_HOME=$HOME/.cache
export XDG_STATE_HOME=$HOME/.local/state
unset XDG_DATA_DIRS XDG_CONFIG_DIRS VELKOR_USER_PIN VELKOR_DEVELOPER_PIN
export VELKOR_SIM_DIR=$work/sim
mkdir -p "$HOME" "$VELKOR_SIM_DIR" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
cd "$work"
# PIN files as their owner should keep them: velkor-cli warns about any other.
umask 077

fail() {
    echo "FAIL ($section): $*" >&2
    exit 1
}

# Runs velkor-cli without a terminal, so that it never asks: stdin from $stdin (default
# /dev/null), stdout to out, stderr to err, both also kept in all-output.
#   run EXPECTED_STATUS ARGS...
run() {
    local expected=$1 status=0
    shift
    setsid -w "$cli" "$@" <"${stdin:-/dev/null}" >out 2>err || status=$?
    cat out err >>all-output
    [[ $status == "$expected" ]] || fail "velkor-cli $* exited $status, not $expected; stderr: $(cat err)"
}

# The last output satisfies the jq expression.
expect_json() {
    jq -e "$1" out >/dev/null || fail "output does not satisfy $1: $(cat out)"
}

expect_err() {
    grep -qF -- "$1" err || fail "stderr has no \"$1\": $(cat err)"
}

hex_of() {
    od -An -v -tx1 "$1" | tr -d ' \n'
}

# The opcodes of the commands a lock received since its transcript was cleared, sorted, unique.
opcodes() {
    "$sim" transcript "$1" | jq -r 'select(.opcode != null) | .opcode' | sort -u | tr '\n' ' '
}

clear_transcripts() {
    local lock
    for lock in "$@"; do
        "$sim" transcript "$lock" --clear >/dev/null
    done
}

# Factory PINs of a simulated lock, and other PINs, each file ending in a line end as an editor
# leaves it.
write_pin_files() {
    printf '314159265358979323846264\n' >dev.pin
    printf '27182818\n' >user.pin
    printf 'ABCDEFGHIJKLMNOPQRSTUVWX\n' >dev-new.pin
    printf 'NEWUSER1\n' >user-new.pin
    printf '27182819\n' >wrong-user.pin
}

test_commands() {
    run 0 list
    [[ $(wc -l <out) == 1 ]] || fail "list without locks shows more than its header"
    run 0 --json list
    expect_json 'length == 0'
    run 3 --json info
    expect_json '.error.name == "no_lock" and .error.code == null'

    local sa=00112233445566778899AABBCCDDEEFF sb=0F0E0D0C0B0A09080706050403020100 sc=A0A1A2A3A4A5A6A7A8A9AAABACADAEAF
    "$sim" new a --pid 0x1111 --link hid --serial $sa >/dev/null
    "$sim" new b --pid 0x2222 --link usb --serial $sb >/dev/null
    "$sim" new c --pid 0x1111 --link both --serial $sc >/dev/null

    # USB interfaces are listed first; the lock on both links once.
    run 0 --json list
    expect_json "[.[].serial] == [\"$sb\", \"$sc\", \"$sa\"] and [.[].link] == [\"usb\", \"usb\", \"hid\"]"
    expect_json '[.[].pid] == ["0x00002222", "0x00001111", "0x00001111"]'
    expect_json 'all(.[]; .state == "ready" and .firmware == "2.3.0.1" and .total_bytes == 65536
        and .free_bytes == 65536 and .developer_pin_changed == false and .simulated == true)'
    run 0 list
    grep -q "^$sa  0x00001111  hid   yes        2.3.0.1  .*factory  *ready$" out || fail "list text: $(cat out)"

    # Choosing the lock.
    run 3 --json info
    expect_json ".error.name == \"several_locks\" and (.error.candidates | length) == 3"
    expect_err "choose one with --lock SERIAL or --pid PID"
    run 0 --json --lock "$(tr A-F a-f <<<$sa)" info
    expect_json ".serial == \"$sa\" and .link == \"hid\" and .path == \"sim:hid:a\" and .kind == \"user\" and .simulated"
    # A PID of several locks names none of them, even for a reset.
    for command in info "reset --yes"; do
        run 3 --json --pid 0x1111 $command
        expect_json ".error.name == \"several_locks\" and [.error.candidates[].serial] == [\"$sc\", \"$sa\"]"
    done
    expect_err "2 locks have the PID 0x00001111"
    run 0 --json --pid 8738 info
    expect_json ".serial == \"$sb\""
    run 3 --pid 0x9999 info
    run 3 --lock FFEEDDCCBBAA99887766554433221100 info
    run 2 --lock 1234 info
    run 2 --lock $sa --pid 0x1111 info
    run 2 --pid 0x1g info
    run 2 frobnicate
    expect_err "unknown command frobnicate; the commands are list, info, pin,"
    run 2 --json file frobnicate
    expect_json '.error.message == "unknown command file frobnicate; the file commands are ls, new, read, write, rm"'
    run 2 --json file new
    expect_json '.error.name == "usage" and .error.code == null'
    "$sim" rm b >/dev/null
    "$sim" rm c >/dev/null

    write_pin_files
    run 0 --json info
    expect_json '.verified_pin == "none" and .user_pin_changed == false and (.production_time | test("Z$"))'
    # A command that needs no PIN verifies none, so a wrong one given costs no try.
    VELKOR_USER_PIN=27182819 run 0 --json --developer-pin-file dev.pin info
    expect_json '.verified_pin == "none" and .user_pin_tries_left == 15 and .developer_pin_tries_left == 15'
    run 0 info
    grep -q "^user tries left  *15$" out || fail "info text without tries left: $(cat out)"

    # PINs: files, variables, wrong ones, none at all.
    run 0 --user-pin-file user.pin pin verify user
    grep -qx "user PIN verified on lock $sa" out || fail "pin verify says: $(cat out)"
    run 1 --json --user-pin-file wrong-user.pin pin verify user
    expect_json '.error.code == 40966 and .error.name == "VK_ERROR_PIN" and .error.message == "PIN error"
        and .error.tries_left == 14'
    run 1 --user-pin-file wrong-user.pin pin verify user
    expect_err "0xA006 VK_ERROR_PIN: PIN error, 13 tries left"
    VELKOR_USER_PIN=27182818 run 0 pin verify user
    run 2 pin verify user
    expect_err "no user PIN"
    run 2 --user-pin-file missing.pin pin verify user
    # The login value, from a file as the PINs.
    printf '27182818\n' >login.value
    printf '11111111' >wrong.login
    run 0 --login-value-file login.value info
    run 1 --json --login-value-file wrong.login info
    expect_json '.error.name == "VK_ERROR_WRONG_PASSWORD"'

    clear_transcripts a
    run 2 --developer-pin-file dev.pin pin change developer --new-pin-file dev-new.pin --retries 16
    [[ -z $(opcodes a) ]] || fail "a refused retry limit reached the lock: $(opcodes a)"
    run 2 --developer-pin-file dev.pin pin change developer --new-pin-file dev-new.pin --retries 5 --no-retry-limit
    run 0 --developer-pin-file dev.pin pin change developer --new-pin-file dev-new.pin --retries 5
    run 0 --json info
    expect_json '.developer_pin_changed == true and .developer_pin_tries_left == 5'
    run 1 --developer-pin-file dev.pin pin verify developer
    run 0 --developer-pin-file dev-new.pin pin verify developer
    # A change keeps the retry limit unless another is named.
    run 0 --json --developer-pin-file dev-new.pin pin change developer --new-pin-file dev-new.pin
    expect_json '.retries == 5'
    run 0 --developer-pin-file dev-new.pin pin change developer --new-pin-file dev-new.pin --no-retry-limit
    grep -q "developer PIN changed on lock $sa (no retry limit)" out || fail "pin change says: $(cat out)"
    run 0 --json info
    expect_json '.developer_pin_tries_left == null'
    # The developer sets the user PIN without the old one.
    run 0 --json --developer-pin-file dev-new.pin pin change user --new-pin-file user-new.pin
    expect_json ".changed == \"user\" and .retries == 15 and .serial == \"$sa\""
    run 0 --user-pin-file user-new.pin pin verify user
    run 1 --user-pin-file user.pin pin verify user
    run 2 --user-pin-file user-new.pin pin change user
    expect_err "--new-pin-file"

    # The PID: the lock derives it, the same for every lock from one seed.
    printf 'my product seed\n' >product.seed
    printf 'abc\n' >short.seed
    clear_transcripts a
    run 2 --developer-pin-file dev-new.pin pid set --seed-file short.seed
    # A command that needs a PIN and has none stops before it sends anything.
    for command in "pid set --seed-file product.seed" "file new x 10" "file ls"; do
        run 2 $command
        expect_err "PIN: give"
    done
    [[ -z $(opcodes a) ]] || fail "a command without its PIN reached the lock: $(opcodes a)"
    run 0 --json --developer-pin-file dev-new.pin pid set --seed-file product.seed
    local pid
    pid=$(jq -r .pid out)
    [[ $pid =~ ^0x[0-9A-F]{8}$ && $pid != 0x00001111 ]] || fail "pid set gave $pid"
    run 0 --json list
    expect_json ".[0].pid == \"$pid\""
    "$sim" new d --pid 0x4444 >/dev/null
    run 0 --json --lock "$("$sim" list | awk '$1 == "d" { print toupper(substr($6, 8)) }')" \
        --developer-pin-file dev.pin pid set --seed-file product.seed
    expect_json ".pid == \"$pid\""
    "$sim" rm d >/dev/null

    # Files.
    local dev=(--developer-pin-file dev-new.pin) user=(--user-pin-file user-new.pin)
    head -c 5000 /dev/urandom >data
    run 0 "${dev[@]}" file new conf.bin 5000
    run 0 --json "${dev[@]}" file new ro.bin 0x64 --read-only
    expect_json '.created == "ro.bin" and .size == 100 and .access == "readonly"'
    run 1 --json "${dev[@]}" file new CONF.BIN 10
    expect_json '.error.name == "VK_ERROR_FILE_EXISTS"'
    run 2 "${dev[@]}" file new 12345678901234567 10
    run 2 "${dev[@]}" file new x.bin 0
    run 2 "${dev[@]}" file new x.bin 10 --read-only --access none
    stdin=data run 0 "${dev[@]}" file write conf.bin
    run 0 "${user[@]}" file read conf.bin -o back
    cmp -s data back || fail "file read gives other bytes than were written"
    run 0 "${user[@]}" file read conf.bin
    cmp -s data out || fail "file read to stdout gives other bytes"
    run 0 "${user[@]}" file read conf.bin --offset 4000 --length 100
    cmp -s out <(tail -c 1000 data | head -c 100) || fail "file read --offset --length"
    run 0 --json "${user[@]}" file read conf.bin --offset 4990
    expect_json ".hex == \"$(tail -c 10 data | od -An -v -tx1 | tr -d ' \n')\" and .length == 10"
    printf 'patch' >patch
    run 0 --json "${dev[@]}" file write conf.bin -i patch --offset 10
    expect_json ".written == 5 and .serial == \"$sa\""
    run 0 "${user[@]}" file read conf.bin --offset 8 --length 9
    [[ $(head -c 2 <(tail -c +9 data); cat patch; head -c 2 <(tail -c +16 data)) == "$(cat out)" ]] ||
        fail "write --offset wrote elsewhere"
    run 0 --json "${dev[@]}" file ls
    expect_json '[.files[] | [.name, .type, .access, .size]] == [["conf.bin", "data", "readwrite", 5000],
        ["ro.bin", "data", "readonly", 100]]'
    run 1 --json "${user[@]}" file write ro.bin -i patch
    expect_json '.error.name == "VK_ERROR_FILE_PRIVILEGE"'
    # Bytes beyond a file are refused before any is written; an empty write needs its file too.
    clear_transcripts a
    local range
    for range in "write conf.bin -i data --offset 1000" "write conf.bin -i /dev/null --offset 5001" \
        "read conf.bin --offset 5001" "read conf.bin --offset 4000 --length 1001"; do
        run 1 --json "${dev[@]}" file $range
        expect_json '.error.name == "VK_ERROR_FILE_RANGE" and (.error.detail | test("past the end of conf.bin \\(5000 bytes\\)"))'
    done
    ! grep -qE '0x3[34]' <<<"$(opcodes a)" || fail "a refused range reached the lock: $(opcodes a)"
    run 0 --json "${user[@]}" file read conf.bin --offset 5000
    expect_json '.length == 0'
    run 1 --json "${dev[@]}" file write nothing.bin -i /dev/null
    expect_json '.error.name == "VK_ERROR_FILE_NOT_FOUND"'
    # Names with control characters or bytes that are not UTF-8.
    run 0 "${dev[@]}" file new $'two\nlines' 10
    run 0 "${dev[@]}" file new $'\xff\xfe\e[1m' 10
    run 0 "${dev[@]}" file ls
    grep -q '^two\\x0Alines ' out || fail "file ls does not escape a line end: $(cat out)"
    grep -q '^\\xFF\\xFE\\x1B\[1m ' out || fail "file ls does not escape other bytes: $(cat out)"
    run 0 --json "${dev[@]}" file ls
    expect_json '[.files[] | .name_hex] == [null, null, null, "fffe1b5b316d"] and .files[2].name == "two\nlines"'
    run 0 "${dev[@]}" file rm $'two\nlines'
    run 0 "${dev[@]}" file rm $'\xff\xfe\e[1m'
    run 0 "${dev[@]}" file rm ro.bin
    run 1 --json "${dev[@]}" file rm ro.bin
    expect_json '.error.name == "VK_ERROR_FILE_NOT_FOUND"'
    run 0 --json "${dev[@]}" file ls
    expect_json '[.files[].name] == ["conf.bin"]'

    # Reset.
    run 2 "${dev[@]}" reset
    run 0 --json "${dev[@]}" reset --yes
    expect_json ".reset == true and .serial == \"$sa\""
    run 0 --json --developer-pin-file dev.pin info
    expect_json '.developer_pin_changed == false and .free_bytes == 65536'
}

test_crypto() {
    write_pin_files
    "$sim" new k --pid 0x1111 >/dev/null
    local dev=(--developer-pin-file dev.pin) user=(--user-pin-file user.pin)
    local aes=000102030405060708090a0b0c0d0e0f iv=f0f1f2f3f4f5f6f7f8f9fafbfcfdfeff
    openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:2048 -out rsa.pem 2>/dev/null
    openssl pkey -in rsa.pem -pubout -out rsa-pub.pem
    openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:1024 -out rsa1024.pem 2>/dev/null
    openssl pkey -in rsa1024.pem -outform DER -out rsa1024.der
    openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-256 -out ec.pem 2>/dev/null
    openssl pkey -in ec.pem -pubout -out ec-pub.pem
    printf "$(sed 's/../\\x&/g' <<<$aes)" >aes.key
    printf 'velkor-hmac-key' >mac.key
    : >empty.key

    # Keys as the file page imports them: PEM, DER, raw bytes.
    for pair in sign.qmp:rsa.pem rsa1024.qmp:rsa1024.der ec.qmp:ec.pem aes.qms:aes.key mac.qmh:mac.key; do
        run 0 --json "${dev[@]}" key import "${pair%%:*}" "${pair#*:}"
        expect_json ".imported == \"${pair%%:*}\" and .size == $(stat -c %s "${pair#*:}")"
    done
    run 1 --json "${dev[@]}" key import AES.QMS aes.key
    expect_json '.error.name == "VK_ERROR_FILE_EXISTS"'
    run 2 "${dev[@]}" key import e.qms empty.key

    # Keys a lock would refuse are refused before anything is sent: their form and size are
    # checked against what the name's ending calls for.
    openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:512 -out rsa512.pem 2>/dev/null
    openssl genpkey -algorithm ED25519 -out ed.pem 2>/dev/null
    openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-384 -out p384.pem 2>/dev/null
    openssl pkey -in ec.pem -aes128 -passout pass:secret -out ec-encrypted.pem
    head -c 15 /dev/urandom >aes15.key
    head -c 20 /dev/urandom >random20.key
    clear_transcripts k
    local name file why
    while IFS='|' read -r name file why; do
        run 2 "${dev[@]}" key import "$name" "$file"
        expect_err "$why"
    done <<'BAD_KEYS'
short.qms|aes15.key|short.qms takes an AES key of 16, 24 or 32 bytes; aes15.key holds 15
pub.qmp|rsa-pub.pem|pub.qmp takes a private key
locked.qmp|ec-encrypted.pem|locked.qmp takes a private key
priv.qmv|rsa.pem|priv.qmv takes a public key
small.qmp|rsa512.pem|rsa512.pem holds an RSA key of 512 bits
ed.qmp|ed.pem|ed.pem holds a key of the type ED25519
curve.key|p384.pem|p384.pem holds an EC key on the curve secp384r1
odd.key|random20.key|random20.key is no key a lock takes
BAD_KEYS
    [[ -z $(opcodes k) ]] || fail "refused keys were sent: $(opcodes k)"
    # The same in a manifest, at the member that names the key.
    printf '{\n  "keys": [{"name": "short.qms", "file": "aes15.key"}]\n}\n' >bad-key.json
    run 2 provision --yes bad-key.json
    expect_err "bad-key.json:2:"
    expect_err "short.qms takes an AES key"
    run 0 --json "${dev[@]}" file ls
    expect_json '[.files[] | select(.type == "key") | .name] == ["sign.qmp", "rsa1024.qmp", "ec.qmp", "aes.qms", "mac.qmh"]'
    run 1 --json "${user[@]}" file read sign.qmp
    expect_json '.error.name == "VK_ERROR_FILE_PRIVILEGE"'

    # AES: ECB, CBC over several pieces, both ways; the IV must be whole.
    head -c 4000 /dev/urandom >m4000
    run 0 "${user[@]}" encrypt aes.qms -i m4000 -o ecb
    cmp -s ecb <(openssl enc -aes-128-ecb -nopad -K $aes -in m4000) || fail "ECB differs from openssl's"
    run 0 "${user[@]}" encrypt aes.qms --cbc --iv $iv -i m4000 -o cbc
    cmp -s cbc <(openssl enc -aes-128-cbc -nopad -K $aes -iv $iv -in m4000) || fail "CBC differs from openssl's"
    stdin=cbc run 0 "${user[@]}" decrypt aes.qms --cbc --iv $iv
    cmp -s out m4000 || fail "CBC decryption does not give the plaintext back"
    head -c 32 m4000 >m32
    run 0 --json "${user[@]}" decrypt aes.qms -i m32
    expect_json ".hex == \"$(openssl enc -d -aes-128-ecb -nopad -K $aes -in m32 | od -An -v -tx1 | tr -d ' \n')\""
    run 2 "${user[@]}" encrypt aes.qms --cbc --iv "${iv:0:30}" -i m32
    expect_err "16-byte IV"
    run 2 "${user[@]}" encrypt aes.qms --cbc --iv "${iv}00" -i m32
    run 2 "${user[@]}" encrypt aes.qms --cbc -i m32
    run 2 "${user[@]}" encrypt aes.qms --iv $iv -i m32
    run 2 "${user[@]}" encrypt aes.qms --cbc --iv $iv --rsa -i m32
    head -c 20 m4000 >m20
    run 1 --json "${user[@]}" encrypt aes.qms -i m20
    expect_json '.error.name == "VK_ERROR_DATA_LENGTH"'

    # RSA with and without padding, both ways.
    head -c 100 /dev/urandom >p100
    run 0 "${user[@]}" encrypt sign.qmp --rsa -i p100 -o rsa.bin
    cmp -s <(openssl pkeyutl -decrypt -inkey rsa.pem -in rsa.bin) p100 || fail "openssl decrypts the lock's RSA otherwise"
    openssl pkeyutl -encrypt -pubin -inkey rsa-pub.pem -in p100 -out by-openssl.bin
    run 0 "${user[@]}" decrypt sign.qmp --rsa -i by-openssl.bin
    cmp -s out p100 || fail "the lock decrypts openssl's RSA otherwise"
    { head -c 127 /dev/zero; printf '\x2a'; } >raw128
    run 0 "${user[@]}" encrypt rsa1024.qmp --rsa --no-padding -i raw128 -o raw.bin
    cmp -s <(openssl pkeyutl -decrypt -pkeyopt rsa_padding_mode:none -inkey rsa1024.pem -in raw.bin) raw128 ||
        fail "raw RSA differs"
    run 2 "${user[@]}" encrypt sign.qmp --no-padding -i raw128

    # Signatures: the lock hashes short data itself; long data is hashed by the program.
    head -c 5000 /dev/urandom >long
    head -c 300 long >short
    local hash data
    for hash in sha1 sha256 md5; do
        for data in short long; do
            run 0 "${user[@]}" sign sign.qmp --hash $hash -i $data -o sig
            openssl dgst -$hash -verify rsa-pub.pem -signature sig $data >/dev/null ||
                fail "openssl does not verify the $hash signature of $data"
            run 0 "${user[@]}" verify sign.qmp --hash $hash --signature sig -i $data
        done
    done
    run 1 --json "${user[@]}" verify sign.qmp --hash md5 --signature sig -i short
    expect_json '.error.name == "VK_ERROR_REQ_IDENTIFY" and .error.verified == false'
    run 1 "${user[@]}" verify sign.qmp --hash md5 --signature sig -i short
    expect_err "the signature does not verify"
    openssl dgst -sha256 -sign rsa.pem -out openssl.sig short
    run 0 --json "${user[@]}" verify sign.qmp --hash sha256 --signature openssl.sig -i short
    expect_json '.verified == true'
    stdin=short run 0 "${user[@]}" sign ec.qmp --hash sha256 -o ec.sig
    openssl dgst -sha256 -verify ec-pub.pem -signature ec.sig short >/dev/null || fail "openssl does not verify ECDSA"
    run 2 "${user[@]}" sign sign.qmp --hash sha512 -i short
    run 2 "${user[@]}" sign sign.qmp -i short

    # HMAC, in one command and staged.
    for data in short long; do
        run 0 "${user[@]}" hmac mac.qmh -i $data
        cmp -s out <(openssl dgst -sha256 -mac HMAC -macopt key:velkor-hmac-key -binary $data) ||
            fail "HMAC of $data differs from openssl's"
    done
    run 1 --json "${user[@]}" hmac aes.qms -i short
    expect_json '.error.name == "VK_ERROR_KEY_TYPE"'
    run 2 --json hmac mac.qmh -i short
    expect_json '.error.name == "usage" and (.error.message | contains("no user PIN"))'
}

# The files a manifest names: PINs, a seed, 16 KiB of contents, a PEM key and an HMAC key.
write_manifest_files() {
    write_pin_files
    printf 'my product seed' >product.seed
    head -c 16384 /dev/urandom >conf.bin
    openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:2048 -out sign-key.pem 2>/dev/null
    openssl pkey -in sign-key.pem -pubout -out sign-pub.pem
    printf 'velkor-hmac-key' >mac.key
    cat >manifest.json <<'JSON'
{
  "developer_pin": { "current_file": "dev.pin", "new_file": "dev-new.pin", "retries": 10 },
  "user_pin":      { "current_file": "user.pin", "new_file": "user-new.pin", "retries": "0x5" },
  "pid_seed_file": "product.seed",
  "files": [
    { "name": "conf.bin", "access": "readonly", "contents_file": "conf.bin" },
    { "name": "notes.txt", "size": 100 }
  ],
  "keys": [
    { "name": "sign.qmp", "file": "sign-key.pem" },
    { "name": "mac.qmh",  "file": "mac.key" }
  ]
}
JSON
}

serial_of() {
    "$sim" list | awk -v name="$1" '$1 == name { print toupper(substr($6, 8)) }'
}

# Opcodes that change a lock: PIN change, PID, reset, file creation, writing, deletion.
readonly changing_opcodes='0x22|0x2E|0x32|0x34|0x35'

test_provision() {
    mkdir manifest && cd manifest
    write_manifest_files
    cd "$work"
    for lock in p1 p2 p3 p4; do
        "$sim" new $lock --pid 0x1111 >/dev/null
    done
    # p2 has another developer PIN than the manifest's; p4 answers nothing but refusals.
    "$sim" pin p2 developer 000000000000000000000000 >/dev/null
    "$sim" fault p4 status 0xA008 100000 >/dev/null
    run 1 --json provision manifest/manifest.json
    expect_json '.succeeded == 2 and .failed == 2 and (.locks | length) == 4'
    expect_json '[.locks[] | .ok] == [true, false, true, false]'
    expect_json '.locks[0].steps_done == 7 and .locks[0].changed == 7 and .locks[0].failure == null'
    expect_json '[.locks[0].steps[] | [.step, .file, .detail]] == [["developer_pin", null, "changed"],
        ["user_pin", null, "changed"], ["pid", null, .locks[0].steps[2].detail], ["file", "conf.bin", "created"],
        ["file", "notes.txt", "created"], ["key", "sign.qmp", "imported"], ["key", "mac.qmh", "imported"]]'
    expect_json '.locks[1].steps_done == 0 and .locks[1].failure.step == "developer_pin"
        and .locks[1].failure.code == 40966 and .locks[1].failure.name == "VK_ERROR_PIN"
        and .locks[1].failure.tries_left == 14'
    expect_json '.locks[3].serial == null and .locks[3].path == "sim:hid:p4" and .locks[3].failure.step == "identify"'
    expect_err "provisioning failed on 2 of 4 locks"
    run 1 provision manifest/manifest.json
    grep -q "^sim:hid:p4  *failed  0/7 .*identify" out || fail "table: $(cat out)"
    grep -q "developer PIN: 0xA006 VK_ERROR_PIN: PIN error, 13 tries left" out || fail "table: $(cat out)"
    "$sim" fault p4 clear >/dev/null

    # What the provisioned locks hold.
    local p1 p3
    p1=$(serial_of p1) p3=$(serial_of p3)
    local new=(--developer-pin-file manifest/dev-new.pin)
    run 0 --lock $p1 "${new[@]}" --json info
    expect_json '.developer_pin_changed == true and .user_pin_changed == true'
    local pid
    pid=$(jq -r .pid out)
    run 0 --lock $p3 --json info
    expect_json ".pid == \"$pid\""
    run 0 --lock $p3 --user-pin-file manifest/user-new.pin file read conf.bin -o p3-conf
    cmp -s p3-conf manifest/conf.bin || fail "p3's conf.bin differs"
    run 0 --lock $p1 "${new[@]}" --json file ls
    expect_json '[.files[] | [.name, .type, .access, .size]] == [["conf.bin", "data", "readonly", 16384],
        ["notes.txt", "data", "readwrite", 100], ["sign.qmp", "key", "none", '"$(stat -c %s manifest/sign-key.pem)"'],
        ["mac.qmh", "key", "none", 15]]'
    run 0 --lock $p1 --user-pin-file manifest/user-new.pin sign sign.qmp --hash sha256 -i manifest/conf.bin -o sig
    openssl dgst -sha256 -verify manifest/sign-pub.pem -signature sig manifest/conf.bin >/dev/null ||
        fail "the provisioned key does not sign as openssl's key"

    # A re-run changes nothing on the provisioned locks; the PID's seed is sent again.
    clear_transcripts p1 p3
    run 0 --json --pid "$pid" provision manifest/manifest.json
    expect_json '(.locks | length) == 2 and all(.locks[]; .ok and .changed == 0 and .steps_done == 7)'
    expect_json '[.locks[0].steps[].result] | unique == ["left"]'
    for lock in p1 p3; do
        ! grep -qE "$changing_opcodes" <<<"$(opcodes $lock)" || fail "the re-run changed $lock: $(opcodes $lock)"
    done

    # Contents that drifted are written where they differ; --replace-keys imports the keys again.
    printf 'X' >x
    run 0 --lock $p3 "${new[@]}" file write conf.bin -i x --offset 5000
    clear_transcripts p3
    run 0 --json --lock $p3 provision manifest/manifest.json --replace-keys
    expect_json '[.locks[0].steps[] | select(.result == "changed") | [.file, .detail]] ==
        [["conf.bin", "rewritten"], ["sign.qmp", "replaced"], ["mac.qmh", "replaced"]]'
    [[ $("$sim" transcript p3 | jq -r 'select(.opcode == "0x34") | .payload[0:8]' | head -1) == 88130000 ]] ||
        fail "the drifted byte was not rewritten alone at offset 5000"
    [[ $("$sim" transcript p3 | jq -r 'select(.opcode == "0x34")' | jq -s 'length') == 3 ]] ||
        fail "more was written than the drifted byte and the two keys"
    run 0 --lock $p3 --user-pin-file manifest/user-new.pin file read conf.bin -o p3-conf
    cmp -s p3-conf manifest/conf.bin || fail "p3's conf.bin was not put back"

    # Manifests that do not check out touch no lock: each is refused at its line and column.
    clear_transcripts p1 p2 p3 p4
    local cases=(
        '{"files": [{"name": "a", "sise": 3}]}|1:26|unknown member'
        '{"developer_pin": {"current_file": "manifest/dev.pin"},
  "colour": "blue"}|2:3|unknown member'
        '{"files": [ {"name": "a", "size": 3} |2:1|syntax error'
        '{"files": [{"name": "a", "size": 12x}]}|1:36|syntax error'
        '{"files": {"name": "a"}}|1:11|must be an array'
        '{"keys": [{"name": "k.qmh", "file": "manifest/mac.key", "file": "x"}]}|1:57|given twice'
        '{"keys": [{"name": "k.qmh", "file": "nothing.key"}]}|1:37|cannot read'
        '{"user_pin": {"current_file": "manifest/dev.pin"}}|1:31|must hold a PIN of 8 characters'
        '{"user_pin": {}}|1:14|give'
        '{"pid_seed_file": "manifest/short.seed"}|1:19|seed of 4 to 32 bytes'
        '{"files": [{"name": "a", "size": "0x10000000000"}]}|1:34|must be a number'
        '{"files": [{"name": "a", "size": -1}]}|1:34|must be a number'
        '{"files": [{"size": 3}]}|1:12|is missing'
        '{"files": [{"name": "a", "size": 1}, {"name": "A", "size": 1}]}|1:47|named twice'
        '{"user_pin": {"current_file": "manifest/user.pin", "retries": 3}}|1:52|give'
        '[]|1:1|must be an object'
    )
    printf 'abc' >manifest/short.seed
    local case text at message
    for case in "${cases[@]}"; do
        text=${case%%|*} at=${case#*|} message=${at#*|} at=${at%%|*}
        printf '%s\n' "$text" >bad.json
        run 2 --json provision bad.json
        expect_json ".error.name == \"manifest\" and .error.file == \"bad.json\" and
            \"\(.error.line):\(.error.column)\" == \"$at\" and (.error.message | contains(\"$message\"))"
        run 2 provision bad.json
        expect_err "bad.json:$at: "
    done
    # Nesting and size are bounded, refused where the bound is crossed.
    { printf '{"files": '; printf '[%.0s' {1..100}; } >deep.json
    { yes '{}' || true; } | head -c 17000000 >huge.json
    for case in deep.json:1:74:"nested deeper than 64 levels" huge.json:5592406:2:"larger than 16 MiB"; do
        IFS=: read -r file line column message <<<"$case"
        run 2 --json provision $file
        expect_json ".error.line == $line and .error.column == $column and .error.message == \"$message\""
    done
    for lock in p1 p2 p3 p4; do
        [[ -z $("$sim" transcript $lock) ]] || fail "a refused manifest reached $lock"
    done

    # A line per lock on a terminal.
    script -qec "$(printf '%q ' "$cli" --pid "$pid" provision --yes manifest/manifest.json)" /dev/null </dev/null >tty-out ||
        fail "provision on a terminal failed: $(cat tty-out)"
    [[ $(grep -o "[0-9A-F]\{32\}  done (7 steps)" tty-out | sort -u | wc -l) == 2 ]] ||
        fail "no progress line per lock: $(cat tty-out)"

    # A blocked user PIN: the developer PIN sets the new one without it.
    "$sim" new p5 --pid 0x5555 >/dev/null
    local p5
    p5=$(serial_of p5)
    run 0 --lock $p5 --developer-pin-file manifest/dev.pin pin change user --new-pin-file manifest/user.pin --retries 1
    run 1 --lock $p5 --user-pin-file manifest/wrong-user.pin pin verify user
    expect_err "no tries left"
    run 0 --json --lock $p5 provision manifest/manifest.json
    expect_json '.locks[0].ok and .locks[0].steps[1].detail == "changed"'
    run 0 --json --lock $p5 --user-pin-file manifest/user-new.pin info
    expect_json '.user_pin_tries_left == 5'
}

# Runs velkor-cli on a terminal and types the answer once it has asked.
#   type_on_terminal ANSWER ARGS...    (exit status as the program's)
type_on_terminal() {
    local answer=$1
    shift
    rm -f tty-in tty-out
    mkfifo tty-in
    script -qfec "$(printf '%q ' "$cli" "$@")" /dev/null <tty-in >tty-out 2>&1 &
    local session=$!
    exec 3>tty-in
    local tries=0
    until grep -q "PIN: " tty-out 2>/dev/null; do
        ((++tries < 200)) || fail "no prompt came: $(cat tty-out)"
        sleep 0.05
    done
    printf '%s\n' "$answer" >&3
    exec 3>&-
    local status=0
    wait $session || status=$?
    cat tty-out >>all-output
    return $status
}

test_secrets() {
    local user_pin='Qz7kP2xW' developer_pin='Zebra-Quokka-7788-Walrus' mine
    mkdir manifest && cd manifest
    write_manifest_files
    printf '%s\n' "$user_pin" >user-new.pin
    printf '%s\n' "$developer_pin" >dev-new.pin
    cd "$work"
    "$sim" new s1 --pid 0x1111 >/dev/null
    "$sim" new s2 --pid 0x1111 >/dev/null
    run 0 --json provision manifest/manifest.json
    run 0 provision manifest/manifest.json
    mine=$(serial_of s1)
    run 0 --lock "$mine" --developer-pin-file manifest/dev-new.pin --json info
    VELKOR_DEVELOPER_PIN=$developer_pin run 0 --lock "$mine" --json pin verify developer
    VELKOR_USER_PIN=$user_pin run 0 --lock "$mine" pin verify user
    VELKOR_USER_PIN=${user_pin}9 run 1 --lock "$mine" --json pin verify user
    run 1 --lock "$mine" --user-pin-file manifest/user.pin pin verify user
    ! grep -q warning err || fail "a warning about a private PIN file: $(cat err)"
    run 2 --lock "$mine" --user-pin-file manifest/conf.bin pin verify user
    # A PIN file other users may read still works, with a warning.
    cp manifest/user-new.pin open.pin
    chmod 644 open.pin
    run 0 --lock "$mine" --user-pin-file open.pin pin verify user
    expect_err "warning: other users may read the PIN file open.pin"
    # On a terminal the PIN is asked without echo.
    type_on_terminal "$user_pin" --lock "$mine" pin verify user || fail "the PIN typed on the terminal did not verify"
    grep -q "user PIN verified" tty-out || fail "no verification after the prompt: $(cat tty-out)"
    ! type_on_terminal "${user_pin:0:7}" --lock "$mine" pin verify user || fail "a short PIN verified"
    type_on_terminal "$developer_pin" --lock "$mine" pin change developer --new-pin-file manifest/dev-new.pin ||
        fail "pin change with the old PIN typed failed"
    "$sim" show s1 >>all-output
    "$sim" transcript s1 >>all-output
    "$sim" transcript s2 >>all-output
    [[ -s all-output ]] || fail "nothing was collected"
    for pin in "$user_pin" "$developer_pin" 27182818 314159265358979323846264 "my product seed"; do
        ! grep -qF -- "$pin" all-output || fail "a secret ($pin) appears in an output"
    done
}

# -v and -vv: each exchange with its command and status on stderr, and never a PIN in any form.
# --wait: a lock plugged in by another process while the command waits.
test_verbose() {
    write_pin_files
    "$sim" new v1 --pid 0x2222 >/dev/null
    run 0 -v --user-pin-file user.pin --developer-pin-file dev.pin file ls
    grep -qE "^vk: handle [0-9]+: verify PIN 0x21 flag 0x01, 8 bytes sent: 0x0000 VK_SUCCESS, 0 bytes back, [0-9.]+ ms$" err ||
        fail "no user PIN verification in -v: $(cat err)"
    grep -q "verify PIN 0x21 flag 0x02, 24 bytes sent: 0x0000 VK_SUCCESS" err || fail "no developer PIN in -v: $(cat err)"
    grep -q "file name at 0x31" err || fail "no listing command in -v: $(cat err)"
    ! grep -q "^vk: open" err || fail "-v shows the opens of -vv: $(cat err)"
    # After the command too, and twice for the opens and closes; a refused PIN shows its status.
    VELKOR_USER_PIN=27182819 run 1 file ls -vv
    grep -q "verify PIN 0x21 .*VK_ERROR_PIN" err || fail "no refused verification in -vv: $(cat err)"
    grep -q "^vk: open sim:hid:v1 shared: 0x0000 VK_SUCCESS" err || fail "no open in -vv: $(cat err)"
    grep -q "^vk: close handle" err || fail "no close in -vv: $(cat err)"
    run 0 -vv --developer-pin-file dev.pin pin change user --new-pin-file user-new.pin
    run 0 -vv --user-pin-file user-new.pin pin verify user
    local pin
    for pin in 27182818 27182819 314159265358979323846264 NEWUSER1; do
        ! grep -qiF -e "$pin" -e "$(printf %s "$pin" | od -An -v -tx1 | tr -d ' \n')" all-output ||
            fail "the PIN $pin shows in -v output"
    done

    # Already attached: no wait; none coming: exit status 3 once the time is up.
    run 0 --wait 0 --pid 0x2222 --json info
    run 3 --wait 1 --pid 0x7777 info
    expect_err "no lock with the PID 0x00007777 was plugged in within 1 second"
    run 2 --wait soon info
    (sleep 1 && "$sim" new w1 --pid 0x7777 >/dev/null) &
    local creator=$!
    run 0 --wait 60 --pid 0x7777 --json info
    wait $creator
    expect_json '.pid == "0x00007777"'
}

# The bash completion as bash runs it: COMP_WORDS and COMP_CWORD set, the function called, the
# words it offers in COMPREPLY.
#   complete_words WORD...    (the last word is the one completed; the offers go to stdout)
complete_words() {
    bash -c 'source "$1"; shift; COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); _velkor_cli
        printf "%s\n" "${COMPREPLY[@]}"' completion "$completion_file" "$cli" "$@" 2>completion-err
    [[ ! -s completion-err ]] || fail "completion of $* wrote to stderr: $(cat completion-err)"
}

# The offers of the completion, on one line, sorted.
offers() {
    complete_words "$@" | sort | tr '\n' ' '
}

test_completion() {
    "$sim" new c1 --pid 0x3333 >/dev/null
    "$sim" new c2 --pid 0x4444 >/dev/null
    local c1 c2 line
    c1=$(serial_of c1) c2=$(serial_of c2)
    [[ $(offers --lock "") == "$(printf '%s\n' "$c1" "$c2" | sort | tr '\n' ' ')" ]] ||
        fail "--lock offers $(offers --lock ''), not the serials $c1 $c2"
    [[ $(offers --json --lock "${c2:0:3}") == "$c2 " ]] || fail "--lock ${c2:0:3} offers $(offers --lock "${c2:0:3}")"
    [[ $(offers --pid "") == "0x00003333 0x00004444 " ]] || fail "--pid offers $(offers --pid '')"
    # A lock that does not answer holds up the listing past the completion's bound: the completion
    # then offers what it got in time (nothing, or the lock that answers), quietly.
    "$sim" fault c1 drop 1000000 >/dev/null
    line=$(offers --lock "")
    [[ $line == "$c2 " || $line == " " ]] || fail "--lock with a silent lock offers $line"
    "$sim" fault c1 clear >/dev/null

    while IFS='|' read -r words expected unexpected; do
        read -ra words <<<"$words"
        [[ ${words[-1]} == "''" ]] && words[-1]=""
        line=" $(offers "${words[@]}")"
        for word in $expected; do
            [[ $line == *" $word "* ]] || fail "completing ${words[*]} offers no $word:$line"
        done
        for word in $unexpected; do
            [[ $line != *" $word "* ]] || fail "completing ${words[*]} offers $word:$line"
        done
    done <<'CASES'
--|--json --lock --wait --verbose --version|
ch|check|
info --j|--json|
file ls --|--json --lock --pid --wait --verbose --user-pin-file|--version
check --|--write-test --json --lock|
pin verify ''|user developer|
pin verify user ''||user developer
pin verify --json developer ''||user developer
pin change user --|--retries --new-pin-file --json|
pin change --retries 5 developer ''||user developer
--lock 0011 pin ''|verify change|
--wait 5 -v file ''|ls new read write rm|
provision --|--replace-keys --yes --lock|
CASES
}

# Locks that drop every request, listed first: each other lock is identified on its own.
test_faulty() {
    local lock
    for lock in a0 a1 b1 c2; do
        "$sim" new $lock --pid 0x1111 >/dev/null
    done
    "$sim" fault a0 drop 1000000 >/dev/null
    "$sim" fault a1 drop 1000000 >/dev/null
    local b1 c2
    b1=$(serial_of b1) c2=$(serial_of c2)

    run 0 --json list
    expect_json "[.[].serial] == [null, null, \"$b1\", \"$c2\"]"
    expect_json '[.[].state] == ["unidentified", "unidentified", "ready", "ready"]'
    expect_json '[.[].path] == ["sim:hid:a0", "sim:hid:a1", "sim:hid:b1", "sim:hid:c2"]'
    expect_json 'all(.[0:2][]; .error.code > 0 and (.error.name | startswith("VK_")))'
    expect_json 'all(.[2:][]; has("error") | not)'
    run 0 list
    grep -q "^$b1  0x00001111  .*ready$" out || fail "list text: $(cat out)"
    grep -qE "^    sim:hid:a1: 0x[0-9A-F]{4} VK_" out || fail "list text names no failure: $(cat out)"

    # Provisioning: the locks that answer are provisioned; the report tells which lock stopped the
    # listing before a lock that failed as well.
    printf '314159265358979323846264\n' >dev.pin
    printf '{ "developer_pin": { "current_file": "dev.pin" } }\n' >manifest.json
    run 1 --json provision manifest.json
    expect_json '[.locks[].ok] == [false, false, true, true] and .succeeded == 2'
    expect_json '[.locks[0:2][].failure.step] == ["identify", "identify"] and .locks[0].failure.code > 0'
    expect_json '.locks[0].failure.after_failure_of == null and .locks[1].failure.after_failure_of == "sim:hid:a0"'
    run 1 provision manifest.json
    grep -q "^sim:hid:a1  *failed .*identify: 0x.*(listed after the lock at sim:hid:a0" out ||
        fail "table: $(cat out)"

    # A lock whose communication mutex another program holds is listed as busy, never unidentified.
    "$sim" new d3 --pid 0x1111 >/dev/null
    perl -MFcntl -e 'open(my $f, "+<", $ARGV[0]) or die "open: $!";
        my $range = pack("s s x4 q q i x4", F_WRLCK, 0, 0x100, 1, 0);
        fcntl($f, F_SETLK, $range) or die "lock: $!";
        $| = 1; print "held\n"; sleep 60' "$VELKOR_SIM_DIR/.store/d3.vklock" >held &
    local holder=$!
    for _ in $(seq 100); do [[ -s held ]] && break; sleep 0.1; done
    [[ -s held ]] || fail "the holder did not take the lock's mutex"
    VELKOR_NAMED_WAIT_MS=300 run 0 --json list
    kill "$holder"
    expect_json '.[] | select(.path == "sim:hid:d3") | .state == "busy" and .error.code == 8202'
}

# The state check must leave alone: PINs with their tries, and the files with their contents.
lock_state() {
    "$sim" show "$1" | jq -c '{pins, files: .filesystem.files}'
}

# The results of the steps of the last JSON check, as "step:result" words in their order.
step_results() {
    jq -r '[.steps[] | "\(.step):\(.result)"] | join(" ")' out
}

test_check() {
    write_pin_files
    "$sim" new a --pid 0x1234 >/dev/null
    local user=(--user-pin-file user.pin) dev=(--developer-pin-file dev.pin)
    run 0 "${dev[@]}" file new open.bin 3000 --read-only
    head -c 3000 /dev/urandom >data
    stdin=data run 0 "${dev[@]}" file write open.bin
    run 0 "${dev[@]}" file new secret.bin 10 --access none
    printf 'raw-hmac-key' >mac.key
    run 0 "${dev[@]}" key import mac.qmh mac.key
    local before
    before=$(lock_state a)
    clear_transcripts a

    # Without a PIN nor a terminal: what needs no PIN, nothing else.
    run 0 --json check
    expect_json '.passed == true and .lock.pid == "0x00001234" and .counts.failed == 0'
    [[ $(step_results) == "open:passed identity:passed status:passed pin_state:passed user_pin:skipped files:skipped file_reads:skipped timing:passed" ]] ||
        fail "steps without a PIN: $(step_results)"
    expect_json '(.steps[] | select(.step == "user_pin") | .reason | test("user PIN"))'
    expect_json '(.steps[] | select(.step == "timing") | .details.requests == 10 and .details.ms_per_request > 0)'
    expect_json '(.steps[] | select(.step == "pin_state") | .details.user.tries_left == 15 and .details.developer.changed == false)'

    # With the user PIN: the files listed and every one a user may read read whole.
    run 0 --json "${user[@]}" check
    expect_json '(.steps[] | select(.step == "files") | .details.count == 3)'
    expect_json '(.steps[] | select(.step == "file_reads") | .details.bytes == 3000 and
        ([.details.files[] | select(.bytes != null) | .name] == ["open.bin"]))'
    run 0 "${user[@]}" check
    grep -q "^passed   read every readable file" out || fail "no read step in the text report: $(cat out)"
    grep -q "^8 passed, 0 failed, 0 skipped" out || fail "text report's count: $(cat out)"
    [[ $(lock_state a) == "$before" ]] || fail "check changed the lock: $(lock_state a)"
    [[ $(opcodes a) != *0x32* && $(opcodes a) != *0x34* && $(opcodes a) != *0x35* ]] ||
        fail "check sent a command that changes files: $(opcodes a)"

    # A wrong user PIN fails its step, says what it means and leaves the rest to what needs no PIN.
    run 1 --json --user-pin-file wrong-user.pin check
    expect_json '.passed == false and .counts.failed == 1'
    expect_json '(.steps[] | select(.step == "user_pin") | .error.code == 40966 and (.likely_cause | test("try")))'
    expect_json '(.steps[] | select(.step == "files") | .result == "skipped")'
    run 1 --user-pin-file wrong-user.pin check
    grep -q "^FAILED   verify the user PIN" out && grep -q "likely: " out || fail "text of a failed step: $(cat out)"
    "$sim" pin a user 27182818 >/dev/null # all tries back

    # A PIN with one try left is not risked, even when it is given.
    run 0 "${dev[@]}" pin change user --retries 1 --new-pin-file user.pin
    before=$(lock_state a)
    run 0 --json "${user[@]}" check
    expect_json '(.steps[] | select(.step == "user_pin") | .result == "skipped" and (.reason | test("one try left")))'
    [[ $(lock_state a) == "$before" ]] || fail "check with one try left changed the lock"
    "$sim" pin a user 27182818 >/dev/null

    # The write test: a scratch file out and back, then gone; a file of its name is left alone.
    run 2 --json check --write-test
    expect_json '.error.name == "usage"'
    run 0 "${dev[@]}" file new velkor-check 4 --read-only
    before=$(lock_state a)
    clear_transcripts a
    run 0 --json "${user[@]}" "${dev[@]}" check --write-test
    expect_json '(.steps[] | select(.step == "scratch_file") | .result == "passed" and .details.name == "velkor-check1")'
    [[ $(lock_state a) == "$before" ]] || fail "the write test left the lock changed: $(lock_state a)"
    [[ $(opcodes a) == *0x32*0x34*0x35* ]] || fail "the write test did not create, write and delete: $(opcodes a)"
}

# check through the real hidraw backend, the kernel and libudev played by a preloaded stand-in.
test_hidraw_check() {
    local standin=$work/standin
    mkdir -p "$standin/sim" "$standin/dev"
    if ! mknod "$standin/dev/probe" c 1 3 2>/dev/null; then
        echo "cli hidraw_check: making device nodes is not permitted here: not tried"
        exit 0
    fi
    rm "$standin/dev/probe"
    write_pin_files
    VELKOR_SIM_DIR=$standin/sim "$sim" new a --pid 0x1234 >/dev/null
    export VELKOR_SIM_DIR= VELKOR_HIDRAW_STANDIN=$standin LD_PRELOAD=$standin_library
    run 0 --json --user-pin-file user.pin --developer-pin-file dev.pin check --write-test
    expect_json ".passed == true and .counts.skipped == 0 and .lock.path == \"$standin/dev/hidraw-a\""
}

case $section in
commands) test_commands ;;
faulty) test_faulty ;;
crypto) test_crypto ;;
provision) test_provision ;;
secrets) test_secrets ;;
verbose) test_verbose ;;
completion) test_completion ;;
check) test_check ;;
hidraw_check) test_hidraw_check ;;
*) fail "unknown section $section" ;;
esac
echo "cli $section: passed"
