/*
 * Reads device information items from the lock. info_GetDeviceInfo builds a class-0x01 request
 * whose only payload is the marker text and exchanges it under the communication mutex. It checks
 * the reply's mapped status word, then hands the whole reply frame to info_ParseDeviceInfo. Each
 * reader below calls it once with a fixed-size, zero-initialised stack buffer and picks its value
 * out of the result.
 */
#include "info.h"

#include "base/little_endian.h"
#include "base/vk_status.h"
#include "request.h"
#include "trace.h"

#include <cstring>

namespace {

using namespace core;

constexpr uint8_t kClassInformation = 0x01;

} // namespace

uint32_t info_GetDeviceInfo(CommDevice *device, uint8_t item, void *buffer, uint32_t *length) {
    CORE_TRACE_ENTER("info_GetDeviceInfo", {"item", item}, {"length", length != nullptr ? *length : 0u});
    if (device == nullptr || buffer == nullptr || length == nullptr) {
        CORE_TRACE_BAD_ARGUMENT("device, buffer or length");
        return VK_ERROR_INVALID_PARAMETER;
    }
    RequestFrame request;
    // The request is not encrypted and carries only the marker, so the item number travels in the
    // command's code byte.
    std::memcpy(startRequest(request, kClassInformation, item, kMarkerSize, false), kMarker, kMarkerSize);
    ReplyFrame reply;
    uint32_t status = exchangeFrame(*device, request, reply);
    if (status == VK_SUCCESS) {
        // A transport failure takes precedence; the reply's status word is only read once the
        // exchange itself succeeded.
        status = replyStatus(reply);
    }
    if (status != VK_SUCCESS) {
        return status;
    }
    // The parser gets the full reply buffer size and checks the header's length against it itself.
    return info_ParseDeviceInfo(item, reply.bytes, ReplyFrame::kSize, static_cast<uint8_t *>(buffer), length);
}

uint32_t info_ReadDeviceWord(CommDevice *device, uint32_t *word) {
    CORE_TRACE_ENTER("info_ReadDeviceWord", {"word", word != nullptr});
    uint8_t block[kDeviceBlockSize] = {};
    uint32_t length = sizeof block;
    // Item 0 is a copied item, so a reply shorter than four bytes leaves the rest of the zeroed
    // block in place and the word reads those zeros.
    const uint32_t status = info_GetDeviceInfo(device, kItemDeviceBlock, block, &length);
    if (status == VK_SUCCESS) {
        *word = base::loadLe32(block);
    }
    return status;
}

uint32_t info_ReadPid(CommDevice *device, uint32_t *pid) {
    CORE_TRACE_ENTER("info_ReadPid", {"pid", pid != nullptr});
    uint8_t block[kProductBlockSize] = {};
    uint32_t length = sizeof block;
    const uint32_t status = info_GetDeviceInfo(device, kItemProductBlock, block, &length);
    if (status != VK_SUCCESS) {
        return status;
    }
    // Item 65 reports the size from its own first two bytes, which may be under 24; the PID at
    // offset 20 would then come from bytes the reply never filled.
    if (length < kProductBlockSize) {
        return VK_ERROR_BAD_DEVICE_INFOMATION;
    }
    *pid = base::loadLe32(block + kProductPidOffset);
    return VK_SUCCESS;
}

uint32_t info_ReadSerial(CommDevice *device, uint8_t serial[kSerialSize]) {
    CORE_TRACE_ENTER("info_ReadSerial", {"serial", serial != nullptr});
    uint8_t item[kSerialSize] = {};
    uint32_t length = sizeof item;
    const uint32_t status = info_GetDeviceInfo(device, kItemSerial, item, &length);
    if (status == VK_SUCCESS) {
        // At most 16 bytes are written into item, so a shorter serial keeps the zero padding from
        // its initialiser.
        std::memcpy(serial, item, sizeof item);
    }
    return status;
}
