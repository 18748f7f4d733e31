// AES-128 in ECB mode over whole blocks, for the channel; internal to comm.
#ifndef VELKOR_COMM_AES_ECB_H
#define VELKOR_COMM_AES_ECB_H

#include <cstddef>
#include <cstdint>

namespace comm {

constexpr uint32_t kAesBlock = 16;

// Transforms `length` bytes (a multiple of 16) in place; false when the
// cipher cannot be set up or the length is not whole blocks.
bool aes128EcbEncrypt(const uint8_t key[kAesBlock], uint8_t *data, std::size_t length);
bool aes128EcbDecrypt(const uint8_t key[kAesBlock], uint8_t *data, std::size_t length);

} // namespace comm

#endif
