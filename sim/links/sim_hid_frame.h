// The HID link's frame: a 12-byte header, the data, and a word-sum or CRC
// check, cut into 256-byte feature reports. Both the lock and the velkor-sim
// tool's host side build and read frames with these.
#ifndef VELKOR_SIM_HID_FRAME_H
#define VELKOR_SIM_HID_FRAME_H

#include "sim/sim_bytes.h"

#include <array>

namespace vksim {

struct CrcParams {
    uint16_t polynomial;
    uint16_t initial;
    uint16_t final_xor;
    bool reflect_input;
    bool reflect_output;
};

// What a host starts with (CRC-16/MCRF4XX) and what the lock announces when
// asked (CRC-16/CCITT-FALSE), so that a host visibly switches sets.
constexpr CrcParams kDefaultCrc{0x1021, 0xFFFF, 0x0000, true, true};
constexpr CrcParams kAnnouncedCrc{0x1021, 0xFFFF, 0x0000, false, false};

uint16_t crc16(const CrcParams &params, const uint8_t *data, size_t size);
// One's-complement sum of little-endian words, complemented; an odd last byte
// counts with a zero high byte.
uint16_t word_sum(const uint8_t *data, size_t size);

// The 8 data bytes of a CRC negotiation reply, and back.
Bytes encode_crc_params(const CrcParams &params);
bool decode_crc_params(const Bytes &data, CrcParams &params);

constexpr uint8_t kCheckWordSum = 0;
constexpr uint8_t kCheckCrc = 4;
constexpr uint8_t kFrameData = 0x01;
constexpr uint8_t kFrameCrc = 0x04;
constexpr uint8_t kFrameReply = 0x80;

constexpr size_t kHidHeaderSize = 12;
constexpr size_t kHidCheckSize = 2;
constexpr size_t kReportSize = 256;
constexpr size_t kReportData = 254; // bytes of frame per report
constexpr uint8_t kFirstReport = 1;
constexpr uint8_t kNextReport = 2;

struct HidHeader {
    uint16_t length = 0; // 12 + data bytes
    uint8_t check_mode = kCheckWordSum;
    uint8_t type = 0;
    uint32_t thread = 0;
    uint16_t sequence = 0;
    uint16_t status = 0;
};

HidHeader read_hid_header(const uint8_t *frame);

// The check of the first `length` bytes in the given mode (mode 4: with `crc`).
uint16_t frame_check(uint8_t mode, const CrcParams &crc, const uint8_t *frame, size_t length);

// Header (length set from the data), data and check.
Bytes build_hid_frame(HidHeader header, const uint8_t *data, size_t size, const CrcParams &crc);

using Report = std::array<uint8_t, kReportSize>;
std::vector<Report> split_into_reports(const Bytes &frame);

} // namespace vksim

#endif
