/*
 * Generates the test keys with OpenSSL the first time each accessor is called, and keeps them in
 * function-local statics so every later call returns the same bytes for the rest of the process.
 * files_of writes one key in four encodings through a memory BIO. written throws if OpenSSL fails,
 * so a caller never receives a partly filled KeyFiles. The check helpers read a PEM back and run
 * OpenSSL's signature check or RSA PKCS #1 v1.5 encryption or decryption; they report failure as
 * false or empty bytes instead of throwing.
 */
#include "test_keys.h"

#include <memory>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>
#include <stdexcept>

namespace testkeys {

namespace {

using Pkey = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
using Bio = std::unique_ptr<BIO, decltype(&BIO_free)>;
using PkeyContext = std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)>;

Bytes drained(BIO *bio) {
    char *data = nullptr;
    // The bytes still belong to the BIO, so they are copied out before the BIO is freed.
    const long size = BIO_get_mem_data(bio, &data);
    return Bytes(data, data + size);
}

template <typename Write> Bytes written(Write write) {
    Bio bio(BIO_new(BIO_s_mem()), BIO_free);
    // Each writer passed here returns 1 on success; any other value, or a failed BIO allocation,
    // throws.
    if (!bio || write(bio.get()) != 1) {
        throw std::runtime_error("OpenSSL could not write a key");
    }
    return drained(bio.get());
}

KeyFiles files_of(EVP_PKEY *key) {
    KeyFiles files;
    files.private_pem = written(
        [&](BIO *bio) { return PEM_write_bio_PrivateKey(bio, key, nullptr, nullptr, 0, nullptr, nullptr); });
    files.public_pem = written([&](BIO *bio) { return PEM_write_bio_PUBKEY(bio, key); });
    files.private_der = written(
        [&](BIO *bio) { return i2d_PKCS8PrivateKey_bio(bio, key, nullptr, nullptr, 0, nullptr, nullptr); });
    files.public_der = written([&](BIO *bio) { return i2d_PUBKEY_bio(bio, key); });
    return files;
}

// The extra arguments go straight to EVP_PKEY_Q_keygen: a size_t bit count for RSA, a curve name
// for EC, and none for Ed25519.
template <typename... Args> Pkey generated(const char *type, Args... args) {
    Pkey key(EVP_PKEY_Q_keygen(nullptr, nullptr, type, args...), EVP_PKEY_free);
    if (!key) {
        throw std::runtime_error(std::string("OpenSSL could not make a key of type ") + type);
    }
    return key;
}

// Returns a null Pkey when the PEM does not parse; callers check for that or let a later OpenSSL
// call fail.
Pkey read_pem(const Bytes &pem, bool is_private) {
    Bio bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())), BIO_free);
    return Pkey(is_private ? PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr)
                           : PEM_read_bio_PUBKEY(bio.get(), nullptr, nullptr, nullptr),
                EVP_PKEY_free);
}

// Encryption uses the public key and decryption the private one. The first run, with a null
// output, asks for the largest output length; the second fills the buffer and sets the real
// length, which can be shorter. Any failure gives empty bytes.
Bytes rsa_transform(const Bytes &pem, bool encrypt, const Bytes &input) {
    const Pkey key = read_pem(pem, !encrypt);
    PkeyContext ctx(EVP_PKEY_CTX_new(key.get(), nullptr), EVP_PKEY_CTX_free);
    size_t length = 0;
    const auto run = [&](uint8_t *out) {
        return encrypt ? EVP_PKEY_encrypt(ctx.get(), out, &length, input.data(), input.size())
                       : EVP_PKEY_decrypt(ctx.get(), out, &length, input.data(), input.size());
    };
    if ((encrypt ? EVP_PKEY_encrypt_init(ctx.get()) : EVP_PKEY_decrypt_init(ctx.get())) != 1 ||
        EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_PADDING) != 1 || run(nullptr) != 1) {
        return {};
    }
    Bytes out(length);
    if (run(out.data()) != 1) {
        return {};
    }
    out.resize(length);
    return out;
}

} // namespace

const KeyFiles &rsa1024() {
    // Static initialisation runs once even with concurrent callers; the generated key is freed at
    // the end of this statement, once its four encodings have been written.
    static const KeyFiles files = files_of(generated("RSA", size_t{1024}).get());
    return files;
}

const KeyFiles &rsa2048() {
    static const KeyFiles files = files_of(generated("RSA", size_t{2048}).get());
    return files;
}

const KeyFiles &ec_p256() {
    static const KeyFiles files = files_of(generated("EC", "P-256").get());
    return files;
}

const KeyFiles &rsa512() {
    static const KeyFiles files = files_of(generated("RSA", size_t{512}).get());
    return files;
}

const KeyFiles &ec_p384() {
    static const KeyFiles files = files_of(generated("EC", "P-384").get());
    return files;
}

const KeyFiles &ed25519() {
    static const KeyFiles files = files_of(generated("ED25519").get());
    return files;
}

Bytes encrypted_rsa1024_pem() {
    const Pkey key = read_pem(rsa1024().private_pem, true);
    // The password is passed with its length of 6 characters.
    static char password[] = "secret";
    return written([&](BIO *bio) {
        return PEM_write_bio_PKCS8PrivateKey(bio, key.get(), EVP_aes_128_cbc(), password, 6, nullptr,
                                             nullptr);
    });
}

bool openssl_verifies(const Bytes &public_pem, const char *digest, const Bytes &message,
                      const Bytes &signature) {
    const Pkey key = read_pem(public_pem, false);
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    // A PEM that does not parse, or a context that cannot be allocated, gives false before any
    // verification is tried.
    return key && ctx &&
           EVP_DigestVerifyInit_ex(ctx.get(), nullptr, digest, nullptr, nullptr, key.get(), nullptr) == 1 &&
           EVP_DigestVerify(ctx.get(), signature.data(), signature.size(), message.data(), message.size()) ==
               1;
}

Bytes openssl_rsa_decrypt(const Bytes &private_pem, const Bytes &ciphertext) {
    return rsa_transform(private_pem, false, ciphertext);
}

Bytes openssl_rsa_encrypt(const Bytes &public_pem, const Bytes &plaintext) {
    return rsa_transform(public_pem, true, plaintext);
}

} // namespace testkeys
