// The device's machine-wide lock files as other programs can leave them: held
// for ever, or replaced by something that is not a lock file. Calls end in
// time with a status that says what happened.
#include "base/vk_status.h"
#include "child_process.h"
#include "other_users.h"
#include "sim_locks.h"

#include <chrono>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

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

    static fs::path namedDirectory() { return ::getenv("VELKOR_NAMED_DIR"); }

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

TEST_F(NamedObjects, LockFilesHeldForEverEndCallsWithABusyTimeOut) {
    const R4HANDLE handle = openAndLogin("sim:hid:lock", kPid);
    Signal holding;
    ChildProcess holder([&] {
        // As `flock -x` on every lock file of the device would, and never lets go.
        for (const fs::directory_entry &entry : fs::directory_iterator(namedDirectory())) {
            const int fd = ::open(entry.path().c_str(), O_RDWR);
            if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
                return 1;
            }
        }
        holding.raise();
        ::pause();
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

TEST_F(NamedObjects, WhatStandsInALockFilesPlaceIsAnAccessErrorNotLackOfMemory) {
    ASSERT_EQ(openOnce(), 0u);
    std::vector<fs::path> lock_files;
    for (const fs::directory_entry &entry : fs::directory_iterator(namedDirectory())) {
        lock_files.push_back(entry.path());
    }
    ASSERT_FALSE(lock_files.empty());
    const fs::path elsewhere = namedDirectory().parent_path() / "elsewhere";
    fs::create_directory(elsewhere);
    const struct {
        const char *what;
        std::function<bool(const fs::path &)> plant;
    } plants[] = {
        {"symbolic link", [&](const fs::path &at) { return ::symlink(elsewhere.c_str(), at.c_str()) == 0; }},
        {"FIFO", [](const fs::path &at) { return ::mkfifo(at.c_str(), 0666) == 0; }},
        {"directory", [](const fs::path &at) { return ::mkdir(at.c_str(), 0777) == 0; }},
    };
    for (const auto &plant : plants) {
        SCOPED_TRACE(plant.what);
        for (const fs::path &file : lock_files) {
            fs::remove(file);
            ASSERT_TRUE(plant.plant(file));
        }
        EXPECT_EQ(openOnce(), VK_ERROR_SYSTEM_FILE_INVALID_ACCESS);
        for (const fs::path &file : lock_files) {
            fs::remove(file);
        }
    }
    EXPECT_EQ(openOnce(), 0u);
}

TEST_F(NamedObjects, ADirectoryOfAnotherUserIsAnAccessErrorNotLackOfMemory) {
    SKIP_WITHOUT_OTHER_USERS();
    for (const mode_t mode : {mode_t{01777}, mode_t{0755}}) {
        SCOPED_TRACE(mode);
        make_directory_of(namedDirectory(), kAttacker, mode);
        EXPECT_EQ(openOnce(), VK_ERROR_SYSTEM_FILE_INVALID_ACCESS);
        fs::remove(namedDirectory());
    }
}

} // namespace
