// A plain C program on the public header alone drives a simulated lock
// from enumeration to close.
#include "sim_locks.h"

// Returns 0 on success or a status code, and writes the resident program's status word through
// program_status.
extern "C" uint32_t r4_walkthrough(uint32_t pid, const char *login_value, uint16_t *program_status);

namespace {

class Walkthrough : public SimLocks {};

// Two locks with different PIDs. Asking for 0x2222 must pick "mine", and "other" may only see
// requests of command class 0x01.
TEST_F(Walkthrough, EnumeratesOpensLogsInRunsARecordAndCloses) {
    addLock("other", 0x1111, vksim::kLinkUsb);
    addLock("mine", 0x2222, vksim::kLinkBoth);
    uint16_t program_status = 0;
    ASSERT_EQ(r4_walkthrough(0x2222, kLoginValue, &program_status), 0u);
    EXPECT_EQ(program_status, 0xA003) << "the resident program's status for an opcode it does not know";
    for (const Heard &request : heard("other")) {
        EXPECT_EQ(request.command_class, 0x01) << "the other lock was only asked for its details";
    }
    const std::vector<Heard> requests = heard("mine");
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests.back().command_class, 0x03) << "closed with a logout";
}

TEST_F(Walkthrough, AWrongLoginValueIsReported) {
    addLock("mine", 0x2222, vksim::kLinkUsb);
    uint16_t program_status = 0;
    // A wrong login value yields 0x0E. A PID that no added lock has yields 0x2001.
    EXPECT_EQ(r4_walkthrough(0x2222, "00000000", &program_status), 0x0Eu);
    EXPECT_EQ(r4_walkthrough(0x3333, kLoginValue, &program_status), 0x2001u);
}

} // namespace
