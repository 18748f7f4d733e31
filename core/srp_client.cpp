/*
 * Runs the client half of an SRP exchange over SHA-1: `begin` draws the private value a and
 * computes A, `respond` takes the salt and B and derives x, u, S, the 40-byte key K and the proof
 * M1, `serverProofMatches` checks the lock's proof, and `unwrapSessionKey` decrypts the key the
 * lock sent under K. Every value passes between these calls through the object's fixed-size
 * buffers, so they must run in that order. The big-integer work uses libtommath through `BigInt`,
 * and the hashing and decryption use OpenSSL's EVP interface. Temporaries holding secrets are
 * wiped with `OPENSSL_cleanse` before they go.
 */
#include "srp_client.h"

#include "base/vk_status.h"
#include "platform/platform.h"

#include <cstring>
#include <initializer_list>
#include <memory>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <tommath.h>

namespace core {

namespace {

// The modulus N as hex text; `Group::load` parses it again each time a group is needed.
const char kModulusHex[] = "EEAF0AB9ADB38DD69C33F80AFA8FC5E860726187"
                           "75FF3C0B9EA2314C9C256576D674DF7496EA81D3"
                           "383B4813D692C6E0E0D5D8E250B98BE48E495C1D"
                           "6089DAD15DC7D7B46154D6B6CE8EF4AD69B15D49"
                           "82559B297BCF1885C529F566660E57EC68EDBC3C"
                           "05726CC02FD4CBF4976EAA9AFD5138FE8376435B"
                           "9FC61D2FC0EB06E3";
constexpr uint8_t kGenerator = 2;
constexpr char kIdentity[] = "user";
// sizeof counts the terminating NUL, so 5 - 1 = 4 bytes of identity are hashed.
constexpr std::size_t kIdentityLength = sizeof kIdentity - 1;
// a must be larger than this, as the exchange requires.
constexpr mp_digit kSmallestPrivate = 1024;
// u is read big-endian from only the first 4 bytes of SHA1(B).
constexpr std::size_t kHashedBytesOfB = 4;

struct Piece {
    const void *data;
    std::size_t size;
};

// Hashes the pieces in order as one message and returns false if any EVP step fails or the digest
// is not 20 bytes; `digest` must hold kSha1Size bytes.
bool sha1(std::initializer_list<Piece> pieces, uint8_t digest[kSha1Size]) {
    const std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    if (!context || EVP_DigestInit_ex(context.get(), EVP_sha1(), nullptr) != 1) {
        return false;
    }
    for (const Piece &piece : pieces) {
        if (EVP_DigestUpdate(context.get(), piece.data, piece.size) != 1) {
            return false;
        }
    }
    unsigned int written = 0;
    return EVP_DigestFinal_ex(context.get(), digest, &written) == 1 && written == kSha1Size;
}

// A big integer whose digits are wiped before their memory goes back.
class BigInt {
public:
    // ready_ records whether mp_init succeeded; callers check ready() before using the value, and
    // the destructor clears only a value that was initialised.
    BigInt() : ready_(mp_init(&value_) == MP_OKAY) {}
    ~BigInt() {
        if (ready_) {
            // The wipe covers every allocated digit, not only the used ones.
            OPENSSL_cleanse(value_.dp, sizeof(mp_digit) * static_cast<std::size_t>(value_.alloc));
            mp_clear(&value_);
        }
    }
    BigInt(const BigInt &) = delete;
    BigInt &operator=(const BigInt &) = delete;

    bool ready() const { return ready_; }
    mp_int *get() { return &value_; }

private:
    mp_int value_;
    bool ready_;
};

// N and g.
struct Group {
    BigInt n;
    BigInt g;

