// PIN, information, PID, switch and reset commands against a simulated lock,
// checked by what the lock received and what it did.
#include "sim_lock_fixture.h"

#include <openssl/sha.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <functional>

namespace {

// PID the lock is added with; the all-items test finds it as the first four bytes of the record,
// and the reset test checks that it survives a factory reset.
constexpr uint32_t kPid = 0x0BADCAFE;
// Hex form of the payload that every information request (opcode 0x12) and the factory reset
// (opcode 0x2E) carry, as the transcript shows it.
const std::string kVelkorHex = "76656c6b6f72"; // the confirmation word

// Each test starts with one lock, "a", added with kPid and not yet opened. The helpers read the
// verified PIN level and the PIN flags back through the public API.
class Commands : public SimLockTest {
protected:
    // The base set-up has to run before addLock, so that lock "a" is added to a fixture that is
    // already prepared.
    void SetUp() override {
        SimLockTest::SetUp();
        addLock("a", kPid);
    }

    // Reads the 12-byte status block; byte 10 is the verified level: 0 with no PIN, 1 after the
    // user PIN, 2 after the developer PIN, as the tests below step through it. EXPECT stands in
    // for ASSERT because gtest's fatal assertions need a void function; if the call fails, the
    // zeroed array reads as level 0.
    uint8_t pinLevel(uint32_t handle) {
        std::array<uint8_t, 12> status{};
        EXPECT_EQ(vk_get_device_status(handle, status.data()), 0u);
        return status[10];
    }
    // Reads information item 7 into one byte. The 0xEE preset shows a byte the call never wrote.
    // Bit 0x02 is set while the developer PIN differs from its factory value, and the whole byte
    // reads 0x03 once both PINs were changed.
    uint8_t pinFlags(uint32_t handle) {
        uint8_t flags = 0xEE;
        uint32_t capacity = 1;
        EXPECT_EQ(vk_get_device_info(handle, 7, &flags, &capacity), 0u);
        return flags;
    }
};

// Every call in the table fails the library's own checks. A user PIN must have 8 characters and a
// developer PIN 24. A retry limit of 16 is refused. Seeds of 3 and 33 bytes are refused, while the
// PID test passes seeds of 5 and 32. The exchange's header word packs the opcode into its low
// byte, the flag into the next byte and the payload length from bit 16 up. For example, 0x60013
// asks for opcode 0x13 with a 6-byte payload, which is refused here because the payload pointer is
// null.
TEST_F(Commands, ArgumentChecksSendNothing) {
    const uint32_t h = open("a");
    // Drains what opening sent, so that the check at the end sees only the table's calls.
    heard("a");
    // 23 characters is one short of a developer PIN; the 24-character string serves as a new PIN
    // of the right length.
    const std::string dev23(23, 'd'), dev24(24, 'd');
    uint8_t buffer[64] = {};
    // One byte short of the 44-byte all-items record, so item 255 fails with 0x0007 before any
    // request is sent.
    uint32_t capacity = 43;
    uint32_t length = 0;
    // Only the lengths passed with the seed matter here; its zero contents are never read.
    const uint8_t seed[33] = {};
    const struct Case {
        const char *what;
        std::function<uint32_t()> call;
        uint32_t status;
    } cases[] = {
        {"verify, user PIN of 7", [&] { return vk_verify_pin(h, 1, "2718281"); }, 0x2008},
        {"verify, user PIN of 9", [&] { return vk_verify_pin(h, 1, "271828182"); }, 0x2008},
        {"verify, developer PIN of 23", [&] { return vk_verify_pin(h, 2, dev23.c_str()); }, 0x2008},
        {"verify, PIN type 3", [&] { return vk_verify_pin(h, 3, "27182818"); }, 0xA004},
        {"verify, no PIN", [&] { return vk_verify_pin(h, 1, nullptr); }, 0xA004},
        {"verify, handle 0", [&] { return vk_verify_pin(0, 1, "27182818"); }, 0xA004},
        {"change, retry limit 16", [&] { return vk_change_pin(h, 1, 16, "27182818", "11112222"); }, 0xA004},
        {"change, PIN type 3", [&] { return vk_change_pin(h, 3, 1, "27182818", "11112222"); }, 0xA004},
        {"change, developer, no old PIN", [&] { return vk_change_pin(h, 2, 1, nullptr, dev24.c_str()); },
         0xA004},
        {"change, developer, old PIN of 23",
         [&] { return vk_change_pin(h, 2, 1, dev23.c_str(), dev24.c_str()); }, 0x2008},
        {"change, handle 0", [&] { return vk_change_pin(0, 1, 1, "27182818", "11112222"); }, 0xA004},
        {"seed of 3", [&] { return vk_set_pid(h, seed, 3); }, 0xA004},
        {"seed of 33", [&] { return vk_set_pid(h, seed, 33); }, 0xA004},
        {"no seed", [&] { return vk_set_pid(h, nullptr, 8); }, 0xA004},
        {"all items into 43 bytes", [&] { return vk_get_device_info(h, 255, buffer, &capacity); }, 0x0007},
        {"item without buffer", [&] { return vk_get_device_info(h, 0, nullptr, &capacity); }, 0xA004},
        {"item without capacity", [&] { return vk_get_device_info(h, 0, buffer, nullptr); }, 0xA004},
        {"status without buffer", [&] { return vk_get_device_status(h, nullptr); }, 0xA004},
        {"switch mode 2", [&] { return vk_device_switch(h, 2, buffer, 1, buffer, 4, &length); }, 0xA004},
        {"switch set, no value", [&] { return vk_device_switch(h, 1, nullptr, 1, buffer, 4, &length); },
         0xA004},
        {"switch set, empty value", [&] { return vk_device_switch(h, 1, buffer, 0, buffer, 4, &length); },
         0xA005},
        {"reset, handle 0", [&] { return vk_factory_reset(0); }, 0xA004},
        {"exchange without header buffer",
         [&] { return vk_transact(h, 30, 0x13, nullptr, nullptr, buffer, 12); }, 0xA004},
        {"exchange, payload missing",
         [&] { return vk_transact(h, 30, 0x60013, nullptr, buffer, buffer, 12); }, 0xA004},
    };
    for (const Case &c : cases) {
        // Names the failing case in gtest's output, since the expected statuses repeat across the
        // table.
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.call(), c.status);
    }
    // A buffer that is too small leaves the capacity as the caller passed it; the required size is
    // not written back.
    EXPECT_EQ(capacity, 43u);
    EXPECT_TRUE(heard("a").empty());
    // 15 is the user PIN's tries left on a fresh lock, so a rejected call that had reached the
    // lock would show up here as 14.
    EXPECT_EQ(stateOf("a").pins.user.tries_left, 15) << "a PIN of the wrong length costs no try";
}

