#ifndef VELKOR_LOCK_LIST_H
#define VELKOR_LOCK_LIST_H

#include "wrapper/lock_entry.h"

#include <QString>
#include <functional>
#include <memory>
#include <vector>

// Handles being closed on the workers of the entries that held them. Waiting is for any thread.
class ClosingHandles {
public:
    explicit ClosingHandles(std::vector<std::shared_ptr<LockWorker>> workers)
        : workers_(std::move(workers)) {}
    // Returns once every handle of the snapshot is closed.
    void waitUntilClosed() const;

private:
    std::vector<std::shared_ptr<LockWorker>> workers_;
};

// The locks attached to this machine, one entry each (a lock on two links is one entry), in the
// order the lock API enumerates them. Locks whose identity the enumeration did not read (because
// they or a lock before them failed) are never taken for one another: each has an entry of its
// own, known by its device path, which asks its lock who it is when it is read. The list itself is used from
// the GUI thread only; the device work of its entries runs on their workers.
class LockList {
public:
    // What is about to happen to an entry.
    enum class Change {
        Leaving,      // its lock is gone: the entry is destroyed
        ReadingAgain, // its lock is opened or identified anew, and everything read again
    };
    // Told of an entry just before it changes so, so that nothing keeps showing it.
    using LettingGo = std::function<void(LockEntry &entry, Change change)>;

    // The process's list: created on first use, destroyed at exit.
    static LockList &instance();

    LockList() = default;
    // Reads each open lock's switch before closing it, as locks expect on the way out.
    ~LockList();
    LockList(const LockList &) = delete;
    LockList &operator=(const LockList &) = delete;

    // The attached locks, as the list takes them (a lock on two links once); device work, for any
    // thread. 0, or the enumeration's status with class bits.
    static uint32_t readAttached(std::vector<st_vk_lock_desc> &locks);

    // Appends an entry, with all its information loaded, for every attached lock, whatever the
    // list already holds. 0, or the enumeration's status (class bits set) and nothing appended.
    uint32_t build();
    // Keeps the entries of locks still attached, adds and loads entries for new ones (reported
    // in `added` when given), reads the locks whose identity was not read before and now is, and
    // removes those of locks that are gone. On an enumeration error the list stays as it was.
    uint32_t refresh(std::vector<LockEntry *> *added = nullptr, const LettingGo &lettingGo = nullptr);
    // refresh() for locks already enumerated, without device work: the entries it adds, and those
    // whose identity it takes only now, are reported in `toRead`, with nothing read yet; the
    // entries it removes are let go of (letGo). The caller reads each entry (loadAll) on its
    // worker. The entries it adds are also reported in `added` when given.
    void follow(const std::vector<st_vk_lock_desc> &locks, std::vector<LockEntry *> &toRead,
                std::vector<LockEntry *> *added = nullptr, const LettingGo &lettingGo = nullptr);
    // Closes every handle and destroys every entry.
    void clear();
    // Destroys every entry; each handle is closed on its entry's worker, after the work queued
    // there, where a lock that does not answer holds up nothing but its own close.
    void letGoOfAll();
    // What waits for the handles let go of so far to be closed: for a thread about to enumerate,
    // since a lock opened again while its old handle is still open would keep the old session.
    ClosingHandles closingHandles() const;

    // Null for an empty serial number: locks whose identity was not read have none.
    LockEntry *findBySerialNumber(const QString &serialNumber) const;
    LockEntry *findByIdentityKey(const QString &key) const;
    // Closes the entry's handle and destroys it; an entry of another list is left alone.
    void removeEntry(LockEntry *entry);
    // Destroys the entry; its handle is closed on its worker as letGoOfAll() does. An entry of
    // another list is left alone.
    void letGo(LockEntry *entry);
    // Whether an entry before this one stands for the same lock: one reached over two links, which
    // only told who it is once read on its own.
    bool isDuplicate(const LockEntry *entry) const;

    std::vector<LockEntry *> entries() const;

private:
    LockEntry *appendLoaded(const st_vk_lock_desc &descriptor);
    // Removes those of the entries just read that turned out to be another entry's lock.
    void dropDuplicates(const std::vector<LockEntry *> &read);
    // The entry for the lock this descriptor names: by serial number, or, for a lock not read
    // this time or before, by device path.
    LockEntry *entryFor(const st_vk_lock_desc &descriptor) const;

    // Takes the entry out of the list and returns its handle, still open (0 when none, or for an
    // entry of another list).
    uint32_t release(LockEntry *entry);
    // Closes the handle on the entry's worker, which is kept until it has.
    void closeOnWorker(const std::shared_ptr<LockWorker> &worker, uint32_t handle);

    std::vector<std::unique_ptr<LockEntry>> entries_;
    // Workers of entries let go of, while they close their handles.
    std::vector<std::shared_ptr<LockWorker>> closing_;
};

#endif
