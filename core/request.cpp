/*
 * Builds request frames and carries out the exchange of one frame. startRequest writes the
 * six-byte head and returns where the payload goes. exchangeFrame holds the communication mutex
 * through a CommunicationHold around one dev_Transmit, and the reply helpers read the reply's
 * header length and status word. acquireWriter takes the in-process write lock and then the
 * communication mutex as a pair, and releaseWriter drops both.
 */
#include "request.h"

#include "base/little_endian.h"
#include "base/vk_status.h"
#include "status_word.h"

namespace core {

namespace {
constexpr uint32_t kHeaderWordSize = 2;
} // namespace

uint8_t *startRequest(RequestFrame &frame, uint8_t command_class, uint8_t code, uint32_t payload_length,
                      bool encrypted) {
    // The header length counts everything after the header word: check word, command word and
    // payload. The 9-byte marker payload gives 4 + 9 = 13.
    const uint32_t body = kFrameHead - 2 + payload_length;
    base::storeLe16(frame.bytes, (encrypted ? COMM_HEADER_ENCRYPTED : 0) | body);
    base::storeLe16(frame.bytes + 2, 0);
    // The command word is the class followed by the code; information requests use 0x01 and the
    // item number.
    frame.bytes[4] = command_class;
    frame.bytes[5] = code;
    frame.writtenUpTo(kFrameHead + payload_length);
    return frame.bytes + kFrameHead;
}

CommunicationHold::CommunicationHold(CommDevice &device)
    : mutex_(device.locks.communication), status_(commmutex_Acquire(mutex_, PLAT_INFINITE)) {}

CommunicationHold::~CommunicationHold() {
    release();
}

void CommunicationHold::release() {
    if (status_ == VK_SUCCESS && mutex_ != nullptr) {
        commmutex_Release(mutex_);
        // Nulling mutex_ turns any later release, such as the destructor's after an explicit
        // release, into a no-op.
        mutex_ = nullptr;
    }
}

uint32_t acquireWriter(DevLocks &locks) {
    const uint32_t status = inproc_Write(locks.in_process, PLAT_INFINITE);
    if (status != VK_SUCCESS) {
        return status;
    }
    // If the communication mutex cannot be taken, the write lock is dropped again so the caller
    // holds nothing.
    const uint32_t held = commmutex_Acquire(locks.communication, PLAT_INFINITE);
    if (held != VK_SUCCESS) {
        inproc_Release(locks.in_process);
    }
    return held;
}

uint32_t releaseWriter(DevLocks &locks) {
    // The locks are released in reverse order of acquisition. Both are released even when the
    // first release fails, and the communication mutex's error is the one returned.
    const uint32_t status = commmutex_Release(locks.communication);
    const uint32_t local = inproc_Release(locks.in_process);
    return status != VK_SUCCESS ? status : local;
}

uint32_t exchangeFrame(CommDevice &device, const RequestFrame &request, ReplyFrame &reply) {
    const CommunicationHold hold(device);
    if (hold.status() != VK_SUCCESS) {
        return hold.status();
    }
    // The mutex stays held through the transmit and the written mark below; the hold's destructor
    // drops it on return, whether or not transmission failed.
    const uint32_t status = dev_Transmit(&device, request.bytes, reply.bytes);
    // Whatever was decrypted lies within the length the header word gives.
    reply.writtenUpTo(kHeaderWordSize + (base::loadLe16(reply.bytes) & COMM_HEADER_LENGTH_MASK));
    return status;
}

uint32_t replyStatus(const ReplyFrame &reply) {
    return MapStatusWord(base::loadLe16(reply.bytes + 4));
}

const uint8_t *replyData(const ReplyFrame &reply) {
    return reply.bytes + kFrameHead;
}

uint32_t replyDataLength(const ReplyFrame &reply) {
    constexpr uint32_t kMostData = ReplyFrame::kSize - kFrameHead;
    const uint32_t body = base::loadLe16(reply.bytes) & COMM_HEADER_LENGTH_MASK;
    // A header length under 4 gives no data. A length of 13 gives 9 data bytes, which are then
    // capped at the room after the head.
    const uint32_t data = body < kFrameHead - 2 ? 0 : body - (kFrameHead - 2);
    return data < kMostData ? data : kMostData;
}

} // namespace core
