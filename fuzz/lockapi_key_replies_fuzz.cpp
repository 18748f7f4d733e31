// The key operations over replies from the input: symmetric pieces (chained
// in CBC), RSA, signing, verifying and staged HMACs. The first byte picks the
// operation, the next word the data's length; every output buffer is exactly
// as large as the caller says.
#include "lockapi/vk_api.h"
#include "lockapi_fuzz.h"

#include <cstdlib>
#include <vector>

namespace {

const uint8_t kIv[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};

// Runs one operation on `length` input bytes into `capacity` output bytes;
// false when a result passed that cannot be right.
bool run(uint32_t handle, uint8_t operation, uint32_t length, uint32_t capacity) {
    const std::vector<uint8_t> in(length, 0x5A);
    std::vector<uint8_t> out(capacity);
    uint32_t produced = capacity;
    switch (operation % 7) {
    case 0:
    case 1: {
        const uint32_t status = operation % 7 == 0 ? vk_sym_encrypt(handle, "aes.qms", VK_MODE_ECB, nullptr,
                                                                    in.data(), length, out.data(), &produced)
                                                   : vk_sym_decrypt(handle, "aes.qms", VK_MODE_CBC, kIv,
                                                                    in.data(), length, out.data(), &produced);
        return status != VK_SUCCESS || produced == length;
    }
    case 2:
        return vk_rsa_encrypt(handle, "rsa.qmp", VK_PADDING_PKCS1, in.data(), length, out.data(),
                              &produced) != VK_SUCCESS ||
               produced <= capacity;
    case 3:
        return vk_rsa_decrypt(handle, "rsa.qmp", VK_PADDING_NONE, in.data(), length, out.data(), &produced) !=
                   VK_SUCCESS ||
               produced <= capacity;
    case 4:
        return vk_sign(handle, "ecc.qmp", VK_HASH_SHA256, in.data(), length, out.data(), &produced) !=
                   VK_SUCCESS ||
               produced <= capacity;
    case 5:
        vk_verify(handle, "ecc.qmv", VK_HASH_SHA256, in.data(), length % 257, out.data(), capacity);
        return true;
    default:
        return vk_hmac(handle, "hmac.qmh", in.data(), length, out.data(), &produced) != VK_SUCCESS ||
               produced <= capacity;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const uint32_t handle = fuzzedLockHandle();
    InputReader input(data, size);
    const uint8_t operation = input.byte();
    const uint32_t shape = input.word();
    // Symmetric data in whole blocks, up to three pieces; RSA decryption 128 or
    // 256 bytes; anything else up to four HMAC stages.
    uint32_t length = shape % 7600u + 1;
    if (operation % 7 < 2) {
        length = (shape % 360u + 1) * 16;
    } else if (operation % 7 == 3) {
        length = (shape & 1) != 0 ? 256 : 128;
    }
    const uint32_t capacity = operation % 7 < 2 ? length : input.word() % 2100u + 1;
    answerFrom(input);
    if (!run(handle, operation, length, capacity)) {
        std::abort();
    }
    return 0;
}
