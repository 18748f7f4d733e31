// The machine-wide side of a lock's mutex and markers: open-file-description
// byte-range locks on the lock's own node, one byte per object. The process
// opens each node once and shares that descriptor among all its objects and
// threads; locks of one open file description never conflict with each
// other, so the threads of the process take turns through the per-object
// entries below, and the byte lock carries only the process's share to other
// processes.
#ifndef VELKOR_PLATFORM_NODE_LOCKS_H
#define VELKOR_PLATFORM_NODE_LOCKS_H

#include "deadline.h"
#include "platform/platform.h"

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <sys/types.h>
#include <thread>
#include <tuple>
#include <vector>

namespace velkor::platform {

// The process's registry lock: guards the open nodes and the per-object
// tables. It is held across fork(), so a child never finds it taken by a
// thread it does not have.
class RegistryLock {
public:
    RegistryLock();

private:
    std::lock_guard<std::mutex> hold_;
};

// Starts at 0 and grows in every forked child: a handle made in another
// generation belongs to the parent and is dead here.
uint64_t process_generation();

// A device's node as this process has it open.
struct Node {
    dev_t device = 0;
    ino_t inode = 0;
    int fd = -1;
    bool lock_file = false;  // a simulated lock's file rather than a device node
    uint32_t users = 0;      // objects of this process on it
    std::vector<int> spares; // further descriptors of a lock file, closed with it
};

// Finds or opens the node of the device at `path` and counts one more user:
// PLAT_ERROR_INVALID_PARAMETER for no path, PLAT_ERROR_FILE_NOT_FOUND when
// no present lock has it, PLAT_ERROR_ACCESS_DENIED when this user may not
// open it for reading and writing.
plat_status open_node(const RegistryLock &, const char *path, Node *&node);
// Counts one user less; a node nobody uses any more is closed (see the .cpp
// for when a lock file's descriptor stays open).
void release_node(const RegistryLock &, Node *node);

// PLAT_ERROR_INVALID_PARAMETER for an object that is not a PLAT_OBJECT_*.
plat_status check_object(uint32_t object);

// One try at a lock (F_RDLCK or F_WRLCK) of the object's byte: 0, EWOULDBLOCK
// while another open file holds a conflicting one, or another errno.
int try_lock_object(int fd, uint32_t object, short type);
// Drops whatever this open file holds of the object's byte.
void unlock_object(int fd, uint32_t object);
// Whether another open file holds the object's byte: F_UNLCK for nobody, else
// the type of a lock that is held there; -1 with errno set on a failure.
int held_elsewhere(int fd, uint32_t object);

// The status of an errno met while opening or locking a node.
plat_status status_from_lock_errno(int error);

// Calls `attempt` (one try that does not block: 0, EWOULDBLOCK while someone
// else holds the lock, or another errno) until it succeeds or the deadline
// passes. The pauses grow from very short to a few milliseconds, so a brief
// hold is noticed quickly and a long one costs little.
template <typename Attempt> plat_status retry_until(const Deadline &deadline, Attempt attempt) {
    std::chrono::microseconds pause(50);
    constexpr std::chrono::microseconds kLongestPause(5000);
    for (;;) {
        const int error = attempt();
        if (error == 0) {
            return PLAT_OK;
        }
        if (error == EINTR) {
            continue;
        }
        if (error != EWOULDBLOCK) {
            return status_from_lock_errno(error);
        }
        if (deadline.passed()) {
            return deadline.expired();
        }
        std::this_thread::sleep_for(std::min<Deadline::Clock::duration>(pause, deadline.remaining()));
        pause = std::min(pause * 2, kLongestPause);
    }
}

// What every object of one node and byte shares within the process.
struct NodeObject {
    Node *node = nullptr;
    uint32_t object = 0;
    uint64_t generation = 0;
    uint32_t handles = 0; // under RegistryLock
    std::mutex guard;
    std::condition_variable changed;
};

// A handle of an object; dead in a forked child.
template <typename Entry> struct ObjectHandle {
    Entry *entry = nullptr;
    uint64_t generation = 0;

    bool live() const { return generation == process_generation(); }
};

// The process's objects of one kind, by node and byte.
template <typename Entry> class NodeObjects {
public:
    plat_status open(const char *path, uint32_t object, ObjectHandle<Entry> &handle) {
        if (const plat_status status = check_object(object)) {
            return status;
        }
        RegistryLock lock;
        Node *node = nullptr;
        if (const plat_status status = open_node(lock, path, node)) {
            return status;
        }
        try {
            return add_handle(lock, node, object, handle);
        } catch (...) {
            release_node(lock, node);
            throw;
        }
    }

    // The last handle's close drops whatever the process still held.
    void close(const ObjectHandle<Entry> &handle) {
        RegistryLock lock;
        Entry *entry = handle.entry;
        if (--entry->handles > 0) {
            return;
        }
        unlock_object(entry->node->fd, entry->object);
        Node *node = entry->node;
        entries_.erase(Key{node->device, node->inode, entry->object});
        release_node(lock, node);
    }

private:
    using Key = std::tuple<dev_t, ino_t, uint32_t>;

    plat_status add_handle(const RegistryLock &lock, Node *node, uint32_t object,
                           ObjectHandle<Entry> &handle) {
        const Key key{node->device, node->inode, object};
        auto found = entries_.find(key);
        if (found != entries_.end() && found->second->generation != process_generation()) {
            // Inherited from before a fork: a thread this child does not have may
            // hold its guard, so it is dropped unused (and its memory left behind).
            found->second.release();
            entries_.erase(found);
            found = entries_.end();
        }
        if (found == entries_.end()) {
            auto created = std::make_unique<Entry>();
            created->node = node;
            created->object = object;
            created->generation = process_generation();
            found = entries_.emplace(key, std::move(created)).first;
        } else {
            release_node(lock, node); // the entry counts as the node's user already
        }
        Entry &entry = *found->second;
        ++entry.handles;
        handle.entry = &entry;
        handle.generation = entry.generation;
        return PLAT_OK;
    }

    std::map<Key, std::unique_ptr<Entry>> entries_;
};

} // namespace velkor::platform

#endif
