#ifndef VELKOR_LOCK_LIST_H
#define VELKOR_LOCK_LIST_H

#include "wrapper/lock_entry.h"

#include <QString>
#include <memory>
#include <vector>

// The locks attached to this machine, one entry each (a lock on two links is one entry), in the
// order the lock API enumerates them. Used from the GUI thread only.
class LockList {
public:
    // The process's list: created on first use, destroyed at exit.
    static LockList &instance();

    LockList() = default;
    // Reads each open lock's switch before closing it, as locks expect on the way out.
    ~LockList();
    LockList(const LockList &) = delete;
    LockList &operator=(const LockList &) = delete;

    // Appends an entry, with all its information loaded, for every attached lock, whatever the
    // list already holds. 0, or the enumeration's status (class bits set) and nothing appended.
    uint32_t build();
    // Keeps the entries of locks still attached, adds and loads entries for new ones (reported
    // in `added` when given) and removes those of locks that are gone. On an enumeration error
    // the list stays as it was.
    uint32_t refresh(std::vector<LockEntry *> *added = nullptr);
    // Closes every handle and destroys every entry.
    void clear();

    LockEntry *findBySerialNumber(const QString &serialNumber) const;
    // Closes the entry's handle and destroys it; an entry of another list is left alone.
    void removeEntry(LockEntry *entry);

    std::vector<LockEntry *> entries() const;

private:
    LockEntry *appendLoaded(const st_vk_lock_desc &descriptor);

    std::vector<std::unique_ptr<LockEntry>> entries_;
};

#endif
