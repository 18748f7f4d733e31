#include "lock_files.h"

#include "errno_status.h"

#include <openssl/evp.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <pthread.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace velkor::platform {
namespace {

constexpr const char *kDefaultDirectory = "/tmp/velkor-named";

struct Registry {
    std::mutex mutex;
    std::vector<int> open_files;
    std::atomic<uint64_t> generation{0};
};

Registry &registry();

void before_fork() {
    registry().mutex.lock();
}
void after_fork_in_parent() {
    registry().mutex.unlock();
}
void after_fork_in_child() {
    Registry &r = registry();
    // The parent keeps its holds: close the child's copies without unlocking.
    for (int fd : r.open_files)
        ::close(fd);
    r.open_files.clear();
    r.generation.fetch_add(1);
    r.mutex.unlock();
}

Registry &registry() {
    // Never destroyed: threads may still use it while the process exits.
    static Registry *const instance = [] {
        auto *created = new Registry;
        pthread_atfork(before_fork, after_fork_in_parent, after_fork_in_child);
        return created;
    }();
    return *instance;
}

const char *named_directory() {
    const char *configured = std::getenv("VELKOR_NAMED_DIR");
    return configured && *configured ? configured : kDefaultDirectory;
}

// The named-object directory, open, with what it was when opened.
class NamedDirectory {
public:
    NamedDirectory() = default;
    ~NamedDirectory() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    NamedDirectory(const NamedDirectory &) = delete;
    NamedDirectory &operator=(const NamedDirectory &) = delete;

    // Opens it, making it first if it does not exist, and checks that it is
    // root's or this user's and that no one else can remove or replace files
    // in it but their own.
    plat_status open() {
        const char *path = named_directory();
        const int flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
        fd_ = ::open(path, flags);
        if (fd_ < 0 && errno == ENOENT) {
            // Only root's directory is shared: another user's would not be trusted anyway.
            const mode_t mode = ::geteuid() == 0 ? 01777 : 0700;
            const bool created = ::mkdir(path, mode) == 0;
            if (!created && errno != EEXIST)
                return status_from_errno(errno);
            fd_ = ::open(path, flags);
            // mkdir's mode went through the umask.
            if (fd_ >= 0 && created && ::fchmod(fd_, mode) != 0)
                return status_from_errno(errno);
        }
        if (fd_ < 0) {
            // Something that is not a plain directory (a symbolic link, say) stands in its place.
            if (errno == ENOTDIR || errno == ELOOP)
                return PLAT_ERROR_ACCESS_DENIED;
            return status_from_errno(errno);
        }
        if (::fstat(fd_, &info_) != 0)
            return status_from_errno(errno);
        const bool owner_trusted = info_.st_uid == 0 || info_.st_uid == ::geteuid();
        const bool others_write = (info_.st_mode & (S_IWGRP | S_IWOTH)) != 0;
        // Without the sticky bit anyone who may write here could replace our lock files.
        return owner_trusted && (!others_write || (info_.st_mode & S_ISVTX)) ? PLAT_OK
                                                                             : PLAT_ERROR_ACCESS_DENIED;
    }

    int fd() const { return fd_; }

    // Whose lock files count: this user's and root's; in root's directory, the
    // one that users share, everyone's. In a directory of this user's another
    // user's file is a plant, which its owner could unlink while we hold it.
    bool trusts_owner_of(const struct stat &file) const {
        return file.st_uid == 0 || file.st_uid == ::geteuid() || info_.st_uid == 0;
    }

private:
    int fd_ = -1;
    struct stat info_ {};
};

plat_status open_in_directory(const NamedDirectory &directory, const char *file_name, int &fd) {
    // O_NONBLOCK: a FIFO planted under our name must not hang the open.
    const int flags = O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
    for (int attempt = 0; attempt < 3; ++attempt) {
        // Plain open first: a file made by another user may not be opened with
        // O_CREAT in a sticky directory (protected_regular).
        fd = ::openat(directory.fd(), file_name, flags);
        if (fd < 0 && errno == ENOENT) {
            fd = ::openat(directory.fd(), file_name, flags | O_CREAT | O_EXCL, 0666);
            if (fd >= 0 && ::fchmod(fd, 0666) != 0) { // past the umask, for every user
                const int error = errno;
                ::close(fd);
                fd = -1;
                return status_from_lock_errno(error);
            }
        }
        if (fd >= 0)
            break;
        if (errno != EEXIST)
            return status_from_lock_errno(errno);
    }
    if (fd < 0)
        return PLAT_ERROR_GEN_FAILURE;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || !directory.trusts_owner_of(info)) {
        ::close(fd);
        fd = -1;
        return PLAT_ERROR_ACCESS_DENIED;
    }
    return PLAT_OK;
}

