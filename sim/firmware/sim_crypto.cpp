/*
 * Wraps OpenSSL's EVP interface for the lock's primitives: SHA-1 over several pieces, one-shot
 * SHA-256, raw AES-128 in ECB mode in place, and random bytes. Contexts are held in unique_ptrs
 * with their free functions, so they are released on every return path. A failing digest comes
 * back zero-filled rather than as an error, while the cipher and random helpers return false, also
 * when a size does not fit OpenSSL's int lengths.
 */
#include "firmware/sim_crypto.h"

#include <memory>
#include <openssl/evp.h>
#include <openssl/rand.h>

namespace vksim {

namespace {

using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

// Padding is off, so one update over whole blocks writes exactly `size` bytes and no final call is
// needed; the written count is still checked.
bool aes128_ecb(const uint8_t key[16], uint8_t *data, size_t size, bool encrypt) {
    // Both size rules are checked before a context is allocated, since EVP takes the length as an
    // int.
    if (size % 16 != 0 || size > INT32_MAX) {
        return false;
    }
    CipherContext ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    int written = 0;
    return ctx &&
           EVP_CipherInit_ex(ctx.get(), EVP_aes_128_ecb(), nullptr, key, nullptr, encrypt ? 1 : 0) == 1 &&
           EVP_CIPHER_CTX_set_padding(ctx.get(), 0) == 1 &&
           EVP_CipherUpdate(ctx.get(), data, &written, data, static_cast<int>(size)) == 1 &&
           static_cast<size_t>(written) == size;
}

} // namespace

Sha1Digest sha1(std::initializer_list<std::pair<const void *, size_t>> pieces) {
    Sha1Digest digest{};
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    bool ok = ctx && EVP_DigestInit_ex(ctx.get(), EVP_sha1(), nullptr) == 1;
    for (const auto &piece : pieces) {
        // Once a step fails, ok stays false and the remaining updates are skipped by
        // short-circuit.
        ok = ok && EVP_DigestUpdate(ctx.get(), piece.first, piece.second) == 1;
    }
    unsigned int length = 0;
    // The digest is zeroed on any failure or when the length is not the 20 bytes of SHA-1.
    if (!ok || EVP_DigestFinal_ex(ctx.get(), digest.data(), &length) != 1 || length != digest.size()) {
        digest.fill(0);
    }
    return digest;
}

Sha256Digest sha256(const void *data, size_t size) {
    Sha256Digest digest{};
    unsigned int length = 0;
    if (EVP_Digest(data, size, digest.data(), &length, EVP_sha256(), nullptr) != 1 ||
        length != digest.size()) {
        digest.fill(0);
    }
    return digest;
}

bool aes128_ecb_encrypt(const uint8_t key[16], uint8_t *data, size_t size) {
    return aes128_ecb(key, data, size, true);
}

bool aes128_ecb_decrypt(const uint8_t key[16], uint8_t *data, size_t size) {
    return aes128_ecb(key, data, size, false);
}

bool random_bytes(void *out, size_t size) {
    // Sizes above INT32_MAX fail without calling RAND_bytes.
    return size <= INT32_MAX && RAND_bytes(static_cast<unsigned char *>(out), static_cast<int>(size)) == 1;
}

} // namespace vksim
