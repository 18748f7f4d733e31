// Lock files as they sit in the simulator directory: private to their owner,
// one file when idle, and whatever else is found there taken for a damaged
// lock, never for a good one, never hanging or reset.
#include "child_process.h"
#include "other_users.h"
#include "sim_test_support.h"

#include "sim/sim_port.h"
#include "storage/sim_kept_locks.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace simtest {
namespace {

using namespace vksim;
namespace fs = std::filesystem;

const char kName[] = "x";

mode_t mode_of(const std::string &path) {
    struct stat st {};
    EXPECT_EQ(lstat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
}

std::set<std::string> entries(const std::string &directory) {
    std::set<std::string> names;
    for (const auto &entry : fs::directory_iterator(directory)) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

// Connections of closed locks are kept this long while it lives.
class KeepingTime {
public:
    explicit KeepingTime(std::chrono::milliseconds time) { set_lock_keeping_time(time); }
    ~KeepingTime() { set_lock_keeping_time(std::chrono::seconds(5)); }
    KeepingTime(const KeepingTime &) = delete;
    KeepingTime &operator=(const KeepingTime &) = delete;
};

// The serial number the lock at `path` tells.
Bytes serial_of(const std::string &path) {
    Host host(path);
    Bytes frame;
    Reply reply;
    if (host.exchange(info_request(3), frame) != PLAT_OK || !open_reply(kZeroKey, frame, reply)) {
        return Bytes();
    }
    return reply.payload;
}

void write_file(const std::string &path, const std::string &bytes) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0) << path;
    ASSERT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    close(fd);
}

class LockFiles : public SimDirTest {
protected:
    void SetUp() override {
        SimDirTest::SetUp();
        make_x();
    }

    void make_x() {
        make_lock(kName, 0x1234, kLinkBoth);
        edit(kName, [](LockState &s) {
            s.fs.files.push_back(LockFileEntry{"kept", kDataFile, 2, 0, Bytes(100, 7)});
        });
    }

