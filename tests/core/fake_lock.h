// A lock whose answers the test writes: a physical device record whose
// exchange operation hands each request frame to a function of the test.
#ifndef VELKOR_TESTS_CORE_FAKE_LOCK_H
#define VELKOR_TESTS_CORE_FAKE_LOCK_H

#include "comm/phy_device.h"

#include <cstdint>
#include <functional>
#include <vector>

struct FakeRequest {
    uint8_t command_class = 0;
    uint8_t code = 0;
    bool encrypted = false;
    std::vector<uint8_t> payload; // as it travelled (encrypted requests stay encrypted)
};

struct FakeReply {
    uint16_t status = 0;
    std::vector<uint8_t> data; // sent in the clear after the status word
};

using FakeAnswer = std::function<FakeReply(const FakeRequest &)>;

// One at a time: the exchange operation of a record has no room for a context.
class FakeLock {
public:
    explicit FakeLock(FakeAnswer answer);
    ~FakeLock();
    FakeLock(const FakeLock &) = delete;
    FakeLock &operator=(const FakeLock &) = delete;

    // A USB record on `path` that reaches this lock; opening and closing it do
    // nothing. The device locks of the record live on the node `path` names:
    // make a simulated lock of that name (the default "sim:usb:fake") first.
    PhyDevice phy(const char *path = "sim:usb:fake") const;
    const std::vector<FakeRequest> &requests() const { return requests_; }

private:
    static uint32_t exchange(PhyDevice *device, uint32_t body_length, const uint8_t *frame,
                             uint32_t *reply_body_length, uint8_t *reply, uint32_t crypt_flag);

    FakeAnswer answer_;
    std::vector<FakeRequest> requests_;
};

#endif
