// The transcript: its JSON lines, what it hides, and how long it grows.
#include "sim_store.h"
#include "sim_transcript.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <unistd.h>

namespace vksim {
namespace {

TEST(Transcript, LineCarriesTheRequestAndTheProgramRecord) {
    TranscriptEntry entry;
    entry.seq = 7;
    entry.link = LinkKind::hid;
    entry.command = TranscriptEntry::Command{0x37, 0x00};
    entry.encrypted = true;
    entry.status = 0;
    entry.record = TranscriptEntry::Record{0x33, 0x01, 24, "00ff"};
    EXPECT_EQ(transcript_line(entry),
              R"({"seq":7,"link":"hid","class":"0x37","code":"0x00","enc":true,"status":"0x0000",)"
              R"("opcode":"0x33","flag":"0x01","data_length":24,"payload":"00ff"})");

    TranscriptEntry unreadable;
    unreadable.seq = 8;
    unreadable.fault = "drop";
    EXPECT_EQ(transcript_line(unreadable),
              R"({"seq":8,"link":"usb","class":null,"code":null,"enc":false,"status":null,"fault":"drop"})");
}

TEST(Transcript, SecretsAreMasked) {
    FileSystem fs;
    fs.files.push_back(LockFileEntry{"rsa1", 2, 0, 0, {}});
    fs.files.push_back(LockFileEntry{"notes", 0, 2, 0, {}});
    const auto write_to = [](const char *name) {
        Bytes payload(24, 0);
        std::copy(name, name + strlen(name), payload.begin() + 8);
        payload.push_back(0xAB);
        return payload;
    };
    struct Case {
        uint8_t opcode;
        Bytes payload;
        std::string shown;
    };
    const Case cases[] = {
        {0x21, Bytes{'1', '2'}, "****"},                                         // a PIN
        {0x22, Bytes{0x0F, 0x00, '1', '2'}, "0f00****"},                         // retry limit, then PINs
        {0x2F, Bytes{1, 2, 3, 4, 0x55}, "01020304**"},                           // time, then the seed
        {0x34, write_to("rsa1"), to_hex(write_to("rsa1")).substr(0, 48) + "**"}, // into a key file
        {0x34, write_to("notes"), to_hex(write_to("notes"))},                    // into a data file
        {0x12, Bytes{'v', 'e'}, "7665"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(masked_payload_hex(fs, c.opcode, c.payload.data(), c.payload.size()), c.shown)
            << std::hex << int(c.opcode);
}

TEST(Transcript, KeepsTheLastLinesOnly) {
    char pattern[] = "/tmp/velkor-transcript-XXXXXX";
    const int fd = mkstemp(pattern);
    ASSERT_GE(fd, 0);
    close(fd);
    uint32_t count = 0;
    for (int i = 1; i <= 12; ++i)
        ASSERT_TRUE(append_transcript(pattern, "line " + std::to_string(i), count, 10));
    std::string text;
    ASSERT_TRUE(read_whole_file(pattern, text));
    EXPECT_EQ(count, 10u);
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 10);
    EXPECT_EQ(text.substr(0, 7), "line 3\n");
    EXPECT_EQ(text.substr(text.size() - 8), "line 12\n");
    unlink(pattern);
}

} // namespace
} // namespace vksim
