// The client side of the login's key exchange: SRP with SHA-1 (RFC 2945) over
// the 1024-bit group of RFC 5054 with generator 2.
#ifndef VELKOR_CORE_SRP_CLIENT_H
#define VELKOR_CORE_SRP_CLIENT_H

#include <cstddef>
#include <cstdint>

namespace core {

constexpr std::size_t kSrpFieldSize = 128; // A, B, N and S, big-endian
constexpr std::size_t kSrpSaltSize = 10;
constexpr std::size_t kSrpPrivateSize = 32;
constexpr std::size_t kSha1Size = 20;
constexpr std::size_t kSrpSharedKeySize = 40;
constexpr std::size_t kSessionKeySize = 16;

// x = SHA1(salt | SHA1(identity | ":" | password)).
void srp_ComputeX(const char *identity, const uint8_t *password, std::size_t password_length,
                  const uint8_t *salt, std::size_t salt_length, uint8_t x[kSha1Size]);

// One exchange for the identity "user". Everything it learns is wiped when it goes.
class SrpClient {
public:
    SrpClient() = default;
    ~SrpClient();
    SrpClient(const SrpClient &) = delete;
    SrpClient &operator=(const SrpClient &) = delete;

    // Draws the private value a from the system's random source (again while
    // it is 1024 or less) and computes A = g^a mod N.
    uint32_t begin();
    const uint8_t *clientPublic() const { return a_public_; }

    // From the lock's salt and B: x, u, the shared secret S, the shared key K
    // and the proof M1. VK_ERROR_KEYEXCHANGE_FAILED for a B of 0 or not below
    // N (which would let anyone know S) and for u = 0.
    uint32_t respond(const uint8_t salt[kSrpSaltSize], const uint8_t b_public[kSrpFieldSize],
                     const uint8_t *password, std::size_t password_length);
    const uint8_t *clientProof() const { return m1_; }

    // Whether the lock's proof is SHA1(A | M1 | K); compared in constant time.
    bool serverProofMatches(const uint8_t m2[kSha1Size]) const;
    // The session key that the lock sent encrypted under K[0..15].
    uint32_t unwrapSessionKey(const uint8_t sealed[kSessionKeySize], uint8_t key[kSessionKeySize]) const;

private:
    uint8_t a_private_[kSrpPrivateSize] = {};
    uint8_t a_public_[kSrpFieldSize] = {};
    uint8_t salt_[kSrpSaltSize] = {};
    uint8_t b_public_[kSrpFieldSize] = {};
    uint8_t secret_[kSrpFieldSize] = {};
    uint8_t shared_key_[kSrpSharedKeySize] = {};
    uint8_t m1_[kSha1Size] = {};
};

} // namespace core

#endif
