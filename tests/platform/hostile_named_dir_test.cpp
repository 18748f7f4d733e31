// Named objects in a directory that other local users can reach: what one of
// them can do to the directory, the lock files or a hold must end in a clear
// status, never in a hang or in a lock that does not exclude.
#include "platform/platform.h"

#include "child_process.h"
#include "other_users.h"
#include "platform/deadline.h"
#include "platform/lock_files.h"
#include "private_named_dir.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>

#include <chrono>
#include <cstring>
#include <fstream>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using velkor::platform::lock_file_name;
using velkor::platform::LockKind;
using Clock = std::chrono::steady_clock;

// One name shared by every test here; lock_file() maps it, for each LockKind, to the file that
// backs the object under directory_.
constexpr const char *kName = "Global\\5A17C0DE00112233445566778899AABBCCDDEEFF";
// The wait limit these tests set, and how much later than it a wait may end.
constexpr auto kLimit = 300ms;
// Slack so a loaded machine does not fail expect_limit_ends: with the 300 ms limit, a wait passes
// if it ends before 5.3 s.
constexpr auto kLateness = 5s;

// All cases share one process-wide variable, and each iteration overwrites it, so it is cleared
// again after the loop. Only "300" and "0" are expected to be taken; "15000", larger, negative,
// trailing junk and empty values all fall back to PLAT_NAMED_WAIT_LIMIT_MS.
TEST(NamedWaitLimit, TheEnvironmentMayOnlyShortenIt) {
    const struct {
        // Null makes the case unset the variable instead of setting it, which keeps the unset case
        // apart from the empty-string case.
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
        // SCOPED_TRACE needs a string, so the unset case gets a label instead of a null.
        SCOPED_TRACE(c.value ? c.value : "(unset)");
        if (c.value)
            ::setenv("VELKOR_NAMED_WAIT_MS", c.value, 1);
        else
            ::unsetenv("VELKOR_NAMED_WAIT_MS");
        // The test relies on named_wait_limit_ms reading the variable when it is called, since the
        // variable changes between calls.
        EXPECT_EQ(velkor::platform::named_wait_limit_ms(), c.limit);
    }
    ::unsetenv("VELKOR_NAMED_WAIT_MS");
}

// Named objects with a short wait limit.
class ShortNamedWait : public PrivateNamedDir {
protected:
    // The base fixture is set up first; then every named wait in the test gets the limit kLimit,
    // 300 ms.
    void SetUp() override {
        PrivateNamedDir::SetUp();
        ::setenv("VELKOR_NAMED_WAIT_MS", std::to_string(kLimit.count()).c_str(), 1);
    }
    // Unset before the base teardown, the reverse of SetUp, so that no later test sees the short
    // limit.
    void TearDown() override {
        ::unsetenv("VELKOR_NAMED_WAIT_MS");
        PrivateNamedDir::TearDown();
    }

    // Path of the file backing a named object of the given kind, under the fixture's directory_;
    // tests remove, hold or plant things at it.
    fs::path lock_file(LockKind kind, const char *name = kName) const {
        return directory_ / lock_file_name(kind, name);
    }
};

// Runs `wait`, expecting it to end with the limit's time-out, on time.
void expect_limit_ends(const std::function<plat_status()> &wait) {
    // Timed with steady_clock so clock changes cannot shift it. Lasting at least kLimit shows the
    // call blocked instead of failing at once, and ending before kLimit + kLateness shows the
    // limit ended it.
    const auto start = Clock::now();
    // PLAT_ERROR_TIMEOUT is the limit's status, kept apart from PLAT_WAIT_TIMEOUT, which a
    // caller's own time-out returns.
    EXPECT_EQ(wait(), PLAT_ERROR_TIMEOUT);
    const auto waited = Clock::now() - start;
    EXPECT_GE(waited, kLimit);
    EXPECT_LT(waited, kLimit + kLateness);
}

