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
using Context = std::unique_ptr<EVP_CIPHER_CTX, ContextFree>;

const uint8_t kNoKey[kAesBlock] = {};

// A context for one direction, without padding, keyed with zeros; empty when
// it cannot be made.
Context make(int encrypt) {
    Context context(EVP_CIPHER_CTX_new());
    if (!context || aes128Ecb() == nullptr ||
        EVP_CipherInit_ex2(context.get(), aes128Ecb(), kNoKey, nullptr, encrypt, nullptr) != 1 ||
        EVP_CIPHER_CTX_set_padding(context.get(), 0) != 1) {
        context.reset();
    }
    return context;
}

// Making a context and its cipher state for every frame costs more than the
// cipher itself on 2 KiB, so each thread keeps one per direction. Locks are
// still spoken to while the process exits, after the thread's own objects are
// gone: a call then makes a context of its own.
thread_local bool thread_contexts_gone = false;

struct ThreadContexts {
    ThreadContexts() = default;
    ThreadContexts(const ThreadContexts &) = delete;
    ThreadContexts &operator=(const ThreadContexts &) = delete;
    ~ThreadContexts() { thread_contexts_gone = true; }

    Context encrypting = make(1);
    Context decrypting = make(0);
};

// Keys the context for one call and gives it the zero key again afterwards,
// so no schedule of the session key outlives the call.
bool transform(int encrypt, const uint8_t *key, uint8_t *data, std::size_t length) {
    if (length % kAesBlock != 0 || length > INT_MAX) {
        return false;
    }
    Context own;
    EVP_CIPHER_CTX *context = nullptr;
    if (!thread_contexts_gone) {
        thread_local const ThreadContexts kept;
        context = encrypt != 0 ? kept.encrypting.get() : kept.decrypting.get();
    } else {
        own = make(encrypt);
        context = own.get();
    }
    if (context == nullptr) {
        return false;
    }
    int written = 0;
    const bool done = EVP_CipherInit_ex2(context, nullptr, key, nullptr, encrypt, nullptr) == 1 &&
                      EVP_CipherUpdate(context, data, &written, data, static_cast<int>(length)) == 1 &&
                      static_cast<std::size_t>(written) == length;
    return EVP_CipherInit_ex2(context, nullptr, kNoKey, nullptr, encrypt, nullptr) == 1 && done;
}

} // namespace

bool aes128EcbEncrypt(const uint8_t key[kAesBlock], uint8_t *data, std::size_t length) {
    return transform(1, key, data, length);
}

bool aes128EcbDecrypt(const uint8_t key[kAesBlock], uint8_t *data, std::size_t length) {
    return transform(0, key, data, length);
}

} // namespace comm