// The user PIN's old PIN is given as "" and is accepted because the session holds the developer
// level. A retry limit of 0 means no limit.
TEST_F(Commands, PinRecordsCarryTheirLimitsAndHideThePins) {
    const uint32_t h = openAsDeveloper("a");
    ASSERT_EQ(vk_change_pin(h, VK_PIN_USER, 0, "", "11112222"), 0u);
    ASSERT_EQ(vk_change_pin(h, VK_PIN_DEVELOPER, 3, kDeveloperPin, "abcdefghijklmnopqrstuvwx"), 0u);
    const std::vector<HeardCommand> commands = heard("a");
    // The first command is the developer PIN verification sent by openAsDeveloper, which the
    // fixture does not drain here; the other two are the changes.
    ASSERT_EQ(commands.size(), 3u);
    EXPECT_EQ(commands[0].opcode, 0x21);
    EXPECT_EQ(commands[0].flag, 2);
    // 24 bytes is the developer PIN alone; each masked byte shows as two asterisks, hence 48.
    EXPECT_EQ(commands[0].data_length, 24);
    EXPECT_EQ(commands[0].payload, std::string(48, '*'));
    EXPECT_EQ(commands[1].opcode, 0x22);
    EXPECT_EQ(commands[1].flag, 1);
    // 18 bytes = a 2-byte limit + an 8-byte old PIN + an 8-byte new PIN. The empty old PIN still
    // takes its 8 bytes, and only the limit is shown.
    EXPECT_EQ(commands[1].data_length, 18);
    EXPECT_EQ(commands[1].payload, "ffff" + std::string(32, '*')) << "no limit goes out as FF FF";
    EXPECT_EQ(commands[2].flag, 2);
    // 50 = 2 + 24 + 24. The limit 3 goes out little-endian as 03 00.
    EXPECT_EQ(commands[2].data_length, 50);
    EXPECT_EQ(commands[2].payload, "0300" + std::string(96, '*'));

    const vksim::LockState state = stateOf("a");
    // The simulator keeps the PIN in plain text, which lets the test see that the masking applies
    // to the transcript only.
    EXPECT_EQ(state.pins.user.value, "11112222");
    EXPECT_EQ(state.pins.user.retry_limit, 0xFFFF);
    EXPECT_EQ(state.pins.developer.retry_limit, 3);
}

