#include "storage/sim_store.h"

#include "firmware/sim_lock.h"
#include "storage/sim_kept_locks.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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

bool make_dir(const std::string &path, std::string &error) {
    if (mkdir(path.c_str(), 0700) == 0 || errno == EEXIST) {
        return true;
    }
    error = "cannot create " + path + ": " + std::strerror(errno);
    return false;
}

// Makes the missing directories above `path`, private to their owner as the
// simulator directory itself.
bool make_parents(const std::string &path, std::string &error) {
    for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1)) {
        const std::string parent = path.substr(0, slash);
        struct stat st {};
        if (::stat(parent.c_str(), &st) == 0) {
            continue;
        }
        if (!make_dir(parent, error)) {
            return false;
        }
    }
    return true;
}

StoreError error_of_errno() {
    if (errno == ENOENT) {
        return StoreError::not_found;
    }
    return errno == EEXIST ? StoreError::exists : StoreError::io;
}

StoreError rename_no_replace(const std::string &from, const std::string &to) {
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
        return StoreError::none;
    }
    return error_of_errno();
}

void remove_companions(const std::string &path) {
    for (const char *suffix : kCompanionSuffixes) {
        unlink((path + suffix).c_str());
    }
}

// This user's or root's, and nobody else may change it.
bool owned_and_private_to_writes(const struct stat &st) {
    return (st.st_uid == geteuid() || st.st_uid == 0) && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// Why the directory at `path` cannot be trusted, empty when it can; one of
// this user's that others may read or enter is made private.
std::string directory_problem(const std::string &path, bool follow_link) {
    const int flags = O_DIRECTORY | O_CLOEXEC | (follow_link ? 0 : O_NOFOLLOW);
    int fd = open(path.c_str(), O_RDONLY | flags);
    // One this user may only pass through (root's, say) is looked at without reading it.
    if (fd < 0 && errno == EACCES) {
        fd = open(path.c_str(), O_PATH | flags);
    }
    if (fd < 0) {
        if (errno == ENOENT) {
            return std::string();
        }
        return path + " is not a directory that can be opened: " + std::strerror(errno);
    }
    struct stat st {};
    std::string problem;
    if (fstat(fd, &st) != 0) {
        problem = "cannot examine " + path + ": " + std::strerror(errno);
    } else if (!owned_and_private_to_writes(st)) {
        problem = path + " belongs to another user (uid " + std::to_string(st.st_uid) +
                  ") or others may write to it: simulated locks are not kept there";
    } else if (st.st_uid == geteuid() && (st.st_mode & 077) != 0 && fchmod(fd, 0700) != 0) {
        problem = "cannot make " + path + " private (0700): " + std::strerror(errno);
    }
    close(fd);
    return problem;
}

// SQLite's files beside a lock, when present, are regular files of their own,
// never links that would take its writes elsewhere. One that another process's
// SQLite is removing at this moment may have no name left (no links at all).
bool companions_sound(const std::string &stored) {
    for (const char *suffix : kCompanionSuffixes) {
        struct stat st {};
        if (lstat((stored + suffix).c_str(), &st) != 0) {
            continue;
        }
        if (!S_ISREG(st.st_mode) || st.st_nlink > 1 || !owned_and_private_to_writes(st)) {
            return false;
        }
    }
    return true;
}

// Where NAME is, when its visible name and its store name lead to one regular file.
StoreError find_lock(const SimDir &dir, const std::string &name, FileId &file, bool &plugged) {
    if (!dir.trust_problem().empty()) {
        return StoreError::untrusted;
    }
    struct stat st {};
    plugged = lstat(dir.plugged_path(name).c_str(), &st) == 0;
    if (!plugged && lstat(dir.drawer_path(name).c_str(), &st) != 0) {
        return StoreError::not_found;
    }
    const std::optional<FileId> stored = regular_file(dir.store_path(name));
    if (!S_ISREG(st.st_mode) || !stored || !(*stored == FileId{st.st_dev, st.st_ino})) {
        return StoreError::damaged;
    }
    if (!owned_and_private_to_writes(st)) {
        return StoreError::untrusted;
    }
    if (!companions_sound(dir.store_path(name))) {
        return StoreError::damaged;
    }
    file = *stored;
    return StoreError::none;
}

// Creating and removing locks take turns: each checks names and then links or
// unlinks them, which must not interleave.
class StoreTurn {
public:
    explicit StoreTurn(const SimDir &dir)
        : fd_(open(dir.store().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
        const auto deadline = std::chrono::steady_clock::now() + kStoreWait;
        while (fd_ >= 0 && !held_) {
            held_ = flock(fd_, LOCK_EX | LOCK_NB) == 0;
            if (held_ || (errno != EWOULDBLOCK && errno != EINTR) ||
                std::chrono::steady_clock::now() >= deadline) {
                break;
            }
            std::this_thread::sleep_for(kStorePause);
        }
    }
    ~StoreTurn() {
        if (fd_ >= 0) {
            close(fd_); // also lets go of the flock
        }
    }
    StoreTurn(const StoreTurn &) = delete;
    StoreTurn &operator=(const StoreTurn &) = delete;
    StoreError status() const {
        return held_ ? StoreError::none : fd_ < 0 ? StoreError::io : StoreError::busy;
    }

private:
    int fd_;
    bool held_ = false;
};

// Writes a new lock's database at `path`, a file made for it, private to its owner.
StoreError write_new_lock(const std::string &path, const LockState &state) {
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        return StoreError::io;
    }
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

bool valid_lock_name(const std::string &name) {
    if (name.empty() || name.size() > kMaxLockName || name.find("..") != std::string::npos) {
        return false;
    }
    const auto allowed = [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
               c == '_' || c == '-';
    };
    const char first = name[0];
    return std::all_of(name.begin(), name.end(), allowed) && first != '.' && first != '_' && first != '-';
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
    if (!make_parents(root_, error) || !make_dir(root_, error)) {
        return false;
    }
    // Nothing is made in a directory that is not this user's alone.
    error = trust_problem();
    return error.empty() && make_dir(drawer(), error) && make_dir(store(), error);
}

std::string SimDir::trust_problem() const {
    std::string problem = directory_problem(root_, true);
    for (const std::string &below : {drawer(), store()}) {
        if (problem.empty()) {
            problem = directory_problem(below, false);
        }
    }
    return problem;
}

std::vector<std::string> SimDir::names(bool plugged) const {
    std::vector<std::string> names;
    DIR *d = opendir((plugged ? root_ : drawer()).c_str());
    if (d == nullptr) {
        return names;
    }
    const std::string extension = kLockFileExtension;
    while (const dirent *entry = readdir(d)) {
        const std::string file = entry->d_name;
        if (!ends_with(file, extension)) {
            continue;
        }
        const std::string name = file.substr(0, file.size() - extension.size());
        if (valid_lock_name(name)) {
            names.push_back(name);
        }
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
    if (lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        return std::nullopt;
    }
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

bool OpenLock::leads_to(const FileId &file) const {
    return file == file_ && !db_->moved();
}

StoreError OpenLock::open(const SimDir &dir, const std::string &name, std::unique_ptr<OpenLock> &opened) {
    const std::string stored = dir.store_path(name);
    // A lock removed and made again between finding it and opening it is looked for again.
    for (int attempt = 0; attempt < kOpenAttempts; ++attempt) {
        FileId file;
        bool plugged = false;
        if (const StoreError error = find_lock(dir, name, file, plugged); error != StoreError::none) {
            return error;
        }
        if (std::unique_ptr<OpenLock> kept = take_kept_lock(stored, file)) {
            kept->plugged_ = plugged;
            opened = std::move(kept);
            return StoreError::none;
        }
        std::unique_ptr<OpenLock> lock;
        try {
            lock.reset(new OpenLock(Database::open(stored), stored, file, plugged));
        } catch (const DbError &error) {
            return store_error_of(error);
        }
        const std::optional<FileId> now = regular_file(stored);
        if (!lock->db_->moved() && now && *now == file) {
            opened = std::move(lock);
            return StoreError::none;
        }
    }
    return StoreError::not_found;
}

void OpenLock::close(std::unique_ptr<OpenLock> lock) {
    keep_lock(std::move(lock));
}

OpenLock::~OpenLock() {
    if (db_->moved()) {
        db_->leave_companion_files();
    }
}

bool OpenLock::plugged_now(const SimDir &dir, const std::string &name) const {
    const std::optional<FileId> plugged = regular_file(dir.plugged_path(name));
    return plugged && *plugged == file_;
}

StoreError create_lock_file(const SimDir &dir, const std::string &name, const LockState &state) {
    std::string error;
    if (!dir.ensure_layout(error)) {
        return StoreError::io;
    }
    StoreTurn turn(dir);
    if (turn.status() != StoreError::none) {
        return turn.status();
    }
    struct stat st {};
    if (lstat(dir.plugged_path(name).c_str(), &st) == 0 || lstat(dir.drawer_path(name).c_str(), &st) == 0) {
        return StoreError::exists;
    }
    // With no visible name, whatever is left under the store name is from a
    // removal that did not finish, and belongs to no lock.
    const std::string stored = dir.store_path(name);
    unlink(stored.c_str());
    remove_companions(stored);

    const std::string temp = dir.store() + "/." + name + ".new." + std::to_string(getpid());
    StoreError result = write_new_lock(temp, state);
    if (result == StoreError::none && link(temp.c_str(), stored.c_str()) != 0) {
        result = error_of_errno();
    }
    if (result == StoreError::none && link(temp.c_str(), dir.plugged_path(name).c_str()) != 0) {
        result = error_of_errno();
        unlink(stored.c_str());
    }
    unlink(temp.c_str());
    remove_companions(temp);
    return result;
}

StoreError move_lock(const SimDir &dir, const std::string &name, bool plug) {
    return plug ? rename_no_replace(dir.drawer_path(name), dir.plugged_path(name))
                : rename_no_replace(dir.plugged_path(name), dir.drawer_path(name));
}

StoreError remove_lock(const SimDir &dir, const std::string &name) {
    StoreTurn turn(dir);
    if (turn.status() != StoreError::none) {
        return turn.status();
    }
    if (unlink(dir.plugged_path(name).c_str()) != 0 && unlink(dir.drawer_path(name).c_str()) != 0) {
        return error_of_errno();
    }
    // Connections still open find the lock gone at their next call and leave
    // these files alone when they close.
    const std::string stored = dir.store_path(name);
    unlink(stored.c_str());
    remove_companions(stored);
    return StoreError::none;
}

} // namespace vksim
