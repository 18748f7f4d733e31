/*
 * Stands in for a lock at the physical-device level: a PhyDevice whose exchange function records
 * each request frame and builds the reply from the test's answer function. Since exchange receives
 * no context, a file-level pointer holds the single live FakeLock, set by the constructor and
 * cleared by the destructor.
 */
#include "fake_lock.h"

#include <cstring>
#include <stdexcept>

namespace {

// exchange reaches the live FakeLock only through this pointer.
FakeLock *current = nullptr;

uint32_t nothingToDo(PhyDevice *) {
    return 0;
}

} // namespace

FakeLock::FakeLock(FakeAnswer answer) : answer_(std::move(answer)) {
    // A second instance would replace the pointer exchange relies on, so it is refused.
    if (current != nullptr) {
        throw std::logic_error("one fake lock at a time");
    }
    current = this;
}

FakeLock::~FakeLock() {
    current = nullptr;
}

PhyDevice FakeLock::phy(const char *path) const {
    PhyDevice device{};
    device.type = PHY_TYPE_USB;
    device.open = nothingToDo;
    device.close = nothingToDo;
    device.exchange = exchange;
    std::strncpy(device.path, path, sizeof device.path - 1);
    crc_DefaultParams(&device.crc);
    return device;
}

uint32_t FakeLock::exchange(PhyDevice *, uint32_t body_length, const uint8_t *frame,
                            uint32_t *reply_body_length, uint8_t *reply, uint32_t) {
    FakeRequest request;
    // Frame bytes 0–1 give the body length, the top bit of byte 1 marks encryption, byte 4 is the
    // command class, byte 5 the code, and the payload runs from byte 6 up to byte 2 + body_length,
    // e.g. body 10 gives 6 payload bytes.
    request.encrypted = (frame[1] & 0x80) != 0;
    request.command_class = frame[4];
    request.code = frame[5];
    request.payload.assign(frame + 6, frame + 2 + body_length);
    current->requests_.push_back(request);

    const FakeReply answer = current->answer_(request);
    // The body counts 4 header bytes plus data, e.g. 3 data bytes give 7, written little-endian in
    // bytes 0–1, with the status little-endian in bytes 4–5.
    const uint32_t body = 4 + static_cast<uint32_t>(answer.data.size());
    reply[0] = static_cast<uint8_t>(body);
    reply[1] = static_cast<uint8_t>(body >> 8);
    reply[2] = reply[3] = 0;
    reply[4] = static_cast<uint8_t>(answer.status);
    reply[5] = static_cast<uint8_t>(answer.status >> 8);
    if (!answer.data.empty()) {
        std::memcpy(reply + 6, answer.data.data(), answer.data.size());
    }
    *reply_body_length = body;
    return 0;
}