// Walks the verified level 0 → 1 → 2 and shows that verifying the user PIN afterwards keeps level
// 2. A null old PIN for the user is accepted at level 2, whereas the argument checks refuse a null
// old PIN for the developer.
TEST_F(Commands, TheVerifiedLevelAndTheDeveloperPinFlagFollowThePins) {
    const uint32_t h = open("a");
    EXPECT_EQ(pinLevel(h), 0);
    EXPECT_EQ(pinFlags(h) & 0x02, 0) << "developer PIN as it left the factory";
    // A wrong developer PIN returns 0xA006 and leaves the level where it was.
    EXPECT_EQ(vk_verify_pin(h, VK_PIN_DEVELOPER, "000000000000000000000000"), 0xA006u);
    EXPECT_EQ(pinLevel(h), 0);
    EXPECT_EQ(vk_verify_pin(h, VK_PIN_USER, kUserPin), 0u);
    EXPECT_EQ(pinLevel(h), 1);
    EXPECT_EQ(vk_change_pin(h, VK_PIN_USER, 5, "", "11112222"), 0xA006u)
        << "eight zero bytes are no old PIN without the developer PIN";
    EXPECT_EQ(vk_verify_pin(h, VK_PIN_DEVELOPER, kDeveloperPin), 0u);
    EXPECT_EQ(pinLevel(h), 2);
    EXPECT_EQ(vk_verify_pin(h, VK_PIN_USER, kUserPin), 0u);
    EXPECT_EQ(pinLevel(h), 2);

    // At the developer level a null old PIN for the user is accepted, like "" above.
    EXPECT_EQ(vk_change_pin(h, VK_PIN_USER, 5, nullptr, "11112222"), 0u);
    EXPECT_EQ(vk_change_pin(h, VK_PIN_DEVELOPER, 5, kDeveloperPin, "abcdefghijklmnopqrstuvwx"), 0u);
    // Both PINs now differ from their factory values.
    EXPECT_EQ(pinFlags(h), 0x03);
    EXPECT_EQ(vk_change_pin(h, VK_PIN_DEVELOPER, 5, "abcdefghijklmnopqrstuvwx", kDeveloperPin), 0u);
    EXPECT_EQ(pinFlags(h) & 0x02, 0) << "back to the factory value, which everybody knows";
}

