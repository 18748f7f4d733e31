// Key files as the lock reads them when a key operation names one. The kind
// of key follows from the file's name ending and its contents (README.md):
// AES and HMAC keys are raw bytes, RSA and EC keys PEM or DER as OpenSSL
// writes them.
#ifndef VELKOR_SIM_KEYS_H
#define VELKOR_SIM_KEYS_H

#include "sim/sim_state.h"

#include <openssl/types.h>
#include <string>

namespace vksim {

enum class KeyKind : uint8_t { aes, hmac, rsa, ec };

// One key, read from its file for one operation; its secrets go with it.
class LockKey {
public:
    LockKey() = default;
    ~LockKey();
    LockKey(const LockKey &) = delete;
    LockKey &operator=(const LockKey &) = delete;

    KeyKind kind() const { return kind_; }
    bool has_private() const { return has_private_; }
    const Bytes &secret() const { return secret_; } // AES and HMAC keys
    EVP_PKEY *pkey() const { return pkey_; }        // RSA and EC keys
    size_t size() const;                            // key bytes, or modulus bytes for RSA

    // Reads the contents of the key file `name`. kStatusOk, or the program's
    // word for a file that holds no usable key: kProgramKeyFile (contents that
    // do not read as the kind), kProgramBitSize (a size the lock does not
    // take), kProgramAlgType (an algorithm other than RSA and EC).
    uint16_t read(const std::string &name, const Bytes &contents);

private:
    uint16_t take_raw(KeyKind kind, const Bytes &contents);
    uint16_t take_pkey(EVP_PKEY *pkey, bool has_private);

    KeyKind kind_ = KeyKind::aes;
    bool has_private_ = false;
    Bytes secret_;
    EVP_PKEY *pkey_ = nullptr;
};

} // namespace vksim

#endif
