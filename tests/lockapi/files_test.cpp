// Files on a simulated lock through the lock command API: the listing and
// its limit, information records, creation, deletion, reads and writes in
// pieces, checked by what the lock received and what it keeps.
#include "sim_lock_fixture.h"
#include "test_keys.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <ctime>
#include <functional>
#include <numeric>

namespace {

// PID the lock is added with; none of the file tests read it back.
constexpr uint32_t kPid = 0x00F11E5;

// Hex of a string's bytes, the way the transcript shows a payload.
std::string hexOf(const std::string &text) {
    return vksim::to_hex(reinterpret_cast<const uint8_t *>(text.data()), text.size());
}

// Four bytes in the machine's byte order, as hex. On a little-endian host, 4000 (0x0FA0) gives
// "a00f0000", as in the creation payload.
std::string le32Hex(uint32_t value) {
    uint8_t bytes[4];
    std::memcpy(bytes, &value, 4);
    return vksim::to_hex(bytes, 4);
}

// Bytes counting up from 7. As uint8_t they wrap after 255, so long patterns repeat every 256
// bytes.
vksim::Bytes pattern(size_t size) {
    vksim::Bytes bytes(size);
    std::iota(bytes.begin(), bytes.end(), uint8_t{7});
    return bytes;
}

// Each test gets a session at the developer level in h and starts with an empty transcript.
class FileOps : public SimLockTest {
protected:
    void SetUp() override {
        SimLockTest::SetUp();
        addLock("a", kPid);
        h = openAsDeveloper("a");
        // Drains the open and the PIN verification, so that each test sees only its own commands.
        heard("a");
    }

    // Empty files f00, f01, ... straight into the lock, until it holds `total`.
    void fillTo(size_t total) {
        edit("a", [&](vksim::LockState &state) {
            // Starts at the current count, so a later call adds only the missing files and never
            // removes any.
            for (size_t i = state.fs.files.size(); i < total; ++i) {
                // Pads single digits, so names run f00…f09, f10….
                const std::string name = (i < 10 ? "f0" : "f") + std::to_string(i);
                state.fs.files.push_back(vksim::LockFileEntry{name, vksim::kDataFile, 2, 0, {}});
            }
        });
    }

    // Drains the transcript and keeps each command's opcode in order.
    std::vector<int> opcodesHeard() {
        std::vector<int> opcodes;
        for (const HeardCommand &command : heard("a")) {
            opcodes.push_back(command.opcode);
        }
        return opcodes;
    }

    uint32_t h = 0;
};

// A record filled with 0xEE, so that any byte the library writes shows.
st_vk_lock_file_info untouched() {
    st_vk_lock_file_info info;
    std::memset(&info, 0xEE, sizeof info);
    return info;
}

// Compares byte for byte, padding included, so any write at all counts.
bool isUntouched(const st_vk_lock_file_info &info) {
    const st_vk_lock_file_info fresh = untouched();
    return std::memcmp(&info, &fresh, sizeof info) == 0;
}

TEST_F(FileOps, ListingNamesThenRecords) {
    std::array<st_vk_lock_file_info, 4> infos;
    infos.fill(untouched());
    uint32_t count = 99;
    // With no files, one name request for index 0 finds the end; count is set to 0 and no record
    // is written.
    ASSERT_EQ(vk_list_files(h, infos.data(), 4, &count), 0u);
    EXPECT_EQ(count, 0u);
    std::vector<HeardCommand> commands = heard("a");
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0].opcode, 0x31);
    EXPECT_EQ(commands[0].payload, "0000");
    EXPECT_TRUE(isUntouched(infos[0]));

    edit("a", [](vksim::LockState &state) {
        state.fs.files.push_back(
            vksim::LockFileEntry{"notes.dat", vksim::kDataFile, 1, 1600000000, pattern(30)});
        state.fs.files.push_back(
            vksim::LockFileEntry{"aes128.qms", vksim::kKeyFile, 0, 1600000001, pattern(16)});
        state.fs.files.push_back(vksim::LockFileEntry{"prog.qxx", 1, 2, 1600000002, pattern(5)});
    });
    ASSERT_EQ(vk_list_files(h, infos.data(), 4, &count), 0u);
    EXPECT_EQ(count, 3u);
    // Four name requests (indexes 0–3, the last finding the end), then one information request per
    // file by name.
    EXPECT_EQ(opcodesHeard(), (std::vector<int>{0x31, 0x31, 0x31, 0x31, 0x36, 0x36, 0x36}));
    // Packed fields are compared by value: a reference to them would be misaligned.
    EXPECT_STREQ(infos[0].name, "notes.dat");
    EXPECT_EQ(infos[0].type, 0);
    EXPECT_EQ(+infos[0].access, 1);
    EXPECT_EQ(+infos[0].size, 30u);
    EXPECT_EQ(+infos[0].time, 1600000000u);
    EXPECT_STREQ(infos[1].name, "aes128.qms");
    EXPECT_EQ(infos[1].type, 2);
    EXPECT_EQ(+infos[1].size, 16u);
    EXPECT_EQ(infos[2].type, 1);
    EXPECT_TRUE(isUntouched(infos[3]));

    // Without an array, only names are asked and the capacity is not checked, even when it is 0.
    // Each call costs 4 requests, 12 in all.
    for (const uint32_t capacity : {1000u, 0u, 1u}) {
        count = 99;
        ASSERT_EQ(vk_list_files(h, nullptr, capacity, &count), 0u) << "counting only, capacity " << capacity;
        EXPECT_EQ(count, 3u);
    }
    EXPECT_EQ(opcodesHeard(), (std::vector<int>(12, 0x31)));
}

