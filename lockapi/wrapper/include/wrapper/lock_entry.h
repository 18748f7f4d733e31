#ifndef VELKOR_LOCK_ENTRY_H
#define VELKOR_LOCK_ENTRY_H

#include "lockapi/vk_api.h"

#include <QMetaType>
#include <QString>
#include <cstdint>
#include <list>

// Lock statuses as the application reports them: 0 stays 0, anything else gets the lock family's
// class bits 0x02000000, so the status catalogue can name it.
uint32_t lockStatusCode(uint32_t apiStatus);

// A lock's kind (information item 9) names a control lock when all of the bits 0x5A are set;
// any other kind is a user lock.
bool isUserLockKind(uint8_t kind);

// A file on a lock: its name as text, and its record as the lock gave it.
struct LockFileEntry {
    QString name;
    st_vk_lock_file_info info;
};

// One attached lock as the pages see it: its descriptor, its handle (opened on demand, shared
// mode) and its information turned into fields. Entries belong to the LockList, which closes
// their handles; a copy is a snapshot that shares the handle without owning it.
class LockEntry {
public:
    explicit LockEntry(const st_vk_lock_desc &descriptor);

    // Every operation below returns 0 or a status with the class bits set. Each reload first
    // makes sure the lock is open and issues one command; when it fails, its field keeps the
    // value it had before the command (capacities, time and flags are cleared first, the housing
    // number emptied).
    uint32_t ensureOpen();
    // Everything, in the order the lock expects to be asked; individual failures leave their
    // fields as the reloads do.
    void loadAll();

    uint32_t reloadPid();
    uint32_t reloadUserLock();
    uint32_t reloadHousingNumber();
    uint32_t reloadFirmwareVersion();
    uint32_t reloadTotalCapacity();
    uint32_t reloadFreeCapacity();
    uint32_t reloadProductionTime();
    uint32_t reloadDeveloperPinVerified();
    uint32_t reloadUserPinVerified();
    uint32_t reloadDeveloperPinChanged();
    uint32_t reloadUserPinFlag();
    // Empty unless the listing succeeds.
    uint32_t reloadFiles();

    uint32_t handle() const { return handle_; }
    const st_vk_lock_desc &descriptor() const { return descriptor_; }
    uint32_t pid() const { return descriptor_.pid; }
    const QString &serialNumber() const { return serialNumber_; }
    // False for a control lock.
    bool isUserLock() const { return userLock_; }
    bool userPinVerified() const { return userPinVerified_; }
    bool developerPinVerified() const { return developerPinVerified_; }
    bool userPinFlag() const { return userPinFlag_; }
    // While false, the lock still has its factory developer PIN.
    bool developerPinChanged() const { return developerPinChanged_; }
    const QString &housingNumber() const { return housingNumber_; }
    const QString &firmwareVersion() const { return firmwareVersion_; }
    uint32_t totalCapacity() const { return totalCapacity_; }
    uint32_t freeCapacity() const { return freeCapacity_; }
    uint64_t productionTime() const { return productionTime_; }
    // The files as last listed, as the pages have changed them since. A list, so that an entry
    // stays where it is while others are added and removed: rows of the file page point at them.
    std::list<LockFileEntry> &files() { return files_; }
    const std::list<LockFileEntry> &files() const { return files_; }

private:
    struct ItemReply;
    uint32_t readItem(uint8_t item, uint32_t capacity, uint32_t minimumLength, ItemReply &reply);
    uint32_t readU32Item(uint8_t item, uint32_t &value);
    uint32_t readByteItem(uint8_t item, uint8_t &value);
    uint32_t readVerifiedPinLevel(uint8_t &level);

    uint32_t handle_ = 0;
    st_vk_lock_desc descriptor_;
    QString serialNumber_;
    bool userLock_ = true;
    bool userPinVerified_ = false;
    bool developerPinVerified_ = false;
    bool userPinFlag_ = false;
    bool developerPinChanged_ = false;
    QString housingNumber_;
    QString firmwareVersion_;
    uint32_t totalCapacity_ = 0;
    uint32_t freeCapacity_ = 0;
    uint64_t productionTime_ = 0;
    std::list<LockFileEntry> files_;
};

// Tree items and buttons carry entries in QVariants.
Q_DECLARE_METATYPE(LockEntry *)

#endif
