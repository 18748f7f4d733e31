/*
 * Checks a key file's bytes before they go to a lock, judged by the ending of the lock file name
 * they are meant for. keyFormProblem gets the expected kind from kindOfName and checks AES sizes
 * directly. For private and public keys it decodes the bytes with OpenSSL, trying PEM first and
 * then DER, and then checks the algorithm and size. An unknown ending tries a private key, then a
 * public key, then an AES size. Each problem comes back as one sentence that names the path, and
 * nothing comes back when the bytes will do.
 */
#include "key_form.h"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <memory>

namespace {

enum class KeyKind { aes, hmac, privateKey, publicKey, any };

// The name is lowercased first, so "SIGN.QMP" counts as a private key. It is taken by value, so
// the caller's string is left as it was.
KeyKind kindOfName(std::string name) {
    std::transform(name.begin(), name.end(), name.begin(),
                   [](char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); });
    const auto endsWith = [&](const char *ending) {
        const size_t length = std::strlen(ending);
        return name.size() >= length && name.compare(name.size() - length, length, ending) == 0;
    };
    // Only the last four characters decide the kind. "a.qms.bak" matches none of the endings and
    // is treated as any kind.
    return endsWith(".qms")   ? KeyKind::aes
           : endsWith(".qmh") ? KeyKind::hmac
           : endsWith(".qmp") ? KeyKind::privateKey
           : endsWith(".qmv") ? KeyKind::publicKey
                              : KeyKind::any;
}

// 16, 24 and 32 bytes are the AES-128, AES-192 and AES-256 key sizes. Any other length is refused
// wherever an AES key is expected.
bool aesKeySize(size_t size) {
    return size == 16 || size == 24 || size == 32;
}

struct PkeyFree {
    void operator()(EVP_PKEY *key) const { EVP_PKEY_free(key); }
};
using Pkey = std::unique_ptr<EVP_PKEY, PkeyFree>;

// Encrypted PEM keys are not taken: no password is given.
extern "C" int noPassword(char *, int, int, void *) {
    return -1;
}

// The key in PEM, else DER; null when the bytes are neither.
Pkey decodeKey(const Secret &key, bool privateKey) {
    const auto size = static_cast<int>(key.size());
    std::unique_ptr<BIO, decltype(&BIO_free)> pem(BIO_new_mem_buf(key.data(), size), BIO_free);
    if (pem == nullptr) {
        return nullptr;
    }
    // PEM is tried first. Bytes that are not PEM are read again from the start as DER, so either
    // form works under the same name.
    Pkey decoded(privateKey ? PEM_read_bio_PrivateKey(pem.get(), nullptr, noPassword, nullptr)
                            : PEM_read_bio_PUBKEY(pem.get(), nullptr, noPassword, nullptr));
    if (decoded == nullptr) {
        // d2i moves the pointer it is given past what it read, so a local copy is passed and the
        // key's own data pointer is left alone.
        const unsigned char *der = key.data();
        decoded.reset(privateKey ? d2i_AutoPrivateKey(nullptr, &der, size) : d2i_PUBKEY(nullptr, &der, size));
    }
    return decoded;
}

// What a lock cannot compute with: RSA of another size, another curve, another algorithm.
std::optional<std::string> algorithmProblem(EVP_PKEY *key) {
    if (EVP_PKEY_is_a(key, "RSA")) {
        const int bits = EVP_PKEY_get_bits(key);
        // Only these two sizes pass. An RSA-3072 key gives "an RSA key of 3072 bits (a lock takes
        // 1024 or 2048)".
        if (bits == 1024 || bits == 2048) {
            return std::nullopt;
        }
        return "an RSA key of " + std::to_string(bits) + " bits (a lock takes 1024 or 2048)";
    }
    if (EVP_PKEY_is_a(key, "EC")) {
        // The buffer is zeroed so that, when the group name cannot be read, the message shows an
        // empty curve name rather than stray bytes.
        char curve[64] = {};
        size_t length = 0;
        // OpenSSL may call P-256 either prime256v1 or P-256, so both names are taken.
        if (EVP_PKEY_get_group_name(key, curve, sizeof curve, &length) == 1 &&
            (std::strcmp(curve, "prime256v1") == 0 || std::strcmp(curve, "P-256") == 0)) {
            return std::nullopt;
        }
        return std::string("an EC key on the curve ") + curve + " (a lock takes P-256)";
    }
    const char *type = EVP_PKEY_get0_type_name(key);
    return std::string("a key of the type ") + (type != nullptr ? type : "unknown") +
           " (a lock takes RSA and EC P-256)";
}

constexpr char kAsymmetricForms[] = "RSA (1024 or 2048 bits) or EC P-256, in PEM or DER, not encrypted";

std::optional<std::string> asymmetricProblem(const std::string &name, const Secret &key,
                                             const std::string &path, bool privateKey) {
    const Pkey decoded = decodeKey(key, privateKey);
    if (decoded == nullptr) {
        // With name "sig.qmp" and path "a.pem", this reads "sig.qmp takes a private key, RSA (1024
        // or 2048 bits) or EC P-256, in PEM or DER, not encrypted; a.pem is none".
        return name + " takes a " + (privateKey ? "private" : "public") + " key, " + kAsymmetricForms + "; " +
               path + " is none";
    }
    if (const std::optional<std::string> problem = algorithmProblem(decoded.get())) {
        return path + " holds " + *problem;
    }
    return std::nullopt;
}

} // namespace

std::optional<std::string> keyFormProblem(const std::string &name, const Secret &key,
                                          const std::string &path) {
    // Empty bytes are refused for every kind, HMAC included.
    if (key.empty()) {
        return path + " is empty";
    }
    switch (kindOfName(name)) {
    case KeyKind::aes:
        if (aesKeySize(key.size())) {
            return std::nullopt;
        }
        return name + " takes an AES key of 16, 24 or 32 bytes; " + path + " holds " +
               std::to_string(key.size());
    case KeyKind::hmac:
        // An HMAC key has no form to check, so any non-empty bytes will do.
        return std::nullopt;
    case KeyKind::privateKey:
        return asymmetricProblem(name, key, path, true);
    case KeyKind::publicKey:
        return asymmetricProblem(name, key, path, false);
    case KeyKind::any:
        break;
    }
    // Decoding as a key comes before the AES size check, so bytes that decode as a key are judged
    // as that key even when their length is 16, 24 or 32. A private key is tried before a public
    // one.
    for (const bool privateKey : {true, false}) {
        if (decodeKey(key, privateKey) != nullptr) {
            return asymmetricProblem(name, key, path, privateKey);
        }
    }
    if (aesKeySize(key.size())) {
        return std::nullopt;
    }
    return path + " is no key a lock takes: a private or public key (" + kAsymmetricForms +
           ") or an AES key of 16, 24 or 32 bytes";
}