TEST_F(FileOps, AListingHoldsSixtyFourFiles) {
    std::vector<st_vk_lock_file_info> infos(100, untouched());
    uint32_t count = 0;
    // 63 files stay below the limit.
    fillTo(63);
    ASSERT_EQ(vk_list_files(h, infos.data(), 100, &count), 0u);
    EXPECT_EQ(count, 63u);
    EXPECT_STREQ(infos[62].name, "f62");
    heard("a");

    // The index past the 64th is asked: only its answer tells 64 files from more.
    for (const size_t files : {size_t{64}, size_t{65}, size_t{100}}) {
        SCOPED_TRACE(files);
        fillTo(files);
        infos.assign(100, untouched());
        const uint32_t status = vk_list_files(h, infos.data(), 100, &count);
        const std::vector<HeardCommand> commands = heard("a");
        if (files == 64) {
            EXPECT_EQ(status, 0u);
            EXPECT_EQ(count, 64u);
            EXPECT_STREQ(infos[63].name, "f63");
            EXPECT_TRUE(isUntouched(infos[64]));
            // Indexes 0 to 64 are asked, and the 65th answer finds the end; then one record is
            // asked for each of the 64 files.
            ASSERT_EQ(commands.size(), 65u + 64u) << "65 names asked, 64 records";
        } else {
            // Over the limit, no record is filled and no information request is sent.
            EXPECT_EQ(status, 0x2006u);
            EXPECT_EQ(count, 65u) << "more than a listing holds counts as 65";
            EXPECT_TRUE(isUntouched(infos[0]));
            ASSERT_EQ(commands.size(), 65u) << "no index past the 65th is asked";
        }
        for (size_t i = 0; i < 65; ++i) {
            EXPECT_EQ(commands[i].opcode, 0x31);
            // The index goes out as two bytes little-endian; index 64, for example, is "4000".
            EXPECT_EQ(commands[i].payload, vksim::to_hex(std::vector<uint8_t>{static_cast<uint8_t>(i), 0}));
        }
    }
}

TEST_F(FileOps, AListingLongerThanTheArrayFillsNothing) {
    fillTo(5);
    std::array<st_vk_lock_file_info, 3> infos;
    infos.fill(untouched());
    uint32_t count = 0;
    // Unlike the over-64 case, the count is the real number of files. All six name requests
    // (indexes 0–5) are sent to find the end before the array is found too short.
    EXPECT_EQ(vk_list_files(h, infos.data(), 3, &count), 0x2006u);
    EXPECT_EQ(count, 5u);
    EXPECT_EQ(opcodesHeard(), (std::vector<int>(6, 0x31)));
    for (const st_vk_lock_file_info &info : infos) {
        EXPECT_TRUE(isUntouched(info));
    }
}

