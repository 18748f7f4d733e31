// Request frames of the core's commands and the exchange of one frame under
// the device's communication mutex.
#ifndef VELKOR_CORE_REQUEST_H
#define VELKOR_CORE_REQUEST_H

#include "base/wipe.h"
#include "comm/comm_channel.h"

namespace core {

using RequestFrame = base::WipedBytes<COMM_REQUEST_FRAME_SIZE>;
using ReplyFrame = base::WipedBytes<COMM_REPLY_FRAME_SIZE>;

// Header word, check word and command (or status) word.
constexpr uint32_t kFrameHead = 6;
// The payload of information requests and of the logout.
constexpr char kMarker[] = "QUILLMARK";
constexpr uint32_t kMarkerSize = sizeof kMarker - 1;

// Fills the header word (for `payload_length` bytes of payload, with the
// encrypted bit when asked), a zero check word and the command; returns where
// the payload goes.
uint8_t *startRequest(RequestFrame &frame, uint8_t command_class, uint8_t code, uint32_t payload_length,
                      bool encrypted);

// Holds the device's communication mutex until release() or destruction.
class CommunicationHold {
public:
    explicit CommunicationHold(CommDevice &device);
    ~CommunicationHold();
    CommunicationHold(const CommunicationHold &) = delete;
    CommunicationHold &operator=(const CommunicationHold &) = delete;

    // The result of acquiring the mutex.
    uint32_t status() const { return status_; }
    void release();

private:
    CommMutex *mutex_;
    uint32_t status_;
};

// A writer's section on the device (a login, an exclusive use): the in-process
// lock for writing, then the communication mutex, both held until
// releaseWriter, so no other thread's execution and no other process's
// exchange comes in between. On failure nothing is held.
uint32_t acquireWriter(DevLocks &locks);
uint32_t releaseWriter(DevLocks &locks);

// Sends one request and receives its reply while holding the communication
// mutex. The reply's status word is not looked at.
uint32_t exchangeFrame(CommDevice &device, const RequestFrame &request, ReplyFrame &reply);

// The reply's status word mapped to a status code.
uint32_t replyStatus(const ReplyFrame &reply);
// The reply's data start after its status word; the length never reaches past
// the reply buffer.
const uint8_t *replyData(const ReplyFrame &reply);
uint32_t replyDataLength(const ReplyFrame &reply);

} // namespace core

#endif
