// One lock file per object name per process, shared by all handles and threads
// of the process: flock holds belong to an open file, so two descriptors of
// our own would lock against each other, and the threads sharing one would not
// exclude each other at all. The threads therefore take turns under `guard`,
// and the file lock carries only the process's share to other processes.
#ifndef VELKOR_PLATFORM_SHARED_LOCK_FILE_H
#define VELKOR_PLATFORM_SHARED_LOCK_FILE_H

#include "lock_files.h"

#include <condition_variable>
#include <memory>
#include <unordered_map>

namespace velkor::platform {

struct SharedLockFile {
    std::string file_name;
    int fd = -1;
    uint64_t generation = 0;
    uint32_t handles = 0; // under RegistryLock
    std::mutex guard;
    std::condition_variable changed;
};

// A handle of a named object; dead in a forked child.
template <typename Entry> struct NamedHandle {
    Entry *entry = nullptr;
    uint64_t generation = 0;

    bool live() const { return generation == process_generation(); }
};

// The process's shared lock files of one kind, by file name.
template <typename Entry> class SharedLockFiles {
public:
    explicit SharedLockFiles(LockKind kind) : kind_(kind) {}

    plat_status open(const char *name, NamedHandle<Entry> &handle) {
        std::string file_name = lock_file_name(kind_, name);
        RegistryLock lock;
        auto found = entries_.find(file_name);
        if (found != entries_.end() && found->second->generation != process_generation()) {
            // Inherited from before a fork: a thread this child does not have may
            // hold its guard, so it is dropped unused (and its memory left behind).
            found->second.release();
            entries_.erase(found);
            found = entries_.end();
        }
        if (found == entries_.end()) {
            auto created = std::make_unique<Entry>();
            created->file_name = file_name;
            created->generation = process_generation();
            found = entries_.emplace(std::move(file_name), std::move(created)).first;
            const plat_status status = open_lock_file(lock, found->first, found->second->fd);
            if (status != PLAT_OK) {
                entries_.erase(found);
                return status;
            }
        }
        Entry &entry = *found->second;
        ++entry.handles;
        handle.entry = &entry;
        handle.generation = entry.generation;
        return PLAT_OK;
    }

    // The last handle's close drops whatever the process still held.
    void close(const NamedHandle<Entry> &handle) {
        RegistryLock lock;
        if (--handle.entry->handles > 0)
            return;
        close_lock_file(lock, handle.entry->fd);
        entries_.erase(entries_.find(handle.entry->file_name));
    }

private:
    LockKind kind_;
    std::unordered_map<std::string, std::unique_ptr<Entry>> entries_;
};

} // namespace velkor::platform

#endif