TEST_F(FileOps, CreationCarriesTheRecordAndTheTime) {
    st_vk_lock_file_info info{};
    std::strcpy(info.name, "data.bin");
    info.type = VK_FILE_DATA;
    info.access = VK_ACCESS_READ_WRITE;
    info.size = 4000;
    // The time in the record the caller passes is ignored in favour of the host's clock.
    info.time = 12345; // not sent: the time is the host's now
    const uint32_t before = static_cast<uint32_t>(std::time(nullptr));
    ASSERT_EQ(vk_create_file(h, &info), 0u);
    const std::vector<HeardCommand> commands = heard("a");
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0].opcode, 0x32);
    // 28 = a 16-byte zero-padded name + 4 bytes carrying type 0 and access 2 + the 4-byte size
    // (4000 shows as a0 0f 00 00) + the 4-byte time.
    EXPECT_EQ(commands[0].data_length, 28);
    EXPECT_EQ(commands[0].payload.substr(0, 48),
              hexOf("data.bin") + std::string(16, '0') + "00000200a00f0000");

    const vksim::LockState state = stateOf("a");
    ASSERT_EQ(state.fs.files.size(), 1u);
    EXPECT_NEAR(state.fs.files[0].time, before, 5);
    EXPECT_EQ(commands[0].payload.substr(48), le32Hex(state.fs.files[0].time));
    // The new file is 4000 zero bytes.
    EXPECT_EQ(state.fs.files[0].contents, vksim::Bytes(4000, 0));
    st_vk_lock_file_info back = untouched();
    ASSERT_EQ(vk_get_file_info(h, "data.bin", &back), 0u);
    EXPECT_EQ(+back.size, 4000u);
    EXPECT_EQ(+back.access, 2);
    EXPECT_EQ(+back.time, state.fs.files[0].time);

    ASSERT_EQ(vk_delete_file(h, "data.bin"), 0u);
    EXPECT_TRUE(stateOf("a").fs.files.empty());
}

TEST_F(FileOps, ReadsAndWritesGoInPiecesOf1900Bytes) {
    edit("a", [](vksim::LockState &state) {
        state.fs.files.push_back(vksim::LockFileEntry{"big", vksim::kDataFile, 2, 0, vksim::Bytes(4000, 0)});
    });
    const vksim::Bytes data = pattern(3801);
    // 3801 bytes from offset 100 split into 1900, 1900 and 1 at offsets 100, 2000 and 3900.
    ASSERT_EQ(vk_write_file(h, "big", 100, 3801, data.data()), 0u);
    const std::vector<HeardCommand> writes = heard("a");
    ASSERT_EQ(writes.size(), 3u);
    const uint32_t offsets[] = {100, 2000, 3900};
    const uint32_t lengths[] = {1900, 1900, 1};
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(writes[i].opcode, 0x34);
        // 24 header bytes: 4 bytes of offset, 2 bytes of length, 2 zero bytes, and the 16-byte
        // name.
        EXPECT_EQ(writes[i].data_length, 24 + static_cast<int>(lengths[i]));
        EXPECT_EQ(writes[i].payload.substr(0, 16),
                  le32Hex(offsets[i]) + le32Hex(lengths[i]).substr(0, 4) + "0000");
        // "big" takes 3 bytes, and 13 zero bytes (26 hex digits) pad it to 16.
        EXPECT_EQ(writes[i].payload.substr(16, 32), hexOf("big") + std::string(26, '0'));
        // The transcript shows a long piece by its start only.
        const uint8_t *piece = data.data() + offsets[i] - 100;
        EXPECT_EQ(writes[i].payload.substr(48), vksim::to_hex(piece, std::min<size_t>(lengths[i], 16)));
    }
    const vksim::Bytes kept = stateOf("a").fs.files[0].contents;
    // The bytes land at the file's offset 100.
    EXPECT_TRUE(std::equal(data.begin(), data.end(), kept.begin() + 100));

    for (const uint32_t length : {3800u, 3801u}) {
        SCOPED_TRACE(length);
        // The extra 0xEE byte past the requested length must stay as it is.
        vksim::Bytes read(length + 1, 0xEE);
        ASSERT_EQ(vk_read_file(h, "big", 100, length, read.data()), 0u);
        EXPECT_TRUE(std::equal(data.begin(), data.begin() + length, read.begin()));
        EXPECT_EQ(read[length], 0xEE);
        const std::vector<HeardCommand> reads = heard("a");
        // 3800 bytes fit in two pieces of 1900; one more byte needs a third request.
        ASSERT_EQ(reads.size(), length == 3800 ? 2u : 3u);
        for (size_t i = 0; i < reads.size(); ++i) {
            EXPECT_EQ(reads[i].opcode, 0x33);
            // A read request carries only the 24-byte header.
            EXPECT_EQ(reads[i].data_length, 24);
            EXPECT_EQ(reads[i].payload.substr(0, 12), le32Hex(offsets[i]) + le32Hex(lengths[i]).substr(0, 4));
        }
    }
}