// A limit of 3 allows three wrong tries; after them even the right PIN and a change with the right
// old PIN get 0xA007.
TEST_F(Commands, APinIsBlockedAfterItsRetryLimitOfWrongTries) {
    uint32_t h = openAsDeveloper("a");
    ASSERT_EQ(vk_change_pin(h, VK_PIN_USER, 3, "", "11112222"), 0u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(vk_verify_pin(h, VK_PIN_USER, "99999999"), 0xA006u) << i;
    }
    EXPECT_EQ(vk_verify_pin(h, VK_PIN_USER, "11112222"), 0xA007u) << "blocked, even for the right PIN";
    EXPECT_EQ(vk_change_pin(h, VK_PIN_USER, 3, "11112222", "33334444"), 0xA007u);
    uint32_t tries = 0;
    uint32_t capacity = sizeof tries;
    // Item 8 packs the user PIN's tries left into the low 16 bits and the developer's into the
    // high 16. Here 0 | 15 << 16 = 0x000F0000.
    ASSERT_EQ(vk_get_device_info(h, 8, &tries, &capacity), 0u);
    EXPECT_EQ(tries & 0xFFFF, 0u);
    EXPECT_EQ(tries >> 16, 15u);

    // The developer's change resets the tries along with the PIN, so the new PIN verifies at once.
    ASSERT_EQ(vk_change_pin(h, VK_PIN_USER, 3, "", "33334444"), 0u) << "the developer unblocks it";
    EXPECT_EQ(vk_verify_pin(h, VK_PIN_USER, "33334444"), 0u);

    // A blocked developer PIN leaves the factory reset as the way back.
    ASSERT_EQ(vk_change_pin(h, VK_PIN_DEVELOPER, 1, kDeveloperPin, "abcdefghijklmnopqrstuvwx"), 0u);
    ASSERT_EQ(vk_close(h), 0u); // the last session takes the verified level with it
    // Reopened with no PIN verified, the session cannot reset, so the first reset gets 0xA008.
    h = open("a");
    EXPECT_EQ(vk_factory_reset(h), 0xA008u);
    // With the limit of 1 set above, this one wrong try blocks the developer PIN, and the next
    // line sees 0xA007 for the right one.
    EXPECT_EQ(vk_verify_pin(h, VK_PIN_DEVELOPER, "000000000000000000000000"), 0xA006u);
    EXPECT_EQ(vk_verify_pin(h, VK_PIN_DEVELOPER, "abcdefghijklmnopqrstuvwx"), 0xA007u);
    // Once the developer PIN is blocked, the reset goes through without verification, and
    // afterwards the factory developer PIN verifies again.
    EXPECT_EQ(vk_factory_reset(h), 0u);
    EXPECT_EQ(vk_verify_pin(h, VK_PIN_DEVELOPER, kDeveloperPin), 0u);
}

// Item 255 makes the library ask for items 0–5, 7, 8 and 9 one by one and pack the answers into
// one record. The record's length is written back through capacity.
TEST_F(Commands, AllItemsAreAssembledFromNineCommands) {
    edit("a", [](vksim::LockState &state) {
        state.identity.firmware_version = 0x01020304; // bytes 04 03 02 01 on the wire
        state.identity.production_date = 0x5F5E1000;
        // A 100-byte file, so that the free space in the record differs from the capacity by 100.
        state.fs.files.push_back(vksim::LockFileEntry{"data", 0, 2, 0, vksim::Bytes(100, 7)});
    });
    const uint32_t h = open("a");
    // Drains the commands sent while opening, so that exactly the nine item requests remain.
    heard("a");
    std::array<uint8_t, 48> record;
    // 0xEE marks every byte the call leaves alone; the record has to stop at byte 44.
    record.fill(0xEE);
    uint32_t capacity = 48;
    ASSERT_EQ(vk_get_device_info(h, 255, record.data(), &capacity), 0u);
    EXPECT_EQ(capacity, 44u);

    const std::vector<HeardCommand> commands = heard("a");
    ASSERT_EQ(commands.size(), 9u);
    // Item 6 is left out of the all-items record; its length-prefixed text is fetched separately
    // in ItemsComeWithTheirLength.
    const int items[] = {0, 1, 2, 3, 4, 5, 7, 8, 9};
    for (size_t i = 0; i < 9; ++i) {
        EXPECT_EQ(commands[i].opcode, 0x12);
        EXPECT_EQ(commands[i].flag, items[i]);
        EXPECT_EQ(commands[i].payload, kVelkorHex);
    }

    const vksim::LockState state = stateOf("a");
    // Zero-initialised, so bytes 42 and 43, which no item fills, are expected as zero.
    std::array<uint8_t, 48> expected{};
    // Stores a value in the machine's byte order, as the record holds it.
    const auto put32 = [&](size_t at, uint32_t value) { std::memcpy(&expected[at], &value, 4); };
    put32(0, kPid);
    std::memcpy(&expected[4], state.identity.serial.data(), 16);
    put32(20, 0x5F5E1000);
    put32(24, state.fs.capacity);
    // Free space is the capacity minus the one 100-byte file.
    put32(28, state.fs.capacity - 100);
    put32(32, 0x01020304);
    // The user PIN and the developer PIN each have their factory 15 tries left.
    put32(36, 15 | 15 << 16); // item 8: tries left
    expected[40] = 0;         // item 7
    expected[41] = 0;         // item 9
    std::fill(expected.begin() + 44, expected.end(), 0xEE);
    EXPECT_EQ(record, expected);

    uint8_t version[4] = {};
    capacity = sizeof version;
    ASSERT_EQ(vk_get_device_info(h, 5, version, &capacity), 0u);
    EXPECT_EQ(capacity, 4u);
    char text[16];
    std::snprintf(text, sizeof text, "%u.%u.%u.%u", version[3], version[2], version[1], version[0]);
    EXPECT_STREQ(text, "1.2.3.4") << "bytes 04 03 02 01 as received";
}

