// The resident program's key operations on a lock's state: which key file
// serves which operation, what the lock computes (checked with OpenSSL), and
// the staged HMAC's order.
#include "memory_lock.h"
#include "test_keys.h"

#include <gtest/gtest.h>

#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <string>

namespace vksim {
namespace {

using simtest::Answer;

// Zero-pads the name to 16 bytes, or cuts a longer name to 16.
Bytes name_field(const std::string &name) {
    Bytes field(name.begin(), name.end());
    field.resize(16, 0);
    return field;
}

// selector, 0, u16 length, u32 0, name, data: RSA, sign.
Bytes keyed(uint8_t selector, const std::string &name, const Bytes &data) {
    Bytes p;
    ByteWriter w(p);
    w.u8(selector);
    w.u8(0);
    w.u16(static_cast<uint16_t>(data.size()));
    w.u32(0);
    w.bytes(name_field(name));
    w.bytes(data);
    return p;
}

// Like keyed, but 16 zero bytes come before the name, making a 40-byte header. Mode 0 is the
// one-block AES-ECB case the first test runs.
Bytes symmetric(uint8_t mode, const std::string &name, const Bytes &data) {
    Bytes p;
    ByteWriter w(p);
    w.u8(mode);
    w.u8(0);
    w.u16(static_cast<uint16_t>(data.size()));
    w.u32(0);
    w.bytes(Bytes(16, 0));
    w.bytes(name_field(name));
    w.bytes(data);
    return p;
}

// The message always takes a zero-padded 256-byte slot, with its real length in the header and the
// signature after the slot. resize would cut a longer message while the header kept the full
// length, so messages passed here stay within 256 bytes.
Bytes verification(uint8_t hash, const std::string &name, const Bytes &message, const Bytes &signature) {
    Bytes p;
    ByteWriter w(p);
    w.u8(hash);
    w.u8(0);
    w.u16(static_cast<uint16_t>(message.size()));
    w.u16(static_cast<uint16_t>(signature.size()));
    w.u16(0);
    w.bytes(name_field(name));
    Bytes slot = message;
    slot.resize(256, 0);
    w.bytes(slot);
    w.bytes(signature);
    return p;
}

// Stage number (u32), chunk length, a zero u16, the name, then the chunk. The tests use stage 1 to
// start, 2 to add and 4 to finish.
Bytes hmac_stage(uint32_t stage, const std::string &name, const Bytes &chunk) {
    Bytes p;
    ByteWriter w(p);
    w.u32(stage);
    w.u16(static_cast<uint16_t>(chunk.size()));
    w.u16(0);
    w.bytes(name_field(name));
    w.bytes(chunk);
    return p;
}

Bytes sha256(const Bytes &data) {
    Bytes digest(32);
    EVP_Digest(data.data(), data.size(), digest.data(), nullptr, EVP_sha256(), nullptr);
    return digest;
}

// The zero at index 3 means the lock must take the key's length from the file rather than stop at
// a terminator. Only then does it match OpenSSL's HMAC over all 7 bytes.
const Bytes kHmacKey = {'k', 'e', 'y', 0, 1, 2, 3};

class ResidentKeys : public ::testing::Test {
protected:
    ResidentKeys() : lock(key_files()) {}

