#include "firmware/sim_keys.h"

#include "firmware/sim_commands.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <memory>
#include <openssl/core_names.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

namespace vksim {

namespace {

enum class Ending { symmetric, hmac, private_key, public_key, other };

Ending ending_of(const std::string &name) {
    static const struct {
        const char *text;
        Ending ending;
    } kEndings[] = {{".qms", Ending::symmetric},
                    {".qmh", Ending::hmac},
                    {".qmp", Ending::private_key},
                    {".qmv", Ending::public_key}};
    if (name.size() < 4) {
        return Ending::other;
    }
    std::string tail = name.substr(name.size() - 4);
    std::transform(tail.begin(), tail.end(), tail.begin(),
                   [](char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); });
    for (const auto &known : kEndings) {
        if (tail == known.text) {
            return known.ending;
        }
    }
    return Ending::other;
}

bool is_aes_size(size_t size) {
    return size == 16 || size == 24 || size == 32;
}

bool is_pem(const Bytes &contents) {
    static const char kMarker[] = "-----BEGIN ";
    return std::search(contents.begin(), contents.end(), kMarker, kMarker + sizeof kMarker - 1) !=
           contents.end();
}

// An encrypted PEM key has nobody to type its password on a lock.
int no_password(char *, int, int, void *) {
    return 0;
}

using Bio = std::unique_ptr<BIO, decltype(&BIO_free)>;

EVP_PKEY *read_private(const Bytes &contents) {
    if (contents.empty() || contents.size() > INT32_MAX) {
        return nullptr;
    }
    if (is_pem(contents)) {
        Bio bio(BIO_new_mem_buf(contents.data(), static_cast<int>(contents.size())), BIO_free);
        return bio ? PEM_read_bio_PrivateKey(bio.get(), nullptr, no_password, nullptr) : nullptr;
    }
    const unsigned char *p = contents.data();
    return d2i_AutoPrivateKey(nullptr, &p, static_cast<long>(contents.size()));
}

EVP_PKEY *read_public(const Bytes &contents) {
    if (contents.empty() || contents.size() > INT32_MAX) {
        return nullptr;
    }
    if (is_pem(contents)) {
        Bio bio(BIO_new_mem_buf(contents.data(), static_cast<int>(contents.size())), BIO_free);
        return bio ? PEM_read_bio_PUBKEY(bio.get(), nullptr, no_password, nullptr) : nullptr;
    }
    const unsigned char *p = contents.data();
    return d2i_PUBKEY(nullptr, &p, static_cast<long>(contents.size()));
}

bool is_p256(EVP_PKEY *pkey) {
    char group[64] = {};
    size_t length = 0;
    return EVP_PKEY_get_utf8_string_param(pkey, OSSL_PKEY_PARAM_GROUP_NAME, group, sizeof group, &length) ==
               1 &&
           std::strcmp(group, SN_X9_62_prime256v1) == 0;
}

} // namespace

LockKey::~LockKey() {
    wipe(secret_);
    EVP_PKEY_free(pkey_); // clears the private key's numbers
}

size_t LockKey::size() const {
    return pkey_ != nullptr ? static_cast<size_t>(EVP_PKEY_get_size(pkey_)) : secret_.size();
}

uint16_t LockKey::read(const std::string &name, const Bytes &contents) {
    uint16_t status = kProgramKeyFile;
    switch (ending_of(name)) {
    case Ending::symmetric:
        status = take_raw(KeyKind::aes, contents);
        break;
    case Ending::hmac:
        status = take_raw(KeyKind::hmac, contents);
        break;
    case Ending::private_key:
        status = take_pkey(read_private(contents), true);
        break;
    case Ending::public_key:
        status = take_pkey(read_public(contents), false);
        break;
    case Ending::other:
        if (EVP_PKEY *pkey = read_private(contents)) {
            status = take_pkey(pkey, true);
        } else if (EVP_PKEY *public_key = read_public(contents)) {
            status = take_pkey(public_key, false);
        } else if (is_aes_size(contents.size())) {
            status = take_raw(KeyKind::aes, contents);
        }
        break;
    }
    // Failed reads leave their reasons queued; nobody here asks for them.
    ERR_clear_error();
    return status;
}

uint16_t LockKey::take_raw(KeyKind kind, const Bytes &contents) {
    if (kind == KeyKind::aes && !is_aes_size(contents.size())) {
        return kProgramBitSize;
    }
    if (contents.empty()) {
        return kProgramKeyFile;
    }
    kind_ = kind;
    secret_ = contents;
    return kStatusOk;
}

uint16_t LockKey::take_pkey(EVP_PKEY *pkey, bool has_private) {
    if (pkey == nullptr) {
        return kProgramKeyFile;
    }
    pkey_ = pkey;
    has_private_ = has_private;
    switch (EVP_PKEY_get_base_id(pkey)) {
    case EVP_PKEY_RSA: {
        kind_ = KeyKind::rsa;
        const int bits = EVP_PKEY_get_bits(pkey);
        return bits == 1024 || bits == 2048 ? kStatusOk : kProgramBitSize;
    }
    case EVP_PKEY_EC:
        kind_ = KeyKind::ec;
        return is_p256(pkey) ? kStatusOk : kProgramBitSize;
    default:
        return kProgramAlgType;
    }
}

} // namespace vksim
