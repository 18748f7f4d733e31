// Key operations on a simulated lock through the lock command API: the
// pieces and stages that go out, their limits, and results that OpenSSL,
// computing on its own here, agrees with.
#include "sim_lock_fixture.h"
#include "test_keys.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <array>
#include <cstring>
#include <functional>
#include <numeric>

namespace {

using vksim::Bytes;

// PID of the single lock the KeyOps fixture adds before every test.
constexpr uint32_t kPid = 0x00C1FE12;
const Bytes kAes128(16, 0x2B);
// Bytes 1 to 32, built by a lambda that runs once during static initialisation.
const Bytes kAes256 = [] {
    Bytes key(32);
    std::iota(key.begin(), key.end(), uint8_t{1});
    return key;
}();
const Bytes kHmacKey = {'h', 'm', 'a', 'c', '-', 'k', 'e', 'y'};
const uint8_t kIv[16] = {0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7,
                         0xA8, 0xA9, 0xAA, 0xAB, 0xAC, 0xAD, 0xAE, 0xAF};

// Consecutive byte values counting up from start and wrapping past 255, so pattern(4) is 3, 4, 5,
// 6.
Bytes pattern(size_t size, uint8_t start = 3) {
    Bytes bytes(size);
    std::iota(bytes.begin(), bytes.end(), start);
    return bytes;
}

// OpenSSL's AES over a whole message in one go, no padding.
Bytes aes(const EVP_CIPHER *cipher, const Bytes &key, const uint8_t *iv, const Bytes &input, bool encrypt) {
    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(),
                                                                        EVP_CIPHER_CTX_free);
    Bytes out(input.size());
    int length = 0;
    // EXPECT rather than ASSERT, because ASSERT cannot be used in a function that returns a value.
    EXPECT_EQ(EVP_CipherInit_ex(ctx.get(), cipher, nullptr, key.data(), iv, encrypt ? 1 : 0), 1);
    // With padding off, the input must be whole blocks and the update call alone produces the full
    // output, so no final call is made.
    EVP_CIPHER_CTX_set_padding(ctx.get(), 0);
    EXPECT_EQ(EVP_CipherUpdate(ctx.get(), out.data(), &length, input.data(), static_cast<int>(input.size())),
              1);
    return out;
}

Bytes hmacSha256(const Bytes &data) {
    Bytes out(32);
    HMAC(EVP_sha256(), kHmacKey.data(), static_cast<int>(kHmacKey.size()), data.data(), data.size(),
         out.data(), nullptr);
    return out;
}

// The IV field of a symmetric command: payload bytes 8 to 23.
std::string ivSent(const HeardCommand &command) {
    // The payload is a hex string of two characters per byte, so bytes 8 to 23 are characters 16
    // to 47.
    return command.payload.substr(16, 32);
}

// Each test starts with the lock open, the user PIN verified and the recorded commands cleared, so
// every test sees only its own commands.
class KeyOps : public SimLockTest {
protected:
    void SetUp() override {
        SimLockTest::SetUp();
        addLock("a", kPid);
        // The key files hold RSA and EC keys in both PEM and DER, so the lock is fed both formats.
        edit("a", [](vksim::LockState &state) {
            const auto add = [&](const char *name, const Bytes &contents) {
                state.fs.files.push_back(vksim::LockFileEntry{name, vksim::kKeyFile, 0, 0, contents});
            };
            add("aes128.qms", kAes128);
            add("aes256.qms", kAes256);
            add("hmac.qmh", kHmacKey);
            add("rsa1024.qmp", testkeys::rsa1024().private_pem);
            add("rsa2048.qmp", testkeys::rsa2048().private_der);
            add("rsa2048.qmv", testkeys::rsa2048().public_pem);
            add("ecc256.qmp", testkeys::ec_p256().private_pem);
            add("ecc256.qmv", testkeys::ec_p256().public_der);
        });
        h = open("a");
        ASSERT_EQ(vk_verify_pin(h, VK_PIN_USER, kUserPin), 0u) << "keys serve the user";
        heard("a");
    }
    uint32_t h = 0;
};

