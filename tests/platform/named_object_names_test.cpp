/*
 * Tests how names given to the mutex, rwlock and marker open calls become files in the private
 * directory set up by PrivateNamedDir. Any name, however long or path-like, maps to one regular
 * file inside that directory, named by its kind and a 64-digit hex digest. Different names,
 * including ones that differ only in case or slash direction, give different objects, and so do
 * different kinds of one name. Missing and empty names are refused. A second fixture checks the
 * directory's mode when made under root or another user, and refuses a symlinked or non-sticky
 * world-writable directory.
 */
#include "platform/platform.h"

#include "child_process.h"
#include "private_named_dir.h"

#include <sys/stat.h>
#include <thread>

namespace {

namespace fs = std::filesystem;

class NamedObjectNames : public PrivateNamedDir {};

// A kind, then 64 lower-case hexadecimal digits: nothing of the object's name.
bool is_lock_file_name(const std::string &name) {
    // Only the first kind that prefixes the name is tried, and the rest of the name alone decides
    // the result.
    for (const std::string kind : {"mutex-", "rwlock-", "marker-"}) {
        if (name.rfind(kind, 0) == 0) {
            const std::string digest = name.substr(kind.size());
            return digest.size() == 64 && digest.find_first_not_of("0123456789abcdef") == std::string::npos;
        }
    }
    return false;
}

// Whether another process finds the mutex of `name` free right now.
bool free_for_others(const std::string &name) {
    // Probes in a forked child with a zero time-out. Exit 0 means it got the lock, and a failed
    // open (2) also counts as not free.
    ChildProcess child([&] {
        plat_mutex *mutex = nullptr;
        if (plat_mutex_open(name.c_str(), &mutex) != PLAT_OK)
            return 2;
        const int free = plat_mutex_lock(mutex, 0) == PLAT_OK ? 0 : 1;
        plat_mutex_close(mutex);
        return free;
    });
    return child.wait() == 0;
}

// Each name is opened as all three kinds. Every entry under root_ other than directory_ itself
// must then be a regular lock file directly in directory_, so no name made a subdirectory or a
// file anywhere else.
TEST_F(NamedObjectNames, NoNameReachesOutsideTheDirectory) {
    const std::string names[] = {
        "Global\\VelkorDevice0123456789ABCDEF0123456789ABCDEFExclusive",
        "..\\..\\outside",
        "../../outside",
        "a/b/c",
        "/etc/passwd",
        ".",
        std::string(100000, '\\'),
        std::string(4000, 'x') + "/../..",
    };
    std::vector<plat_mutex *> mutexes;
    std::vector<plat_rwlock *> rwlocks;
    std::vector<plat_marker *> markers;
    for (const std::string &name : names) {
        plat_mutex *mutex = nullptr;
        plat_rwlock *rwlock = nullptr;
        plat_marker *marker = nullptr;
        EXPECT_EQ(plat_mutex_open(name.c_str(), &mutex), PLAT_OK);
        EXPECT_EQ(plat_rwlock_open(name.c_str(), &rwlock), PLAT_OK);
        EXPECT_EQ(plat_marker_open(name.c_str(), &marker, nullptr), PLAT_OK);
        mutexes.push_back(mutex);
        rwlocks.push_back(rwlock);
        markers.push_back(marker);
    }

    size_t files = 0;
    for (const fs::directory_entry &entry : fs::recursive_directory_iterator(root_)) {
        if (entry.path() == directory_)
            continue;
        EXPECT_EQ(entry.path().parent_path(), directory_) << entry.path();
        EXPECT_TRUE(entry.is_regular_file()) << entry.path();
        EXPECT_TRUE(is_lock_file_name(entry.path().filename())) << entry.path();
        ++files;
    }
    // Three files per name, one per kind, which also shows that no two names share a file.
    EXPECT_EQ(files, 3 * std::size(names));

    for (plat_mutex *mutex : mutexes)
        plat_mutex_close(mutex);
    for (plat_rwlock *rwlock : rwlocks)
        plat_rwlock_close(rwlock);
    for (plat_marker *marker : markers)
        plat_marker_close(marker);
}

// For each pair, holding the first name in this process must show it taken to another process
// while the second stays free. The pairs differ in case, in slash direction, in the last character
// of a long name, and by a suffix on a long name.
TEST_F(NamedObjectNames, DifferentNamesAreDifferentObjects) {
    const std::string long_name(5000, 'L');
    const std::pair<std::string, std::string> pairs[] = {
        {"Global\\ABCDEF", "Global\\abcdef"},
        {"Global\\ABCDEF", "Global/ABCDEF"},
        {long_name + "1", long_name + "2"},
        {long_name, long_name + "qx_communication"},
    };
    for (const auto &[held, other] : pairs) {
        SCOPED_TRACE(other.substr(0, 40));
        plat_mutex *mutex = nullptr;
        ASSERT_EQ(plat_mutex_open(held.c_str(), &mutex), PLAT_OK);
        ASSERT_EQ(plat_mutex_lock(mutex, 0), PLAT_OK);
        EXPECT_FALSE(free_for_others(held));
        EXPECT_TRUE(free_for_others(other));
        plat_mutex_close(mutex);
    }
}

// Holding the mutex of a name leaves the rwlock of the same name free for writing, even from the
// same thread.
TEST_F(NamedObjectNames, KindsOfOneNameAreDifferentObjects) {
    const char *name = "Global\\SameNameForEveryKind";
    plat_mutex *mutex = nullptr;
    plat_rwlock *rwlock = nullptr;
    ASSERT_EQ(plat_mutex_open(name, &mutex), PLAT_OK);
    ASSERT_EQ(plat_rwlock_open(name, &rwlock), PLAT_OK);
    ASSERT_EQ(plat_mutex_lock(mutex, 0), PLAT_OK);
    EXPECT_EQ(plat_rwlock_write(rwlock, 0), PLAT_OK);
    EXPECT_EQ(plat_rwlock_write_release(rwlock), PLAT_OK);
    plat_mutex_close(mutex);
    plat_rwlock_close(rwlock);
}

// nullptr is an invalid parameter and the empty string an invalid name; every call leaves its
// output null.
TEST_F(NamedObjectNames, MissingAndEmptyNamesAreRefused) {
    plat_mutex *mutex = nullptr;
    plat_rwlock *rwlock = nullptr;
    plat_marker *marker = nullptr;
    const std::pair<const char *, plat_status> cases[] = {
        {nullptr, PLAT_ERROR_INVALID_PARAMETER},
        {"", PLAT_ERROR_INVALID_NAME},
    };
    for (const auto &[name, expected] : cases) {
        EXPECT_EQ(plat_mutex_open(name, &mutex), expected);
        EXPECT_EQ(plat_rwlock_open(name, &rwlock), expected);
        EXPECT_EQ(plat_marker_open(name, &marker, nullptr), expected);
        EXPECT_EQ(mutex, nullptr);
        EXPECT_EQ(rwlock, nullptr);
        EXPECT_EQ(marker, nullptr);
    }
}

class NamedObjectDirectory : public PrivateNamedDir {
protected:
    // Opens and closes at once, returning only whether the open succeeded; close is called on
    // whatever the open left, even after a failure.
    plat_status open_mutex() {
        plat_mutex *mutex = nullptr;
        const plat_status status = plat_mutex_open("Global\\Directory", &mutex);
        plat_mutex_close(mutex);
        return status;
    }
};

// Root makes the directory that users share; another user's would be trusted
// by nobody else, so it is made private.
TEST_F(NamedObjectDirectory, IsMadeSharedByRootAndPrivateByOthers) {
    // A restrictive umask of 077 must not narrow the modes: the directory is 01777 under root and
    // 0700 otherwise, and each file is 0666.
    const mode_t old_mask = ::umask(077);
    EXPECT_EQ(open_mutex(), PLAT_OK);
    ::umask(old_mask);
    struct stat info {};
    ASSERT_EQ(::stat(directory_.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, ::geteuid() == 0 ? 01777u : 0700u);
    for (const fs::directory_entry &entry : fs::directory_iterator(directory_)) {
        ASSERT_EQ(::stat(entry.path().c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0666u) << entry.path();
    }
}

// A symbolic link in place of the directory is refused even when it points to a sticky
// world-writable directory. A real directory writable by all is refused until the sticky bit is
// added.
TEST_F(NamedObjectDirectory, UnsafeDirectoryIsRefused) {
    const fs::path elsewhere = root_ / "elsewhere";
    fs::create_directory(elsewhere);
    fs::permissions(elsewhere, fs::perms::all | fs::perms::sticky_bit);
    fs::create_directory_symlink(elsewhere, directory_);
    EXPECT_EQ(open_mutex(), PLAT_ERROR_ACCESS_DENIED) << "a symbolic link";

    fs::remove(directory_);
    fs::create_directory(directory_);
    fs::permissions(directory_, fs::perms::all);
    EXPECT_EQ(open_mutex(), PLAT_ERROR_ACCESS_DENIED) << "writable by all, not sticky";

    fs::permissions(directory_, fs::perms::all | fs::perms::sticky_bit);
    EXPECT_EQ(open_mutex(), PLAT_OK);
}

} // namespace