    // Builds N and g in a fresh pair of BigInts; returns false if either failed to initialise or
    // the hex does not parse.
    bool load() {
        if (!n.ready() || !g.ready() || mp_read_radix(n.get(), kModulusHex, 16) != MP_OKAY) {
            return false;
        }
        mp_set(g.get(), kGenerator);
        return true;
    }
};

bool fromBytes(BigInt &value, const uint8_t *bytes, std::size_t size) {
    return value.ready() && mp_from_ubin(value.get(), bytes, size) == MP_OKAY;
}

// Big-endian, left-padded with zeros to the field's 128 bytes.
bool toField(BigInt &value, uint8_t field[kSrpFieldSize]) {
    // A value needing 127 bytes is written at field[1..127] with field[0] zero; one needing more
    // than 128 bytes fails without writing anything.
    const std::size_t size = mp_ubin_size(value.get());
    if (size > kSrpFieldSize) {
        return false;
    }
    std::memset(field, 0, kSrpFieldSize);
    std::size_t written = 0;
    return mp_to_ubin(value.get(), field + kSrpFieldSize - size, size, &written) == MP_OKAY &&
           written == size;
}

// K: S without its leading zero bytes, split into every second byte counted
// back from the last (E) and the bytes in between (F); the digests of both
// halves interleaved.
bool interleave(const uint8_t secret[kSrpFieldSize], uint8_t key[kSrpSharedKeySize]) {
    // Worked case: with one leading zero byte, n = 127 and half = 63, so even[0] is the last byte
    // and odd[0] the one before it, and secret[start] is never used. An odd length therefore drops
    // the first significant byte.
    std::size_t start = 0;
    while (start < kSrpFieldSize && secret[start] == 0) {
        ++start;
    }
    const std::size_t n = kSrpFieldSize - start;
    const std::size_t half = n / 2;
    uint8_t even[kSrpFieldSize / 2] = {};
    uint8_t odd[kSrpFieldSize / 2] = {};
    for (std::size_t i = 0; i < half; ++i) {
        even[i] = secret[start + n - 1 - 2 * i];
        odd[i] = secret[start + n - 2 - 2 * i];
    }
    uint8_t even_digest[kSha1Size] = {};
    uint8_t odd_digest[kSha1Size] = {};
    // The second digest is computed only when the first succeeds; the key bytes are written either
    // way, and only the return value reports the failure.
    const bool hashed = sha1({{even, half}}, even_digest) && sha1({{odd, half}}, odd_digest);
    for (std::size_t i = 0; i < kSha1Size; ++i) {
        key[2 * i] = even_digest[i];
        key[2 * i + 1] = odd_digest[i];
    }
    OPENSSL_cleanse(even, sizeof even);
    OPENSSL_cleanse(odd, sizeof odd);
    OPENSSL_cleanse(even_digest, sizeof even_digest);
    OPENSSL_cleanse(odd_digest, sizeof odd_digest);
    return hashed;
}

// M1 = SHA1(SHA1(N) xor SHA1(g) | SHA1("user") | salt | A | B | K)
bool computeClientProof(Group &group, const uint8_t *salt, const uint8_t *a_public, const uint8_t *b_public,
                        const uint8_t *shared_key, uint8_t m1[kSha1Size]) {
    uint8_t n_field[kSrpFieldSize] = {};
    uint8_t group_hash[kSha1Size] = {};
    uint8_t g_hash[kSha1Size] = {};
    uint8_t user_hash[kSha1Size] = {};
    // N is hashed as its full 128-byte padded field, g as one byte, and the identity without its
    // NUL.
    if (!toField(group.n, n_field) || !sha1({{n_field, sizeof n_field}}, group_hash) ||
        !sha1({{&kGenerator, 1}}, g_hash) || !sha1({{kIdentity, kIdentityLength}}, user_hash)) {
        return false;
    }
    // Folds SHA1(g) into SHA1(N), giving the first 20 bytes of the proof's input.
    for (std::size_t i = 0; i < kSha1Size; ++i) {
        group_hash[i] ^= g_hash[i];
    }
    return sha1({{group_hash, kSha1Size},
                 {user_hash, kSha1Size},
                 {salt, kSrpSaltSize},
                 {a_public, kSrpFieldSize},
                 {b_public, kSrpFieldSize},
                 {shared_key, kSrpSharedKeySize}},
                m1);
}

} // namespace

void srp_ComputeX(const char *identity, const uint8_t *password, std::size_t password_length,
                  const uint8_t *salt, std::size_t salt_length, uint8_t x[kSha1Size]) {
    uint8_t inner[kSha1Size] = {};
    // identity must be NUL-terminated because of strlen; if either hash fails, x comes back all
    // zero.
    if (!sha1({{identity, std::strlen(identity)}, {":", 1}, {password, password_length}}, inner) ||
        !sha1({{salt, salt_length}, {inner, sizeof inner}}, x)) {
        std::memset(x, 0, kSha1Size);
    }
    OPENSSL_cleanse(inner, sizeof inner);
}

SrpClient::~SrpClient() {
    OPENSSL_cleanse(a_private_, sizeof a_private_);
    OPENSSL_cleanse(a_public_, sizeof a_public_);
    OPENSSL_cleanse(salt_, sizeof salt_);
    OPENSSL_cleanse(b_public_, sizeof b_public_);
    OPENSSL_cleanse(secret_, sizeof secret_);
    OPENSSL_cleanse(shared_key_, sizeof shared_key_);
    OPENSSL_cleanse(m1_, sizeof m1_);
}

// Must run before respond, which reads a_private_ and passes a_public_ into the proof.
uint32_t SrpClient::begin() {
    Group group;
    BigInt a;
    BigInt a_public;
    if (!group.load() || !a.ready() || !a_public.ready()) {
        return VK_ERROR_KEYEXCHANGE_FAILED;
    }
    // The 32 random bytes are read big-endian; the draw repeats until a exceeds 1024.
    do {
        if (plat_random(a_private_, sizeof a_private_) != PLAT_OK ||
            !fromBytes(a, a_private_, sizeof a_private_)) {
            return VK_ERROR_KEYEXCHANGE_FAILED;
        }
    } while (mp_cmp_d(a.get(), kSmallestPrivate) != MP_GT);
    if (mp_exptmod(group.g.get(), a.get(), group.n.get(), a_public.get()) != MP_OKAY ||
        !toField(a_public, a_public_)) {
        return VK_ERROR_KEYEXCHANGE_FAILED;
    }
    return VK_SUCCESS;
}

uint32_t SrpClient::respond(const uint8_t salt[kSrpSaltSize], const uint8_t b_public[kSrpFieldSize],
                            const uint8_t *password, std::size_t password_length) {
    // Salt and B are stored before they are checked, so they stay in the object even when respond
    // fails.
    std::memcpy(salt_, salt, sizeof salt_);
    std::memcpy(b_public_, b_public, sizeof b_public_);
    Group group;
    BigInt b;
    // Only a B in 1..N-1 is accepted; zero, N or anything larger returns the failure code.
    if (!group.load() || !fromBytes(b, b_public_, sizeof b_public_) || mp_iszero(b.get()) ||
        mp_cmp(b.get(), group.n.get()) != MP_LT) {
        return VK_ERROR_KEYEXCHANGE_FAILED;
    }

    uint8_t x_bytes[kSha1Size] = {};
    uint8_t b_hash[kSha1Size] = {};
    srp_ComputeX(kIdentity, password, password_length, salt_, sizeof salt_, x_bytes);
    BigInt x;
    BigInt u;
    BigInt a;
    // The chain stops at the first failure; x_bytes is wiped whether or not it succeeded.
    const bool loaded = fromBytes(x, x_bytes, sizeof x_bytes) &&
                        sha1({{b_public_, sizeof b_public_}}, b_hash) &&
                        fromBytes(u, b_hash, kHashedBytesOfB) && fromBytes(a, a_private_, sizeof a_private_);
    OPENSSL_cleanse(x_bytes, sizeof x_bytes);
    if (!loaded || mp_iszero(u.get())) {
        return VK_ERROR_KEYEXCHANGE_FAILED;
    }

    // S = (B - g^x)^(a + u*x) mod N
    BigInt g_x;
    BigInt base;
    BigInt exponent;
    BigInt secret;
    // Each step runs only if the one before succeeded. mp_submod reduces B - g^x into 0..N-1,
    // while the exponent a + u*x is left unreduced. The shared secret is written to secret_ before
    // K and M1 are derived from it.
    const bool computed = g_x.ready() && base.ready() && exponent.ready() && secret.ready() &&
                          mp_exptmod(group.g.get(), x.get(), group.n.get(), g_x.get()) == MP_OKAY &&
                          mp_submod(b.get(), g_x.get(), group.n.get(), base.get()) == MP_OKAY &&
                          mp_mul(u.get(), x.get(), exponent.get()) == MP_OKAY &&
                          mp_add(exponent.get(), a.get(), exponent.get()) == MP_OKAY &&
                          mp_exptmod(base.get(), exponent.get(), group.n.get(), secret.get()) == MP_OKAY &&
                          toField(secret, secret_) && interleave(secret_, shared_key_) &&
                          computeClientProof(group, salt_, a_public_, b_public_, shared_key_, m1_);
    return computed ? VK_SUCCESS : VK_ERROR_KEYEXCHANGE_FAILED;
}

// Uses A, M1 and K as respond left them, so respond must have succeeded first.
bool SrpClient::serverProofMatches(const uint8_t m2[kSha1Size]) const {
    uint8_t expected[kSha1Size] = {};
    const bool hashed =
        sha1({{a_public_, sizeof a_public_}, {m1_, sizeof m1_}, {shared_key_, sizeof shared_key_}}, expected);
    // A failed hash gives false even when m2 would otherwise match.
    const bool matches = hashed && CRYPTO_memcmp(expected, m2, kSha1Size) == 0;
    OPENSSL_cleanse(expected, sizeof expected);
    return matches;
}

uint32_t SrpClient::unwrapSessionKey(const uint8_t sealed[kSessionKeySize],
                                     uint8_t key[kSessionKeySize]) const {
    // AES-128 takes only the first 16 of K's 40 bytes as its key. With padding off, the 16 sealed
    // bytes decrypt as exactly one block, so anything other than 16 written bytes counts as a
    // failure.
    const std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> context(EVP_CIPHER_CTX_new(),
                                                                                  EVP_CIPHER_CTX_free);
    int written = 0;
    const bool decrypted =
        context && EVP_DecryptInit_ex(context.get(), EVP_aes_128_ecb(), nullptr, shared_key_, nullptr) == 1 &&
        EVP_CIPHER_CTX_set_padding(context.get(), 0) == 1 &&
        EVP_DecryptUpdate(context.get(), key, &written, sealed, kSessionKeySize) == 1 &&
        written == static_cast<int>(kSessionKeySize);
    return decrypted ? VK_SUCCESS : VK_ERROR_KEYEXCHANGE_FAILED;
}

} // namespace core