    // A 1 MiB capacity leaves room for the PEM and DER keys and for later add() calls. User level
    // lets the key operations run, and all six files get access 0.
    static LockState key_files() {
        LockState state = factory_state(1, 3, kLinkHid, Serial{});
        state.fs.capacity = 1 << 20;
        state.session.verified_pin = kLevelUser;
        for (const auto &[name, contents] :
             std::vector<std::pair<std::string, Bytes>>{{"aes.qms", Bytes(32, 0x11)},
                                                        {"mac.qmh", kHmacKey},
                                                        {"rsa.qmp", testkeys::rsa1024().private_pem},
                                                        {"rsa.qmv", testkeys::rsa1024().public_pem},
                                                        {"ec.qmp", testkeys::ec_p256().private_der},
                                                        {"ec.qmv", testkeys::ec_p256().public_pem}}) {
            state.fs.files.push_back(LockFileEntry{name, kKeyFile, 0, 0, contents});
        }
        return state;
    }
    // Each add goes through edit, in its own committed transaction, before the next command.
    void add(const std::string &name, const Bytes &contents, uint8_t type = kKeyFile) {
        lock.edit([&](LockState &state) {
            state.fs.files.push_back(LockFileEntry{name, type, 0, 0, contents});
        });
    }
    void set_level(uint8_t level) {
        lock.edit([&](LockState &state) { state.session.verified_pin = level; });
    }
    Answer run(uint8_t opcode, const Bytes &payload, const Sender &sender = Sender()) {
        return simtest::run_record(lock, opcode, payload, 0, sender);
    }
    simtest::MemoryLock lock;
};

TEST_F(ResidentKeys, TheKindOfKeyFollowsTheNameAndTheContents) {
    add("aes15.qms", Bytes(15, 1));
    add("garbage.qmp", Bytes(100, 'x'));
    add("pub-as-priv.qmp", testkeys::rsa1024().public_pem);
    add("rsa512.qmp", testkeys::rsa512().private_pem);
    add("p384.qmp", testkeys::ec_p384().private_pem);
    add("ed.qmp", testkeys::ed25519().private_pem);
    add("locked.qmp", testkeys::encrypted_rsa1024_pem());
    add("plain.dat", Bytes(16, 1), kDataFile);
    add("der-key", testkeys::rsa2048().private_der);
    add("raw-key", Bytes(24, 3));
    add("raw-odd", Bytes(20, 3));
    // The same SHA-256 digest is signed with selector 255, and one 16-byte block is encrypted with
    // mode 0, on every file. The extension and the contents together decide the outcome. "der-key"
    // and "raw-key" have no extension, yet one signs and the other encrypts by contents: 24 bytes
    // is an AES key length, and 20 bytes is not.
    const Bytes digest = sha256({1, 2, 3});
    const struct Case {
        const char *name;
        uint16_t sign_status;    // signing a digest: asymmetric private keys only
        uint16_t encrypt_status; // AES-ECB of one block
    } cases[] = {
        {"aes.qms", 0xA022, 0},
        {"aes15.qms", 0xA00E, 0xA00E},
        {"mac.qmh", 0xA022, 0xA022},
        {"rsa.qmp", 0, 0xA022},
        {"rsa.qmv", 0xA022, 0xA022},
        {"ec.qmp", 0, 0xA022},
        {"garbage.qmp", 0xA016, 0xA016},
        {"pub-as-priv.qmp", 0xA016, 0xA016},
        {"rsa512.qmp", 0xA00E, 0xA00E},
        {"p384.qmp", 0xA00E, 0xA00E},
        {"ed.qmp", 0xA00D, 0xA00D},
        {"locked.qmp", 0xA016, 0xA016},
        {"plain.dat", 0xA016, 0xA016},
        {"der-key", 0, 0xA022},
        {"raw-key", 0xA022, 0},
        {"raw-odd", 0xA016, 0xA016},
        {"missing", kBlockFileNotFound, kBlockFileNotFound},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(run(0x55, keyed(255, c.name, digest)).status, c.sign_status);
        EXPECT_EQ(run(0x51, symmetric(0, c.name, Bytes(16, 0))).status, c.encrypt_status);
    }
    // At level none the same encryption gets the status the file commands give at level none.
    set_level(kLevelNone);
    EXPECT_EQ(run(0x51, symmetric(0, "aes.qms", Bytes(16, 0))).status, 0xA008);
}

TEST_F(ResidentKeys, RsaTakesWhatFitsItsModulus) {
    // A 100-byte message is encrypted with PKCS #1 padding (selector 1) under the public file.
    // OpenSSL's decryption with the private key checks it, and then the lock decrypts it back.
    const Bytes message(100, 0x42);
    const Answer encrypted = run(0x53, keyed(1, "rsa.qmv", message));
    ASSERT_EQ(encrypted.status, 0);
    EXPECT_EQ(testkeys::openssl_rsa_decrypt(testkeys::rsa1024().private_pem, encrypted.data), message);
    const Answer decrypted = run(0x54, keyed(1, "rsa.qmp", encrypted.data));
    EXPECT_EQ(decrypted.status, 0);
    EXPECT_EQ(decrypted.data, message);

    // A 1024-bit key has a 128-byte modulus. PKCS #1 v1.5 needs 11 of those bytes, so 117 fit and
    // 118 do not. Raw mode (selector 0) takes exactly 128, so 127 are refused, and 128 bytes of
    // 0xFF exceed any 1024-bit modulus.
    Bytes past_modulus(128, 0xFF);
    const struct Case {
        const char *what;
        uint8_t opcode;
        Bytes payload;
        uint16_t status;
    } cases[] = {
        {"PKCS #1, 117 bytes", 0x53, keyed(1, "rsa.qmv", Bytes(117, 1)), 0},
        {"PKCS #1, 118 bytes", 0x53, keyed(1, "rsa.qmv", Bytes(118, 1)), 0xA005},
        {"raw, 127 bytes", 0x53, keyed(0, "rsa.qmv", Bytes(127, 1)), 0xA005},
        {"raw, past the modulus", 0x53, keyed(0, "rsa.qmv", past_modulus), 0xA009},
        {"decrypt, padding that does not check", 0x54, keyed(1, "rsa.qmp", Bytes(128, 1)), 0xA009},
        {"decrypt with the public key", 0x54, keyed(1, "rsa.qmv", encrypted.data), 0xA022},
        {"padding 2", 0x53, keyed(2, "rsa.qmv", message), 0xA00B},
        {"EC key", 0x53, keyed(1, "ec.qmv", message), 0xA00D},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(run(c.opcode, c.payload).status, c.status);
    }
}

TEST_F(ResidentKeys, SignaturesVerifyWithOpenSslAndOnTheLock) {
    const Bytes message = {'s', 'i', 'g', 'n', ' ', 'm', 'e'};
    const struct Case {
        const char *key;
        const char *public_key;
        const Bytes &public_pem;
        uint8_t hash;
        const char *digest;
    } cases[] = {
        {"rsa.qmp", "rsa.qmv", testkeys::rsa1024().public_pem, 0, "MD5"},
        {"rsa.qmp", "rsa.qmv", testkeys::rsa1024().public_pem, 2, "SHA256"},
        {"ec.qmp", "ec.qmv", testkeys::ec_p256().public_pem, 0, "MD5"},
        {"ec.qmp", "ec.qmv", testkeys::ec_p256().public_pem, 1, "SHA1"},
    };
    // Each signature is checked on the lock with the public file and with the private one. It is
    // then checked against the message with one bit flipped, which must fail.
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.key) + " " + c.digest);
        const Answer signature = run(0x55, keyed(c.hash, c.key, message));
        ASSERT_EQ(signature.status, 0);
        if (c.hash != 0) { // OpenSSL's ECDSA will not name MD5
            EXPECT_TRUE(testkeys::openssl_verifies(c.public_pem, c.digest, message, signature.data));
        }
        EXPECT_EQ(run(0x56, verification(c.hash, c.public_key, message, signature.data)).status, 0);
        EXPECT_EQ(run(0x56, verification(c.hash, c.key, message, signature.data)).status, 0);
        Bytes changed = message;
        changed[0] ^= 1;
        EXPECT_EQ(run(0x56, verification(c.hash, c.public_key, changed, signature.data)).status, 0xA017);
    }
    // RSA PKCS #1 v1.5 is deterministic: a digest signed as such is the same signature.
    EXPECT_EQ(run(0x55, keyed(255, "rsa.qmp", sha256(message))).data,
              run(0x55, keyed(2, "rsa.qmp", message)).data);
    EXPECT_EQ(run(0x55, keyed(255, "rsa.qmp", Bytes(17, 1))).status, 0xA005) << "no digest is 17 bytes";
    EXPECT_EQ(run(0x55, keyed(3, "rsa.qmp", message)).status, 0xA00A);
    // Selector 3 names no hash. 1645 bytes to hash get the same status as the 17-byte digest.
    EXPECT_EQ(run(0x55, keyed(2, "rsa.qmp", Bytes(1645, 1))).status, 0xA005);
}