// 3776 bytes is two pieces of 1888, and each piece goes out as a command carrying 40 bytes plus
// its data.
TEST_F(KeyOps, ACbcMessageChainsAcrossItsPieces) {
    const Bytes message = pattern(3776);
    // The buffer is 16 bytes larger and filled with 0xEE, so byte 3776 staying 0xEE shows that
    // nothing is written beyond the reported length.
    Bytes cipher(3776 + 16, 0xEE);
    uint32_t length = static_cast<uint32_t>(cipher.size());
    ASSERT_EQ(vk_sym_encrypt(h, "aes128.qms", VK_MODE_CBC, kIv, message.data(), 3776, cipher.data(), &length),
              0u);
    EXPECT_EQ(length, 3776u);
    EXPECT_EQ(cipher[3776], 0xEE);
    cipher.resize(3776);
    EXPECT_EQ(cipher, aes(EVP_aes_128_cbc(), kAes128, kIv, message, true));
    std::vector<HeardCommand> commands = heard("a");
    ASSERT_EQ(commands.size(), 2u);
    EXPECT_EQ(commands[0].opcode, 0x51);
    EXPECT_EQ(commands[0].data_length, 40 + 1888);
    EXPECT_EQ(commands[0].payload.substr(0, 16), "0100600700000000");
    EXPECT_EQ(ivSent(commands[0]), vksim::to_hex(kIv, 16));
    EXPECT_EQ(ivSent(commands[1]), vksim::to_hex(cipher.data() + 1872, 16)) << "the first piece's last block";

    // Decryption of 1904 bytes: 1888, then 16 chained on the input's block at 1872.
    const Bytes part(cipher.begin(), cipher.begin() + 1904);
    Bytes plain(1904);
    length = 1904;
    ASSERT_EQ(vk_sym_decrypt(h, "aes128.qms", VK_MODE_CBC, kIv, part.data(), 1904, plain.data(), &length),
              0u);
    EXPECT_EQ(plain, aes(EVP_aes_128_cbc(), kAes128, kIv, part, false));
    EXPECT_TRUE(std::equal(plain.begin(), plain.end(), message.begin()));
    commands = heard("a");
    ASSERT_EQ(commands.size(), 2u);
    EXPECT_EQ(commands[0].opcode, 0x52);
    EXPECT_EQ(commands[0].data_length, 40 + 1888);
    EXPECT_EQ(commands[1].data_length, 40 + 16);
    EXPECT_EQ(ivSent(commands[1]), vksim::to_hex(part.data() + 1872, 16));

    // In place: the chain must come from the input before the output overwrites it.
    Bytes in_place = part;
    // Input and output are the same buffer, and the result must still match the separate-buffer
    // decryption above.
    ASSERT_EQ(
        vk_sym_decrypt(h, "aes128.qms", VK_MODE_CBC, kIv, in_place.data(), 1904, in_place.data(), &length),
        0u);
    EXPECT_EQ(in_place, plain);
}

TEST_F(KeyOps, EcbSendsOneBlockWithoutIv) {
    const Bytes block = pattern(16);
    Bytes out(16);
    uint32_t length = 16;
    ASSERT_EQ(vk_sym_encrypt(h, "aes256.qms", VK_MODE_ECB, kIv, block.data(), 16, out.data(), &length), 0u);
    EXPECT_EQ(out, aes(EVP_aes_256_ecb(), kAes256, nullptr, block, true));
    const std::vector<HeardCommand> commands = heard("a");
    ASSERT_EQ(commands.size(), 1u);
    // 40 bytes plus one 16-byte block.
    EXPECT_EQ(commands[0].data_length, 56);
    EXPECT_EQ(ivSent(commands[0]), std::string(32, '0')) << "ECB sends no IV";
    // 15 bytes is not a whole block and is rejected; a null IV is accepted in ECB mode.
    EXPECT_EQ(vk_sym_encrypt(h, "aes256.qms", VK_MODE_ECB, nullptr, block.data(), 15, out.data(), &length),
              0xA005u);
    EXPECT_EQ(vk_sym_encrypt(h, "hmac.qmh", VK_MODE_ECB, nullptr, block.data(), 16, out.data(), &length),
              0xA022u)
        << "not an AES key";
}