const char *kind_prefix(LockKind kind) {
    switch (kind) {
    case LockKind::mutex:
        return "mutex-";
    case LockKind::rwlock:
        return "rwlock-";
    case LockKind::marker:
        return "marker-";
    }
    return "";
}

} // namespace

RegistryLock::RegistryLock() : hold_(registry().mutex) {}

uint64_t process_generation() {
    return registry().generation.load();
}

plat_status check_object_name(const char *name) {
    if (!name)
        return PLAT_ERROR_INVALID_PARAMETER;
    return *name ? PLAT_OK : PLAT_ERROR_INVALID_NAME;
}

std::string lock_file_name(LockKind kind, const char *name) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int digest_size = 0;
    if (!EVP_Digest(name, std::strlen(name), digest, &digest_size, EVP_sha256(), nullptr))
        throw std::bad_alloc();
    static const char hex[] = "0123456789abcdef";
    std::string file = kind_prefix(kind);
    for (unsigned int i = 0; i < digest_size; ++i) {
        file.push_back(hex[digest[i] >> 4]);
        file.push_back(hex[digest[i] & 0x0F]);
    }
    return file;
}

plat_status status_from_lock_errno(int error) {
    switch (error) {
    // Something other than a regular file stands under the name: a socket, a
    // device or a directory.
    case ENXIO:
    case ENODEV:
    case EISDIR:
        return PLAT_ERROR_ACCESS_DENIED;
    default:
        return status_from_errno(error);
    }
}

plat_status open_lock_file(const RegistryLock &, const std::string &file_name, int &fd) {
    fd = -1;
    NamedDirectory directory;
    plat_status status = directory.open();
    if (status != PLAT_OK)
        return status;
    status = open_in_directory(directory, file_name.c_str(), fd);
    if (status != PLAT_OK)
        return status;
    try {
        registry().open_files.push_back(fd);
    } catch (...) {
        ::close(fd);
        fd = -1;
        throw;
    }
    return PLAT_OK;
}

void unlock_lock_file(int fd) {
    ::flock(fd, LOCK_UN);
    struct flock whole_file {};
    whole_file.l_type = F_UNLCK;
    whole_file.l_whence = SEEK_SET;
    ::fcntl(fd, F_OFD_SETLK, &whole_file);
}

void close_lock_file(const RegistryLock &, int fd) {
    unlock_lock_file(fd);
    std::vector<int> &open_files = registry().open_files;
    open_files.erase(std::remove(open_files.begin(), open_files.end(), fd), open_files.end());
    ::close(fd);
}

plat_status still_named(const std::string &file_name, int fd, bool &same) {
    // By path, without checking the directory again: only its owner (root or
    // this user) could have put another one there, and a file of ours can be
    // in no directory but ours, so "same" is never wrongly said.
    const std::string path = std::string(named_directory()) + "/" + file_name;
    struct stat open_file {};
    struct stat named {};
    same = false;
    if (::fstat(fd, &open_file) != 0)
        return status_from_errno(errno);
    if (::lstat(path.c_str(), &named) != 0)
        return errno == ENOENT || errno == ENOTDIR ? plat_status{PLAT_OK} : status_from_errno(errno);
    same = open_file.st_dev == named.st_dev && open_file.st_ino == named.st_ino;
    return PLAT_OK;
}

plat_status flock_until(int fd, int operation, const Deadline &deadline) {
    return retry_until(deadline, [&] { return ::flock(fd, operation | LOCK_NB) == 0 ? 0 : errno; });
}

} // namespace velkor::platform