TEST_F(ResidentKeys, StagedHmacKeepsItsOrder) {
    // 1900 bytes pass as one stage and 1902 do not, so part1 is a full stage and part2 a short
    // one.
    const Bytes part1(1900, 'a'), part2 = {'b', 'c'};
    Bytes whole = part1;
    whole.insert(whole.end(), part2.begin(), part2.end());
    Bytes expected(32);
    HMAC(EVP_sha256(), kHmacKey.data(), static_cast<int>(kHmacKey.size()), whole.data(), whole.size(),
         expected.data(), nullptr);

    // Adding or finishing before a start is refused, and a start answers with no data.
    EXPECT_EQ(run(0x57, hmac_stage(2, "mac.qmh", part1)).status, 0xA013) << "no start";
    EXPECT_EQ(run(0x57, hmac_stage(4, "mac.qmh", {})).status, 0xA013);
    ASSERT_EQ(run(0x57, hmac_stage(1, "mac.qmh", {})).data.size(), 0u);
    ASSERT_EQ(run(0x57, hmac_stage(2, "mac.qmh", part1)).status, 0);
    ASSERT_EQ(run(0x57, hmac_stage(2, "mac.qmh", part2)).status, 0);
    const Answer result = run(0x57, hmac_stage(4, "mac.qmh", {}));
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.data, expected);
    EXPECT_EQ(run(0x57, hmac_stage(4, "mac.qmh", {})).status, 0xA013) << "the finish ends it";
    EXPECT_EQ(run(0x57, hmac_stage(0, "mac.qmh", whole)).status, 0xA005) << "1902 bytes in one";

    add("other.qmh", Bytes(8, 1));
    ASSERT_EQ(run(0x57, hmac_stage(1, "mac.qmh", {})).status, 0);
    // A stage belongs to the key it was started with, so a chunk naming another key is refused.
    EXPECT_EQ(run(0x57, hmac_stage(2, "other.qmh", part2)).status, 0xA013) << "another key's stage";
    lock.run([](Lock &l) {
        l.power_off();
        return 0;
    });
    // power_off resets the session, as the state test shows, so the level is set again before the
    // finish is tried.
    set_level(kLevelUser);
    EXPECT_EQ(run(0x57, hmac_stage(4, "mac.qmh", {})).status, 0xA013) << "lost with power";

    ASSERT_EQ(run(0x57, hmac_stage(1, "mac.qmh", {})).status, 0);
    uint16_t status = 0;
    size_t staged = 0;
    // 64 KiB is 65536 bytes: 34 stages of 1900 make 64600 and are taken, and the 35th would make
    // 66500 and must be refused. If none were refused, the loop would end once staged passed 65536
    // with status still 0, failing the check.
    while (status == 0 && staged <= 64 * 1024) {
        status = run(0x57, hmac_stage(2, "mac.qmh", part1)).status;
        staged += part1.size();
    }
    EXPECT_EQ(status, 0xA005) << "the lock holds 64 KiB of a staged message";
    // Stage 3 is refused with a status of its own. An AES file gets the same status here as it
    // does for signing.
    EXPECT_EQ(run(0x57, hmac_stage(3, "mac.qmh", {})).status, 0xA004);
    EXPECT_EQ(run(0x57, hmac_stage(0, "aes.qms", part2)).status, 0xA022);
}

