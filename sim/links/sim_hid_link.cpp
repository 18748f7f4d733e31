#include "links/sim_hid_link.h"

#include "firmware/sim_crypto.h"
#include "firmware/sim_status.h"
#include "links/sim_channel.h"
#include "links/sim_hid_frame.h"
#include "sim/sim_port.h"

#include <algorithm>
#include <cstring>

namespace vksim {

namespace {

using Phase = HidLink::Phase;

// A report or read that would interleave two frames is refused and counted;
// the lock then drops what it held, so that a host that gave up half-way
// (or died) does not block the next one for good.
uint32_t refuse_interleaving(Lock &lock, bool drop_held) {
    ++lock.counters().interleaved;
    if (drop_held) {
        lock.hid() = HidLink();
    }
    return SIM_ERROR_GEN_FAILURE;
}

bool known_mode(uint8_t mode) {
    return mode == kCheckWordSum || mode == kCheckCrc;
}

// Replies echo the request's check mode, thread and sequence number.
Bytes reply_frame(const HidHeader &request, uint16_t status, const Bytes &data) {
    HidHeader header;
    header.check_mode = known_mode(request.check_mode) ? request.check_mode : kCheckWordSum;
    header.type = static_cast<uint8_t>(request.type | kFrameReply);
    header.thread = request.thread;
    header.sequence = request.sequence;
    header.status = status;
    return build_hid_frame(header, data.data(), data.size(), kAnnouncedCrc);
}

// Puts a reply frame in the transmit buffer, damaged when a fault says so.
void send_reply(Lock &lock, const Bytes &frame) {
    HidLink &link = lock.hid();
    link = HidLink();
    link.tx = frame;
    Faults &faults = lock.faults();
    if (faults.corrupt > 0) {
        --faults.corrupt;
        link.tx.back() ^= 0xFF;
    }
    link.phase = Phase::replying;
}

void queue_reply(Lock &lock, const HidHeader &request, uint16_t status, const Bytes &data) {
    send_reply(lock, reply_frame(request, status, data));
}

// Header fields of a received frame, as far as they arrived.
HidHeader received_header(const Bytes &rx) {
    uint8_t header[kHidHeaderSize] = {};
    std::memcpy(header, rx.data(), std::min(rx.size(), kHidHeaderSize));
    return read_hid_header(header);
}

// A data frame that checked out: run it, or, when it repeats the request just
// answered (same thread, sequence number and bytes), answer it as before.
void answer_data_frame(Lock &lock, DeviceEffects &effects, const HidHeader &header, const Bytes &frame) {
    const Sha256Digest digest = sha256(frame.data(), frame.size());
    LastHidReply &last = lock.last_hid_reply();
    TranscriptEntry entry;
    if (last.valid && last.thread == header.thread && last.sequence == header.sequence &&
        last.request_digest == digest) {
        entry.seq = ++lock.counters().requests;
        entry.link = LinkKind::hid;
        if (last.command) {
            entry.command = TranscriptEntry::Command{(*last.command)[0], (*last.command)[1]};
        }
        entry.encrypted = last.encrypted;
        entry.status = last.status;
        entry.replay_of = last.request;
        effects.transcript = entry;
        send_reply(lock, last.frame);
        return;
    }
    Bytes reply;
    const bool answered =
        channel_request(lock, Sender{LinkKind::hid, header.thread}, frame.data() + kHidHeaderSize,
                        header.length - kHidHeaderSize, reply, entry);
    effects.transcript = entry;
    wipe(last.frame);
    if (!answered) {
        last = LastHidReply();
        lock.hid() = HidLink();
        lock.hid().phase = Phase::dropped;
        return;
    }
    last.valid = true;
    last.thread = header.thread;
    last.sequence = header.sequence;
    last.request_digest = digest;
    last.frame = reply_frame(header, kHidOk, reply);
    last.request = entry.seq;
    last.command.reset();
    if (entry.command) {
        last.command = std::array<uint8_t, 2>{entry.command->cls, entry.command->code};
    }
    last.encrypted = entry.encrypted;
    last.status = entry.status;
    wipe(reply);
    send_reply(lock, last.frame);
}

// A whole request frame is in the receive buffer.
void take_frame(Lock &lock, DeviceEffects &effects) {
    Bytes frame = std::move(lock.hid().rx);
    const HidHeader header = received_header(frame);
    const size_t length = header.length;
    // The buffer was sized by the frame's first report; a stored link whose
    // buffer disagrees with its header came from elsewhere.
    if (length < kHidHeaderSize || length + kHidCheckSize != frame.size()) {
        queue_reply(lock, header, kHidBadLength, Bytes());
    } else if (!known_mode(header.check_mode) ||
               get_u16(frame.data() + length) !=
                   frame_check(header.check_mode, kAnnouncedCrc, frame.data(), length)) {
        queue_reply(lock, header, kHidBadCheck, Bytes());
    } else if (header.type == kFrameCrc) {
        lock.last_hid_reply() = LastHidReply(); // the request just answered is this one now
        queue_reply(lock, header, length == kHidHeaderSize ? kHidOk : kHidBadLength,
                    length == kHidHeaderSize ? encode_crc_params(kAnnouncedCrc) : Bytes());
    } else if (header.type == kFrameData) {
        answer_data_frame(lock, effects, header, frame);
    } else {
        queue_reply(lock, header, kHidBadType, Bytes());
    }
    wipe(frame);
}

// The first report of a frame: learn its length from the header.
void begin_frame(Lock &lock, const uint8_t *data, size_t count) {
    HidLink &link = lock.hid();
    link = HidLink();
    link.rx.assign(data, data + count);
    const size_t total = count >= 2 ? get_u16(data) + kHidCheckSize : 0;
    if (count < kHidHeaderSize || total < kHidHeaderSize + kHidCheckSize || total > kMaxHidFrame) {
        return queue_reply(lock, received_header(link.rx), kHidBadLength, Bytes());
    }
    link.rx_expected = static_cast<uint32_t>(total);
    link.phase = Phase::receiving;
}

} // namespace

uint32_t hid_set_feature(Lock &lock, DeviceEffects &effects, const uint8_t *report, uint32_t length) {
    if (length != kReportSize) {
        return SIM_ERROR_INVALID_PARAMETER;
    }
    const uint8_t id = report[0];
    const size_t count = report[1];
    if ((id != kFirstReport && id != kNextReport) || count == 0 || count > kReportData) {
        return SIM_ERROR_INVALID_PARAMETER;
    }
    const uint8_t *data = report + 2;

    const Phase phase = lock.hid().phase;
    if (id == kFirstReport) {
        if (phase == Phase::receiving || phase == Phase::replying) {
            return refuse_interleaving(lock, true);
        }
        if (lock.faults().vanish) {
            effects.vanish = true; // the report got through, then the lock left the bus
            return SIM_OK;
        }
        begin_frame(lock, data, count);
    } else {
        if (phase != Phase::receiving) {
            return refuse_interleaving(lock, false);
        }
        Bytes &rx = lock.hid().rx;
        rx.insert(rx.end(), data, data + count);
    }
    HidLink &link = lock.hid();
    if (link.phase != Phase::receiving) {
        return SIM_OK;
    }
    // Every report but the last is full, and none reaches past the frame.
    if (link.rx.size() > link.rx_expected || (link.rx.size() < link.rx_expected && count != kReportData)) {
        queue_reply(lock, received_header(link.rx), kHidBadLength, Bytes());
        return SIM_OK;
    }
    if (link.rx.size() == link.rx_expected) {
        take_frame(lock, effects);
    }
    return SIM_OK;
}

uint32_t hid_get_feature(Lock &lock, uint8_t *report, uint32_t length) {
    if (length != kReportSize || (report[0] != kFirstReport && report[0] != kNextReport)) {
        return SIM_ERROR_INVALID_PARAMETER;
    }
    const uint8_t id = report[0];
    HidLink &link = lock.hid();
    if (link.phase == Phase::dropped) {
        return SIM_ERROR_GEN_FAILURE; // no reply is coming
    }
    // A reply is read from its start with report ID 1, then on with ID 2.
    const bool in_order = link.phase == Phase::replying && (id == kFirstReport) == (link.tx_read == 0);
    if (!in_order) {
        return refuse_interleaving(lock, false);
    }

    const size_t count = std::min(kReportData, link.tx.size() - link.tx_read);
    std::memset(report + 1, 0, kReportSize - 1);
    report[1] = static_cast<uint8_t>(count);
    std::memcpy(report + 2, link.tx.data() + link.tx_read, count);
    link.tx_read += static_cast<uint32_t>(count);
    if (link.tx_read == link.tx.size()) {
        link = HidLink();
    }
    return SIM_OK;
}

} // namespace vksim
