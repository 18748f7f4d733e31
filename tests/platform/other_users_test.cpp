// What other programs and other local users can do to a lock's machine-wide
// objects: a holder that never lets go stalls no one for ever, a user who may
// not open the lock can neither take nor hold any of them, and there is
// nothing beside the lock to plant, replace or remove.
#include "platform/platform.h"

#include "child_process.h"
#include "lock_node.h"
#include "other_users.h"
#include "platform/deadline.h"

#include <fcntl.h>

#include <chrono>
#include <filesystem>
#include <set>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr const char *kPath = LockNode::kPath;
// The wait limit these tests set, and how much later than it a wait may end.
constexpr auto kLimit = 300ms;
constexpr auto kLateness = 5s;

TEST(NamedWaitLimit, TheEnvironmentMayOnlyShortenIt) {
    const struct {
        const char *value; // nullptr: unset
        uint32_t limit;
    } cases[] = {
        {nullptr, PLAT_NAMED_WAIT_LIMIT_MS},
        {"300", 300},
        {"0", 0},
        {"15000", PLAT_NAMED_WAIT_LIMIT_MS},
        {"999999", PLAT_NAMED_WAIT_LIMIT_MS},
        {"-1", PLAT_NAMED_WAIT_LIMIT_MS},
        {"12x", PLAT_NAMED_WAIT_LIMIT_MS},
        {"", PLAT_NAMED_WAIT_LIMIT_MS},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.value ? c.value : "(unset)");
        if (c.value) {
            ::setenv("VELKOR_NAMED_WAIT_MS", c.value, 1);
        } else {
            ::unsetenv("VELKOR_NAMED_WAIT_MS");
        }
        EXPECT_EQ(velkor::platform::named_wait_limit_ms(), c.limit);
    }
    ::unsetenv("VELKOR_NAMED_WAIT_MS");
}

// A lock's objects with a short wait limit.
class ShortWait : public LockNode {
protected:
    void SetUp() override {
        LockNode::SetUp();
        ::setenv("VELKOR_NAMED_WAIT_MS", std::to_string(kLimit.count()).c_str(), 1);
    }
    void TearDown() override {
        ::unsetenv("VELKOR_NAMED_WAIT_MS");
        LockNode::TearDown();
    }
};

// Runs `wait`, expecting it to end with the limit's time-out, on time.
void expect_limit_ends(const std::function<plat_status()> &wait) {
    const auto start = Clock::now();
    EXPECT_EQ(wait(), PLAT_ERROR_TIMEOUT);
    const auto waited = Clock::now() - start;
    EXPECT_GE(waited, kLimit);
    EXPECT_LT(waited, kLimit + kLateness);
}

plat_status take_mutex() {
    plat_mutex *mutex = nullptr;
    plat_status status = plat_mutex_open(kPath, PLAT_OBJECT_COMMUNICATION, &mutex);
    if (status == PLAT_OK) {
        status = plat_mutex_lock(mutex, PLAT_INFINITE);
    }
    if (status == PLAT_OK) {
        plat_mutex_unlock(mutex);
    }
    plat_mutex_close(mutex);
    return status;
}

plat_status open_marker(uint32_t object) {
    plat_marker *marker = nullptr;
    const plat_status status = plat_marker_open(kPath, object, &marker, nullptr);
    plat_marker_close(marker);
    return status;
}

// Every way of waiting on one of a lock's objects without a time-out of the caller's own.
const struct {
    const char *what;
    plat_status (*wait)();
} kUnlimitedWaits[] = {
    {"mutex", take_mutex},
    {"exclusive marker", [] { return open_marker(PLAT_OBJECT_EXCLUSIVE_LOGIN); }},
    {"shared marker", [] { return open_marker(PLAT_OBJECT_SHARED_LOGIN); }},
};

TEST_F(ShortWait, AStoppedHolderStallsNoOneForEver) {
    Signal locked;
    ChildProcess holder([&] {
        plat_mutex *mutex = nullptr;
        if (plat_mutex_open(kPath, PLAT_OBJECT_COMMUNICATION, &mutex) != PLAT_OK ||
            plat_mutex_lock(mutex, PLAT_INFINITE) != PLAT_OK) {
            return 1;
        }
        locked.raise();
        ::raise(SIGSTOP); // a debugger, or ^Z
        return 0;
    });
    ASSERT_TRUE(locked.wait());
    expect_limit_ends(take_mutex);

    plat_mutex *mutex = nullptr;
    ASSERT_EQ(plat_mutex_open(kPath, PLAT_OBJECT_COMMUNICATION, &mutex), PLAT_OK);
    EXPECT_EQ(plat_mutex_lock(mutex, 50), PLAT_WAIT_TIMEOUT) << "a time-out of the caller's own";
    plat_mutex_close(mutex);
}

TEST_F(ShortWait, AProgramThatLocksTheWholeNodeEndsEveryWaitAtTheLimit) {
    // Anyone who may open the lock may lock all of it; that user stalls the
    // others no longer than the limit.
    Signal holding;
    ChildProcess holder([&] {
        const int fd = ::open(file().c_str(), O_RDWR);
        struct flock whole {};
        whole.l_type = F_WRLCK;
        if (fd < 0 || ::fcntl(fd, F_OFD_SETLK, &whole) != 0) {
            return 1;
        }
        holding.raise();
        ::pause();
        return 0;
    });
    ASSERT_TRUE(holding.wait());
    for (const auto &c : kUnlimitedWaits) {
        SCOPED_TRACE(c.what);
        expect_limit_ends(c.wait);
    }
}

// Every file and directory under `root`.
std::set<fs::path> tree(const fs::path &root) {
    std::set<fs::path> found;
    for (const auto &entry : fs::recursive_directory_iterator(root)) {
        found.insert(entry.path());
    }
    return found;
}

TEST_F(ShortWait, AUserWhoMayNotOpenTheLockCanNeitherTakeNorHoldItsObjects) {
    SKIP_WITHOUT_OTHER_USERS();
    // Every directory on the way may be passed: only the lock file's own mode keeps the attacker out.
    for (fs::path dir = fs::path(file()).parent_path(); dir != sim().root().parent_path();
         dir = dir.parent_path()) {
        fs::permissions(dir, fs::perms::others_exec, fs::perm_options::add);
    }
    const std::set<fs::path> before = tree(sim().root());

    Signal tried;
    ChildAsUser attacker(kAttacker, [&] {
        for (const auto &c : kUnlimitedWaits) {
            if (c.wait() == PLAT_OK) {
                return 1;
            }
        }
        // Nor by hand: the file cannot be opened, so no byte of it can be locked.
        for (const int flags : {O_RDONLY, O_WRONLY, O_RDWR}) {
            if (::open(file().c_str(), flags | O_NONBLOCK) >= 0) {
                return 2;
            }
        }
        tried.raise();
        ::pause();
        return 0;
    });
    ASSERT_TRUE(tried.wait(30000)) << "the attacker took or opened something";
    for (const auto &c : kUnlimitedWaits) {
        SCOPED_TRACE(c.what);
        const auto start = Clock::now();
        EXPECT_EQ(c.wait(), PLAT_OK);
        EXPECT_LT(Clock::now() - start, kLimit) << "free at once";
    }
    EXPECT_EQ(tree(sim().root()), before) << "taking the objects made nothing that anyone could replace";
}

} // namespace
