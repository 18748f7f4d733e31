// The few primitives the lock's firmware computes with.
#ifndef VELKOR_SIM_CRYPTO_H
#define VELKOR_SIM_CRYPTO_H

#include "sim/sim_bytes.h"
#include "sim/sim_state.h"

#include <array>
#include <initializer_list>
#include <utility>

namespace vksim {

using Sha1Digest = std::array<uint8_t, 20>;

// SHA-1 of the concatenation of the given pieces.
Sha1Digest sha1(std::initializer_list<std::pair<const void *, size_t>> pieces);
Sha256Digest sha256(const void *data, size_t size);

// AES-128 in ECB mode, in place, over whole 16-byte blocks; false when `size`
// is not a multiple of 16 or the cipher fails.
bool aes128_ecb_encrypt(const uint8_t key[16], uint8_t *data, size_t size);
bool aes128_ecb_decrypt(const uint8_t key[16], uint8_t *data, size_t size);

// From the system's cryptographic source; false when it fails.
bool random_bytes(void *out, size_t size);

} // namespace vksim

#endif
