#include "sim_hid_link.h"

#include "sim_channel.h"
#include "sim_hid_frame.h"
#include "sim_port.h"
#include "sim_status.h"

#include <algorithm>
#include <cstring>

namespace vksim {

namespace {

using Phase = HidLink::Phase;

// A report or read that would interleave two frames is refused and counted;
// the lock then drops what it held, so that a host that gave up half-way
// (or died) does not block the next one for good.
uint32_t refuse_interleaving(LockState &state, bool drop_held) {
    ++state.counters.interleaved;
    if (drop_held)
        state.hid = HidLink();
    return SIM_ERROR_GEN_FAILURE;
}

bool known_mode(uint8_t mode) {
    return mode == kCheckWordSum || mode == kCheckCrc;
}

// Replies echo the request's check mode, thread and sequence number.
void queue_reply(LockState &state, const HidHeader &request, uint16_t status, const Bytes &data) {
    HidHeader header;
    header.check_mode = known_mode(request.check_mode) ? request.check_mode : kCheckWordSum;
    header.type = static_cast<uint8_t>(request.type | kFrameReply);
    header.thread = request.thread;
    header.sequence = request.sequence;
    header.status = status;
    HidLink &link = state.hid;
    link = HidLink();
    link.tx = build_hid_frame(header, data.data(), data.size(), kAnnouncedCrc);
    if (state.faults.corrupt > 0) {
        --state.faults.corrupt;
        link.tx.back() ^= 0xFF;
    }
    link.phase = Phase::replying;
}

// Header fields of a received frame, as far as they arrived.
HidHeader received_header(const Bytes &rx) {
    uint8_t header[kHidHeaderSize] = {};
    std::memcpy(header, rx.data(), std::min(rx.size(), kHidHeaderSize));
    return read_hid_header(header);
}

// A whole request frame is in the receive buffer.
void take_frame(LockState &state, DeviceEffects &effects) {
    const Bytes frame = std::move(state.hid.rx);
    const HidHeader header = read_hid_header(frame.data());
    const size_t length = header.length;
    if (!known_mode(header.check_mode) ||
        get_u16(frame.data() + length) != frame_check(header.check_mode, kAnnouncedCrc, frame.data(), length))
        return queue_reply(state, header, kHidBadCheck, Bytes());

    switch (header.type) {
    case kFrameCrc:
        if (length != kHidHeaderSize)
            return queue_reply(state, header, kHidBadLength, Bytes());
        return queue_reply(state, header, kHidOk, encode_crc_params(kAnnouncedCrc));
    case kFrameData: {
        Bytes reply;
        TranscriptEntry entry;
        const bool answered = channel_request(state, LinkKind::hid, frame.data() + kHidHeaderSize,
                                              length - kHidHeaderSize, reply, entry);
        effects.transcript = entry;
        if (answered)
            return queue_reply(state, header, kHidOk, reply);
        state.hid = HidLink();
        state.hid.phase = Phase::dropped;
        return;
    }
    default:
        return queue_reply(state, header, kHidBadType, Bytes());
    }
}

// The first report of a frame: learn its length from the header.
void begin_frame(LockState &state, const uint8_t *data, size_t count) {
    HidLink &link = state.hid;
    link = HidLink();
    link.rx.assign(data, data + count);
    const size_t total = count >= 2 ? get_u16(data) + kHidCheckSize : 0;
    if (count < kHidHeaderSize || total < kHidHeaderSize + kHidCheckSize || total > kMaxHidFrame)
        return queue_reply(state, received_header(link.rx), kHidBadLength, Bytes());
    link.rx_expected = static_cast<uint32_t>(total);
    link.phase = Phase::receiving;
}

} // namespace

uint32_t hid_set_feature(LockState &state, DeviceEffects &effects, const uint8_t *report, uint32_t length) {
    if (length != kReportSize)
        return SIM_ERROR_INVALID_PARAMETER;
    const uint8_t id = report[0];
    const size_t count = report[1];
    if ((id != kFirstReport && id != kNextReport) || count == 0 || count > kReportData)
        return SIM_ERROR_INVALID_PARAMETER;
    HidLink &link = state.hid;
    const uint8_t *data = report + 2;

    if (id == kFirstReport) {
        if (link.phase == Phase::receiving || link.phase == Phase::replying)
            return refuse_interleaving(state, true);
        if (state.faults.vanish) {
            effects.vanish = true; // the report got through, then the lock left the bus
            return SIM_OK;
        }
        begin_frame(state, data, count);
    } else {
        if (link.phase != Phase::receiving)
            return refuse_interleaving(state, false);
        link.rx.insert(link.rx.end(), data, data + count);
    }
    if (link.phase != Phase::receiving)
        return SIM_OK;
    // Every report but the last is full, and none reaches past the frame.
    if (link.rx.size() > link.rx_expected || (link.rx.size() < link.rx_expected && count != kReportData)) {
        queue_reply(state, received_header(link.rx), kHidBadLength, Bytes());
        return SIM_OK;
    }
    if (link.rx.size() == link.rx_expected)
        take_frame(state, effects);
    return SIM_OK;
}

uint32_t hid_get_feature(LockState &state, DeviceEffects &, uint8_t *report, uint32_t length) {
    if (length != kReportSize || (report[0] != kFirstReport && report[0] != kNextReport))
        return SIM_ERROR_INVALID_PARAMETER;
    const uint8_t id = report[0];
    HidLink &link = state.hid;
    if (link.phase == Phase::dropped)
        return SIM_ERROR_GEN_FAILURE; // no reply is coming
    // A reply is read from its start with report ID 1, then on with ID 2.
    const bool in_order = link.phase == Phase::replying && (id == kFirstReport) == (link.tx_read == 0);
    if (!in_order)
        return refuse_interleaving(state, false);

    const size_t count = std::min(kReportData, link.tx.size() - link.tx_read);
    std::memset(report + 1, 0, kReportSize - 1);
    report[1] = static_cast<uint8_t>(count);
    std::memcpy(report + 2, link.tx.data() + link.tx_read, count);
    link.tx_read += static_cast<uint32_t>(count);
    if (link.tx_read == link.tx.size())
        link = HidLink();
    return SIM_OK;
}

} // namespace vksim
