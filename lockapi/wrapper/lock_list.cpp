#include "wrapper/lock_list.h"

#include "wrapper/lock_texts.h"

#include <QSet>
#include <algorithm>

namespace {

constexpr uint32_t kMaxLocks = 100;
constexpr uint8_t kSwitchRead = 0;
constexpr uint32_t kSwitchLength = 4;

// The attached locks; a lock reachable over two links appears once, as first enumerated.
uint32_t attachedLocks(std::vector<st_vk_lock_desc> &locks) {
    std::vector<st_vk_lock_desc> found(kMaxLocks, st_vk_lock_desc{});
    uint32_t count = 0;
    if (const uint32_t status = vk_enum_locks(found.data(), kMaxLocks, &count)) {
        return lockStatusCode(status);
    }
    found.resize(std::min(count, kMaxLocks));
    QSet<QString> serialNumbers;
    for (const st_vk_lock_desc &lock : found) {
        const QString serialNumber = serialNumberText(lock.device_id);
        if (!serialNumbers.contains(serialNumber)) {
            serialNumbers.insert(serialNumber);
            locks.push_back(lock);
        }
    }
    return 0;
}

void closeHandle(const LockEntry &entry) {
    if (entry.handle() != 0) {
        vk_close(entry.handle());
    }
}

} // namespace

LockList &LockList::instance() {
    static LockList list;
    return list;
}

LockList::~LockList() {
    for (const std::unique_ptr<LockEntry> &entry : entries_) {
        if (entry->handle() != 0) {
            uint8_t value[kSwitchLength] = {};
            uint32_t length = 0;
            vk_device_switch(entry->handle(), kSwitchRead, nullptr, 0, value, kSwitchLength, &length);
        }
    }
    clear();
}

uint32_t LockList::build() {
    std::vector<st_vk_lock_desc> locks;
    if (const uint32_t status = attachedLocks(locks)) {
        return status;
    }
    for (const st_vk_lock_desc &lock : locks) {
        appendLoaded(lock);
    }
    return 0;
}

uint32_t LockList::refresh(std::vector<LockEntry *> *added) {
    std::vector<st_vk_lock_desc> locks;
    if (const uint32_t status = attachedLocks(locks)) {
        return status;
    }
    QSet<QString> attached;
    for (const st_vk_lock_desc &lock : locks) {
        const QString serialNumber = serialNumberText(lock.device_id);
        attached.insert(serialNumber);
        if (findBySerialNumber(serialNumber) == nullptr) {
            LockEntry *entry = appendLoaded(lock);
            if (added != nullptr) {
                added->push_back(entry);
            }
        }
    }
    for (LockEntry *entry : entries()) {
        if (!attached.contains(entry->serialNumber())) {
            removeEntry(entry);
        }
    }
    return 0;
}

void LockList::clear() {
    for (const std::unique_ptr<LockEntry> &entry : entries_) {
        closeHandle(*entry);
    }
    entries_.clear();
}

LockEntry *LockList::findBySerialNumber(const QString &serialNumber) const {
    for (const std::unique_ptr<LockEntry> &entry : entries_) {
        if (entry->serialNumber() == serialNumber) {
            return entry.get();
        }
    }
    return nullptr;
}

void LockList::removeEntry(LockEntry *entry) {
    const auto found =
        std::find_if(entries_.begin(), entries_.end(),
                     [entry](const std::unique_ptr<LockEntry> &owned) { return owned.get() == entry; });
    if (found == entries_.end()) {
        return;
    }
    closeHandle(**found);
    entries_.erase(found);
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
    entry->loadAll();
    entries_.push_back(std::move(entry));
    return entries_.back().get();
}