// Every way of waiting on one named object without a time-out of the caller's own.
struct WaitCase {
    // Label for SCOPED_TRACE.
    const char *what;
    // Which kind of lock file the object uses, so a test can reach that file with lock_file().
    LockKind kind;
    // Opens the object, waits with PLAT_INFINITE where the call takes a time-out, closes it, and
    // returns the first failing status or PLAT_OK.
    std::function<plat_status()> wait;
};

// Every case opens its object by kName. Index 0 is the mutex case, which other tests pick on its
// own.
std::vector<WaitCase> unlimited_waits() {
    return {
        {"mutex", LockKind::mutex,
         [] {
             plat_mutex *mutex = nullptr;
             plat_status status = plat_mutex_open(kName, &mutex);
             // The lock is tried only after a successful open, but close is called whatever the
             // status.
             if (status == PLAT_OK)
                 status = plat_mutex_lock(mutex, PLAT_INFINITE);
             plat_mutex_close(mutex);
             return status;
         }},
        {"rwlock read", LockKind::rwlock,
         [] {
             plat_rwlock *lock = nullptr;
             plat_status status = plat_rwlock_open(kName, &lock);
             if (status == PLAT_OK)
                 status = plat_rwlock_read(lock, PLAT_INFINITE);
             plat_rwlock_close(lock);
             return status;
         }},
        {"rwlock write", LockKind::rwlock,
         [] {
             plat_rwlock *lock = nullptr;
             plat_status status = plat_rwlock_open(kName, &lock);
             if (status == PLAT_OK)
                 status = plat_rwlock_write(lock, PLAT_INFINITE);
             plat_rwlock_close(lock);
             return status;
         }},
        {"marker", LockKind::marker,
         [] {
             plat_marker *marker = nullptr;
             // For a marker, opening is the whole wait; there is no separate lock call.
             const plat_status status = plat_marker_open(kName, &marker, nullptr);
             plat_marker_close(marker);
             return status;
         }},
    };
}

// The holder takes the mutex and then stops itself, so it neither unlocks nor exits; a wait
// without a time-out must still end at the limit.
TEST_F(ShortNamedWait, AStoppedHolderStallsNoOneForEver) {
    Signal locked;
    ChildProcess holder([&] {
        plat_mutex *mutex = nullptr;
        if (plat_mutex_open(kName, &mutex) != PLAT_OK || plat_mutex_lock(mutex, PLAT_INFINITE) != PLAT_OK)
            return 1;
        // Raised before stopping, so the parent starts waiting only once the mutex is held.
        locked.raise();
        ::raise(SIGSTOP); // a debugger, or ^Z
        return 0;
    });
    ASSERT_TRUE(locked.wait());
    // unlimited_waits()[0] is the mutex case.
    expect_limit_ends(unlimited_waits()[0].wait);

    plat_mutex *mutex = nullptr;
    ASSERT_EQ(plat_mutex_open(kName, &mutex), PLAT_OK);
    // A time-out the caller gives still applies: after 50 ms the lock returns PLAT_WAIT_TIMEOUT,
    // not the limit's status.
    EXPECT_EQ(plat_mutex_lock(mutex, 50), PLAT_WAIT_TIMEOUT) << "a time-out of the caller's own";
    plat_mutex_close(mutex);
}

TEST_F(ShortNamedWait, AReplacedLockFileIsLetGoForTheOneTheNameRefersTo) {
    // Our handle's file is unlinked and another process makes and holds a new
    // one under the name: locking the old file would exclude nobody.
    plat_mutex *mutex = nullptr;
    ASSERT_EQ(plat_mutex_open(kName, &mutex), PLAT_OK);
    // The handle keeps its open file, which is now unlinked; the name refers to no file until the
    // child opens it again.
    ASSERT_TRUE(fs::remove(lock_file(LockKind::mutex)));

    Signal holding, go;
    ChildProcess holder([&] {
        plat_mutex *theirs = nullptr;
        // Opening by name makes a new file, which the child locks with a zero time-out; failing
        // either step exits with 1.
        if (plat_mutex_open(kName, &theirs) != PLAT_OK || plat_mutex_lock(theirs, 0) != PLAT_OK)
            return 1;
        holding.raise();
        go.wait();
        return plat_mutex_unlock(theirs) == PLAT_OK ? 0 : 2;
    });
    ASSERT_TRUE(holding.wait());
    // The old handle must see that the name's new file is held and time out with the caller's
    // status after 100 ms, instead of locking its unlinked file.
    EXPECT_EQ(plat_mutex_lock(mutex, 100), PLAT_WAIT_TIMEOUT);

    go.raise();
    EXPECT_EQ(holder.wait(), 0);
    // Once the child has unlocked and exited, the same handle locks within 1000, now on the file
    // the name refers to.
    EXPECT_EQ(plat_mutex_lock(mutex, 1000), PLAT_OK);
    EXPECT_EQ(plat_mutex_unlock(mutex), PLAT_OK);
    plat_mutex_close(mutex);
}

