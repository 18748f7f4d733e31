/*
 * Implements LockList. readAttached enumerates and drops later appearances of a serial number.
 * build and refresh turn that enumeration into entries, and follow matches each descriptor to an
 * existing entry by serial number or device path without device work. Entries that leave are let
 * go of: their handle closes on their own worker, which closing_ keeps alive until idle, and
 * refresh waits for those closes before reading. dropDuplicates finally removes any entry read
 * this time whose serial number, told only once it was read, matches an earlier entry's.
 */
#include "wrapper/lock_list.h"

#include "wrapper/lock_texts.h"

#include <QSet>
#include <algorithm>
#include <cstring>

namespace {

constexpr uint32_t kMaxLocks = 100;
// kSwitchRead is the operation argument, and kSwitchLength the size of the output buffer, given to
// vk_device_switch on the way out.
constexpr uint8_t kSwitchRead = 0;
constexpr uint32_t kSwitchLength = 4;

bool samePath(const st_vk_lock_desc &a, const st_vk_lock_desc &b) {
    // Compares at most the whole array, so a path that fills it without a terminator still
    // compares.
    return std::strncmp(a.path, b.path, sizeof a.path) == 0;
}

void tell(const LockList::LettingGo &lettingGo, LockEntry &entry, LockList::Change change) {
    // The callback is optional; an empty one is skipped.
    if (lettingGo) {
        lettingGo(entry, change);
    }
}

} // namespace

// A lock reachable over two links appears once, as first enumerated. Locks whose identity was not
// read all look alike, so none of them is taken for another.
uint32_t LockList::readAttached(std::vector<st_vk_lock_desc> &locks) {
    std::vector<st_vk_lock_desc> found(kMaxLocks, st_vk_lock_desc{});
    uint32_t count = 0;
    if (const uint32_t status = vk_enum_locks(found.data(), kMaxLocks, &count)) {
        return lockStatusCode(status);
    }
    // The count is clamped to the buffer of kMaxLocks descriptors.
    found.resize(std::min(count, kMaxLocks));
    QSet<QString> serialNumbers;
    for (const st_vk_lock_desc &lock : found) {
        // Each unidentified lock is kept, never matched against another.
        if (!isReadIdentity(lock)) {
            locks.push_back(lock);
            continue;
        }
        const QString serialNumber = serialNumberText(lock.device_id);
        // The first appearance wins: a lock enumerated on link A and then link B keeps A's
        // descriptor.
        if (!serialNumbers.contains(serialNumber)) {
            serialNumbers.insert(serialNumber);
            locks.push_back(lock);
        }
    }
    return 0;
}

LockList &LockList::instance() {
    // A function-local static, built on the first call.
    static LockList list;
    return list;
}

LockList::~LockList() {
    // Each lock's switch is read and its handle closed on the lock's own worker, all locks at once:
    // a lock that does not answer holds up only its own goodbye, not every other lock's.
    for (const std::unique_ptr<LockEntry> &entry : entries_) {
        // A handle of 0 was never opened, so nothing is posted for it.
        if (const uint32_t handle = entry->handle()) {
            // The handle is captured by value, since the entries are destroyed once the work is
            // done.
            entry->worker().post([handle] {
                uint8_t value[kSwitchLength] = {};
                uint32_t length = 0;
                vk_device_switch(handle, kSwitchRead, nullptr, 0, value, kSwitchLength, &length);
                vk_close(handle);
            });
        }
    }
    // Waiting starts only after every goodbye is posted, so they run side by side; waiting inside
    // the first loop would run them one after another.
    for (const std::unique_ptr<LockEntry> &entry : entries_) {
        entry->worker().waitForDone();
    }
    entries_.clear();
}

uint32_t LockList::build() {
    std::vector<st_vk_lock_desc> locks;
    if (const uint32_t status = readAttached(locks)) {
        return status;
    }
    std::vector<LockEntry *> appended;
    for (const st_vk_lock_desc &lock : locks) {
        // Each entry is loaded before the next is appended. An unidentified lock tells its serial
        // number only while loading, so duplicates are found afterwards.
        appended.push_back(appendLoaded(lock));
    }
    dropDuplicates(appended);
    return 0;
}

void LockList::dropDuplicates(const std::vector<LockEntry *> &read) {
    for (LockEntry *entry : read) {
        if (isDuplicate(entry)) {
            // removeEntry closes the duplicate's handle on this thread.
            removeEntry(entry);
        }
    }
}

bool LockList::isDuplicate(const LockEntry *entry) const {
    if (!entry->identityRead()) {
        return false;
    }
    for (const std::unique_ptr<LockEntry> &earlier : entries_) {
        // The scan stops at the entry itself, so only entries before it count: the earlier one
        // stays and the later one is dropped.
        if (earlier.get() == entry) {
            return false;
        }
        if (earlier->identityRead() && earlier->serialNumber() == entry->serialNumber()) {
            return true;
        }
    }
    return false;
}

uint32_t LockList::refresh(std::vector<LockEntry *> *added, const LettingGo &lettingGo) {
    std::vector<st_vk_lock_desc> locks;
    if (const uint32_t status = readAttached(locks)) {
        return status;
    }
    std::vector<LockEntry *> toRead;
    follow(locks, toRead, added, lettingGo);
    // All reading below runs on this thread, after the closes, for every entry in toRead.
    closingHandles().waitUntilClosed();
    for (LockEntry *entry : toRead) {
        entry->loadAll();
    }
    // Runs after loadAll, since an unidentified lock tells its serial number only then.
    dropDuplicates(toRead);
    return 0;
}