TEST_F(KeyOps, RsaLimitsAndResultsOpenSslAgreesWith) {
    std::array<uint8_t, 256> out{};
    uint32_t length = 256;
    const Bytes plain245 = pattern(245);
    // 245 is 256 minus the 11 bytes that PKCS#1 v1.5 padding takes, the most a 2048-bit key can
    // encrypt this way.
    ASSERT_EQ(vk_rsa_encrypt(h, "rsa2048.qmv", VK_PADDING_PKCS1, plain245.data(), 245, out.data(), &length),
              0u);
    EXPECT_EQ(length, 256u);
    EXPECT_EQ(testkeys::openssl_rsa_decrypt(testkeys::rsa2048().private_pem, Bytes(out.begin(), out.end())),
              plain245);

    // Without padding: a number below the modulus, and the private key takes it back.
    Bytes raw = pattern(256);
    // The modulus fills all 256 bytes, so a leading zero byte keeps this number below it.
    raw[0] = 0;
    length = 256;
    ASSERT_EQ(vk_rsa_encrypt(h, "rsa2048.qmp", VK_PADDING_NONE, raw.data(), 256, out.data(), &length), 0u);
    const Bytes raw_cipher(out.begin(), out.end());
    length = 256;
    ASSERT_EQ(vk_rsa_decrypt(h, "rsa2048.qmp", VK_PADDING_NONE, raw_cipher.data(), 256, out.data(), &length),
              0u);
    EXPECT_EQ(Bytes(out.begin(), out.end()), raw);

    const Bytes from_openssl = testkeys::openssl_rsa_encrypt(testkeys::rsa1024().public_pem, pattern(50));
    ASSERT_EQ(from_openssl.size(), 128u);
    length = 256;
    ASSERT_EQ(
        vk_rsa_decrypt(h, "rsa1024.qmp", VK_PADDING_PKCS1, from_openssl.data(), 128, out.data(), &length),
        0u);
    EXPECT_EQ(Bytes(out.begin(), out.begin() + length), pattern(50));
    // One command went out for each of the four calls above.
    EXPECT_EQ(heard("a").size(), 4u);

    const Bytes big = pattern(257);
    length = 256;
    // One byte over the 245-byte PKCS#1 limit, then 257 bytes with no padding, then a 200-byte
    // ciphertext: all three are rejected before any command is sent.
    EXPECT_EQ(vk_rsa_encrypt(h, "rsa2048.qmv", VK_PADDING_PKCS1, big.data(), 246, out.data(), &length),
              0xA005u);
    EXPECT_EQ(vk_rsa_encrypt(h, "rsa2048.qmv", VK_PADDING_NONE, big.data(), 257, out.data(), &length),
              0xA005u);
    EXPECT_EQ(vk_rsa_decrypt(h, "rsa2048.qmp", VK_PADDING_PKCS1, big.data(), 200, out.data(), &length),
              0xA005u);
    EXPECT_TRUE(heard("a").empty());
    // The rejected calls leave the output length untouched.
    EXPECT_EQ(length, 256u);

    length = 100;
    // The 256-byte result does not fit in 100 bytes; the status is 0x0007 and length keeps the
    // caller's 100.
    EXPECT_EQ(vk_rsa_encrypt(h, "rsa2048.qmv", VK_PADDING_PKCS1, plain245.data(), 245, out.data(), &length),
              0x0007u)
        << "256 bytes for a buffer of 100";
    EXPECT_EQ(length, 100u);
}

