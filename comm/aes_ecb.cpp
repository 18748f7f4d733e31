#include "aes_ecb.h"

#include <climits>
#include <memory>
#include <openssl/crypto.h>
#include <openssl/evp.h>

namespace comm {
namespace {

// Locks are still spoken to while the process exits (the program's lock list
// closes its locks then), so OpenSSL must not tear itself down in an exit
// handler of its own before that. This runs before main, ahead of any other
// use of OpenSSL in the process.
[[maybe_unused]] const bool kCryptoKeptThroughExit =
    OPENSSL_init_crypto(OPENSSL_INIT_NO_ATEXIT, nullptr) == 1;

// Fetched once: an implicit fetch on every init costs more than the cipher
// itself on a 2 KiB frame.
const EVP_CIPHER *aes128Ecb() {
    static const EVP_CIPHER *const cipher = EVP_CIPHER_fetch(nullptr, "AES-128-ECB", nullptr);
    return cipher;
}

struct ContextFree {
    void operator()(EVP_CIPHER_CTX *context) const { EVP_CIPHER_CTX_free(context); }
};

// A fresh context per call: freeing it wipes the key schedule, so no trace of
// the session key outlives the call.
bool transform(int encrypt, const uint8_t *key, uint8_t *data, std::size_t length) {
    if (length % kAesBlock != 0 || length > INT_MAX || aes128Ecb() == nullptr) {
        return false;
    }
    std::unique_ptr<EVP_CIPHER_CTX, ContextFree> context(EVP_CIPHER_CTX_new());
    int written = 0;
    return context && EVP_CipherInit_ex2(context.get(), aes128Ecb(), key, nullptr, encrypt, nullptr) == 1 &&
           EVP_CIPHER_CTX_set_padding(context.get(), 0) == 1 &&
           EVP_CipherUpdate(context.get(), data, &written, data, static_cast<int>(length)) == 1 &&
           static_cast<std::size_t>(written) == length;
}

} // namespace

bool aes128EcbEncrypt(const uint8_t key[kAesBlock], uint8_t *data, std::size_t length) {
    return transform(1, key, data, length);
}

bool aes128EcbDecrypt(const uint8_t key[kAesBlock], uint8_t *data, std::size_t length) {
    return transform(0, key, data, length);
}

} // namespace comm