TEST_F(ResidentKeys, AStageFromAnotherSenderIsRefusedNotMixed) {
    // The same id on the USB link counts as another sender, because a sender is its link kind and
    // id together.
    const Sender first{LinkKind::hid, 101}, second{LinkKind::hid, 202}, first_on_usb{LinkKind::usb, 101};
    const Bytes part1(1900, 'a'), part2 = {'b', 'c'}, stray(5, 'x');
    const auto mac_of = [](const Bytes &message) {
        Bytes mac(32);
        HMAC(EVP_sha256(), kHmacKey.data(), static_cast<int>(kHmacKey.size()), message.data(), message.size(),
             mac.data(), nullptr);
        return mac;
    };
    Bytes whole = part1;
    whole.insert(whole.end(), part2.begin(), part2.end());

    ASSERT_EQ(run(0x57, hmac_stage(1, "mac.qmh", {}), first).status, 0);
    ASSERT_EQ(run(0x57, hmac_stage(2, "mac.qmh", part1), first).status, 0);
    EXPECT_EQ(run(0x57, hmac_stage(2, "mac.qmh", stray), second).status, 0xA013);
    EXPECT_EQ(run(0x57, hmac_stage(2, "mac.qmh", stray), first_on_usb).status, 0xA013);
    EXPECT_EQ(run(0x57, hmac_stage(4, "mac.qmh", {}), second).status, 0xA013);
    ASSERT_EQ(run(0x57, hmac_stage(2, "mac.qmh", part2), first).status, 0);
    const Answer mac = run(0x57, hmac_stage(4, "mac.qmh", {}), first);
    ASSERT_EQ(mac.status, 0);
    // The stray stages were refused without effect, so the MAC covers part1 and part2 alone.
    EXPECT_EQ(mac.data, mac_of(whole)) << "nothing of the other senders' stages is in it";

    // A start replaces what another sender staged; that sender's stages are refused from then on.
    ASSERT_EQ(run(0x57, hmac_stage(1, "mac.qmh", {}), first).status, 0);
    ASSERT_EQ(run(0x57, hmac_stage(2, "mac.qmh", stray), first).status, 0);
    // The second sender's start discards the first sender's stray data, so the final MAC is over
    // part2 alone.
    ASSERT_EQ(run(0x57, hmac_stage(1, "mac.qmh", {}), second).status, 0);
    EXPECT_EQ(run(0x57, hmac_stage(2, "mac.qmh", part1), first).status, 0xA013);
    ASSERT_EQ(run(0x57, hmac_stage(2, "mac.qmh", part2), second).status, 0);
    EXPECT_EQ(run(0x57, hmac_stage(4, "mac.qmh", {}), second).data, mac_of(part2));
}

} // namespace
} // namespace vksim