TEST_F(KeyOps, SignaturesFromTheLockVerifyWithOpenSsl) {
    const Bytes message = pattern(200, 'a');
    // Each case signs with one key file and verifies with another, either the public file or, for
    // RSA-1024, the same private file.
    const struct Case {
        const char *key;
        const char *public_key;
        const Bytes &public_pem;
        uint8_t hash;
        const char *digest;
    } cases[] = {
        {"rsa2048.qmp", "rsa2048.qmv", testkeys::rsa2048().public_pem, VK_HASH_SHA256, "SHA256"},
        {"rsa1024.qmp", "rsa1024.qmp", testkeys::rsa1024().public_pem, VK_HASH_SHA1, "SHA1"},
        {"rsa1024.qmp", "rsa1024.qmp", testkeys::rsa1024().public_pem, VK_HASH_MD5, "MD5"},
        {"ecc256.qmp", "ecc256.qmv", testkeys::ec_p256().public_pem, VK_HASH_SHA256, "SHA256"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.key) + " " + c.digest);
        Bytes signature(5232);
        uint32_t length = static_cast<uint32_t>(signature.size());
        ASSERT_EQ(vk_sign(h, c.key, c.hash, message.data(), 200, signature.data(), &length), 0u);
        signature.resize(length);
        EXPECT_TRUE(testkeys::openssl_verifies(c.public_pem, c.digest, message, signature));
        EXPECT_EQ(vk_verify(h, c.public_key, c.hash, message.data(), 200, signature.data(), length), 0u);
        Bytes changed = message;
        // Flipping the top bit of the last byte must make the lock report the signature as wrong,
        // with 0xA017.
        changed[199] ^= 0x80;
        EXPECT_EQ(vk_verify(h, c.public_key, c.hash, changed.data(), 200, signature.data(), length), 0xA017u);
        const std::vector<HeardCommand> commands = heard("a");
        // One sign command and two verify commands for each case.
        ASSERT_EQ(commands.size(), 3u);
        EXPECT_EQ(commands[0].data_length, 24 + 200);
        EXPECT_EQ(commands[1].opcode, 0x56);
        // A verify command carries 280 bytes plus the signature.
        EXPECT_EQ(commands[1].data_length, 280 + static_cast<int>(length));
    }
    Bytes signature(512);
    uint32_t length = 512;
    const Bytes long_data = pattern(1645);
    // 1645 bytes of data is rejected and 1644 is accepted, so 1644 is the most a sign call takes;
    // rejections send nothing.
    EXPECT_EQ(vk_sign(h, "rsa2048.qmp", VK_HASH_SHA256, long_data.data(), 1645, signature.data(), &length),
              0xA005u);
    EXPECT_EQ(vk_verify(h, "rsa2048.qmv", VK_HASH_SHA256, long_data.data(), 257, signature.data(), 256),
              0xA005u);
    EXPECT_TRUE(heard("a").empty());
    EXPECT_EQ(vk_sign(h, "rsa2048.qmp", VK_HASH_SHA256, long_data.data(), 1644, signature.data(), &length),
              0u);
    EXPECT_EQ(length, 256u);
}

TEST_F(KeyOps, HmacOfMoreThan1900BytesGoesInStages) {
    // 1900 bytes goes out as a single command and 1901 as four, so the test covers both sides of
    // the single-command limit.
    for (const uint32_t size : {1900u, 1901u}) {
        SCOPED_TRACE(size);
        const Bytes data = pattern(size);
        Bytes out(512, 0xEE);
        uint32_t length = 512;
        ASSERT_EQ(vk_hmac(h, "hmac.qmh", data.data(), size, out.data(), &length), 0u);
        ASSERT_EQ(length, 32u);
        out.resize(32);
        EXPECT_EQ(out, hmacSha256(data));
        const std::vector<HeardCommand> commands = heard("a");
        std::vector<std::string> stages;
        std::vector<int> lengths;
        for (const HeardCommand &command : commands) {
            EXPECT_EQ(command.opcode, 0x57);
            stages.push_back(command.payload.substr(0, 12));
            lengths.push_back(command.data_length);
        }
        if (size == 1900) {
            EXPECT_EQ(stages, (std::vector<std::string>{"000000006c07"}));
            EXPECT_EQ(lengths, (std::vector<int>{24 + 1900}));
        } else {
            EXPECT_EQ(stages, (std::vector<std::string>{"010000000000", "020000006c07", "020000000100",
                                                        "040000000000"}));
            // Data of 1901 is split 1900 then 1; the first and last commands carry no data, only
            // their 24 fixed bytes.
            EXPECT_EQ(lengths, (std::vector<int>{24, 24 + 1900, 24 + 1, 24}));
        }
    }
    uint8_t small[16];
    uint32_t length = sizeof small;
    // The same buffer serves as input and output; the 32-byte HMAC does not fit in 16, so the
    // status is 0x0007 and length stays 16.
    EXPECT_EQ(vk_hmac(h, "hmac.qmh", small, 16, small, &length), 0x0007u) << "32 bytes for a buffer of 16";
    EXPECT_EQ(length, 16u);
}

