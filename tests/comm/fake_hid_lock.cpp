/*
 * Plays the lock's end of the HID feature-report exchange. encodeHidFrame lays out a frame as a
 * 12-byte little-endian header, the data and a 2-byte check, and cutIntoReports splits that into
 * 256-byte reports. setFeature reassembles the host's reports into a request, records it and gets
 * answer reports from `responder`; getFeature then hands these out one per call. The default
 * responder cuts up the frame that answer builds through reply under `announced`.
 */
#include "fake_hid_lock.h"

#include "comm/checksum.h"

#include <algorithm>
#include <cstring>

namespace fake {
namespace {

uint16_t le16(const uint8_t *p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

void putLe16(Bytes &out, size_t at, uint32_t value) {
    out[at] = static_cast<uint8_t>(value);
    out[at + 1] = static_cast<uint8_t>(value >> 8);
}

} // namespace

// The length field counts header and data but not the check, which covers those bytes and follows
// them: 20 data bytes give a length of 32 and 34 bytes in all, with the check at offsets 32 and
// 33.
Bytes encodeHidFrame(const HidFrame &frame, const CrcParams &crc) {
    const size_t length = 12 + frame.data.size();
    Bytes out(length + 2, 0);
    putLe16(out, 0, static_cast<uint32_t>(length));
    out[2] = frame.check_mode;
    out[3] = frame.type;
    putLe16(out, 4, frame.thread);
    putLe16(out, 6, frame.thread >> 16);
    putLe16(out, 8, frame.sequence);
    putLe16(out, 10, frame.status);
    std::copy(frame.data.begin(), frame.data.end(), out.begin() + 12);
    uint16_t check = 0;
    // Check mode 0 takes the word sum; any other mode runs the CRC built from `crc`, with the
    // table prepared afresh on each call.
    if (frame.check_mode == 0) {
        check = wordsum_Compute(out.data(), length);
    } else {
        Crc16Table table;
        crc16_Prepare(&table, &crc);
        check = crc16_Run(&table, out.data(), length);
    }
    putLe16(out, length, check);
    return out;
}

std::vector<Report> cutIntoReports(const Bytes &frame) {
    std::vector<Report> reports;
    // Each report carries up to 254 bytes after its ID and count, and its unused tail stays zero;
    // a 300-byte frame gives ID 1 with 254 bytes and ID 2 with 46.
    for (size_t offset = 0; offset < frame.size(); offset += 254) {
        Report report{};
        const size_t carried = std::min<size_t>(254, frame.size() - offset);
        report[0] = offset == 0 ? 1 : 2;
        report[1] = static_cast<uint8_t>(carried);
        std::copy_n(frame.begin() + static_cast<long>(offset), carried, report.begin() + 2);
        reports.push_back(report);
    }
    return reports;
}

HidLock::HidLock()
    : responder([](HidLock &lock, const HidFrame &request) { return cutIntoReports(lock.answer(request)); }) {
}

Bytes HidLock::reply(const HidFrame &request, uint16_t status, const Bytes &data) const {
    HidFrame frame;
    frame.check_mode = request.check_mode;
    // The reply keeps the request's check mode and number, sets the reply bit on its type, leaves
    // the thread at zero and is checked under `announced`.
    frame.type = static_cast<uint8_t>(request.type | kHidReply);
    frame.sequence = request.sequence;
    frame.status = status;
    frame.data = data;
    return encodeHidFrame(frame, announced);
}

Bytes HidLock::answer(const HidFrame &request) const {
    if (request.type == kHidNegotiate) {
        // A negotiation is answered with 8 bytes: polynomial, initial value and final XOR as
        // little-endian words, then the two reflect flags.
        Bytes set(8);
        putLe16(set, 0, announced.polynomial);
        putLe16(set, 2, announced.initial);
        putLe16(set, 4, announced.final_xor);
        set[6] = static_cast<uint8_t>(announced.reflect_input);
        set[7] = static_cast<uint8_t>(announced.reflect_output);
        return reply(request, 0, set);
    }
    return reply(request, 0, request.data);
}

plat_status HidLock::setFeature(const uint8_t *report, uint32_t length) {
    // Malformed reports are refused before they are recorded. An ID 2 report appends to whatever
    // partial frame is held.
    if (length != 256 || (report[0] != 1 && report[0] != 2) || report[1] > 254) {
        return PLAT_ERROR_INVALID_PARAMETER;
    }
    Report copy;
    std::memcpy(copy.data(), report, copy.size());
    set_reports.push_back(copy);
    if (report[0] == 1) {
        receiving_.clear();
    }
    receiving_.insert(receiving_.end(), report + 2, report + 2 + report[1]);
    // A frame is complete once its length plus the 2 check bytes have arrived; the length is read
    // only after the 12-byte header is in.
    if (receiving_.size() < 12 || receiving_.size() < le16(receiving_.data()) + 2u) {
        return PLAT_OK;
    }
    HidFrame request;
    const size_t frame_length = le16(receiving_.data());
    request.check_mode = receiving_[2];
    request.type = receiving_[3];
    request.thread = le16(&receiving_[4]) | (static_cast<uint32_t>(le16(&receiving_[6])) << 16);
    request.sequence = le16(&receiving_[8]);
    request.status = le16(&receiving_[10]);
    request.data.assign(receiving_.begin() + 12, receiving_.begin() + static_cast<long>(frame_length));
    requests.push_back(request);
    // Re-encoding the decoded fields reproduces the header and data byte for byte, so a mismatch
    // can only come from the check.
    const Bytes expected = encodeHidFrame(request, announced);
    if (!std::equal(expected.begin(), expected.end(), receiving_.begin())) {
        ++bad_checks;
    }
    receiving_.clear();
    // The new answer replaces any reports the host left unread.
    const std::vector<Report> reports = responder(*this, request);
    queued.assign(reports.begin(), reports.end());
    return PLAT_OK;
}

plat_status HidLock::getFeature(uint8_t *report, uint32_t length) {
    if (length != 256) {
        return PLAT_ERROR_INVALID_PARAMETER;
    }
    // Queued failures go out one per get, ahead of any report; when there are none and nothing is
    // queued, idle_status answers.
    if (!get_failures.empty()) {
        const plat_status failure = get_failures.front();
        get_failures.pop_front();
        return failure;
    }
    if (queued.empty()) {
        return idle_status;
    }
    std::memcpy(report, queued.front().data(), length);
    queued.pop_front();
    return PLAT_OK;
}

plat_status HidLock::setNumInputBuffers(uint32_t count) {
    input_buffers = count;
    return PLAT_OK;
}

} // namespace fake
