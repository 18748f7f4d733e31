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

// Opens the named-object directory, creating it world-writable and sticky.
plat_status open_directory(int &directory) {
    const char *path = named_directory();
    const int flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    directory = ::open(path, flags);
    if (directory < 0 && errno == ENOENT) {
        const bool created = ::mkdir(path, 01777) == 0;
        if (!created && errno != EEXIST)
            return status_from_errno(errno);
        directory = ::open(path, flags);
        // mkdir's mode went through the umask.
        if (directory >= 0 && created && ::fchmod(directory, 01777) != 0) {
            ::close(directory);
            return status_from_errno(errno);
        }
    }
    if (directory < 0) {
        // Something that is not a plain directory (a symbolic link, say) stands in its place.
        if (errno == ENOTDIR || errno == ELOOP)
            return PLAT_ERROR_ACCESS_DENIED;
        return status_from_errno(errno);
    }
    struct stat info {};
    if (::fstat(directory, &info) != 0 ||
        ((info.st_mode & (S_IWGRP | S_IWOTH)) && !(info.st_mode & S_ISVTX))) {
        // Without the sticky bit anyone could replace our lock files.
        ::close(directory);
        return PLAT_ERROR_ACCESS_DENIED;
    }
    return PLAT_OK;
}

plat_status open_in_directory(int directory, const char *file_name, int &fd) {
    // O_NONBLOCK: a FIFO planted under our name must not hang the open.
    const int flags = O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
    for (int attempt = 0; attempt < 3; ++attempt) {
        // Plain open first: a file made by another user may not be opened with
        // O_CREAT in a sticky directory (protected_regular).
        fd = ::openat(directory, file_name, flags);
        if (fd < 0 && errno == ENOENT) {
            fd = ::openat(directory, file_name, flags | O_CREAT | O_EXCL, 0666);
            if (fd >= 0 && ::fchmod(fd, 0666) != 0) { // past the umask, for every user
                ::close(fd);
                return status_from_errno(errno);
            }
        }
        if (fd >= 0)
            break;
        if (errno != EEXIST)
            return status_from_errno(errno);
    }
    if (fd < 0)
        return PLAT_ERROR_GEN_FAILURE;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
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

plat_status open_lock_file(const RegistryLock &, const std::string &file_name, int &fd) {
    fd = -1;
    int directory = -1;
    plat_status status = open_directory(directory);
    if (status != PLAT_OK)
        return status;
    status = open_in_directory(directory, file_name.c_str(), fd);
    ::close(directory);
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

void close_lock_file(const RegistryLock &, int fd) {
    ::flock(fd, LOCK_UN);
    struct flock whole_file {};
    whole_file.l_type = F_UNLCK;
    whole_file.l_whence = SEEK_SET;
    ::fcntl(fd, F_OFD_SETLK, &whole_file);
    std::vector<int> &open_files = registry().open_files;
    open_files.erase(std::remove(open_files.begin(), open_files.end(), fd), open_files.end());
    ::close(fd);
}

plat_status flock_until(int fd, int operation, const Deadline &deadline) {
    if (deadline.infinite()) {
        while (::flock(fd, operation) != 0) {
            if (errno != EINTR)
                return status_from_errno(errno);
        }
        return PLAT_OK;
    }
    // flock has no timed wait: try, and back off from short pauses to a few
    // milliseconds so a brief hold is noticed quickly and a long one costs little.
    std::chrono::microseconds pause(50);
    constexpr std::chrono::microseconds kLongestPause(5000);
    for (;;) {
        if (::flock(fd, operation | LOCK_NB) == 0)
            return PLAT_OK;
        if (errno == EINTR)
            continue;
        if (errno != EWOULDBLOCK)
            return status_from_errno(errno);
        if (deadline.passed())
            return PLAT_WAIT_TIMEOUT;
        std::this_thread::sleep_for(std::min<Deadline::Clock::duration>(pause, deadline.remaining()));
        pause = std::min(pause * 2, kLongestPause);
    }
}

} // namespace velkor::platform