void LockList::follow(const std::vector<st_vk_lock_desc> &locks, std::vector<LockEntry *> &toRead,
                      std::vector<LockEntry *> *added, const LettingGo &lettingGo) {
    QSet<LockEntry *> attached;
    for (const st_vk_lock_desc &lock : locks) {
        LockEntry *entry = entryFor(lock);
        if (entry == nullptr) {
            // A new entry is only created here; the caller reads it.
            entries_.push_back(std::make_unique<LockEntry>(lock));
            entry = entries_.back().get();
            toRead.push_back(entry);
            if (added != nullptr) {
                added->push_back(entry);
            }
        } else if (!entry->identityRead() && isReadIdentity(lock)) {
            tell(lettingGo, *entry, Change::ReadingAgain);
            entry->identify(lock);
            toRead.push_back(entry);
        }
        attached.insert(entry);
    }
    // entries() is a copy, so letGo can erase from entries_ during the loop.
    for (LockEntry *entry : entries()) {
        if (!attached.contains(entry)) {
            tell(lettingGo, *entry, Change::Leaving);
            letGo(entry);
        }
    }
}

void LockList::letGoOfAll() {
    for (LockEntry *entry : entries()) {
        letGo(entry);
    }
}

void LockList::clear() {
    for (LockEntry *entry : entries()) {
        removeEntry(entry);
    }
}

void LockList::letGo(LockEntry *entry) {
    // Taken before release destroys the entry; this shared pointer keeps the queue alive for the
    // close.
    const std::shared_ptr<LockWorker> worker = entry->sharedWorker();
    if (const uint32_t handle = release(entry)) {
        closeOnWorker(worker, handle);
    }
}

void LockList::closeOnWorker(const std::shared_ptr<LockWorker> &worker, uint32_t handle) {
    // Workers done closing go; the one just asked stays until it is.
    closing_.erase(
        std::remove_if(closing_.begin(), closing_.end(),
                       [](const std::shared_ptr<LockWorker> &closing) { return closing->isIdle(); }),
        closing_.end());
    worker->post([handle]() { vk_close(handle); });
    // Kept so closingHandles() can wait for it.
    closing_.push_back(worker);
}

ClosingHandles LockList::closingHandles() const {
    // Copies the shared pointers, so the snapshot keeps those workers alive; workers let go of
    // later are not in it.
    return ClosingHandles(closing_);
}

void ClosingHandles::waitUntilClosed() const {
    for (const std::shared_ptr<LockWorker> &worker : workers_) {
        worker->waitForDone();
    }
}

LockEntry *LockList::findBySerialNumber(const QString &serialNumber) const {
    // Unidentified entries have empty serial numbers, so an empty query would match them.
    if (serialNumber.isEmpty()) {
        return nullptr;
    }
    for (const std::unique_ptr<LockEntry> &entry : entries_) {
        if (entry->serialNumber() == serialNumber) {
            return entry.get();
        }
    }
    return nullptr;
}

LockEntry *LockList::findByIdentityKey(const QString &key) const {
    for (const std::unique_ptr<LockEntry> &entry : entries_) {
        if (entry->identityKey() == key) {
            return entry.get();
        }
    }
    return nullptr;
}

void LockList::removeEntry(LockEntry *entry) {
    if (const uint32_t handle = release(entry)) {
        // Closes synchronously on the calling thread, unlike letGo.
        vk_close(handle);
    }
}

uint32_t LockList::release(LockEntry *entry) {
    const auto found =
        std::find_if(entries_.begin(), entries_.end(),
                     [entry](const std::unique_ptr<LockEntry> &owned) { return owned.get() == entry; });
    if (found == entries_.end()) {
        return 0;
    }
    const uint32_t handle = (*found)->handle();
    // The handle is read before erasing, which destroys the entry.
    entries_.erase(found);
    return handle;
}

std::vector<LockEntry *> LockList::entries() const {
    std::vector<LockEntry *> pointers;
    pointers.reserve(entries_.size());
    for (const std::unique_ptr<LockEntry> &entry : entries_) {
        pointers.push_back(entry.get());
    }
    return pointers;
}

LockEntry *LockList::appendLoaded(const st_vk_lock_desc &descriptor) {
    auto entry = std::make_unique<LockEntry>(descriptor);
    // Loaded before it joins the list, so it is not in entries_ while its lock is read.
    entry->loadAll();
    entries_.push_back(std::move(entry));
    return entries_.back().get();
}

LockEntry *LockList::entryFor(const st_vk_lock_desc &descriptor) const {
    const bool read = isReadIdentity(descriptor);
    if (read) {
        if (LockEntry *entry = findBySerialNumber(serialNumberText(descriptor.device_id))) {
            return entry;
        }
    }
    // A lock read before keeps its entry when this enumeration did not read it; one not read
    // before gets its identity now.
    for (const std::unique_ptr<LockEntry> &entry : entries_) {
        // For an unidentified descriptor, any entry at that path matches and keeps its identity.
        // For an identified one, only an unidentified entry at that path matches, and follow then
        // gives it the identity.
        if (samePath(entry->descriptor(), descriptor) && (!read || !entry->identityRead())) {
            return entry.get();
        }
    }
    return nullptr;
}