TEST_F(Commands, ItemsComeWithTheirLength) {
    const uint32_t h = open("a");
    char housing[300];
    uint32_t capacity = sizeof housing;
    ASSERT_EQ(vk_get_device_info(h, 6, housing, &capacity), 0u);
    // 36 is the 35 characters of text plus the terminator, the length that capacity reports back.
    EXPECT_EQ(capacity, 36u);
    EXPECT_EQ(std::strlen(housing), 35u);
    capacity = 8;
    EXPECT_EQ(vk_get_device_info(h, 6, housing, &capacity), 0x0007u) << "the reply does not fit";
    // As in the argument checks, a reply that does not fit leaves capacity at what the caller
    // passed.
    EXPECT_EQ(capacity, 8u);
    capacity = 4;
    EXPECT_EQ(vk_get_device_info(h, 10, housing, &capacity), 0xA004u) << "the lock has no item 10";
}

TEST_F(Commands, AFailedItemDeliversNothing) {
    const uint32_t h = open("a");
    edit("a", [](vksim::LockState &state) {
        // The fault hits the first of the nine item requests.
        state.faults.status_word = 82; // the next request is refused by the channel
        state.faults.status_count = 1;
    });
    std::array<uint8_t, 44> record;
    record.fill(0xEE);
    uint32_t capacity = 44;
    EXPECT_NE(vk_get_device_info(h, 255, record.data(), &capacity), 0u);
    // Neither capacity nor the record changes; the 0xEE at byte 0 shows that nothing was copied.
    EXPECT_EQ(capacity, 44u);
    EXPECT_EQ(record[0], 0xEE);
}

// First four bytes of the SHA-1 digest of the seed, which the test expects back as the lock's new
// PID through item 0.
std::array<uint8_t, 4> sha1Prefix(const uint8_t *data, size_t size) {
    uint8_t digest[SHA_DIGEST_LENGTH];
    SHA1(data, size, digest);
    return {digest[0], digest[1], digest[2], digest[3]};
}