TEST_F(FileOps, NamesSentAloneCarryTheirTerminatorBelowSixteenBytes) {
    const std::string sixteen = "sixteen-bytes-ab", fifteen = "fifteen-bytes-a";
    edit("a", [&](vksim::LockState &state) {
        state.fs.files.push_back(vksim::LockFileEntry{sixteen, vksim::kDataFile, 2, 0, {}});
        state.fs.files.push_back(vksim::LockFileEntry{fifteen, vksim::kDataFile, 2, 0, {}});
    });
    for (const std::string &name : {sixteen, fifteen}) {
        SCOPED_TRACE(name);
        st_vk_lock_file_info info = untouched();
        ASSERT_EQ(vk_get_file_info(h, name.c_str(), &info), 0u);
        EXPECT_EQ(std::string(info.name), name);
        ASSERT_EQ(vk_delete_file(h, name.c_str()), 0u);
        // Both go out as 16 bytes: the 16-byte name without a terminator, the 15-byte name
        // followed by a single 00.
        const std::string sent = name.size() == 16 ? hexOf(name) : hexOf(name) + "00";
        const std::vector<HeardCommand> commands = heard("a");
        ASSERT_EQ(commands.size(), 2u);
        EXPECT_EQ(commands[0].opcode, 0x36);
        EXPECT_EQ(commands[1].opcode, 0x35);
        for (const HeardCommand &command : commands) {
            EXPECT_EQ(command.data_length, 16);
            EXPECT_EQ(command.payload, sent);
        }
    }
    EXPECT_TRUE(stateOf("a").fs.files.empty());
}

// All these fail before anything is sent. A name must have 1 to 16 characters. Creation takes only
// types 0 and 2 and access values up to 2. Reading 0 bytes gets 0xA004, while writing 0 bytes gets
// 0xA005. An offset plus length past 2^32 gets 0xA005: 0xFFFFFFFF + 2 and 0xFFFFFFF0 + 17 = 2^32 +
// 1 both overflow.
TEST_F(FileOps, ArgumentChecksSendNothing) {
    const std::string name17(17, 'n');
    uint8_t buffer[16] = {};
    st_vk_lock_file_info info{};
    std::strcpy(info.name, "x");
    // Copies of the valid record, each changed in one field only.
    st_vk_lock_file_info executable = info, key_access = info, bad_access = info;
    executable.type = VK_FILE_EXECUTABLE;
    key_access.type = 3;
    bad_access.access = 3;
    uint32_t count = 7;
    const struct Case {
        const char *what;
        std::function<uint32_t()> call;
        uint32_t status;
    } cases[] = {
        {"list, handle 0", [&] { return vk_list_files(0, &info, 1, &count); }, 0xA004},
        {"list, capacity 0", [&] { return vk_list_files(h, &info, 0, &count); }, 0xA004},
        {"list, no count", [&] { return vk_list_files(h, &info, 1, nullptr); }, 0xA004},
        {"information, name of 17", [&] { return vk_get_file_info(h, name17.c_str(), &info); }, 0x2003},
        {"information, empty name", [&] { return vk_get_file_info(h, "", &info); }, 0x2003},
        {"information, no record", [&] { return vk_get_file_info(h, "x", nullptr); }, 0xA004},
        {"create, type 1", [&] { return vk_create_file(h, &executable); }, 0xA004},
        {"create, type 3", [&] { return vk_create_file(h, &key_access); }, 0xA004},
        {"create, access 3", [&] { return vk_create_file(h, &bad_access); }, 0xA004},
        {"create, no record", [&] { return vk_create_file(h, nullptr); }, 0xA004},
        {"delete, name of 17", [&] { return vk_delete_file(h, name17.c_str()); }, 0x2003},
        {"delete, no name", [&] { return vk_delete_file(h, nullptr); }, 0xA004},
        {"read 0 bytes", [&] { return vk_read_file(h, "x", 0, 0, buffer); }, 0xA004},
        {"read, no buffer", [&] { return vk_read_file(h, "x", 0, 1, nullptr); }, 0xA004},
        {"read, name of 17", [&] { return vk_read_file(h, name17.c_str(), 0, 1, buffer); }, 0x2003},
        {"read past 4 GiB", [&] { return vk_read_file(h, "x", 0xFFFFFFFF, 2, buffer); }, 0xA005},
        {"write 0 bytes", [&] { return vk_write_file(h, "x", 0, 0, buffer); }, 0xA005},
        {"write, no data", [&] { return vk_write_file(h, "x", 0, 1, nullptr); }, 0xA004},
        {"write, empty name", [&] { return vk_write_file(h, "", 0, 1, buffer); }, 0x2003},
        {"write past 4 GiB", [&] { return vk_write_file(h, "x", 0xFFFFFFF0, 17, buffer); }, 0xA005},
        {"write, handle 0", [&] { return vk_write_file(0, "x", 0, 1, buffer); }, 0xA004},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.call(), c.status);
    }
    // count stays as it was set, so no failing listing writes through it.
    EXPECT_EQ(count, 7u);
    EXPECT_TRUE(heard("a").empty());
}

