// Key operations: the lock computes with one of its key files; the host sends
// the data and the key file's name and takes the result.
#include "base/guarded.h"
#include "base/vk_status.h"
#include "command.h"
#include "exclusive_use.h"
#include "file_name.h"
#include "handle_table.h"
#include "lockapi/vk_api.h"
#include "payload.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace {

using namespace vk;

constexpr uint32_t kBlockSize = 16;
constexpr uint32_t kMaxSymmetricChunk = 1888;
constexpr uint32_t kMaxRsaPlain = 256;
constexpr uint32_t kMaxRsaPkcs1 = 245;
constexpr uint32_t kRsa1024Block = 128;
constexpr uint32_t kRsa2048Block = 256;
// Mode u8, zero u8, length u16, zero u32 and the 16-byte IV make 24 bytes, then the name's fixed
// field; the piece of data follows.
constexpr size_t kSymmetricHeader = 24 + kMaxFileName; // mode, 0, length, 0, IV, name
// Eight bytes of fields, then the name field, then the data: RSA, signing, verifying and HMAC each
// lay out their own eight.
constexpr size_t kKeyHeader = 8 + kMaxFileName;        // selector, 0, length, 0 (or stage, length, 0), name

// Sent as a u32 at the head of each HMAC command; kHmacWhole covers data that fits one command.
enum HmacStage : uint32_t { kHmacWhole = 0, kHmacStart = 1, kHmacNext = 2, kHmacFinish = 4 };

using Block = std::array<uint8_t, kBlockSize>;

// A key file's name, checked, with its length.
struct KeyName {
    const char *name = nullptr;
    size_t length = 0;
};

// The first checks of every key operation: the handle and pointers, then the
// key file's name.
uint32_t check_handle_and_name(uint32_t handle, const char *key_name, bool pointers_given, KeyName &key) {
    // pointers_given is the caller's own check of its pointers, folded in so every operation
    // reports them with VK_ERROR_PARAM before anything else.
    if (handle == 0 || key_name == nullptr || !pointers_given) {
        return VK_ERROR_PARAM;
    }
    // A checked length of 0 marks a name that fails the check.
    key = KeyName{key_name, checked_name_length(key_name)};
    return key.length == 0 ? VK_ERROR_FILE_NAME_LEN : VK_SUCCESS;
}

// MD5, SHA-1, SHA-256 or prehashed data; signing and verifying send it as the command's selector
// byte.
bool valid_hash(uint8_t hash) {
    return hash == VK_HASH_MD5 || hash == VK_HASH_SHA1 || hash == VK_HASH_SHA256 || hash == VK_HASH_PREHASHED;
}

// One symmetric operation in pieces of 1888 bytes. In CBC mode each piece
// after the first takes the last cipher block before it as its IV, so the
// pieces chain as one message: the output's when encrypting, the input's
// when decrypting (kept before the output, which may be the input's buffer,
// is written).
uint32_t symmetric_pieces(const HandleUse &use, uint8_t opcode, const KeyName &key, uint8_t mode,
                          const void *iv16, const uint8_t *input, uint32_t length, uint8_t *output,
                          uint32_t *output_length) {
    const bool encrypt = opcode == kOpSymmetricEncrypt;
    Block iv{}; // ECB sends zeros
    if (mode == VK_MODE_CBC) {
        std::memcpy(iv.data(), iv16, kBlockSize);
    }
    for (uint32_t done = 0; done < length;) {
        // Pieces are at most 1888 bytes, itself 118 blocks of 16: 4000 bytes go as 1888, 1888 and
        // 224, each a whole number of blocks because the input length is.
        const uint32_t chunk = std::min(kMaxSymmetricChunk, length - done);
        Payload payload(kSymmetricHeader + chunk);
        // mode, a zero byte, the piece's length and four zero bytes; the IV, name field and piece
        // follow.
        payload.u8(mode).u8(0).u16(static_cast<uint16_t>(chunk)).u32(0);
        payload.bytes(iv.data(), iv.size()).name_field(key.name, key.length).bytes(input + done, chunk);
        Block last_input;
        // Every piece is at least one block, so its last 16 bytes are there to keep; with
        // decryption in place, this copy is all that remains of them once the output is written.
        std::memcpy(last_input.data(), input + done + chunk - kBlockSize, kBlockSize);
        uint32_t received = 0;
        const uint32_t status =
            send_command(use, opcode, 0, payload.data(), payload.size(), output + done, chunk, &received);
        if (status != VK_SUCCESS) {
            return status;
        }
        // Anything but a piece for a piece would leave output unset, and the chain broken.
        if (received != chunk) {
            return VK_ERROR_DATA_LENGTH;
        }
        if (mode == VK_MODE_CBC) {
            if (encrypt) {
                // Encrypting chains on the ciphertext just produced: the last block of this
                // piece's output is the next piece's IV.
                std::memcpy(iv.data(), output + done + chunk - kBlockSize, kBlockSize);
            } else {
                iv = last_input;
            }
        }
        done += chunk;
    }
    *output_length = length;
    return VK_SUCCESS;
}

