#include "node_locks.h"

#include "backend.h"
#include "errno_status.h"

#include <atomic>
#include <fcntl.h>
#include <pthread.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace velkor::platform {
namespace {

// The byte of PLAT_OBJECT_COMMUNICATION; the other objects follow it. A
// simulated lock's file is an SQLite database, and SQLite takes classic POSIX
// locks on the bytes from 0x40000000 to 0x400001FF of it. Open-file-
// description locks and classic ones conflict with each other whoever holds
// them, so ours stay far below SQLite's range and never meet its locks. On a
// device node every byte is free.
constexpr off_t kFirstObjectByte = 0x100;

struct Registry {
    std::mutex mutex;
    std::vector<Node *> nodes;
    std::atomic<uint64_t> generation{0};
};

Registry &registry();

void close_descriptors(const Node &node) {
    ::close(node.fd);
    for (const int spare : node.spares) {
        ::close(spare);
    }
}

void before_fork() {
    registry().mutex.lock();
}
void after_fork_in_parent() {
    registry().mutex.unlock();
}
void after_fork_in_child() {
    Registry &r = registry();
    // The child shares the parent's open file descriptions, and with them the
    // parent's locks: it closes its copies (which leaves the locks alone) so it
    // can neither release them nor keep them alive after the parent. The nodes
    // themselves are left behind unused, as the dead entries that point to them.
    for (const Node *node : r.nodes) {
        close_descriptors(*node);
    }
    r.nodes.clear();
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

// Closing any descriptor of a file drops every classic POSIX lock the process
// holds on it, through whichever descriptor it took them: SQLite's locks on a
// simulated lock's database among them, held by connections of other threads,
// and without them another process would take the database for unused and
// end its WAL under them. So a lock file's descriptor is closed only once the
// file has no name left (the lock was removed, and its data with it) and is
// kept for the next user until then. A device node has no such locks.
bool may_close(const Node &node) {
    if (!node.lock_file) {
        return true;
    }
    struct stat now {};
    return ::fstat(node.fd, &now) != 0 || now.st_nlink == 0;
}

void forget(std::vector<Node *> &nodes, std::vector<Node *>::iterator at) {
    close_descriptors(**at);
    delete *at;
    nodes.erase(at);
}

// Closes the lock files nobody uses that have gone meanwhile.
void close_removed_lock_files(std::vector<Node *> &nodes) {
    for (auto at = nodes.begin(); at != nodes.end();) {
        if ((*at)->users == 0 && may_close(**at)) {
            forget(nodes, at);
        } else {
            ++at;
        }
    }
}

Node *find_node(const std::vector<Node *> &nodes, const struct stat &file) {
    for (Node *node : nodes) {
        if (node->device == file.st_dev && node->inode == file.st_ino) {
            return node;
        }
    }
    return nullptr;
}

// What may stand behind a path: a hidraw node of the real backend, or a
// simulated lock's file. Anything else (a FIFO, another device) is not opened.
bool expected_kind(const struct stat &file, bool lock_file) {
    return lock_file ? S_ISREG(file.st_mode) : S_ISCHR(file.st_mode) && linux_hid_is_node(file.st_rdev);
}

plat_status node_file(const char *path, std::string &file, bool &lock_file) {
    lock_file = sim_owns_path(path);
    if (lock_file) {
        return sim_lock_file(path, file);
    }
    file = path;
    return PLAT_OK;
}

plat_status open_descriptor(const std::string &file, bool lock_file, int &fd, struct stat &opened) {
    const int flags = O_RDWR | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | (lock_file ? O_NOFOLLOW : 0);
    do {
        fd = ::open(file.c_str(), flags);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        return status_from_lock_errno(errno);
    }
    if (::fstat(fd, &opened) != 0 || !expected_kind(opened, lock_file)) {
        const int error = errno;
        ::close(fd); // nothing of ours: not a lock file, so closing drops no lock of SQLite's
        fd = -1;
        return error == 0 ? plat_status{PLAT_ERROR_FILE_NOT_FOUND} : status_from_lock_errno(error);
    }
    return PLAT_OK;
}

} // namespace

RegistryLock::RegistryLock() : hold_(registry().mutex) {}

uint64_t process_generation() {
    return registry().generation.load();
}

plat_status open_node(const RegistryLock &, const char *path, Node *&node) {
    if (path == nullptr) {
        return PLAT_ERROR_INVALID_PARAMETER;
    }
    std::vector<Node *> &nodes = registry().nodes;
    close_removed_lock_files(nodes);
    std::string file;
    bool lock_file = false;
    if (const plat_status status = node_file(path, file, lock_file)) {
        return status;
    }
    // Looked up before opening: a second descriptor of a lock file could never be closed.
    struct stat named {};
    if ((lock_file ? ::lstat(file.c_str(), &named) : ::stat(file.c_str(), &named)) != 0) {
        return status_from_lock_errno(errno);
    }
    if (!expected_kind(named, lock_file)) {
        return PLAT_ERROR_FILE_NOT_FOUND;
    }
    node = find_node(nodes, named);
    if (node == nullptr) {
        int fd = -1;
        struct stat opened {};
        if (const plat_status status = open_descriptor(file, lock_file, fd, opened)) {
            return status;
        }
        // Replaced between the look and the open: the file opened is what counts.
        node = find_node(nodes, opened);
        if (node != nullptr && lock_file) {
            node->spares.push_back(fd);
        } else if (node != nullptr) {
            ::close(fd);
        } else {
            auto created = std::make_unique<Node>();
            created->device = opened.st_dev;
            created->inode = opened.st_ino;
            created->fd = fd;
            created->lock_file = lock_file;
            try {
                nodes.push_back(created.get());
            } catch (...) {
                ::close(fd);
                throw;
            }
            node = created.release();
        }
    }
    ++node->users;
    return PLAT_OK;
}

void release_node(const RegistryLock &, Node *node) {
    if (--node->users > 0 || !may_close(*node)) {
        return;
    }
    std::vector<Node *> &nodes = registry().nodes;
    for (auto at = nodes.begin(); at != nodes.end(); ++at) {
        if (*at == node) {
            forget(nodes, at);
            return;
        }
    }
}

plat_status check_object(uint32_t object) {
    return object <= PLAT_OBJECT_SHARED_LOGIN ? plat_status{PLAT_OK}
                                              : plat_status{PLAT_ERROR_INVALID_PARAMETER};
}

namespace {

struct flock object_range(uint32_t object, short type) {
    struct flock range {};
    range.l_type = type;
    range.l_whence = SEEK_SET;
    range.l_start = kFirstObjectByte + static_cast<off_t>(object);
    range.l_len = 1;
    return range;
}

} // namespace

int try_lock_object(int fd, uint32_t object, short type) {
    struct flock range = object_range(object, type);
    if (::fcntl(fd, F_OFD_SETLK, &range) == 0) {
        return 0;
    }
    return errno == EAGAIN || errno == EACCES ? EWOULDBLOCK : errno;
}

void unlock_object(int fd, uint32_t object) {
    struct flock range = object_range(object, F_UNLCK);
    ::fcntl(fd, F_OFD_SETLK, &range);
}

int held_elsewhere(int fd, uint32_t object) {
    struct flock range = object_range(object, F_WRLCK);
    if (::fcntl(fd, F_OFD_GETLK, &range) != 0) {
        return -1;
    }
    return range.l_type;
}

plat_status status_from_lock_errno(int error) {
    switch (error) {
    // The device went away, or something other than a lock stands under the name.
    case ENXIO:
    case ENODEV:
    case EISDIR:
        return PLAT_ERROR_FILE_NOT_FOUND;
    default:
        return status_from_errno(error);
    }
}

} // namespace velkor::platform