TEST_F(FileOps, AnImportedKeyIsWrittenMaskedAndNeverReadOut) {
    const vksim::Bytes &pem = testkeys::rsa2048().private_pem;
    st_vk_lock_file_info info{};
    std::strcpy(info.name, "rsa2048.qmp");
    info.type = VK_FILE_KEY;
    info.size = static_cast<uint32_t>(pem.size());
    ASSERT_EQ(vk_create_file(h, &info), 0u);
    ASSERT_EQ(vk_write_file(h, "rsa2048.qmp", 0, info.size, pem.data()), 0u);
    // Only the write commands (0x34) are checked; the creation is skipped.
    for (const HeardCommand &command : heard("a")) {
        if (command.opcode != 0x34) {
            continue;
        }
        EXPECT_EQ(command.payload.substr(48), "") << "the key's bytes are left out of the transcript";
        // Even the key's first eight bytes appear nowhere in the payload.
        EXPECT_EQ(command.payload.find(vksim::to_hex(pem.data(), 8)), std::string::npos);
    }
    // The lock still stores the key in full.
    EXPECT_EQ(stateOf("a").fs.files.at(0).contents, pem);
    std::vector<uint8_t> out(pem.size());
    // A key file cannot be read back; 0xA014 is also what the user gets when writing a read-only
    // file.
    EXPECT_EQ(vk_read_file(h, "rsa2048.qmp", 0, info.size, out.data()), 0xA014u);
}

// The lock's own refusals come back to the caller unchanged.
TEST_F(FileOps, TheLocksRefusalsPassThrough) {
    edit("a", [](vksim::LockState &state) {
        state.fs.capacity = 1000;
        state.fs.files.push_back(vksim::LockFileEntry{"small", vksim::kDataFile, 1, 0, vksim::Bytes(10, 0)});
    });
    uint8_t buffer[32] = {};
    st_vk_lock_file_info info{};
    std::strcpy(info.name, "small");
    EXPECT_EQ(vk_read_file(h, "other", 0, 1, buffer), 0x000Cu) << "not found";
    // Offset 5 + length 6 = 11 goes past the 10-byte file.
    EXPECT_EQ(vk_read_file(h, "small", 5, 6, buffer), 0xA015u) << "past the end";
    EXPECT_EQ(vk_create_file(h, &info), 0x000Bu) << "exists";
    std::strcpy(info.name, "large");
    info.size = 991;
    // 10 bytes in use + 991 = 1001, over the capacity of 1000.
    EXPECT_EQ(vk_create_file(h, &info), 0x001Eu) << "no room";
    EXPECT_EQ(vk_get_file_info(h, "other", &info), 0x000Cu);

    const uint32_t user = open("a", VK_OPEN_SHARED); // the same session, the same handle
    ASSERT_EQ(user, h);
    // A handle opened twice takes two closes, and the first leaves it usable.
    ASSERT_EQ(vk_close(h), 0u);
    ASSERT_EQ(vk_close(h), 0u);
    EXPECT_EQ(vk_read_file(h, "small", 0, 1, buffer), 0x0001u) << "a closed handle";
    heard("a");
    // A fresh session starts with no PIN verified.
    const uint32_t again = open("a");
    uint32_t count = 0;
    EXPECT_EQ(vk_list_files(again, nullptr, 1, &count), 0xA008u) << "no PIN verified";
    ASSERT_EQ(vk_verify_pin(again, VK_PIN_USER, kUserPin), 0u);
    // File "small" has access 1, so the user may read it but not write it.
    EXPECT_EQ(vk_read_file(again, "small", 0, 10, buffer), 0u) << "read-only for the user";
    EXPECT_EQ(vk_write_file(again, "small", 0, 1, buffer), 0xA014u);
}

} // namespace
