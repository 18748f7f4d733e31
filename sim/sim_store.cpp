/*
 * Keeps each simulated lock as an SQLite database under the store directory. The lock's visible
 * name is a hard link to that same file: in the root when plugged, in the drawer when not.
 * find_lock accepts a lock only when the visible name and the store name lead to one regular file
 * with the same device and inode. Creating and removing locks take turns through an exclusive
 * flock on the store directory held by StoreTurn. create_lock_file builds the database under a
 * temporary name and links it first to the store name, then to the plugged name; remove_lock
 * unlinks the visible name first, then the store name. OpenLock::open opens the store database and
 * checks afterwards that the name still leads to the file it found.
 */
#include "sim_store.h"

#include "sim_lock.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace vksim {

namespace {

// Files SQLite keeps beside a database while it is in use.
const char *const kCompanionSuffixes[] = {"-wal", "-shm", "-journal"};
// Creating and removing locks wait at most this long for one another.
constexpr auto kStoreWait = std::chrono::seconds(5);
constexpr auto kStorePause = std::chrono::milliseconds(1);
constexpr int kOpenAttempts = 4;

bool ends_with(const std::string &text, const std::string &suffix) {
    return text.size() >= suffix.size() &&
           text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// An existing path counts as success, so running this again on a laid-out directory is harmless.
bool make_dir(const std::string &path, std::string &error) {
    if (mkdir(path.c_str(), 0700) == 0 || errno == EEXIST)
        return true;
    error = "cannot create " + path;
    return false;
}

StoreError error_of_errno() {
    if (errno == ENOENT)
        return StoreError::not_found;
    return errno == EEXIST ? StoreError::exists : StoreError::io;
}

// With RENAME_NOREPLACE a lock already present at the destination is never overwritten; the call
// fails with EEXIST, which maps to StoreError::exists.
StoreError rename_no_replace(const std::string &from, const std::string &to) {
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return StoreError::none;
    return error_of_errno();
}

void remove_companions(const std::string &path) {
    for (const char *suffix : kCompanionSuffixes)
        unlink((path + suffix).c_str());
}

// Where NAME is, when its visible name and its store name lead to one regular file.
StoreError find_lock(const SimDir &dir, const std::string &name, FileId &file, bool &plugged) {
    struct stat st {};
    plugged = lstat(dir.plugged_path(name).c_str(), &st) == 0;
    if (!plugged && lstat(dir.drawer_path(name).c_str(), &st) != 0)
        return StoreError::not_found;
    const std::optional<FileId> stored = regular_file(dir.store_path(name));
    if (!S_ISREG(st.st_mode) || !stored || !(*stored == FileId{st.st_dev, st.st_ino}))
        return StoreError::damaged;
    file = *stored;
    return StoreError::none;
}

// Creating and removing locks take turns: each checks names and then links or
// unlinks them, which must not interleave.
class StoreTurn {
public:
    // Polls a non-blocking flock every millisecond for up to 5 seconds. Any error other than
    // EWOULDBLOCK or EINTR stops the polling at once.
    explicit StoreTurn(const SimDir &dir)
        : fd_(open(dir.store().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
        const auto deadline = std::chrono::steady_clock::now() + kStoreWait;
        while (fd_ >= 0 && !held_) {
            held_ = flock(fd_, LOCK_EX | LOCK_NB) == 0;
            if (held_ || (errno != EWOULDBLOCK && errno != EINTR) ||
                std::chrono::steady_clock::now() >= deadline)
                break;
            std::this_thread::sleep_for(kStorePause);
        }
    }
    ~StoreTurn() {
        if (fd_ >= 0)
            close(fd_); // also lets go of the flock
    }
    StoreTurn(const StoreTurn &) = delete;
    StoreTurn &operator=(const StoreTurn &) = delete;
    // An unopenable store directory is io; a timeout or a refused flock is busy.
    StoreError status() const {
        return held_ ? StoreError::none : fd_ < 0 ? StoreError::io : StoreError::busy;
    }

private:
    int fd_;
    bool held_ = false;
};

// Writes a new lock's database at `path`, a file made for it, private to its owner.
StoreError write_new_lock(const std::string &path, const LockState &state) {
    // O_EXCL and O_NOFOLLOW make sure the database goes into a new file rather than an existing
    // file or a symlink's target, and 0600 keeps it private.
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return StoreError::io;
    close(fd); // SQLite opens it itself; nothing holds a lock on it yet
    try {
        std::unique_ptr<Database> db = Database::create(path);
        Transaction transaction(*db, true);
        initialise_lock(*db, state);
        transaction.commit();
    } catch (const DbError &error) {
        return store_error_of(error);
    }
    // The last connection closed: the WAL went into the file, which is whole now.
    return StoreError::none;
}

} // namespace

// For example, "door-1" and "a.b" pass, while ".x", "_x" and "a..b" fail.
bool valid_lock_name(const std::string &name) {
    if (name.empty() || name.size() > kMaxLockName || name.find("..") != std::string::npos)
        return false;
    const auto allowed = [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
               c == '_' || c == '-';
    };
    const char first = name[0];
    return std::all_of(name.begin(), name.end(), allowed) && first != '.' && first != '_' && first != '-';
}

// A set but empty VELKOR_SIM_DIR gives nothing, without falling back. XDG_DATA_HOME and HOME count
// only when they are absolute paths. With Default::IfExists, a default root that is not an
// existing directory also gives nothing.
std::optional<SimDir> SimDir::from_environment(Default use_default) {
    if (const char *root = std::getenv("VELKOR_SIM_DIR"))
        return *root != '\0' ? std::optional<SimDir>(SimDir(root)) : std::nullopt;
    std::string data_home;
    if (const char *xdg = std::getenv("XDG_DATA_HOME"); xdg != nullptr && *xdg == '/')
        data_home = xdg;
    else if (const char *home = std::getenv("HOME"); home != nullptr && *home == '/')
        data_home = std::string(home) + "/.local/share";
    else
        return std::nullopt;
    std::string root = data_home + "/velkor/sim";
    struct stat found {};
    if (use_default == Default::IfExists && (::stat(root.c_str(), &found) != 0 || !S_ISDIR(found.st_mode)))
        return std::nullopt;
    return SimDir(std::move(root));
}

std::string SimDir::plugged_path(const std::string &name) const {
    return root_ + "/" + name + kLockFileExtension;
}
std::string SimDir::drawer_path(const std::string &name) const {
    return drawer() + "/" + name + kLockFileExtension;
}
std::string SimDir::store_path(const std::string &name) const {
    return store() + "/" + name + kLockFileExtension;
}

bool SimDir::ensure_layout(std::string &error) const {
    return make_dir(root_, error) && make_dir(drawer(), error) && make_dir(store(), error);
}

// Entries are kept only when they carry the lock extension and the part before it is a valid lock
// name. They are sorted because readdir returns them in no set order.
std::vector<std::string> SimDir::names(bool plugged) const {
    std::vector<std::string> names;
    DIR *d = opendir((plugged ? root_ : drawer()).c_str());
    if (d == nullptr)
        return names;
    const std::string extension = kLockFileExtension;
    while (const dirent *entry = readdir(d)) {
        const std::string file = entry->d_name;
        if (!ends_with(file, extension))
            continue;
        const std::string name = file.substr(0, file.size() - extension.size());
        if (valid_lock_name(name))
            names.push_back(name);
    }
    closedir(d);
    std::sort(names.begin(), names.end());
    return names;
}

bool operator==(const FileId &a, const FileId &b) {
    return a.device == b.device && a.inode == b.inode;
}

std::optional<FileId> regular_file(const std::string &path) {
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return std::nullopt;
    return FileId{st.st_dev, st.st_ino};
}

StoreError store_error_of(const DbError &error) {
    switch (error.fault()) {
    case DbFault::damaged:
        return StoreError::damaged;
    case DbFault::busy:
        return StoreError::busy;
    case DbFault::io:
        break;
    }
    return StoreError::io;
}

// Each attempt finds the lock afterwards, opens its store database, then re-reads the store name's
// inode. If that changed, or db_->moved() is true, the lock is looked up again. After 4 failed
// attempts the result is not_found.
StoreError OpenLock::open(const SimDir &dir, const std::string &name, std::unique_ptr<OpenLock> &opened) {
    // A lock removed and made again between finding it and opening it is looked for again.
    for (int attempt = 0; attempt < kOpenAttempts; ++attempt) {
        FileId file;
        bool plugged = false;
        if (const StoreError error = find_lock(dir, name, file, plugged); error != StoreError::none)
            return error;
        std::unique_ptr<OpenLock> lock;
        try {
            lock.reset(new OpenLock(Database::open(dir.store_path(name)), file, plugged));
        } catch (const DbError &error) {
            return store_error_of(error);
        }
        const std::optional<FileId> now = regular_file(dir.store_path(name));
        if (!lock->db_->moved() && now && *now == file) {
            opened = std::move(lock);
            return StoreError::none;
        }
    }
    return StoreError::not_found;
}

// After a removal, the files beside a moved database belong to no live lock, so they are left
// rather than cleaned up through this connection.
OpenLock::~OpenLock() {
    if (db_->moved())
        db_->leave_companion_files();
}

// True only while the plugged name leads to the very file this lock opened, so a different lock
// made under the same name does not count.
bool OpenLock::plugged_now(const SimDir &dir, const std::string &name) const {
    const std::optional<FileId> plugged = regular_file(dir.plugged_path(name));
    return plugged && *plugged == file_;
}

StoreError create_lock_file(const SimDir &dir, const std::string &name, const LockState &state) {
    std::string error;
    if (!dir.ensure_layout(error))
        return StoreError::io;
    StoreTurn turn(dir);
    if (turn.status() != StoreError::none)
        return turn.status();
    struct stat st {};
    // Any entry under either visible name, even one that is not a lock file, blocks creation.
    if (lstat(dir.plugged_path(name).c_str(), &st) == 0 || lstat(dir.drawer_path(name).c_str(), &st) == 0)
        return StoreError::exists;
    // With no visible name, whatever is left under the store name is from a
    // removal that did not finish, and belongs to no lock.
    const std::string stored = dir.store_path(name);
    unlink(stored.c_str());
    remove_companions(stored);

    // The temporary name starts with a dot, which no valid lock name can, so it never matches a
    // lock's store name. The pid keeps two processes apart.
    const std::string temp = dir.store() + "/." + name + ".new." + std::to_string(getpid());
    StoreError result = write_new_lock(temp, state);
    // The store name is linked before the visible one. This way find_lock never sees a visible
    // name without its store file; if the visible link fails, the store link is taken back.
    if (result == StoreError::none && link(temp.c_str(), stored.c_str()) != 0)
        result = error_of_errno();
    if (result == StoreError::none && link(temp.c_str(), dir.plugged_path(name).c_str()) != 0) {
        result = error_of_errno();
        unlink(stored.c_str());
    }
    // The temporary name is removed on every path, while the database lives on under the links
    // made to it.
    unlink(temp.c_str());
    remove_companions(temp);
    return result;
}

// No StoreTurn is needed: rename keeps the inode, so the store link still matches the moved name.
StoreError move_lock(const SimDir &dir, const std::string &name, bool plug) {
    return plug ? rename_no_replace(dir.drawer_path(name), dir.plugged_path(name))
                : rename_no_replace(dir.plugged_path(name), dir.drawer_path(name));
}

// The visible name goes first, so find_lock stops finding the lock before its store file
// disappears. If neither unlink succeeds, the error reported is the drawer unlink's errno.
StoreError remove_lock(const SimDir &dir, const std::string &name) {
    StoreTurn turn(dir);
    if (turn.status() != StoreError::none)
        return turn.status();
    if (unlink(dir.plugged_path(name).c_str()) != 0 && unlink(dir.drawer_path(name).c_str()) != 0)
        return error_of_errno();
    // Connections still open find the lock gone at their next call and leave
    // these files alone when they close.
    const std::string stored = dir.store_path(name);
    unlink(stored.c_str());
    remove_companions(stored);
    return StoreError::none;
}

} // namespace vksim