// A shared directory as the packaging makes it (root's, 1777) that other
// users' children reach.
class HostileNamedDir : public ShortNamedWait {
protected:
    // root_ becomes 0711, so other users can pass through it to directory_ but cannot list it.
    void SetUp() override {
        ShortNamedWait::SetUp();
        SKIP_WITHOUT_OTHER_USERS();
        fs::permissions(root_, fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
    }

    // directory_ is owned by uid 0 with mode 01777: anyone may create entries, and the sticky bit
    // keeps users from removing entries they do not own.
    void make_shared_directory() { make_directory_of(directory_, 0, 01777); }
};

// For each kind, the first wait makes the lock file in the shared directory; another user then
// holds a lock on it, and the next wait must end at the limit.
TEST_F(HostileNamedDir, AnotherUsersHoldOnALockFileEndsWaitsAtTheLimit) {
    make_shared_directory();
    for (const WaitCase &c : unlimited_waits()) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(c.wait(), PLAT_OK) << "made the lock file";
        Signal holding;
        ChildAsUser attacker(kAttacker, [&] {
            // If the open fails, fd is -1 and the lock below fails too, so the child exits with 1.
            const int fd = ::open(lock_file(c.kind).c_str(), O_RDWR);
            // Markers are open-file-description locks, the others flock.
            struct flock whole {};
            whole.l_type = F_WRLCK;
            // Both forms are non-blocking, so the child fails at once instead of queueing if the
            // file is already locked.
            const bool held = c.kind == LockKind::marker ? ::fcntl(fd, F_OFD_SETLK, &whole) == 0
                                                         : ::flock(fd, LOCK_EX | LOCK_NB) == 0;
            if (!held)
                return 1;
            holding.raise();
            ::pause();
            return 0;
        });
        ASSERT_TRUE(holding.wait());
        expect_limit_ends(c.wait);
    }
}

// A directory owned by another user is refused whatever its mode, even 0700, and nothing may be
// created in it.
TEST_F(HostileNamedDir, DirectoriesOfOtherUsersAreRefused) {
    // Each mode gets a fresh directory_, removed at the end of the iteration; the removal works
    // only on an empty directory.
    for (const mode_t mode : {mode_t{01777}, mode_t{0755}, mode_t{0700}}) {
        SCOPED_TRACE(mode);
        make_directory_of(directory_, kAttacker, mode);
        for (const WaitCase &c : unlimited_waits()) {
            SCOPED_TRACE(c.what);
            EXPECT_EQ(c.wait(), PLAT_ERROR_ACCESS_DENIED);
        }
        EXPECT_TRUE(fs::is_empty(directory_)) << "nothing was made in it";
        fs::remove(directory_);
    }
}

// Binds a socket at `path`, as another program might; the socket file stays.
bool plant_socket(const fs::path &path) {
    // Zeroed, and strncpy copies at most sizeof sun_path - 1 bytes, so the path's last byte stays
    // NUL.
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    const bool bound = ::bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0;
    ::close(fd);
    // Closing the descriptor leaves the bound socket file at the path, which is all the plant
    // needs.
    return bound;
}

