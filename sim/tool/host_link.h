// The host's side of both links, as the transports carry frames: enough for
// velkor-sim to hand request frames to a lock by hand, and for tests to speak
// to a lock as a host would. Unlike a real host it gives up after a while, so
// that a lock that never answers cannot hang the tool.
#ifndef VELKOR_SIM_HOST_LINK_H
#define VELKOR_SIM_HOST_LINK_H

#include "links/sim_hid_frame.h"

namespace vksim {

// The device calls a host makes; statuses are system error numbers.
class DeviceCalls {
public:
    virtual ~DeviceCalls() = default;
    virtual uint32_t ioctl(uint32_t code, const uint8_t *input, uint32_t input_length, uint8_t *output,
                           uint32_t capacity, uint32_t *output_length) = 0;
    virtual uint32_t set_feature(const uint8_t *report, uint32_t length) = 0;
    virtual uint32_t get_feature(uint8_t *report, uint32_t length) = 0;
};

// Status for a reply that never came right (resends or polls used up).
constexpr uint32_t kHostGaveUp = 0x79; // system error "semaphore timeout"

uint32_t usb_exchange(DeviceCalls &device, const Bytes &request, Bytes &reply);

class HostHidLink {
public:
    explicit HostHidLink(DeviceCalls &device) : device_(device) {}

    // One channel frame out, one back: CRC negotiation first while the link
    // is in word-sum mode, then the data frame, sent again after a reply with
    // a bad check, a bad status or a wrong type.
    uint32_t exchange(const Bytes &request, Bytes &reply);

    // The pieces, for tests that take the link apart.
    uint32_t negotiate_crc(); // one attempt; on success the link uses the announced set
    Bytes data_frame(const Bytes &channel_frame) const;
    uint32_t send_frame(const Bytes &hid_frame);
    // The whole HID frame as received; `check_ok` tells whether its check holds.
    uint32_t receive_frame(Bytes &hid_frame, bool &check_ok);

    uint8_t check_mode() const { return check_mode_; }
    const CrcParams &crc() const { return crc_; }
    uint16_t sequence() const { return sequence_; }

private:
    DeviceCalls &device_;
    uint8_t check_mode_ = kCheckWordSum;
    CrcParams crc_ = kDefaultCrc;
    uint16_t sequence_ = 0;
};

} // namespace vksim

#endif