// Each case breaks two rules at once, and the status it expects shows which check runs first: a
// null pointer is caught before the name, the mode before the length, the hash before the data
// length.
TEST_F(KeyOps, ArgumentChecksComeInOrderAndSendNothing) {
    const std::string name17(17, 'k');
    const char *const long_name = name17.c_str();
    uint8_t data[64] = {};
    uint8_t out[64];
    uint32_t length = sizeof out;
    uint32_t zero = 0;
    const struct Case {
        const char *what;
        std::function<uint32_t()> call;
        uint32_t status;
    } cases[] = {
        {"encrypt, name of 17",
         [&] { return vk_sym_encrypt(h, long_name, 0, nullptr, data, 16, out, &length); }, 0x2003},
        {"decrypt, name of 17",
         [&] { return vk_sym_decrypt(h, long_name, 0, nullptr, data, 16, out, &length); }, 0x2003},
        {"RSA encrypt, name of 17", [&] { return vk_rsa_encrypt(h, long_name, 1, data, 16, out, &length); },
         0x2003},
        {"RSA decrypt, name of 17", [&] { return vk_rsa_decrypt(h, long_name, 1, data, 128, out, &length); },
         0x2003},
        {"sign, name of 17", [&] { return vk_sign(h, long_name, 2, data, 16, out, &length); }, 0x2003},
        {"verify, name of 17", [&] { return vk_verify(h, long_name, 2, data, 16, out, 16); }, 0x2003},
        {"HMAC, name of 17", [&] { return vk_hmac(h, long_name, data, 16, out, &length); }, 0x2003},
        {"HMAC, empty name", [&] { return vk_hmac(h, "", data, 16, out, &length); }, 0x2003},
        {"null before the name", [&] { return vk_hmac(h, long_name, nullptr, 16, out, &length); }, 0xA004},
        {"handle 0", [&] { return vk_sign(0, "k", 2, data, 16, out, &length); }, 0xA004},
        {"CBC without IV", [&] { return vk_sym_encrypt(h, "k", 1, nullptr, data, 16, out, &length); },
         0xA004},
        {"mode 2", [&] { return vk_sym_decrypt(h, "k", 2, data, data, 16, out, &length); }, 0xA004},
        {"selector before length", [&] { return vk_sym_decrypt(h, "k", 2, data, data, 15, out, &length); },
         0xA004},
        {"more input than output", [&] { return vk_sym_encrypt(h, "k", 0, nullptr, data, 80, out, &length); },
         0xA005},
        {"no output room", [&] { return vk_sym_encrypt(h, "k", 0, nullptr, data, 16, out, &zero); }, 0xA005},
        {"padding 2", [&] { return vk_rsa_encrypt(h, "k", 2, data, 16, out, &length); }, 0xA004},
        {"hash 3", [&] { return vk_sign(h, "k", 3, data, 16, out, &length); }, 0xA004},
        {"hash 255 passes", [&] { return vk_sign(h, "k", 255, data, 0, out, &length); }, 0xA005},
        {"verify, hash 254", [&] { return vk_verify(h, "k", 254, data, 16, out, 16); }, 0xA004},
        {"verify, signature of 1645", [&] { return vk_verify(h, "k", 1, data, 16, out, 1645); }, 0xA005},
        {"HMAC of nothing", [&] { return vk_hmac(h, "k", data, 0, out, &length); }, 0xA005},
        {"HMAC, no output room", [&] { return vk_hmac(h, "k", data, 1, out, &zero); }, 0xA005},
    };
    // SCOPED_TRACE names the case in any failure message, because all the cases share one EXPECT
    // line.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.call(), c.status);
    }
    // None of the rejected calls changed the caller's output length, and the check below confirms
    // that none sent a command.
    EXPECT_EQ(length, sizeof out);
    EXPECT_TRUE(heard("a").empty());
}

TEST_F(KeyOps, KeysWorkOnlyWithAVerifiedPin) {
    // h is closed and opened_ cleared so the fixture does not close it a second time, and the new
    // handle starts with no PIN verified.
    ASSERT_EQ(vk_close(h), 0u);
    opened_.clear();
    const uint32_t fresh = open("a");
    const Bytes block = pattern(16);
    uint8_t out[16];
    uint32_t length = sizeof out;
    EXPECT_EQ(vk_sym_encrypt(fresh, "aes128.qms", VK_MODE_ECB, nullptr, block.data(), 16, out, &length),
              0xA008u);
    // A missing key file also gives 0xA008 here, so the PIN is checked before the key is looked
    // up.
    EXPECT_EQ(vk_hmac(fresh, "missing.qmh", block.data(), 16, out, &length), 0xA008u);
    ASSERT_EQ(vk_verify_pin(fresh, VK_PIN_DEVELOPER, kDeveloperPin), 0u);
    // After the developer PIN, which is not the user PIN SetUp verified, the same call gets as far
    // as the file lookup and fails there.
    EXPECT_EQ(vk_hmac(fresh, "missing.qmh", block.data(), 16, out, &length), 0x000Cu) << "no such key file";
}

} // namespace