uint32_t symmetric(uint8_t opcode, uint32_t handle, const char *key_name, uint8_t mode, const void *iv16,
                   const void *input, uint32_t input_length, void *output, uint32_t *output_length) {
    KeyName key;
    if (const uint32_t status = check_handle_and_name(
            handle, key_name, input != nullptr && output != nullptr && output_length != nullptr, key)) {
        return status;
    }
    if ((mode != VK_MODE_ECB && mode != VK_MODE_CBC) || (mode == VK_MODE_CBC && iv16 == nullptr)) {
        return VK_ERROR_PARAM;
    }
    // The input must be a nonzero whole number of 16-byte blocks and fit the output's stated room:
    // 100 bytes fail, and so do 32 bytes into a room of 16.
    if (input_length == 0 || input_length % kBlockSize != 0 || *output_length == 0 ||
        input_length > *output_length) {
        return VK_ERROR_DATA_LENGTH;
    }
    return base::guarded(VK_ERROR_MALLOC_MEMORY, [&] {
        return with_handle(handle, [&](const HandleUse &use) {
            return symmetric_pieces(use, opcode, key, mode, iv16, static_cast<const uint8_t *>(input),
                                    input_length, static_cast<uint8_t *>(output), output_length);
        });
    });
}

// RSA encryption and decryption and signing: one command, selector and data;
// the reply is the output.
uint32_t one_command(uint32_t handle, uint8_t opcode, const KeyName &key, uint8_t selector, const void *input,
                     uint32_t input_length, void *output, uint32_t *output_length) {
    return base::guarded(VK_ERROR_MALLOC_MEMORY, [&] {
        // Room for the header and the input; the selector goes in the first byte, so the same
        // layout serves RSA with its padding and signing with its hash.
        Payload payload(kKeyHeader + input_length);
        payload.u8(selector).u8(0).u16(static_cast<uint16_t>(input_length)).u32(0);
        payload.name_field(key.name, key.length).bytes(input, input_length);
        uint32_t received = 0;
        return with_handle(handle, [&](const HandleUse &use) {
            const uint32_t status = send_command(use, opcode, 0, payload.data(), payload.size(), output,
                                                 *output_length, &received);
            // *output_length goes in as the reply's room and comes back as the reply's length, on
            // success only.
            if (status == VK_SUCCESS) {
                *output_length = received;
            }
            return status;
        });
    });
}

uint32_t rsa(uint8_t opcode, uint32_t handle, const char *key_name, uint8_t padding, const void *input,
             uint32_t input_length, void *output, uint32_t *output_length) {
    KeyName key;
    if (const uint32_t status = check_handle_and_name(
            handle, key_name, input != nullptr && output != nullptr && output_length != nullptr, key)) {
        return status;
    }
    if (padding != VK_PADDING_NONE && padding != VK_PADDING_PKCS1) {
        return VK_ERROR_PARAM;
    }
    // Encryption takes up to 245 bytes with PKCS1 padding and up to 256 without; decryption takes
    // exactly one block of 128 or 256 bytes, whatever the padding.
    const bool fits = opcode == kOpRsaEncrypt
                          ? input_length <= (padding == VK_PADDING_PKCS1 ? kMaxRsaPkcs1 : kMaxRsaPlain)
                          : input_length == kRsa1024Block || input_length == kRsa2048Block;
    // The output's room is not compared with the input here; it is passed to the lock as the room
    // for the reply.
    if (!fits || *output_length == 0) {
        return VK_ERROR_DATA_LENGTH;
    }
    return one_command(handle, opcode, key, padding, input, input_length, output, output_length);
}

