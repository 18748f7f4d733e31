/*
 * Host side of the lock's links: usb_exchange passes one request through a single ioctl, while
 * HostHidLink wraps a request in a HID frame, sends it as feature reports and rebuilds the reply
 * from polled reports. Before its first data exchange the HID link negotiates CRC parameters under
 * the word-sum check, then checks every frame by CRC. sequence_ advances only after a successful
 * negotiation or exchange, so a resent frame keeps its number.
 */
#include "host_link.h"

#include "links/sim_usb_link.h"
#include "sim/sim_port.h"
#include "sim/sim_state.h"

#include <cstring>
#include <unistd.h>

namespace vksim {

namespace {

constexpr int kMaxPolls = 1000;
constexpr int kMaxSends = 16;
constexpr int kNegotiationAttempts = 5;
constexpr size_t kMaxReplyFrame = 2084; // the USB driver's output buffer

// Reads one report, repeating while the lock has nothing yet (any error but
// "device not connected").
uint32_t poll_report(DeviceCalls &device, uint8_t id, Report &report) {
    uint32_t status = SIM_ERROR_GEN_FAILURE;
    for (int poll = 0; poll < kMaxPolls; ++poll) {
        report.fill(0);
        report[0] = id;
        status = device.get_feature(report.data(), kReportSize);
        if (status == SIM_OK || status == SIM_ERROR_DEVICE_NOT_CONNECTED) {
            return status;
        }
    }
    // A separate code from any device status, so callers can tell a lock that never answered from
    // a failing device.
    return kHostGaveUp;
}

} // namespace

uint32_t usb_exchange(DeviceCalls &device, const Bytes &request, Bytes &reply) {
    reply.assign(kMaxReplyFrame, 0);
    uint32_t length = 0;
    const uint32_t status =
        device.ioctl(kLockControlCode, request.data(), static_cast<uint32_t>(request.size()), reply.data(),
                     static_cast<uint32_t>(reply.size()), &length);
    // On success only the bytes the driver reported are kept; on failure the reply is empty.
    reply.resize(status == SIM_OK ? length : 0);
    return status;
}

Bytes HostHidLink::data_frame(const Bytes &channel_frame) const {
    HidHeader header;
    header.check_mode = check_mode_;
    header.type = kFrameData;
    header.thread = static_cast<uint32_t>(getpid());
    header.sequence = sequence_;
    return build_hid_frame(header, channel_frame.data(), channel_frame.size(), crc_);
}

uint32_t HostHidLink::send_frame(const Bytes &hid_frame) {
    for (const Report &report : split_into_reports(hid_frame)) {
        // Any nonzero status stops the send, leaving the remaining reports of the frame unsent.
        if (const uint32_t status = device_.set_feature(report.data(), kReportSize)) {
            return status;
        }
    }
    return SIM_OK;
}

uint32_t HostHidLink::receive_frame(Bytes &hid_frame, bool &check_ok) {
    hid_frame.clear();
    Report report;
    if (const uint32_t status = poll_report(device_, kFirstReport, report)) {
        return status;
    }
    // Byte 1 of a report counts its data, which starts at byte 2; the first report must hold at
    // least the whole HID header, because the frame length is read from it.
    if (report[1] < kHidHeaderSize || report[1] > kReportData) {
        return SIM_ERROR_GEN_FAILURE;
    }
    // The stated length excludes the trailing check: a header stating 100 gives a total of 100
    // plus kHidCheckSize.
    const size_t total = get_u16(report.data() + 2) + kHidCheckSize;
    if (total > kMaxHidFrame) {
        return SIM_ERROR_GEN_FAILURE;
    }
    hid_frame.assign(report.data() + 2, report.data() + 2 + report[1]);
    while (hid_frame.size() < total) {
        if (const uint32_t status = poll_report(device_, kNextReport, report)) {
            return status;
        }
        // A report with no data is rejected, since it would never bring the frame closer to its
        // total.
        if (report[1] == 0 || report[1] > kReportData) {
            return SIM_ERROR_GEN_FAILURE;
        }
        hid_frame.insert(hid_frame.end(), report.data() + 2, report.data() + 2 + report[1]);
    }
    // Reports that run past the stated total are refused, not trimmed.
    if (hid_frame.size() != total) {
        return SIM_ERROR_GEN_FAILURE;
    }
    const size_t length = total - kHidCheckSize;
    // The check covers every byte before it and uses the current mode and CRC parameters.
    check_ok = get_u16(hid_frame.data() + length) == frame_check(check_mode_, crc_, hid_frame.data(), length);
    return SIM_OK;
}

uint32_t HostHidLink::negotiate_crc() {
    HidHeader header;
    header.check_mode = check_mode_;
    header.type = kFrameCrc;
    header.sequence = sequence_;
    if (const uint32_t status = send_frame(build_hid_frame(header, nullptr, 0, crc_))) {
        return status;
    }
    Bytes frame;
    bool check_ok = false;
    if (const uint32_t status = receive_frame(frame, check_ok)) {
        return status;
    }
    const HidHeader reply = read_hid_header(frame.data());
    CrcParams announced{};
    if (!check_ok || reply.status != 0 || reply.type != (kFrameCrc | kFrameReply) ||
        !decode_crc_params(Bytes(frame.begin() + kHidHeaderSize, frame.end() - kHidCheckSize), announced)) {
        return kHostGaveUp;
    }
    // From here on, frames are built and checked with the announced CRC.
    crc_ = announced;
    check_mode_ = kCheckCrc;
    ++sequence_;
    return SIM_OK;
}

uint32_t HostHidLink::exchange(const Bytes &request, Bytes &reply) {
    // At most five tries; failures other than a lost device are passed over, and if every try
    // fails the exchange goes on under the word-sum check.
    for (int attempt = 0; check_mode_ == kCheckWordSum && attempt < kNegotiationAttempts; ++attempt) {
        const uint32_t status = negotiate_crc();
        if (status == SIM_ERROR_DEVICE_NOT_CONNECTED) {
            return status;
        }
    }
    // Built once, so every resend carries the same sequence number.
    const Bytes frame = data_frame(request);
    for (int send = 0; send < kMaxSends; ++send) {
        if (const uint32_t status = send_frame(frame)) {
            return status;
        }
        Bytes received;
        bool check_ok = false;
        if (const uint32_t status = receive_frame(received, check_ok)) {
            return status;
        }
        const HidHeader header = read_hid_header(received.data());
        // A bad check, a nonzero status or a wrong frame type sends the same frame again;
        // transport errors above return at once.
        if (!check_ok || header.status != 0 || header.type != (kFrameData | kFrameReply)) {
            continue;
        }
        reply.assign(received.begin() + kHidHeaderSize, received.end() - kHidCheckSize);
        ++sequence_;
        return SIM_OK;
    }
    return kHostGaveUp;
}

} // namespace vksim