    // Every way in takes the lock for a damaged one.
    void expect_damaged() {
        uint32_t count = 1;
        ASSERT_EQ(sim_enumerate(nullptr, 0, &count), 0u);
        EXPECT_EQ(count, 0u);
        const std::vector<LockSummary> locks = list_locks(dir());
        ASSERT_EQ(locks.size(), 1u);
        EXPECT_TRUE(locks[0].damaged);
        sim_port *port = nullptr;
        EXPECT_EQ(sim_port_open(usb_path(kName).c_str(), &port), SIM_ERROR_GEN_FAILURE);
        LockState state;
        bool plugged = false;
        const std::string damaged = std::string("lock file of ") + kName + " is damaged";
        EXPECT_EQ(read_lock(dir(), kName, state, plugged), damaged);
        EXPECT_EQ(edit_lock(dir(), kName, [](LockState &) { return AdminError(); }), damaged);
        for (const bool clear : {false, true}) {
            std::string text;
            EXPECT_EQ(read_transcript(dir(), kName, clear, text), damaged) << "clear " << clear;
        }
        EXPECT_EQ(set_transcript_limit(dir(), kName, 4096), damaged);
    }
};

TEST_F(LockFiles, LocksArePrivateAndAnIdleLockIsOneFile) {
    for (const std::string &directory : {dir().root(), dir().drawer(), dir().store()}) {
        EXPECT_EQ(mode_of(directory), 0700u) << directory;
    }
    EXPECT_EQ(mode_of(dir().plugged_path(kName)), 0600u);
    const std::set<std::string> one_file{"x.vklock"};
    const KeepingTime keeping(std::chrono::milliseconds(50));
    {
        Host host(usb_path(kName));
        Key key{};
        ASSERT_TRUE(log_in(host, "27182818", key));
        EXPECT_NE(entries(dir().store()), one_file) << "in use, SQLite keeps its WAL beside the file";
    }
    EXPECT_TRUE(transcript(kName).find(R"("class":"0x02")") != std::string::npos)
        << "the transcript is in the lock file";
    // Unused for the keeping time, it is closed when the process next opens or closes a lock.
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    make_lock("other", 0x1234, kLinkUsb);
    EXPECT_EQ(serial_of(usb_path("other")).size(), 16u);
    EXPECT_EQ(entries(dir().store()).count("x.vklock-wal"), 0u);
    EXPECT_EQ(entries(dir().store()).count("x.vklock-shm"), 0u);
    EXPECT_EQ(entries(dir().root()), (std::set<std::string>{"x.vklock", "other.vklock", "drawer", ".store"}));
    ASSERT_EQ(delete_lock(dir(), "other"), "");
    set_lock_keeping_time(std::chrono::milliseconds(0));
    ASSERT_EQ(entries(dir().store()), one_file);

    // A program that ends closes what it kept at once.
    ChildProcess program([&] {
        set_lock_keeping_time(std::chrono::hours(1));
        {
            Host host(hid_path(kName));
            Key key{};
            if (!log_in(host, "27182818", key)) {
                return 1;
            }
        }
        std::exit(0);
    });
    EXPECT_EQ(program.wait(), 0);
    EXPECT_EQ(entries(dir().store()), one_file);
}

TEST_F(LockFiles, AKeptConnectionNeverReachesALockMadeAgainUnderItsName) {
    const Bytes first = serial_of(usb_path(kName)); // its connection is kept now
    ASSERT_EQ(first.size(), 16u);
    ASSERT_EQ(delete_lock(dir(), kName), "");
    make_x();
    edit(kName, [](LockState &s) { s.identity.serial.fill(0xAB); });
    EXPECT_EQ(serial_of(usb_path(kName)), Bytes(16, 0xAB)) << "the new lock answers";
}

// SQLite shares what it knows of a file's locks between a process's
// connections, and a child inherits what its parent knew: had the child
// worked with its parent's kept connection, it would hold no lock of its own
// on the file, and the parent, closing, would take itself for the last user
// and remove the WAL that the child's writes then go to.
TEST_F(LockFiles, AChildNeverWorksWithItsParentsKeptConnections) {
    const KeepingTime long_enough(std::chrono::hours(1)); // however slowly the child starts
    const uint64_t before = state_of(kName).counters.requests;
    ASSERT_EQ(serial_of(usb_path(kName)).size(), 16u); // the parent keeps its connection
    Signal opened;
    Signal parent_closed;
    ChildProcess child([&] {
        Host host(usb_path(kName));
        opened.raise();
        if (!parent_closed.wait()) {
            return 1;
        }
        Bytes frame;
        return host.exchange(info_request(3), frame) == PLAT_OK ? 0 : 2;
    });
    ASSERT_TRUE(opened.wait());
    const std::optional<FileId> file = regular_file(dir().store_path(kName));
    ASSERT_TRUE(file);
    std::unique_ptr<OpenLock> kept = take_kept_lock(dir().store_path(kName), *file);
    ASSERT_TRUE(kept) << "the parent's connection was kept";
    kept.reset();
    parent_closed.raise();
    ASSERT_EQ(child.wait(), 0);
    EXPECT_EQ(state_of(kName).counters.requests, before + 2) << "the child's request was kept";
}

struct Damage {
    const char *what;
    std::function<void(const SimDir &)> apply;
};

TEST_F(LockFiles, WhatIsNotALockIsDamagedNeverTakenNorReset) {
    const std::string store = dir().store_path(kName);
    const std::string visible = dir().plugged_path(kName);
    const Damage cases[] = {
        {"not an SQLite file", [&](const SimDir &) { write_file(store, std::string(5000, 'z')); }},
        {"the old format", [&](const SimDir &) { write_file(store, "VKSIMLCK" + std::string(60, '\0')); }},
        {"an empty file", [&](const SimDir &) { write_file(store, ""); }},
        {"another program's database", [&](const SimDir &) { run_sql(store, "PRAGMA application_id = 7"); }},
        {"a table missing", [&](const SimDir &) { run_sql(store, "DROP TABLE session"); }},
        {"a trigger added",
         [&](const SimDir &) {
             run_sql(store, "CREATE TRIGGER wipe AFTER UPDATE ON faults BEGIN DELETE FROM files; END");
         }},
        {"a value of the wrong type",
         [&](const SimDir &) {
             // The table's type rules lifted, broken and put back, as a program writing the file could.
             run_sql(store, "PRAGMA writable_schema = ON; UPDATE sqlite_schema SET sql = "
                            "replace(sql, ') STRICT', ')') WHERE name = 'faults'");
             run_sql(store, "UPDATE faults SET latency_ms = 'slow'");
             run_sql(store, "PRAGMA writable_schema = ON; UPDATE sqlite_schema SET sql = sql || ' STRICT' "
                            "WHERE name = 'faults'");
         }},
        {"a value out of range", [&](const SimDir &) { run_sql(store, "UPDATE identity SET family = 9"); }},
        {"a file name with NUL",
         [&](const SimDir &) { run_sql(store, "UPDATE files SET name = x'6B0070'"); }},
        {"an empty developer PIN",
         [&](const SimDir &) { run_sql(store, "UPDATE pins SET developer_pin = x''"); }},
        {"more tries left than the limit",
         [&](const SimDir &) { run_sql(store, "UPDATE pins SET user_tries_left = user_retry_limit + 1"); }},
        {"a symbolic link as its WAL",
         [&](const SimDir &) {
             write_file(dir().root() + "/elsewhere", "");
             fs::create_symlink(dir().root() + "/elsewhere", store + "-wal");
         }},
        {"another file under the lock's name",
         [&](const SimDir &) {
             fs::copy_file(store, visible + ".copy");
             fs::rename(visible + ".copy", visible);
         }},
        {"its store name gone", [&](const SimDir &) { fs::remove(store); }},
        {"a FIFO under the lock's name",
         [&](const SimDir &) {
             fs::remove(visible);
             ASSERT_EQ(mkfifo(visible.c_str(), 0600), 0);
         }},
        {"a symbolic link under the lock's name",
         [&](const SimDir &) {
             fs::remove(visible);
             fs::create_symlink(store, visible);
         }},
    };
    // Damage comes to locks at rest: a process that has a lock open works
    // with what SQLite read of it.
    const KeepingTime none(std::chrono::milliseconds(0));
    for (const Damage &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(delete_lock(dir(), kName), "");
        make_x();
        c.apply(dir());
        const std::string before = file_bytes(store);
        expect_damaged();
        EXPECT_TRUE(file_bytes(store) == before) << "the lock file was changed";
    }
    ASSERT_EQ(delete_lock(dir(), kName), "") << "a damaged lock can be removed";
    EXPECT_TRUE(list_locks(dir()).empty());
}

// Lock files hold PINs and keys: a directory or file of another user, or one
// that others may write to, is refused with a message that says so; one of
// the user's own that others may only read is made private.
TEST_F(LockFiles, OnlyWhatTheUserOrRootOwnsAndNobodyElseMayWriteIsUsed) {
    const std::string visible = dir().plugged_path(kName);
    struct Case {
        const char *what;
        std::string path;
        uid_t owner;
        mode_t mode;
        const char *refusal; // empty when the lock is used
    };
    const Case cases[] = {
        {"the directory open to reading", dir().root(), 0, 0755, ""},
        {"the store open to reading", dir().store(), 0, 0750, ""},
        {"the directory writable by all", dir().root(), 0, 01777, "others may write to it"},
        {"the drawer writable by the group", dir().drawer(), 0, 0770, "others may write to it"},
        {"the directory of another user", dir().root(), kOtherUser, 0700,
         "belongs to another user (uid 65533)"},
        {"the store of another user", dir().store(), kOtherUser, 0700, "belongs to another user"},
        {"the lock file of another user", visible, kOtherUser, 0600,
         "lock file of x belongs to another user or others may write to it: refused"},
        {"the lock file writable by the group", visible, 0, 0660, "lock file of x belongs to another user"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const mode_t kept = mode_of(c.path);
        ASSERT_EQ(chown(c.path.c_str(), c.owner, c.owner), 0);
        ASSERT_EQ(chmod(c.path.c_str(), c.mode), 0);
        LockState state;
        bool plugged = false;
        const AdminError error = read_lock(dir(), kName, state, plugged);
        uint32_t count = 9;
        ASSERT_EQ(sim_enumerate(nullptr, 0, &count), 0u);
        if (*c.refusal == '\0') {
            EXPECT_EQ(error, "");
            EXPECT_EQ(count, 2u);
            EXPECT_EQ(mode_of(c.path), 0700u) << "made private";
        } else {
            EXPECT_NE(error.find(c.refusal), std::string::npos) << error;
            EXPECT_EQ(count, 0u);
            EXPECT_EQ(mode_of(c.path), c.mode) << "left as found";
            ASSERT_EQ(chown(c.path.c_str(), 0, 0), 0);
            ASSERT_EQ(chmod(c.path.c_str(), kept), 0);
        }
    }
}

// The user is whoever runs the simulator: for another uid, a third user's
// lock file is refused, and a directory of its own is tightened.
TEST(LockFileOwners, AnotherUserTrustsItselfAndRootOnly) {
    SKIP_WITHOUT_OTHER_USERS();
    char pattern[] = "/tmp/velkor-sim-owners-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string base = pattern;
    ASSERT_EQ(chmod(base.c_str(), 0711), 0) << "others may pass through to their own directory";
    const SimDir user_dir(base + "/sim");
    make_directory_of(user_dir.root(), kOtherUser, 0755);
    ChildAsUser make(kOtherUser, [&] {
        for (const char *name : {"mine", "planted"}) {
            NewLock lock;
            lock.name = name;
            lock.pid = 1;
            if (!new_lock(user_dir, lock).empty()) {
                return 1;
            }
        }
        return 0;
    });
    ASSERT_EQ(make.wait(), 0);
    EXPECT_EQ(mode_of(user_dir.root()), 0700u) << "its own directory made private";
    ASSERT_EQ(chown(user_dir.plugged_path("planted").c_str(), kAttacker, kAttacker), 0);

    ChildAsUser use(kOtherUser, [&] {
        LockState state;
        bool plugged = false;
        if (!read_lock(user_dir, "mine", state, plugged).empty()) {
            return 1;
        }
        if (read_lock(user_dir, "planted", state, plugged).find("belongs to another user") ==
            std::string::npos) {
            return 2;
        }
        uint32_t count = 0;
        if (sim_use_directory(user_dir.root().c_str()) != SIM_OK ||
            sim_enumerate(nullptr, 0, &count) != SIM_OK) {
            return 3;
        }
        return count == 1 ? 0 : 4;
    });
    EXPECT_EQ(use.wait(), 0) << "1: its own lock refused, 2: another user's taken, 4: enumerated wrongly";
    fs::remove_all(base);
}

TEST_F(LockFiles, ALockHeldByAStoppedProgramAnswersBusyInTime) {
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t holder = fork();
    ASSERT_GE(holder, 0);
    if (holder == 0) {
        // Takes the lock's write lock and stops holding it.
        sqlite3 *db = nullptr;
        if (sqlite3_open_v2(dir().store_path(kName).c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) !=
                SQLITE_OK ||
            sqlite3_exec(db, "BEGIN IMMEDIATE; UPDATE faults SET drops = drops", nullptr, nullptr, nullptr) !=
                SQLITE_OK) {
            _exit(1);
        }
        if (write(ready[1], "x", 1) != 1) {
            _exit(2);
        }
        raise(SIGSTOP);
        _exit(0);
    }
    char byte = 0;
    ASSERT_EQ(read(ready[0], &byte, 1), 1);
    int status = 0;
    ASSERT_EQ(waitpid(holder, &status, WUNTRACED), holder);
    ASSERT_TRUE(WIFSTOPPED(status));

    Host host(usb_path(kName)); // reading needs no write lock
    const auto start = std::chrono::steady_clock::now();
    Bytes frame;
    EXPECT_EQ(host.exchange(info_request(65), frame), PLAT_ERROR_GEN_FAILURE);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5)) << "a wait has its bound";
    EXPECT_EQ(edit_lock(dir(), kName, [](LockState &) { return AdminError(); }),
              std::string("lock ") + kName + " is busy: another program holds it");
    uint32_t count = 0;
    ASSERT_EQ(sim_enumerate(nullptr, 0, &count), 0u);
    EXPECT_EQ(count, 2u) << "a held lock still enumerates";

    kill(holder, SIGKILL);
    ASSERT_EQ(waitpid(holder, &status, 0), holder);
    EXPECT_EQ(host.exchange(info_request(65), frame), PLAT_OK);
    EXPECT_EQ(state_of(kName).fs.files.at(0).contents, Bytes(100, 7));
    close(ready[0]);
    close(ready[1]);
}

} // namespace
} // namespace simtest