// One HMAC command of a stage: the stage, the piece's length, the name, the piece.
uint32_t hmac_command(const HandleUse &use, const KeyName &key, uint32_t stage, const uint8_t *chunk,
                      uint32_t length, void *output, uint32_t capacity, uint32_t *reply_length) {
    Payload payload(kKeyHeader + length);
    // Stage as u32, piece length as u16, a zero u16, then the name field and the piece; the start
    // and the finish send a null piece of length 0, which adds nothing.
    payload.u32(stage).u16(static_cast<uint16_t>(length)).u16(0).name_field(key.name, key.length);
    payload.bytes(chunk, length);
    return send_command(use, kOpHmac, 0, payload.data(), payload.size(), output, capacity, reply_length);
}

// Up to VK_PIECE_BYTES in one command; more as a start, a command per piece and
// a finish. The lock keeps one staged HMAC for all its sessions, so the stages
// run in the device's exclusive use: no command of another thread or process
// comes between them. The last reply is the HMAC.
uint32_t hmac_stages(const HandleUse &use, const KeyName &key, const uint8_t *data, uint32_t length,
                     void *output, uint32_t *output_length) {
    // Every stage's reply lands in the same output with the caller's room, and only the last
    // reply's length is reported.
    const uint32_t capacity = *output_length;
    uint32_t received = 0;
    // Data of up to VK_PIECE_BYTES goes in one kHmacWhole command, without exclusive use.
    if (length <= VK_PIECE_BYTES) {
        if (const uint32_t status =
                hmac_command(use, key, kHmacWhole, data, length, output, capacity, &received)) {
            return status;
        }
        *output_length = received;
        return VK_SUCCESS;
    }
    const ExclusiveUse exclusive(use.core());
    // If exclusive use cannot be had, its status is returned before any stage reaches the lock.
    if (exclusive.status() != VK_SUCCESS) {
        return exclusive.status();
    }
    // Each failing stage returns at once; *output_length then keeps the caller's room.
    if (const uint32_t status = hmac_command(use, key, kHmacStart, nullptr, 0, output, capacity, &received)) {
        return status;
    }
    for (uint32_t done = 0; done < length;) {
        // Pieces come from vk_piece_length, as in file transfers, each in its own kHmacNext
        // command.
        const uint32_t chunk = vk_piece_length(done, length);
        if (const uint32_t status =
                hmac_command(use, key, kHmacNext, data + done, chunk, output, capacity, &received)) {
            return status;
        }
        done += chunk;
    }
    if (const uint32_t status =
            hmac_command(use, key, kHmacFinish, nullptr, 0, output, capacity, &received)) {
        return status;
    }
    *output_length = received;
    return VK_SUCCESS;
}

} // namespace

extern "C" uint32_t vk_sym_encrypt(uint32_t handle, const char *key_name, uint8_t mode, const void *iv16,
                                   const void *input, uint32_t input_length, void *output,
                                   uint32_t *output_length) {
    // Encryption and decryption share every check and the piecing; only the opcode differs, and
    // with it the CBC chaining.
    return symmetric(kOpSymmetricEncrypt, handle, key_name, mode, iv16, input, input_length, output,
                     output_length);
}

extern "C" uint32_t vk_sym_decrypt(uint32_t handle, const char *key_name, uint8_t mode, const void *iv16,
                                   const void *input, uint32_t input_length, void *output,
                                   uint32_t *output_length) {
    return symmetric(kOpSymmetricDecrypt, handle, key_name, mode, iv16, input, input_length, output,
                     output_length);
}

