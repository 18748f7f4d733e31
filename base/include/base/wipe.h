// Secrets (PINs, the login value, session keys, key-file contents and the
// frames that carry them) are overwritten before their memory goes back.
#ifndef VELKOR_BASE_WIPE_H
#define VELKOR_BASE_WIPE_H

#include <cstddef>
#include <cstdint>
#include <openssl/crypto.h>

namespace base {

// OPENSSL_cleanse, which the compiler cannot drop as a dead store.
inline void wipe(void *data, std::size_t size) {
    OPENSSL_cleanse(data, size);
}

// A fixed-size buffer that wipes itself when it goes; so does every copy. A
// buffer told how far it was written wipes only that far.
template <std::size_t N> struct WipedBytes {
    static constexpr std::size_t kSize = N;

    WipedBytes() = default;
    WipedBytes(const WipedBytes &) = default;
    WipedBytes &operator=(const WipedBytes &) = default;
    ~WipedBytes() { wipe(bytes, written); }

    // Only the first `length` bytes (at most all) were written.
    void writtenUpTo(std::size_t length) { written = length < N ? length : N; }

    uint8_t *data() { return bytes; }
    const uint8_t *data() const { return bytes; }
    static constexpr std::size_t size() { return N; }

    uint8_t bytes[N] = {};
    std::size_t written = N;
};

} // namespace base

#endif