TEST_F(Commands, TheLockDerivesItsPidFromTheSeed) {
    uint32_t h = open("a");
    const uint8_t seed[] = {'s', 'e', 'e', 'd', 0x01};
    // Without the developer level the lock refuses with 0xA008.
    EXPECT_EQ(vk_set_pid(h, seed, sizeof seed), 0xA008u) << "the developer PIN is needed";
    ASSERT_EQ(vk_verify_pin(h, VK_PIN_DEVELOPER, kDeveloperPin), 0u);
    // Drains the verification, leaving set_pid, the item-0 read and the second set_pid as the
    // three commands.
    heard("a");
    ASSERT_EQ(vk_set_pid(h, seed, sizeof seed), 0u);
    const std::array<uint8_t, 4> expected = sha1Prefix(seed, sizeof seed);
    std::array<uint8_t, 4> pid{};
    uint32_t capacity = 4;
    ASSERT_EQ(vk_get_device_info(h, 0, pid.data(), &capacity), 0u);
    EXPECT_EQ(pid, expected);

    // The remaining 29 bytes are zero, so the XOR of all 32 bytes is 0, the flag checked on the
    // third command.
    const uint8_t zero_check[32] = {1, 2, 3}; // 1 ^ 2 ^ 3 == 0
    ASSERT_EQ(vk_set_pid(h, zero_check, sizeof zero_check), 0u);
    const std::vector<HeardCommand> commands = heard("a");
    ASSERT_EQ(commands.size(), 3u);
    EXPECT_EQ(commands[0].opcode, 0x2F);
    // The flag is the XOR of the seed bytes. The two 'e's cancel, leaving 's' ^ 'd' ^ 0x01 = 0x73
    // ^ 0x64 ^ 0x01 = 0x16.
    EXPECT_EQ(commands[0].flag, 's' ^ 'e' ^ 'e' ^ 'd' ^ 0x01);
    // 9 = four leading bytes + the five seed bytes. The first 8 hex characters stay visible, and
    // the seed's five bytes show as ten asterisks.
    EXPECT_EQ(commands[0].data_length, 9);
    EXPECT_EQ(commands[0].payload.substr(8), std::string(10, '*')) << "the seed is not shown";
    EXPECT_EQ(commands[2].flag, 0);
    // 36 = the same four leading bytes + the 32 seed bytes.
    EXPECT_EQ(commands[2].data_length, 36);

    // The lock checks the flag against the seed.
    const uint8_t payload[] = {0, 0, 0, 0, 'a', 'b', 'c', 'd'};
    uint8_t header[8];
    // Opcode 0x2F, flag 0, 8 bytes. The seed "abcd" has XOR 0x61 ^ 0x62 ^ 0x63 ^ 0x64 = 0x04, not
    // 0, so the lock answers 0xA019.
    const uint32_t wrong_flag = 0x2F | 0x00 << 8 | sizeof payload << 16;
    EXPECT_EQ(vk_transact(h, 30, wrong_flag, payload, header, nullptr, 0), 0xA019u);
    // A length of 7 leaves the seed as "abc". The flag matches its XOR of 0x60, so the lock
    // refuses for the seed's length with 0xA018 instead.
    EXPECT_EQ(vk_transact(h, 30, 0x2F | ('a' ^ 'b' ^ 'c') << 8 | 7 << 16, payload, header, nullptr, 0),
              0xA018u)
        << "a seed of 3 bytes";
}

TEST_F(Commands, FactoryResetRestoresPinsAndEmptiesTheLock) {
    const uint32_t h = open("a");
    // A reset needs the developer level first.
    EXPECT_EQ(vk_factory_reset(h), 0xA008u);
    ASSERT_EQ(vk_verify_pin(h, VK_PIN_DEVELOPER, kDeveloperPin), 0u);
    ASSERT_EQ(vk_change_pin(h, VK_PIN_DEVELOPER, 2, kDeveloperPin, "abcdefghijklmnopqrstuvwx"), 0u);
    ASSERT_EQ(vk_change_pin(h, VK_PIN_USER, 2, "", "11112222"), 0u);
    edit("a", [](vksim::LockState &state) {
        state.fs.files.push_back(vksim::LockFileEntry{"data", 0, 2, 0, vksim::Bytes(10, 7)});
    });
    // Drains the set-up, so that the single reset command is all that remains.
    heard("a");
    ASSERT_EQ(vk_factory_reset(h), 0u);
    const std::vector<HeardCommand> commands = heard("a");
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0].opcode, 0x2E);
    EXPECT_EQ(commands[0].payload, kVelkorHex);

    // The reset drops the session's verified level as well, and clears both PIN flags.
    EXPECT_EQ(pinLevel(h), 0);
    EXPECT_EQ(pinFlags(h), 0);
    const vksim::LockState state = stateOf("a");
    EXPECT_TRUE(state.fs.files.empty());
    // The limit of 2 set above is back to the factory 15, while the PID set at addLock stays.
    EXPECT_EQ(state.pins.user.retry_limit, 15);
    EXPECT_EQ(state.identity.pid, kPid);
    EXPECT_EQ(vk_verify_pin(h, VK_PIN_USER, kUserPin), 0u);
    EXPECT_EQ(vk_verify_pin(h, VK_PIN_DEVELOPER, kDeveloperPin), 0u);
}

