// A HID lock on the fake platform: it collects the request frames that the
// host sets as feature reports and queues its answers for the host to get.
#ifndef VELKOR_TESTS_COMM_FAKE_HID_LOCK_H
#define VELKOR_TESTS_COMM_FAKE_HID_LOCK_H

#include "comm/phy_device.h"
#include "fake_platform.h"

#include <array>
#include <deque>
#include <functional>
#include <vector>

namespace fake {

using Bytes = std::vector<uint8_t>;
using Report = std::array<uint8_t, 256>;

enum : uint8_t { kHidData = 0x01, kHidNegotiate = 0x04, kHidReply = 0x80 };

struct HidFrame {
    uint8_t check_mode = 0;
    uint8_t type = 0;
    uint32_t thread = 0;
    uint16_t sequence = 0;
    uint16_t status = 0;
    Bytes data;
};

// The whole frame (header, data, check), checked by word sum in mode 0 and by
// the CRC under `crc` otherwise.
Bytes encodeHidFrame(const HidFrame &frame, const CrcParams &crc);
// The frame's reports: ID 1 first, then 2, each with its count of bytes.
std::vector<Report> cutIntoReports(const Bytes &frame);

class HidLock : public Device {
public:
    // The reports that answer one request.
    using Responder = std::function<std::vector<Report>(HidLock &lock, const HidFrame &request)>;

    HidLock();

    // A lock that knows its job: it announces `announced` to a negotiation and
    // echoes a data frame's channel frame, each in the request's check mode.
    Bytes answer(const HidFrame &request) const;
    Bytes reply(const HidFrame &request, uint16_t status, const Bytes &data) const;

    plat_status setFeature(const uint8_t *report, uint32_t length) override;
    plat_status getFeature(uint8_t *report, uint32_t length) override;
    plat_status setNumInputBuffers(uint32_t count) override;

    Responder responder;
    CrcParams announced{0x8005, 0x0000, 0x0000, 1, 1}; // CRC-16/ARC
    plat_status idle_status = PLAT_ERROR_GEN_FAILURE;  // a get while nothing is queued
    std::deque<plat_status> get_failures;              // answered before any queued report
    std::deque<Report> queued;                         // reports for the host to get

    // What the host did.
    std::vector<Report> set_reports;
    std::vector<HidFrame> requests;
    uint32_t bad_checks = 0; // requests whose check did not match their check mode
    uint32_t input_buffers = 0;

private:
    Bytes receiving_;
};

} // namespace fake

#endif
