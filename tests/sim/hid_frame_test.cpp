// The HID link's checks and report cutting, against published and hand-worked values.
#include "links/sim_hid_frame.h"

#include <gtest/gtest.h>

namespace vksim {
namespace {

TEST(HidChecks, CrcSetsGiveTheirCatalogueValues) {
    const uint8_t check[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
    EXPECT_EQ(crc16(kDefaultCrc, check, sizeof check), 0x6F91);   // CRC-16/MCRF4XX
    EXPECT_EQ(crc16(kAnnouncedCrc, check, sizeof check), 0x29B1); // CRC-16/CCITT-FALSE
}

TEST(HidChecks, WordSumFoldsCarriesAndPadsAnOddByteWithZero) {
    const uint8_t odd[] = {0x01, 0x02, 0x03}; // 0x0201 + 0x0003
    EXPECT_EQ(word_sum(odd, sizeof odd), 0xFDFB);
    const uint8_t carries[] = {0xFF, 0xFF, 0xFF, 0xFF}; // 0x1FFFE folds to 0xFFFF
    EXPECT_EQ(word_sum(carries, sizeof carries), 0x0000);
}

TEST(HidFrame, HeaderDataAndCheckAreLaidOutLittleEndian) {
    HidHeader header;
    header.check_mode = kCheckCrc;
    header.type = kFrameData;
    header.thread = 0x11223344;
    header.sequence = 0x0506;
    const uint8_t data[] = {0xAA, 0xBB, 0xCC};
    const Bytes frame = build_hid_frame(header, data, sizeof data, kAnnouncedCrc);
    const Bytes start = {15, 0, 4, 1, 0x44, 0x33, 0x22, 0x11, 0x06, 0x05, 0, 0, 0xAA, 0xBB, 0xCC};
    ASSERT_EQ(frame.size(), 17u);
    EXPECT_EQ(Bytes(frame.begin(), frame.begin() + 15), start);
    EXPECT_EQ(get_u16(frame.data() + 15), crc16(kAnnouncedCrc, start.data(), start.size()));
}

TEST(HidFrame, FramesAreCutIntoFullReportsAndARest) {
    struct Case {
        size_t channel_bytes;
        std::vector<uint8_t> counts;
    };
    for (const Case &c :
         {Case{240, {254}}, Case{241, {254, 1}}, Case{2098, {254, 254, 254, 254, 254, 254, 254, 254, 80}}}) {
        SCOPED_TRACE(c.channel_bytes);
        const Bytes channel(c.channel_bytes, 0x33);
        const std::vector<Report> reports =
            split_into_reports(build_hid_frame(HidHeader(), channel.data(), channel.size(), kDefaultCrc));
        ASSERT_EQ(reports.size(), c.counts.size());
        for (size_t i = 0; i < reports.size(); ++i) {
            EXPECT_EQ(reports[i][0], i == 0 ? kFirstReport : kNextReport);
            EXPECT_EQ(reports[i][1], c.counts[i]);
        }
    }
}

} // namespace
} // namespace vksim