extern "C" uint32_t vk_rsa_encrypt(uint32_t handle, const char *key_name, uint8_t padding, const void *input,
                                   uint32_t input_length, void *output, uint32_t *output_length) {
    // The RSA pair likewise differs only in opcode, which also picks the length rule in rsa.
    return rsa(kOpRsaEncrypt, handle, key_name, padding, input, input_length, output, output_length);
}

extern "C" uint32_t vk_rsa_decrypt(uint32_t handle, const char *key_name, uint8_t padding, const void *input,
                                   uint32_t input_length, void *output, uint32_t *output_length) {
    return rsa(kOpRsaDecrypt, handle, key_name, padding, input, input_length, output, output_length);
}

extern "C" uint32_t vk_sign(uint32_t handle, const char *key_name, uint8_t hash, const void *data,
                            uint32_t data_length, void *signature, uint32_t *signature_length) {
    KeyName key;
    if (const uint32_t status = check_handle_and_name(
            handle, key_name, data != nullptr && signature != nullptr && signature_length != nullptr, key)) {
        return status;
    }
    if (!valid_hash(hash)) {
        return VK_ERROR_PARAM;
    }
    // Signing needs 1 to VK_MAX_SIGN_DATA bytes of data and a nonzero output room.
    if (data_length == 0 || data_length > VK_MAX_SIGN_DATA || *signature_length == 0) {
        return VK_ERROR_DATA_LENGTH;
    }
    return one_command(handle, kOpSign, key, hash, data, data_length, signature, signature_length);
}

extern "C" uint32_t vk_verify(uint32_t handle, const char *key_name, uint8_t hash, const void *message,
                              uint32_t message_length, const void *signature, uint32_t signature_length) {
    KeyName key;
    if (const uint32_t status =
            check_handle_and_name(handle, key_name, message != nullptr && signature != nullptr, key)) {
        return status;
    }
    if (!valid_hash(hash)) {
        return VK_ERROR_PARAM;
    }
    // Unlike signing, an empty message passes here; only upper bounds are checked.
    if (message_length > VK_MAX_VERIFY_MESSAGE || signature_length > VK_MAX_SIGNATURE) {
        return VK_ERROR_DATA_LENGTH;
    }
    return base::guarded(VK_ERROR_MALLOC_MEMORY, [&] {
        // Room for the full message field: the message is padded with zeros to
        // VK_MAX_VERIFY_MESSAGE, so the signature always starts at the same place; a 10-byte
        // message is followed by VK_MAX_VERIFY_MESSAGE - 10 zeros.
        Payload payload(kKeyHeader + VK_MAX_VERIFY_MESSAGE + signature_length);
        // hash, a zero byte, the message's real length and the signature's length, then a zero u16
        // and the name field.
        payload.u8(hash).u8(0).u16(static_cast<uint16_t>(message_length));
        payload.u16(static_cast<uint16_t>(signature_length)).u16(0).name_field(key.name, key.length);
        payload.bytes(message, message_length).zeros(VK_MAX_VERIFY_MESSAGE - message_length);
        payload.bytes(signature, signature_length);
        return with_handle(handle, [&](const HandleUse &use) {
            // The outcome is the command's status alone: no reply data is taken.
            return send_command(use, kOpVerify, 0, payload.data(), payload.size(), nullptr, 0);
        });
    });
}

extern "C" uint32_t vk_hmac(uint32_t handle, const char *key_name, const void *data, uint32_t data_length,
                            void *output, uint32_t *output_length) {
    KeyName key;
    if (const uint32_t status = check_handle_and_name(
            handle, key_name, data != nullptr && output != nullptr && output_length != nullptr, key)) {
        return status;
    }
    // The output room must be nonzero; it is the room given to each stage's reply.
    if (data_length == 0 || *output_length == 0) {
        return VK_ERROR_DATA_LENGTH;
    }
    return base::guarded(VK_ERROR_MALLOC_MEMORY, [&] {
        return with_handle(handle, [&](const HandleUse &use) {
            return hmac_stages(use, key, static_cast<const uint8_t *>(data), data_length, output,
                               output_length);
        });
    });
}
