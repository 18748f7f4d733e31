// Keys for the tests, made with OpenSSL once per process and written as
// `openssl genpkey` writes them (PKCS #8 private keys, SubjectPublicKeyInfo
// public keys), in PEM and in DER.
#ifndef VELKOR_TESTS_SIM_TEST_KEYS_H
#define VELKOR_TESTS_SIM_TEST_KEYS_H

#include <cstdint>
#include <string>
#include <vector>

namespace testkeys {

using Bytes = std::vector<uint8_t>;

struct KeyFiles {
    Bytes private_pem;
    Bytes public_pem;
    Bytes private_der;
    Bytes public_der;
};

const KeyFiles &rsa1024();
const KeyFiles &rsa2048();
const KeyFiles &ec_p256();
// Keys the lock does not take: RSA 512, EC P-384, Ed25519.
const KeyFiles &rsa512();
const KeyFiles &ec_p384();
const KeyFiles &ed25519();
// The RSA 1024 key in PEM, encrypted under a password.
Bytes encrypted_rsa1024_pem();

// Independent checks against a PEM key: whether OpenSSL verifies `signature`
// over `message` with `digest` ("SHA256", ...); and decryption of RSA
// PKCS #1 v1.5 ciphertext.
bool openssl_verifies(const Bytes &public_pem, const char *digest, const Bytes &message,
                      const Bytes &signature);
Bytes openssl_rsa_decrypt(const Bytes &private_pem, const Bytes &ciphertext);
Bytes openssl_rsa_encrypt(const Bytes &public_pem, const Bytes &plaintext);

} // namespace testkeys

#endif
