/*
 * Derives the names of a device's machine-wide objects from a SHA-1 digest of its path and a
 * suffix, written as upper-case hexadecimal. Every failure, whether in the digest or from memory,
 * yields an empty string instead of an exception, so callers only test for empty. namedObjectError
 * translates platform failures on such objects.
 */
#include "object_names.h"

#include "base/vk_status.h"

#include <cstring>
#include <memory>
#include <new>
#include <openssl/evp.h>

namespace comm {

std::string pathDigest(const char *path, const char *suffix) noexcept {
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    if (!context || EVP_DigestInit_ex(context.get(), EVP_sha1(), nullptr) != 1 ||
        EVP_DigestUpdate(context.get(), path, std::strlen(path)) != 1 ||
        EVP_DigestUpdate(context.get(), suffix, std::strlen(suffix)) != 1 ||
        EVP_DigestFinal_ex(context.get(), digest, &size) != 1) {
        return {};
    }
    // Each byte gives two digits, high nibble first: 0x3C gives '3' (0x3C >> 4 = 3) and then 'C'
    // (0x3C & 0x0F = 12).
    static const char hex[] = "0123456789ABCDEF";
    try {
        std::string text;
        for (unsigned int i = 0; i < size; ++i) {
            text += hex[digest[i] >> 4];
            text += hex[digest[i] & 0x0F];
        }
        return text;
    } catch (const std::bad_alloc &) {
        return {};
    }
}

std::string globalObjectName(const char *path, const char *suffix) noexcept {
    const std::string digest = pathDigest(path, suffix);
    try {
        // An empty digest stays empty instead of becoming a bare prefix, so callers still see the
        // failure.
        return digest.empty() ? digest : "Global\\" + digest;
    } catch (const std::bad_alloc &) {
        return {};
    }
}

// PLAT_ERROR_FILE_NOT_FOUND has no case here and so is returned as its platform value.
uint32_t namedObjectError(plat_status status) {
    switch (status) {
    case PLAT_ERROR_ACCESS_DENIED:
        return VK_ERROR_SYSTEM_FILE_INVALID_ACCESS;
    case PLAT_ERROR_INVALID_NAME:
        return VK_ERROR_BAD_NAME;
    case PLAT_ERROR_NOT_ENOUGH_MEMORY:
        return VK_ERROR_NOT_ENOUGH_MEMORY;
    case PLAT_ERROR_TIMEOUT:
        return VK_ERROR_DEVICE_BUSY_TIMEOUT;
    default:
        return status;
    }
}

} // namespace comm