// Mode 0 reads the switch and mode 1 sets it. The set sends only the first byte of the value, and
// the read always returns 4 bytes.
TEST_F(Commands, TheSwitchIsReadAndSet) {
    const uint32_t h = open("a");
    uint8_t value[4];
    uint32_t length = 0;
    ASSERT_EQ(vk_device_switch(h, 0, nullptr, 0, value, sizeof value, &length), 0u);
    EXPECT_EQ(length, 4u);
    EXPECT_EQ(value[0], 0);
    const uint8_t on[] = {0xFF, 0x12};
    EXPECT_EQ(vk_device_switch(h, 1, on, sizeof on, value, sizeof value, &length), 0xA008u);
    ASSERT_EQ(vk_verify_pin(h, VK_PIN_DEVELOPER, kDeveloperPin), 0u);
    heard("a");
    // A set needs no reply buffer or length pointer.
    ASSERT_EQ(vk_device_switch(h, 1, on, sizeof on, nullptr, 4, nullptr), 0u);
    const std::vector<HeardCommand> commands = heard("a");
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0].flag, 1);
    // Of the two bytes given, only 0xFF goes out, and that is the byte read back below.
    EXPECT_EQ(commands[0].payload, "ff") << "one byte of the value";
    ASSERT_EQ(vk_device_switch(h, 0, nullptr, 0, value, sizeof value, &length), 0u);
    EXPECT_EQ(value[0], 0xFF);
    // The 4-byte reply does not fit into 2 bytes.
    EXPECT_EQ(vk_device_switch(h, 0, nullptr, 0, value, 2, &length), 0x0007u);
}

TEST_F(Commands, TheExchangeReturnsTheProgramsHeaderAndMapsItsStatus) {
    const uint32_t h = open("a");
    uint8_t header[8] = {};
    uint8_t data[12] = {};
    // An unknown opcode still fills the 8-byte header, which is checked below.
    EXPECT_EQ(vk_transact(h, 30, 0x7F, nullptr, header, data, sizeof data), 0xA003u);
    // Byte 0 echoes entry type 30, and bytes 4–5 hold the status 0xA003 little-endian.
    const uint8_t unknown[8] = {30, 0, 0, 0, 0x03, 0xA0, 0, 0};
    EXPECT_EQ(0, std::memcmp(header, unknown, 8));

    EXPECT_EQ(vk_transact(h, 31, 0x7F, nullptr, header, data, sizeof data), 0xA001u) << "entry type 31";
    // A raw user PIN verification with a wrong PIN costs a real try; the status read below shows
    // the count going from 15 to 14.
    EXPECT_EQ(vk_transact(h, 30, 0x21 | 1 << 8 | 8 << 16, "99999999", header, data, sizeof data), 0xA006u);

    // Opcode 0x13 with a 6-byte payload and no flag; it returns the 12-byte status block.
    const uint32_t status_header = 0x13 | 6 << 16;
    EXPECT_EQ(vk_transact(h, 30, status_header, "velkor", header, data, 4), 0x0007u)
        << "12 bytes came for a buffer of 4";
    ASSERT_EQ(vk_transact(h, 30, status_header, "velkor", header, data, sizeof data), 0u);
    // Byte 6 of the header is the length of the reply's data.
    EXPECT_EQ(header[6], 12);
    EXPECT_EQ(data[1], 0) << "the user PIN's tries left, high byte";
    EXPECT_EQ(data[0], 14) << "one wrong try above";
}

} // namespace
