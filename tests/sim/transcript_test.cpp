// The transcript: its JSON lines, and what their payloads show and hide.
#include "firmware/sim_crypto.h"
#include "memory_lock.h"
#include "storage/sim_transcript.h"

#include <gtest/gtest.h>

#include <cstring>

namespace vksim {
namespace {

TEST(Transcript, LineCarriesTheRequestAndTheProgramRecord) {
    TranscriptEntry entry;
    entry.seq = 7;
    entry.link = LinkKind::hid;
    entry.command = TranscriptEntry::Command{0x37, 0x00};
    entry.encrypted = true;
    entry.status = 0;
    entry.record = TranscriptEntry::Record{0x33, 0x01, 24, ShownPayload{"00ff", 0, std::nullopt}};
    EXPECT_EQ(transcript_line(entry),
              R"({"seq":7,"link":"hid","class":"0x37","code":"0x00","enc":true,"status":"0x0000",)"
              R"("opcode":"0x33","flag":"0x01","data_length":24,"payload":"00ff"})");

    TranscriptEntry write = entry;
    write.record = TranscriptEntry::Record{0x34, 0x00, 1924, ShownPayload{"0011", 1884, "0123456789abcdef"}};
    EXPECT_NE(transcript_line(write).find(
                  R"("payload":"0011","omitted":1884,"omitted_sha256":"0123456789abcdef"})"),
              std::string::npos);

    TranscriptEntry unreadable;
    unreadable.seq = 8;
    unreadable.fault = "drop";
    EXPECT_EQ(transcript_line(unreadable),
              R"({"seq":8,"link":"usb","class":null,"code":null,"enc":false,"status":null,"fault":"drop"})");

    TranscriptEntry repeated = entry;
    repeated.seq = 9;
    repeated.record.reset();
    repeated.replay_of = 7;
    EXPECT_EQ(
        transcript_line(repeated),
        R"({"seq":9,"link":"hid","class":"0x37","code":"0x00","enc":true,"status":"0x0000","replay_of":7})");
}

TEST(Transcript, PayloadsAreShortAndSecretsMasked) {
    LockState state = factory_state(1, 3, kLinkHid, Serial{});
    state.fs.files.push_back(LockFileEntry{"rsa1", kKeyFile, 0, 0, {}});
    state.fs.files.push_back(LockFileEntry{"notes", kDataFile, 2, 0, {}});
    simtest::MemoryLock lock(state);
    const auto write_to = [](const char *name, size_t data) {
        Bytes payload(24, 0);
        std::copy(name, name + std::strlen(name), payload.begin() + 8);
        payload.resize(24 + data, 0xAB);
        return payload;
    };
    const Bytes long_write = write_to("notes", 1900);
    const Sha256Digest rest = sha256(long_write.data() + 40, long_write.size() - 40);
    struct Case {
        uint8_t opcode;
        Bytes payload;
        std::string hex;
        size_t omitted;
        std::optional<std::string> digest;
    };
    const Case cases[] = {
        {0x21, Bytes{'1', '2'}, "****", 0, std::nullopt},                       // a PIN
        {0x22, Bytes{0x0F, 0x00, '1', '2'}, "0f00****", 0, std::nullopt},       // retry limit, then PINs
        {0x22, Bytes(50, '7'), "3737" + std::string(96, '*'), 0, std::nullopt}, // both developer PINs
        {0x2F, Bytes{1, 2, 3, 4, 0x55}, "01020304**", 0, std::nullopt},         // time, then the seed
        {0x34, write_to("rsa1", 1), to_hex(write_to("rsa1", 0)) + "**", 0, std::nullopt}, // into a key file
        {0x34, write_to("rsa1", 65), to_hex(write_to("rsa1", 0)), 65, std::nullopt},     // no digest of a key
        {0x34, write_to("notes", 1), to_hex(write_to("notes", 1)), 0, std::nullopt},     // into a data file
        {0x34, long_write, to_hex(long_write.data(), 40), 1884, to_hex(rest.data(), 8)}, // a long one
        {0x12, Bytes{'v', 'e'}, "7665", 0, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.opcode) + " of " + std::to_string(c.payload.size()));
        const ShownPayload shown = lock.run(
            [&](Lock &l) { return transcript_payload(l, c.opcode, c.payload.data(), c.payload.size()); });
        EXPECT_EQ(shown.hex, c.hex);
        EXPECT_EQ(shown.omitted, c.omitted);
        EXPECT_EQ(shown.omitted_sha256, c.digest);
    }
}

} // namespace
} // namespace vksim
