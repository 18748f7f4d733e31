#include "links/sim_hid_frame.h"

#include <algorithm>
#include <cstring>

namespace vksim {

namespace {

uint16_t reflect(uint16_t value, int bits) {
    uint16_t result = 0;
    for (int i = 0; i < bits; ++i) {
        result = static_cast<uint16_t>(result << 1 | ((value >> i) & 1));
    }
    return result;
}

} // namespace

uint16_t crc16(const CrcParams &params, const uint8_t *data, size_t size) {
    uint16_t reg = params.initial;
    for (size_t i = 0; i < size; ++i) {
        const uint8_t byte = params.reflect_input ? static_cast<uint8_t>(reflect(data[i], 8)) : data[i];
        reg ^= static_cast<uint16_t>(byte << 8);
        for (int bit = 0; bit < 8; ++bit) {
            reg = (reg & 0x8000) ? static_cast<uint16_t>(reg << 1 ^ params.polynomial)
                                 : static_cast<uint16_t>(reg << 1);
        }
    }
    if (params.reflect_output) {
        reg = reflect(reg, 16);
    }
    return static_cast<uint16_t>(reg ^ params.final_xor);
}

uint16_t word_sum(const uint8_t *data, size_t size) {
    uint32_t sum = 0;
    for (size_t i = 0; i < size; i += 2) {
        sum += static_cast<uint32_t>(data[i] | (i + 1 < size ? data[i + 1] << 8 : 0));
    }
    sum = (sum & 0xFFFF) + (sum >> 16);
    sum = (sum & 0xFFFF) + (sum >> 16);
    return static_cast<uint16_t>(~sum);
}

Bytes encode_crc_params(const CrcParams &params) {
    Bytes data;
    ByteWriter w(data);
    w.u16(params.polynomial);
    w.u16(params.initial);
    w.u16(params.final_xor);
    w.u8(params.reflect_input ? 1 : 0);
    w.u8(params.reflect_output ? 1 : 0);
    return data;
}

bool decode_crc_params(const Bytes &data, CrcParams &params) {
    if (data.size() != 8) {
        return false;
    }
    ByteReader r(data.data(), data.size());
    params.polynomial = r.u16();
    params.initial = r.u16();
    params.final_xor = r.u16();
    params.reflect_input = r.u8() == 1;
    params.reflect_output = r.u8() == 1;
    return true;
}

HidHeader read_hid_header(const uint8_t *frame) {
    HidHeader h;
    h.length = get_u16(frame);
    h.check_mode = frame[2];
    h.type = frame[3];
    h.thread = get_u32(frame + 4);
    h.sequence = get_u16(frame + 8);
    h.status = get_u16(frame + 10);
    return h;
}

uint16_t frame_check(uint8_t mode, const CrcParams &crc, const uint8_t *frame, size_t length) {
    return mode == kCheckCrc ? crc16(crc, frame, length) : word_sum(frame, length);
}

Bytes build_hid_frame(HidHeader header, const uint8_t *data, size_t size, const CrcParams &crc) {
    header.length = static_cast<uint16_t>(kHidHeaderSize + size);
    Bytes frame;
    frame.reserve(header.length + kHidCheckSize);
    ByteWriter w(frame);
    w.u16(header.length);
    w.u8(header.check_mode);
    w.u8(header.type);
    w.u32(header.thread);
    w.u16(header.sequence);
    w.u16(header.status);
    w.bytes(data, size);
    w.u16(frame_check(header.check_mode, crc, frame.data(), frame.size()));
    return frame;
}

std::vector<Report> split_into_reports(const Bytes &frame) {
    std::vector<Report> reports;
    for (size_t offset = 0; offset < frame.size(); offset += kReportData) {
        Report report{};
        const size_t n = std::min(kReportData, frame.size() - offset);
        report[0] = offset == 0 ? kFirstReport : kNextReport;
        report[1] = static_cast<uint8_t>(n);
        std::memcpy(report.data() + 2, frame.data() + offset, n);
        reports.push_back(report);
    }
    return reports;
}

} // namespace vksim
