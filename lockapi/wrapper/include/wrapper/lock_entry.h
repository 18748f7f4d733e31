#ifndef VELKOR_LOCK_ENTRY_H
#define VELKOR_LOCK_ENTRY_H

#include "lockapi/vk_api.h"
#include "wrapper/lock_worker.h"

#include <QMetaType>
#include <QString>
#include <cstdint>
#include <list>
#include <memory>

// Lock statuses as the application reports them: 0 stays 0, anything else gets the lock family's
// class bits VK_STATUS_CLASS, so the status catalogue can name it.
uint32_t lockStatusCode(uint32_t apiStatus);

// Whether the enumeration read the lock's identity into the descriptor: it leaves the serial
// number of a lock it did not read as sixteen 0xFF bytes.
bool isReadIdentity(const st_vk_lock_desc &descriptor);

// A lock's kind (information item 9) names a control lock when all of the bits 0x5A are set;
// any other kind is a user lock.
bool isUserLockKind(uint8_t kind);

// What a lock tells about itself, item by item; LockEntry::hasRead() says which it told.
enum class LockInfo : uint32_t {
    Pid = 1u << 0,
    UserLock = 1u << 1,
    HousingNumber = 1u << 2,
    FirmwareVersion = 1u << 3,
    TotalCapacity = 1u << 4,
    FreeCapacity = 1u << 5,
    ProductionTime = 1u << 6,
};

// A file on a lock: its name as text, and its record as the lock gave it.
struct LockFileEntry {
    QString name;
    st_vk_lock_file_info info;
};

// One attached lock as the pages see it: its descriptor, its handle (opened on demand, shared
// mode) and its information turned into fields. Entries belong to the LockList, which closes
// their handles; a copy is a snapshot that shares the handle and the worker without owning them.
//
// Device work on an entry runs on its worker, one piece at a time; the entry's fields belong to
// whoever runs that work until it is done, so the GUI reads them only once it is.
//
// A lock may not have told its identity (the lock API leaves its serial number all 0xFF): such an
// entry knows only its device path and why the lock could not be identified, has no serial
// number, and is not opened, since locks of unknown identity cannot be told apart.
class LockEntry {
public:
    explicit LockEntry(const st_vk_lock_desc &descriptor);

    // Every operation below returns 0 or a status with the class bits set. Each reload first
    // makes sure the lock is open and issues one command; when it fails, its field keeps the
    // value it had before the command (capacities, time and flags are cleared first, the housing
    // number emptied).
    // An entry whose identity was not read does not open: its identify failure, else
    // VK_ERROR_BAD_DEVICE_INFOMATION.
    uint32_t ensureOpen();
    // Everything, in the order the lock expects to be asked, each item and the status block once;
    // individual failures leave their fields as the reloads do. A lock whose identity was not read
    // is first asked who it is, over its own path; until it tells, nothing else is read.
    void loadAll();
    // Closes the handle and opens the lock anew, reading everything again: for a lock that left
    // and came back, whose old handle leads nowhere, or one that would not open before.
    void reopen();
    // Takes the identity the enumeration has now read for the lock at this entry's path, and
    // forgets everything read before: the caller reads it all again (loadAll).
    void identify(const st_vk_lock_desc &descriptor);
    // Whether the lock still answers on the handle; false when none is open.
    bool answers();
    // The same for a handle taken from an entry, from any thread.
    static bool answersOn(uint32_t handle);
    // The tries the lock has left for a PIN (VK_PIN_USER or VK_PIN_DEVELOPER), where the lock
    // tells them; 0 or a status with the class bits.
    uint32_t readTriesLeft(uint8_t pinType, uint16_t &tries);

    uint32_t reloadPid();
    uint32_t reloadUserLock();
    uint32_t reloadHousingNumber();
    uint32_t reloadFirmwareVersion();
    uint32_t reloadTotalCapacity();
    uint32_t reloadFreeCapacity();
    uint32_t reloadProductionTime();
    // Both verified flags, from one status block.
    uint32_t reloadVerifiedPins();
    // The developer-PIN-changed flag and the user PIN flag, from one item.
    uint32_t reloadPinFlags();
    // Empty unless the listing succeeds.
    uint32_t reloadFiles();

    // The queue on which device work on this lock runs.
    LockWorker &worker() const { return *worker_; }
    // The same queue, kept alive by whoever holds it: the list closes a handle of an entry it let
    // go of on it.
    std::shared_ptr<LockWorker> sharedWorker() const { return worker_; }
    uint32_t handle() const { return handle_; }
    // The status of the last open that failed; 0 while the lock is open or was never tried.
    uint32_t openFailure() const { return openFailure_; }
    const st_vk_lock_desc &descriptor() const { return descriptor_; }
    // Whether the enumeration read the lock's serial number and PID.
    bool identityRead() const { return identityRead_; }
    // Why the lock could not tell its identity when last asked (a status with class bits); 0 when
    // it did, or while it was not asked.
    uint32_t identifyFailure() const { return identifyFailure_; }
    // The device path the lock is reached by.
    QString path() const;
    // What identifies the lock among those attached: its serial number, or, while that is not
    // read, its device path.
    QString identityKey() const;
    // Whether the lock gave this item when last asked.
    bool hasRead(LockInfo info) const { return (read_ & static_cast<uint32_t>(info)) != 0; }
    uint32_t pid() const { return descriptor_.pid; }
    // A lock of the simulator, not a device on the bus.
    bool isSimulated() const { return (descriptor_.flags & VK_LOCK_SIMULATED) != 0; }
    // Empty while the identity is not read.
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
    // Asks the lock who it is and takes its identity; 0 or a status with class bits.
    uint32_t identifyOnItsOwn();
    // Keeps whether the item was read; passes the status on.
    uint32_t noteRead(LockInfo info, uint32_t status);
    void closeHandle();

    std::shared_ptr<LockWorker> worker_ = std::make_shared<LockWorker>();
    uint32_t handle_ = 0;
    uint32_t openFailure_ = 0;
    st_vk_lock_desc descriptor_;
    bool identityRead_;
    uint32_t identifyFailure_ = 0;
    uint32_t read_ = 0;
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
