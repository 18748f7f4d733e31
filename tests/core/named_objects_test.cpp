// The device's machine-wide locks as other programs and users can leave them:
// held for ever by a stopped program, or out of reach of this user. Calls end
// in time with a status that says what happened.
#include "base/vk_status.h"
#include "child_process.h"
#include "other_users.h"
#include "platform/platform.h"
#include "sim_locks.h"

#include <chrono>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr uint32_t kPid = 0x0BADF11E;
constexpr auto kLimit = 300ms;
// How much later than the limit a call may end: it may wait on more than one object.
constexpr auto kLateness = 5s;

class NamedObjects : public SimLocks {
protected:
    void SetUp() override {
        SimLocks::SetUp();
        ::setenv("VELKOR_NAMED_WAIT_MS", std::to_string(kLimit.count()).c_str(), 1);
        addLock("lock", kPid, vksim::kLinkHid);
    }
    void TearDown() override {
        ::unsetenv("VELKOR_NAMED_WAIT_MS");
        SimLocks::TearDown();
    }

    // R4OpenVelkorByDevInfo's status; a handle it opens is closed again.
    uint32_t openOnce() {
        const DevInfo record = recordOf("sim:hid:lock");
        R4HANDLE handle = 0;
        const uint32_t status = R4OpenVelkorByDevInfo(&record, kPid, &handle);
        if (status == 0) {
            R4Close(handle);
        } else {
            EXPECT_EQ(handle, 0u);
        }
        return status;
    }

    static uint32_t executeOnce(R4HANDLE handle) {
        const uint8_t target[8] = {'r', 'o', 'o', 't'};
        const uint8_t record[8] = {30, 0, 0, 0, 0x12, 0, 0, 0};
        uint8_t reply[64];
        uint32_t length = 0;
        return QXExecuteTarget(handle, target, record, sizeof record, reply, sizeof reply, &length);
    }
};

TEST_F(NamedObjects, AStoppedHolderEndsCallsWithABusyTimeOut) {
    const R4HANDLE handle = openAndLogin("sim:hid:lock", kPid);
    Signal holding;
    ChildProcess holder([&] {
        // Another program in the middle of an exchange, stopped there.
        plat_mutex *mutex = nullptr;
        if (plat_mutex_open("sim:hid:lock", PLAT_OBJECT_COMMUNICATION, &mutex) != PLAT_OK ||
            plat_mutex_lock(mutex, 0) != PLAT_OK) {
            return 1;
        }
        holding.raise();
        ::raise(SIGSTOP);
        return 0;
    });
    ASSERT_TRUE(holding.wait());

    const struct {
        const char *what;
        std::function<uint32_t()> call;
    } calls[] = {
        {"execute", [&] { return executeOnce(handle); }},
        {"login", [&] { return QXLogin(handle, kLoginValue, 8, 0); }},
        {"open", [&] { return openOnce(); }},
    };
    for (const auto &c : calls) {
        SCOPED_TRACE(c.what);
        const auto start = Clock::now();
        EXPECT_EQ(c.call(), VK_ERROR_DEVICE_BUSY_TIMEOUT);
        EXPECT_LT(Clock::now() - start, kLimit + kLateness);
    }
    holder.kill();
    holder.wait();
    EXPECT_EQ(executeOnce(handle), 0u) << "works again once the holder has gone";
    EXPECT_EQ(R4Close(handle), 0u);
}

TEST_F(NamedObjects, ALockThisUserMayNotOpenIsAnAccessErrorNotLackOfMemory) {
    SKIP_WITHOUT_OTHER_USERS();
    // Read before the directories are opened up: the simulator makes its owner's directories
    // private again whenever it looks at them.
    const DevInfo record = recordOf("sim:hid:lock");
    // Every directory on the way may be passed: only the lock file's own mode keeps the user out.
    const fs::path store = dir().store();
    for (fs::path at = store; at != store.parent_path().parent_path().parent_path(); at = at.parent_path()) {
        fs::permissions(at, fs::perms::others_exec, fs::perm_options::add);
    }
    ValuePipe result;
    ChildAsUser user(kOtherUser, [&] {
        R4HANDLE handle = 0;
        result.send(R4OpenVelkorByDevInfo(&record, kPid, &handle));
        return 0;
    });
    uint32_t status = 0;
    ASSERT_TRUE(result.receive(status));
    EXPECT_EQ(status, VK_ERROR_SYSTEM_FILE_INVALID_ACCESS);
    EXPECT_EQ(user.wait(), 0);
}

} // namespace