// Another user puts each kind of non-regular file at each lock file's name; every wait must be
// refused, and in less than kLimit, without waiting on it or following it.
TEST_F(HostileNamedDir, WhatIsNotARegularFileUnderALockFilesNameIsRefused) {
    make_shared_directory();
    // A regular file outside directory_, used as the symbolic link's target.
    const fs::path elsewhere = root_ / "elsewhere";
    { std::ofstream(elsewhere.string()) << "x"; }
    const struct {
        const char *what;
        std::function<bool(const fs::path &)> plant;
    } plants[] = {
        {"symbolic link", [&](const fs::path &at) { return ::symlink(elsewhere.c_str(), at.c_str()) == 0; }},
        {"FIFO", [](const fs::path &at) { return ::mkfifo(at.c_str(), 0666) == 0; }},
        {"directory", [](const fs::path &at) { return ::mkdir(at.c_str(), 0777) == 0; }},
        {"socket", plant_socket},
    };
    for (const auto &plant : plants) {
        for (const WaitCase &c : unlimited_waits()) {
            SCOPED_TRACE(std::string(plant.what) + " at the " + c.what + "'s name");
            // The planter runs as another user, so the planted entry is owned by that user.
            ChildAsUser planter(kAttacker, [&] { return plant.plant(lock_file(c.kind)) ? 0 : 1; });
            ASSERT_EQ(planter.wait(), 0);
            const auto start = Clock::now();
            EXPECT_EQ(c.wait(), PLAT_ERROR_ACCESS_DENIED);
            EXPECT_LT(Clock::now() - start, kLimit) << "refused at once, without waiting";
            // Cleared so the next case starts with nothing at the name; this works for the planted
            // directory only because it is empty.
            fs::remove(lock_file(c.kind));
        }
    }
}

// VELKOR_NAMED_DIR points into a 0700 home of kOtherUser; that user's first mutex wait must create
// the directory itself, owned by that user with mode 0700.
TEST_F(HostileNamedDir, AnOrdinaryUserMakesThePlaceItsOwn) {
    const fs::path home = root_ / "home";
    make_directory_of(home, kOtherUser, 0700);
    ::setenv("VELKOR_NAMED_DIR", (home / "named").c_str(), 1);
    ChildAsUser user(kOtherUser, [] { return unlimited_waits()[0].wait() == PLAT_OK ? 0 : 1; });
    EXPECT_EQ(user.wait(), 0);
    struct stat info {};
    ASSERT_EQ(::stat((home / "named").c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, kOtherUser);
    // Masking with 07777 keeps the permission, setuid, setgid and sticky bits and drops the file
    // type.
    EXPECT_EQ(info.st_mode & 07777, 0700u) << "no one else would trust it, and no one else may plant in it";
}

// A directory of one ordinary user, in which the attacker can make files.
TEST_F(HostileNamedDir, AnotherUsersFileInAUsersOwnDirectoryIsRefused) {
    // The directory belongs to kOtherUser but has mode 01777, so another user can create a file in
    // it.
    make_directory_of(directory_, kOtherUser, 01777);
    ChildAsUser planter(kAttacker, [&] {
        // O_EXCL fails if the file already exists; fchmod then sets 0666 whatever the umask, so
        // the file's owner is another user while anyone may open it.
        const int fd = ::open(lock_file(LockKind::mutex).c_str(), O_RDWR | O_CREAT | O_EXCL, 0666);
        return fd >= 0 && ::fchmod(fd, 0666) == 0 ? 0 : 1;
    });
    ASSERT_EQ(planter.wait(), 0);
    // The status is a uint32_t, wider than an exit code, so it comes back through ValuePipe.
    ValuePipe result;
    ChildAsUser victim(kOtherUser, [&] {
        result.send(unlimited_waits()[0].wait());
        return 0;
    });
    uint32_t status = 0;
    ASSERT_TRUE(result.receive(status));
    EXPECT_EQ(status, PLAT_ERROR_ACCESS_DENIED) << "its owner could unlink it while we hold it";
    EXPECT_EQ(victim.wait(), 0);
}

} // namespace
