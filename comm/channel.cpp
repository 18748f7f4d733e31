#include "comm/comm_channel.h"

#include "aes_ecb.h"
#include "base/little_endian.h"
#include "base/vk_status.h"
#include "base/wipe.h"
#include "platform/platform.h"

#include <cstring>

namespace comm {
namespace {

// A lock that asks for the same request this often will not answer it.
constexpr unsigned kMaxResendRequests = 32;
// Offset of the body, after the header word.
constexpr uint32_t kBody = 2;
// The check and status words that every reply body starts with.
constexpr uint32_t kReplyMinBody = 4;
constexpr uint32_t kStatusOffset = 4;

// The session key in the clear, for one encryption or decryption; it lives on
// the stack only and is wiped when it goes out of scope.
class UnmaskedKey {
public:
    explicit UnmaskedKey(const uint8_t *store) {
        for (std::size_t i = 0; i < COMM_SESSION_KEY_SIZE; ++i) {
            bytes_.bytes[i] = static_cast<uint8_t>(store[2 * i] ^ store[2 * i + 1]);
        }
    }
    UnmaskedKey(const UnmaskedKey &) = delete;
    UnmaskedKey &operator=(const UnmaskedKey &) = delete;
    const uint8_t *bytes() const { return bytes_.bytes; }

private:
    base::WipedBytes<COMM_SESSION_KEY_SIZE> bytes_;
};

uint32_t paddedLength(uint32_t body) {
    return body + (kAesBlock - body % kAesBlock);
}

// Pads the body to whole blocks (zeros, the last byte the pad length) and
// encrypts it in place; the header word gets the padded length.
uint32_t sealBody(const CommDevice &device, uint8_t *frame, uint32_t body) {
    const uint32_t padded = paddedLength(body);
    frame[kBody + padded - 1] = static_cast<uint8_t>(padded - body);
    const UnmaskedKey key(device.key_store);
    if (!aes128EcbEncrypt(key.bytes(), frame + kBody, padded)) {
        return VK_ERROR_COMMUNICATION_CRYPT;
    }
    base::storeLe16(frame, COMM_HEADER_ENCRYPTED | padded);
    return VK_SUCCESS;
}

// The padding length at the end of a decrypted body of `length` bytes, or 0
// when the padding does not check. What stays must hold the check and status.
uint32_t checkedPadding(const uint8_t *body, uint32_t length) {
    const uint32_t pad = body[length - 1];
    if (pad == 0 || pad > length - kReplyMinBody) {
        return 0;
    }
    for (uint32_t i = length - pad; i < length; ++i) {
        if (body[i] != pad) {
            return 0;
        }
    }
    return pad;
}

// Checks the reply's length against what arrived and, when it is encrypted,
// decrypts and unpads it.
uint32_t openReply(const CommDevice &device, uint8_t *reply, uint32_t arrived) {
    const uint16_t header = base::loadLe16(reply);
    const uint32_t length = header & COMM_HEADER_LENGTH_MASK;
    if (arrived > COMM_REPLY_FRAME_SIZE - kBody || length > arrived || length < kReplyMinBody) {
        return VK_ERROR_COMMUNICATION;
    }
    if ((header & COMM_HEADER_ENCRYPTED) == 0) {
        return VK_SUCCESS;
    }
    {
        const UnmaskedKey key(device.key_store);
        if (!aes128EcbDecrypt(key.bytes(), reply + kBody, length)) {
            return VK_ERROR_COMMUNICATION_CRYPT;
        }
    }
    const uint32_t pad = checkedPadding(reply + kBody, length);
    if (pad == 0) {
        return VK_ERROR_COMMUNICATION_CRYPT;
    }
    base::storeLe16(reply, COMM_HEADER_ENCRYPTED | (length - pad));
    return VK_SUCCESS;
}

} // namespace
} // namespace comm

using namespace comm;

extern "C" uint32_t dev_Transmit(CommDevice *device, const uint8_t *request, uint8_t *reply) {
    if (device == nullptr || request == nullptr || reply == nullptr || device->phy.exchange == nullptr) {
        return VK_ERROR_INVALID_PARAMETER;
    }
    const uint16_t header = base::loadLe16(request);
    const uint32_t body = header & COMM_HEADER_LENGTH_MASK;
    const bool encrypted = (header & COMM_HEADER_ENCRYPTED) != 0;
    const uint32_t sent = encrypted ? paddedLength(body) : body;
    if (body < kReplyMinBody || sent > COMM_MAX_BODY) {
        return VK_ERROR_INVALID_PARAMETER;
    }

    uint8_t frame[COMM_REQUEST_FRAME_SIZE] = {};
    std::memcpy(frame, request, kBody + body);
    if (encrypted) {
        const uint32_t status = sealBody(*device, frame, body);
        if (status != VK_SUCCESS) {
            return status;
        }
    }

    for (unsigned attempt = 0; attempt < kMaxResendRequests; ++attempt) {
        std::memset(reply, 0, COMM_REPLY_FRAME_SIZE);
        uint32_t arrived = 0;
        uint32_t status = device->phy.exchange(&device->phy, sent, frame, &arrived, reply,
                                               encrypted ? COMM_HEADER_ENCRYPTED : 0);
        if (status != VK_SUCCESS) {
            return status;
        }
        // Only a reply that checked out can ask for the request again: the
        // status word of one that did not is noise, and the lock may already
        // have run the request.
        status = openReply(*device, reply, arrived);
        if (status != VK_SUCCESS || base::loadLe16(reply + kStatusOffset) != COMM_STATUS_RESEND) {
            return status;
        }
    }
    return VK_ERROR_TIMEOUT;
}

extern "C" void dev_StoreSessionKey(CommDevice *device, const uint8_t key[COMM_SESSION_KEY_SIZE]) {
    if (device == nullptr || key == nullptr) {
        return;
    }
    // The mask comes from the system's source, not rand(), so the program's
    // own random stream stays as the program seeded it. Any mask keeps the key
    // recoverable, even the zeros left should the source fail.
    uint8_t mask[COMM_SESSION_KEY_SIZE] = {};
    plat_random(mask, sizeof mask);
    for (std::size_t i = 0; i < COMM_SESSION_KEY_SIZE; ++i) {
        device->key_store[2 * i] = static_cast<uint8_t>(key[i] ^ mask[i]);
        device->key_store[2 * i + 1] = mask[i];
    }
    base::wipe(mask, sizeof mask);
}

extern "C" void dev_ClearSessionKey(CommDevice *device) {
    if (device == nullptr) {
        return;
    }
    base::wipe(device->key_store, sizeof device->key_store);
}
