/*
 * Builds the test side of the simulator. It gives each test its own temporary simulator directory
 * with simulated locks turned on, and a device opened through the platform seam and wrapped as a
 * Host that sends whole frames over the USB or HID link. It also builds channel frames and an SRP
 * login with OpenSSL rather than with the lock's own code. A login runs through log_in:
 * step1_request, open_reply on the plain step 1 reply, step2_request built from that reply's salt
 * and B, and then finish, which checks M2 and decrypts the session key with the first 16 bytes of
 * K. Encrypted frames are AES-128-ECB under the session key, padded as encrypted_frame pads, and
 * open_reply undoes that padding.
 */
#include "sim_test_support.h"

// The test's login client takes the group from OpenSSL's own SRP table, so that
// the lock's copy of the modulus is checked against an independent source.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <openssl/srp.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sqlite3.h>

namespace simtest {

using namespace vksim;

void SimDirTest::SetUp() {
    // mkdtemp replaces the six X characters in place, so after the call `pattern` holds the path
    // of the directory it created.
    char pattern[] = "/tmp/velkor-sim-test-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
    // VELKOR_SIM_DIR is set before the lock library is pointed at the directory, so programs a
    // test starts see the same directory the test uses.
    setenv("VELKOR_SIM_DIR", root_.c_str(), 1);
    ASSERT_EQ(plat_use_simulated_locks(root_.c_str()), PLAT_OK);
    dir_.emplace(root_);
}

void SimDirTest::TearDown() {
    // Simulated locks are turned off before the directory is removed, so the library no longer
    // refers to the deleted path.
    plat_use_simulated_locks(nullptr);
    unsetenv("VELKOR_SIM_DIR");
    std::filesystem::remove_all(root_);
}

void SimDirTest::make_lock(const std::string &name, uint32_t pid, uint8_t links) {
    NewLock lock;
    lock.name = name;
    lock.pid = pid;
    lock.links = links;
    // Every lock made through make_lock gets this same serial.
    lock.serial = Serial{0x5E, 0x71, 0xA1, 0x00, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    // new_lock reports an error as text; the empty string means the lock was made.
    ASSERT_EQ(new_lock(dir(), lock), "");
}

LockState SimDirTest::state_of(const std::string &name) {
    LockState state;
    // Whether the lock is plugged in is read but not returned; only the state goes back to the
    // test.
    bool plugged = false;
    EXPECT_EQ(read_lock(dir(), name, state, plugged), "");
    return state;
}

void SimDirTest::edit(const std::string &name, const std::function<void(LockState &)> &change) {
    // The wrapped change always returns a default-constructed AdminError, and the edit is then
    // expected to end with an empty error text.
    ASSERT_EQ(edit_lock(dir(), name,
                        [&](LockState &state) {
                            change(state);
                            return AdminError();
                        }),
              "");
}

std::string SimDirTest::transcript(const std::string &name) {
    std::string text;
    EXPECT_EQ(read_transcript(dir(), name, false, text), "");
    return text;
}

PlatformDevice::PlatformDevice(const std::string &path)
    : open_status_(plat_device_open(path.c_str(), &device_)) {}
PlatformDevice::~PlatformDevice() {
    plat_device_close(device_);
}

uint32_t PlatformDevice::ioctl(uint32_t code, const uint8_t *input, uint32_t input_length, uint8_t *output,
                               uint32_t capacity, uint32_t *output_length) {
    return plat_device_ioctl(device_, code, input, input_length, output, capacity, output_length);
}

uint32_t PlatformDevice::set_feature(const uint8_t *report, uint32_t length) {
    return plat_hid_set_feature(device_, report, length);
}

uint32_t PlatformDevice::get_feature(uint8_t *report, uint32_t length) {
    return plat_hid_get_feature(device_, report, length);
}

std::string file_bytes(const std::string &path) {
    // If the file cannot be opened, the stream yields no characters and the result is the empty
    // string.
    std::ifstream file(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

void run_sql(const std::string &database, const std::string &sql) {
    sqlite3 *db = nullptr;
    // The database is opened read-write but without SQLITE_OPEN_CREATE, so a missing database
    // fails the assertion instead of being created empty.
    ASSERT_EQ(sqlite3_open_v2(database.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    // Waits up to 5000 ms for locks held by other connections, such as the simulator's, before a
    // statement fails as busy.
    sqlite3_busy_timeout(db, 5000);
    char *message = nullptr;
    // The failing SQL and SQLite's message are added to the failure output; sqlite3_free on a null
    // message does nothing.
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message), SQLITE_OK)
        << sql << ": " << (message != nullptr ? message : "");
    sqlite3_free(message);
    sqlite3_close(db);
}

std::string hid_path(const std::string &name) {
    return "sim:hid:" + name;
}
std::string usb_path(const std::string &name) {
    return "sim:usb:" + name;
}

// The link is chosen by the path prefix alone: only paths starting with "sim:usb:" use
// usb_exchange, and every other path goes through the HID link.
Host::Host(const std::string &path) : device_(path), hid_(device_), usb_(path.rfind("sim:usb:", 0) == 0) {
    EXPECT_EQ(device_.open_status(), PLAT_OK) << path;
}

uint32_t Host::exchange(const Bytes &request, Bytes &reply) {
    return usb_ ? usb_exchange(device_, request, reply) : hid_.exchange(request, reply);
}

// ---- frames --------------------------------------------------------------

namespace {

// Writes the value little-endian; for example, 0x1234 becomes 34 12.
void put16(Bytes &out, uint16_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

void append(Bytes &out, const Bytes &more) {
    out.insert(out.end(), more.begin(), more.end());
}

Bytes text_bytes(const char *text) {
    // Copies the characters without the terminating NUL.
    return Bytes(text, text + std::strlen(text));
}

// Works in place with padding turned off, so data whose size is not a multiple of 16 leaves n
// short of the size and the result is false; the context is freed on every path.
bool aes_ecb(const Key &key, Bytes &data, bool encrypt) {
    EVP_CIPHER_CTX *ctx = EVP_CIPHER_CTX_new();
    int n = 0;
    const bool ok = EVP_CipherInit_ex(ctx, EVP_aes_128_ecb(), nullptr, key.data(), nullptr, encrypt) == 1 &&
                    EVP_CIPHER_CTX_set_padding(ctx, 0) == 1 &&
                    EVP_CipherUpdate(ctx, data.data(), &n, data.data(), static_cast<int>(data.size())) == 1 &&
                    static_cast<size_t>(n) == data.size();
    EVP_CIPHER_CTX_free(ctx);
    return ok;
}

Bytes sha1_of(const Bytes &data) {
    Bytes digest(20);
    unsigned int length = 0;
    // The digest is always 20 bytes, and the status returned by EVP_Digest is not checked.
    EVP_Digest(data.data(), data.size(), digest.data(), &length, EVP_sha1(), nullptr);
    return digest;
}

} // namespace

Bytes plain_frame(uint8_t cls, uint8_t code, const Bytes &payload) {
    Bytes frame;
    // The header counts the bytes after itself, with the top bit clear for a plain frame; a 9-byte
    // payload gives 13, written as 0d 00, followed by 00 00, cls and code.
    put16(frame, static_cast<uint16_t>(4 + payload.size()));
    put16(frame, 0);
    frame.push_back(cls);
    frame.push_back(code);
    append(frame, payload);
    return frame;
}

Bytes encrypted_frame(const Key &key, uint8_t cls, uint8_t code, const Bytes &payload) {
    Bytes body = {0, 0, cls, code};
    append(body, payload);
    // The pad is always 1 to 16 bytes: a 13-byte body gets 3 (zeros, then a last byte of 3), and a
    // body that is already 16 bytes gets a whole block of 16.
    const size_t pad = 16 - body.size() % 16;
    body.resize(body.size() + pad, 0);
    body.back() = static_cast<uint8_t>(pad);
    EXPECT_TRUE(aes_ecb(key, body, true));
    Bytes frame;
    // The top bit of the header marks the frame as encrypted; a single 16-byte block gives 0x8010,
    // written as 10 80.
    put16(frame, static_cast<uint16_t>(0x8000 | body.size()));
    append(frame, body);
    return frame;
}

Bytes info_request(uint8_t item) {
    return plain_frame(0x01, item, text_bytes("QUILLMARK"));
}

Bytes logout_request(const Key &key) {
    return encrypted_frame(key, 0x03, 0x00, text_bytes("QUILLMARK"));
}

Bytes command_record(uint8_t opcode, uint8_t flag, const Bytes &payload) {
    // The record is six bytes (30, three zeros, opcode and flag), then the payload length as a
    // little-endian word, then the payload.
    Bytes record = {30, 0, 0, 0, opcode, flag};
    put16(record, static_cast<uint16_t>(payload.size()));
    append(record, payload);
    return record;
}

Bytes parameter_block(const std::string &target, const Bytes &record) {
    Bytes block;
    put16(block, 0);
    put16(block, 2);
    put16(block, 8);
    // The target name is zero-padded or cut to exactly 8 bytes, after three fixed words (0, 2, 8);
    // the block ends with the record's length and the record.
    Bytes name(8, 0);
    std::memcpy(name.data(), target.data(), std::min<size_t>(8, target.size()));
    append(block, name);
    put16(block, static_cast<uint16_t>(record.size()));
    append(block, record);
    return block;
}

Bytes execute_request(const Key &key, const std::string &program, const Bytes &data) {
    Bytes payload = {0x10, 0x20, 0x30, 0x40}; // the host's clock; the lock ignores it
    Bytes name(16, 0);
    // The program name is zero-padded or cut to 16 bytes and follows the four clock bytes; the
    // caller's data comes last.
    std::memcpy(name.data(), program.data(), std::min<size_t>(16, program.size()));
    append(payload, name);
    append(payload, data);
    return encrypted_frame(key, 0x37, 0x00, payload);
}

::testing::AssertionResult open_reply(const Key &key, const Bytes &frame, Reply &reply) {
    // A frame needs at least 6 bytes, which is the 2-byte header plus the 4-byte body header; the
    // checks then run in order: length field, block alignment and decryption, and a padding of 1
    // to 16 bytes that all equal the pad value.
    if (frame.size() < 6) {
        return ::testing::AssertionFailure() << "reply of " << frame.size() << " bytes";
    }
    const uint16_t header = static_cast<uint16_t>(frame[0] | frame[1] << 8);
    const size_t length = header & 0x7FFF;
    if (length + 2 != frame.size()) {
        return ::testing::AssertionFailure() << "header says " << length << ", frame has " << frame.size();
    }
    Bytes body(frame.begin() + 2, frame.end());
    reply.encrypted = (header & 0x8000) != 0;
    if (reply.encrypted) {
        if (body.size() % 16 != 0 || !aes_ecb(key, body, false)) {
            return ::testing::AssertionFailure() << "cannot decrypt a body of " << body.size();
        }
        const size_t pad = body.back();
        if (pad == 0 || pad > 16) {
            return ::testing::AssertionFailure() << "padding byte " << pad;
        }
        for (size_t i = body.size() - pad; i < body.size(); ++i) {
            if (body[i] != pad) {
                return ::testing::AssertionFailure()
                       << "padding byte " << size_t(body[i]) << " is not " << pad;
            }
        }
        body.resize(body.size() - pad);
    }
    // Checked after the padding is removed, since an encrypted frame can decrypt to fewer than 4
    // bytes.
    if (body.size() < 4) {
        return ::testing::AssertionFailure() << "body of " << body.size() << " bytes";
    }
    // The status is the little-endian word at body bytes 2 and 3; bytes 0 and 1 are skipped
    // without being checked.
    reply.status = static_cast<uint16_t>(body[2] | body[3] << 8);
    reply.payload.assign(body.begin() + 4, body.end());
    return ::testing::AssertionSuccess();
}

ProgramReply program_reply(const Bytes &p) {
    ProgramReply r;
    // A payload under 4 bytes leaves every field at its default, so block_code stays 0xFFFF.
    if (p.size() < 4) {
        return r;
    }
    r.block_code = static_cast<uint16_t>(p[0] | p[1] << 8);
    r.field_count = static_cast<uint16_t>(p[2] | p[3] << 8);
    // The record fields come from offsets 10 to 13, so they are read only when at least one field
    // is declared and the payload has 14 bytes.
    if (r.field_count >= 1 && p.size() >= 6 + 8) {
        r.record_status = static_cast<uint16_t>(p[10] | p[11] << 8);
        r.record_data_length = static_cast<uint16_t>(p[12] | p[13] << 8);
    }
    return r;
}

// ---- SRP, as the host computes it -------------------------------------------

struct SrpClient::Numbers {
    BN_CTX *ctx = BN_CTX_new();
    // n and g point into OpenSSL's default group table and are not freed here; only a and ctx are
    // released, in the destructor.
    const BIGNUM *n = nullptr;
    const BIGNUM *g = nullptr;
    BIGNUM *a = BN_new();
    Bytes a_pub; // 128-byte field as sent
    Bytes password;
    Bytes salt, b_pub, k, m1;
};

namespace {

Bytes field(const BIGNUM *value) {
    // Left-pads with zeros to the 128 big-endian bytes of a 1024-bit field.
    Bytes out(128);
    BN_bn2binpad(value, out.data(), 128);
    return out;
}

Bytes cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes &part : parts) {
        append(out, part);
    }
    return out;
}

} // namespace

Bytes srp_modulus() {
    return field(SRP_get_default_gN("1024")->N);
}

SrpClient::SrpClient(const std::string &password) : n_(std::make_unique<Numbers>()) {
    const SRP_gN *group = SRP_get_default_gN("1024");
    n_->n = group->N;
    n_->g = group->g;
    n_->password.assign(password.begin(), password.end());
    Bytes secret(32);
    do {
        RAND_bytes(secret.data(), 32);
        BN_bin2bn(secret.data(), 32, n_->a);
    } while (BN_num_bits(n_->a) <= 11); // a > 1024, as the host draws it
    BIGNUM *a_pub = BN_new();
    // The public value is A = g^a mod N, kept as the 128-byte field that step 1 sends.
    BN_mod_exp(a_pub, n_->g, n_->a, n_->n, n_->ctx);
    n_->a_pub = field(a_pub);
    BN_free(a_pub);
}

SrpClient::~SrpClient() {
    BN_clear_free(n_->a);
    BN_CTX_free(n_->ctx);
}

Bytes SrpClient::step1_request() const {
    // The payload is 00 01 followed by A, 130 bytes in all.
    return plain_frame(0x02, 0x00, cat({{0x00, 0x01}, n_->a_pub}));
}

Bytes SrpClient::step2_request(const Bytes &reply) {
    Numbers &s = *n_;
    // Reads 10 bytes of salt and then 128 bytes of B, so the payload must hold at least 138 bytes;
    // log_in requires exactly 138.
    s.salt.assign(reply.begin(), reply.begin() + 10);
    s.b_pub.assign(reply.begin() + 10, reply.begin() + 138);

    // x = SHA1(salt | SHA1("user:" | password)), and u below is the first 4 bytes of SHA1(B) read
    // as a big-endian number.
    const Bytes x_bytes = sha1_of(cat({s.salt, sha1_of(cat({text_bytes("user:"), s.password}))}));
    const Bytes b_hash = sha1_of(s.b_pub);
    BIGNUM *x = BN_bin2bn(x_bytes.data(), 20, nullptr);
    BIGNUM *u = BN_bin2bn(b_hash.data(), 4, nullptr);
    BIGNUM *b_pub = BN_bin2bn(s.b_pub.data(), 128, nullptr);
    BIGNUM *gx = BN_new();
    BIGNUM *base = BN_new();
    BIGNUM *exponent = BN_new();
    BIGNUM *secret = BN_new();
    // S = (B - g^x)^(a + u*x) mod N
    BN_mod_exp(gx, s.g, x, s.n, s.ctx);
    // The modular subtraction keeps the base in [0, N) even when g^x exceeds B.
    BN_mod_sub(base, b_pub, gx, s.n, s.ctx);
    BN_mul(exponent, u, x, s.ctx);
    BN_add(exponent, exponent, s.a);
    BN_mod_exp(secret, base, exponent, s.n, s.ctx);
    Bytes shared = field(secret);
    // Each temporary is cleared as it is freed, since x and the secret are derived from the
    // password.
    for (BIGNUM *bn : {x, u, b_pub, gx, base, exponent, secret}) {
        BN_clear_free(bn);
    }

    // K: S without leading zeros, halves taken backwards from the last byte.
    shared.erase(shared.begin(),
                 std::find_if(shared.begin(), shared.end(), [](uint8_t b) { return b != 0; }));
    const size_t n = shared.size();
    Bytes even, odd;
    // With leading zeros removed, an odd length leaves the first byte unused: for bytes s0..s4,
    // n/2 = 2 gives even = s4 s2 and odd = s3 s1, and s0 is dropped.
    for (size_t i = 0; i < n / 2; ++i) {
        even.push_back(shared[n - 1 - 2 * i]);
        odd.push_back(shared[n - 2 - 2 * i]);
    }
    const Bytes e = sha1_of(even), f = sha1_of(odd);
    s.k.clear();
    // K interleaves the two 20-byte digests byte by byte into 40 bytes, starting with the digest
    // of the even half.
    for (size_t i = 0; i < 20; ++i) {
        s.k.push_back(e[i]);
        s.k.push_back(f[i]);
    }

    // SHA1 of the padded N, XORed with SHA1 of the single byte 0x02, which is hashed directly
    // rather than taken from s.g.
    Bytes g_xor = sha1_of(field(s.n));
    const Bytes g_hash = sha1_of(Bytes{0x02});
    for (size_t i = 0; i < 20; ++i) {
        g_xor[i] ^= g_hash[i];
    }
    // M1 = SHA1(that XOR | SHA1("user") | salt | A | B | K), and the request carries M1 followed
    // by four fixed bytes.
    s.m1 = sha1_of(cat({g_xor, sha1_of(text_bytes("user")), s.salt, s.a_pub, s.b_pub, s.k}));
    return plain_frame(0x02, 0x01, cat({s.m1, {0x78, 0x56, 0x34, 0x12}}));
}

::testing::AssertionResult SrpClient::finish(const Bytes &payload, Key &session_key) const {
    // Must come after step2_request, which fills m1 and the 40-byte K. The payload is a 20-byte M2
    // followed by one 16-byte encrypted block.
    if (payload.size() != 36) {
        return ::testing::AssertionFailure() << "step 2 reply payload of " << payload.size() << " bytes";
    }
    // The lock's proof is expected to be SHA1(A | M1 | K).
    const Bytes m2 = sha1_of(cat({n_->a_pub, n_->m1, n_->k}));
    if (!std::equal(m2.begin(), m2.end(), payload.begin())) {
        return ::testing::AssertionFailure() << "the lock's proof M2 does not hold";
    }
    Bytes key(payload.begin() + 20, payload.end());
    Key shared_key;
    // The session key is decrypted as a single AES block under the first 16 bytes of K.
    std::copy(n_->k.begin(), n_->k.begin() + 16, shared_key.begin());
    if (!aes_ecb(shared_key, key, false)) {
        return ::testing::AssertionFailure() << "cannot decrypt the session key";
    }
    std::copy(key.begin(), key.end(), session_key.begin());
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult log_in(Host &host, const std::string &password, Key &session_key,
                                  uint16_t *refusal) {
    // Both step replies are opened with kZeroKey, which open_reply uses only when a frame is
    // marked encrypted.
    SrpClient client(password);
    Bytes frame;
    Reply reply;
    // A nonzero result from exchange is a link failure, reported apart from the lock's own status
    // word.
    if (const uint32_t status = host.exchange(client.step1_request(), frame)) {
        return ::testing::AssertionFailure() << "step 1 link status " << status;
    }
    if (!open_reply(kZeroKey, frame, reply) || reply.status != 0 || reply.payload.size() != 138) {
        return ::testing::AssertionFailure() << "step 1 status " << reply.status;
    }
    if (const uint32_t status = host.exchange(client.step2_request(reply.payload), frame)) {
        return ::testing::AssertionFailure() << "step 2 link status " << status;
    }
    if (!open_reply(kZeroKey, frame, reply)) {
        return ::testing::AssertionFailure() << "step 2 reply unreadable";
    }
    // The step 2 status is handed back before it is judged, so a caller can see why the lock
    // refused the login.
    if (refusal != nullptr) {
        *refusal = reply.status;
    }
    if (reply.status != 0) {
        return ::testing::AssertionFailure() << "step 2 status " << reply.status;
    }
    return client.finish(reply.payload, session_key);
}

} // namespace simtest
