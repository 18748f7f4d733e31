// Requests to the lock's resident programs.
#include "base/vk_status.h"
#include "sim_locks.h"

#include <vector>

namespace {

// The PID both the simulated lock and the open in SetUp use.
constexpr uint32_t kPid = 0x0BADCAFE;
const uint8_t kRoot[8] = {'r', 'o', 'o', 't', 0, 0, 0, 0};
// A lock command record: entry type 30, an opcode the program does not know (0x7F), flag 0, no data.
const uint8_t kRecord[8] = {30, 0, 0, 0, 0x7F, 0, 0, 0};
// The status word the entry program gives for an opcode it does not know, little-endian in reply
// bytes 4 and 5.
constexpr uint16_t kProgramOpcodeUnknown = 0xA003;

class Execute : public SimLocks {
protected:
    // Each test starts with a USB lock logged in on handle_, and heard() drains the open and login
    // requests so each test sees only its own traffic.
    void SetUp() override {
        SimLocks::SetUp();
        addLock("lock", kPid, vksim::kLinkUsb);
        handle_ = openAndLogin("sim:usb:lock", kPid);
        heard("lock");
    }
    void TearDown() override {
        // Closes what SetUp opened even when an assertion ended the test early.
        R4Close(handle_);
        SimLocks::TearDown();
    }

    R4HANDLE handle_ = 0;
};

// The entry program sends back the 8-byte record with the unknown-opcode status in it, and the
// request goes out as command class 0x37, encrypted.
TEST_F(Execute, TheEntryProgramAnswersARecordAddressedToRoot) {
    uint8_t reply[64] = {};
    uint32_t length = 0;
    ASSERT_EQ(QXExecuteTarget(handle_, kRoot, kRecord, sizeof kRecord, reply, sizeof reply, &length), 0u);
    ASSERT_EQ(length, 8u);
    EXPECT_EQ(reply[0], 30) << "the record's entry type comes back";
    EXPECT_EQ(reply[4] | (reply[5] << 8), kProgramOpcodeUnknown);
    const std::vector<Heard> requests = heard("lock");
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].command_class, 0x37);
    EXPECT_TRUE(requests[0].encrypted);
}

// A 17-character name is refused locally with nothing sent; 16 characters go out, and the lock's
// not-found answer comes back as 0x0C.
TEST_F(Execute, ProgramNamesOfUpTo16CharactersAreSent) {
    uint8_t reply[64];
    uint32_t length = 0;
    EXPECT_EQ(QXExecute(handle_, "abcdefghijklmnopq", kRecord, 8, reply, sizeof reply, &length),
              VK_ERROR_BAD_FILENAME);
    EXPECT_TRUE(heard("lock").empty());
    // The simulated lock knows only entry.qxx: status 20, file not found.
    EXPECT_EQ(QXExecute(handle_, "abcdefghijklmnop", kRecord, 8, reply, sizeof reply, &length), 0x0Cu);
    EXPECT_EQ(heard("lock").size(), 1u);
}

// 2049 bytes are refused before sending; 2048 reach the lock with status 0, while the program's
// own 4-byte reply carries 82.
TEST_F(Execute, InputsUpTo2048BytesAreSent) {
    const std::vector<uint8_t> input(2049, 0);
    uint8_t reply[64];
    uint32_t length = 0;
    EXPECT_EQ(QXExecute(handle_, "entry.qxx", input.data(), 2049, reply, sizeof reply, &length),
              VK_ERROR_INVALID_PARAMETER);
    EXPECT_TRUE(heard("lock").empty());
    // The program refuses a block it cannot read in its own status word.
    ASSERT_EQ(QXExecute(handle_, "entry.qxx", input.data(), 2048, reply, sizeof reply, &length), 0u);
    EXPECT_EQ(length, 4u);
    EXPECT_EQ(reply[0] | (reply[1] << 8), 82);
    const std::vector<Heard> requests = heard("lock");
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].status, 0);
}

// When the reply does not fit, the call fails but still sets length to the size needed: 8 for the
// root record, 4 for entry.qxx.
TEST_F(Execute, OutputThatDoesNotFitGivesItsSize) {
    uint8_t reply[8];
    uint32_t length = 0;
    EXPECT_EQ(QXExecuteTarget(handle_, kRoot, kRecord, sizeof kRecord, reply, 7, &length),
              VK_ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(length, 8u);
    length = 0;
    EXPECT_EQ(QXExecute(handle_, "entry.qxx", kRecord, 8, reply, 3, &length), VK_ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(length, 4u);
}

TEST_F(Execute, RecordsThatOverflowTheParameterBlockAreNotSent) {
    // 2048 bytes of block: code, count, the target's field, the record's field.
    const std::vector<uint8_t> record(2048 - 4 - 10 - 2 + 1, 0);
    uint8_t reply[64];
    uint32_t length = 0;
    EXPECT_EQ(QXExecuteTarget(handle_, kRoot, record.data(), static_cast<uint32_t>(record.size()), reply,
                              sizeof reply, &length),
              VK_ERROR_TOO_MUCH_DATA);
    EXPECT_TRUE(heard("lock").empty());
    EXPECT_EQ(QXExecuteTarget(handle_, kRoot, record.data(), static_cast<uint32_t>(record.size() - 1), reply,
                              sizeof reply, &length),
              0u);
    EXPECT_EQ(heard("lock").size(), 1u);
}

// Every null pointer, in either call, is refused before any request is sent.
TEST_F(Execute, MissingArgumentsAreRefusedBeforeAnythingIsSent) {
    uint8_t reply[64];
    uint32_t length = 0;
    EXPECT_EQ(QXExecute(handle_, nullptr, kRecord, 8, reply, sizeof reply, &length),
              VK_ERROR_INVALID_PARAMETER);
    EXPECT_EQ(QXExecute(handle_, "entry.qxx", nullptr, 8, reply, sizeof reply, &length),
              VK_ERROR_INVALID_PARAMETER);
    EXPECT_EQ(QXExecute(handle_, "entry.qxx", kRecord, 8, nullptr, sizeof reply, &length),
              VK_ERROR_INVALID_PARAMETER);
    EXPECT_EQ(QXExecute(handle_, "entry.qxx", kRecord, 8, reply, sizeof reply, nullptr),
              VK_ERROR_INVALID_PARAMETER);
    EXPECT_EQ(QXExecuteTarget(handle_, nullptr, kRecord, 8, reply, sizeof reply, &length),
              VK_ERROR_INVALID_PARAMETER);
    EXPECT_EQ(QXExecuteTarget(handle_, kRoot, nullptr, 8, reply, sizeof reply, &length),
              VK_ERROR_INVALID_PARAMETER);
    EXPECT_EQ(QXExecuteTarget(handle_, kRoot, kRecord, 8, nullptr, sizeof reply, &length),
              VK_ERROR_INVALID_PARAMETER);
    EXPECT_EQ(QXExecuteTarget(handle_, kRoot, kRecord, 8, reply, sizeof reply, nullptr),
              VK_ERROR_INVALID_PARAMETER);
    EXPECT_TRUE(heard("lock").empty());
}

} // namespace
