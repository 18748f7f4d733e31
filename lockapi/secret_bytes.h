// Secrets (PINs, the login value) live in buffers that are wiped when they go.
#ifndef VELKOR_LOCKAPI_SECRET_BYTES_H
#define VELKOR_LOCKAPI_SECRET_BYTES_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <openssl/crypto.h>

namespace vk {

// Overwrites with zeros in a way the compiler cannot drop as a dead store, at
// the speed of a memset rather than a byte at a time.
inline void wipe(void *data, size_t size) {
    OPENSSL_cleanse(data, size);
}

template <size_t N> class SecretBytes {
public:
    SecretBytes() = default;
    ~SecretBytes() { wipe(bytes_.data(), N); }
    SecretBytes(const SecretBytes &other) : bytes_(other.bytes_) {}
    SecretBytes &operator=(const SecretBytes &other) {
        bytes_ = other.bytes_;
        return *this;
    }

    uint8_t *data() { return bytes_.data(); }
    const uint8_t *data() const { return bytes_.data(); }
    static constexpr size_t size() { return N; }

private:
    std::array<uint8_t, N> bytes_{};
};

} // namespace vk

#endif
