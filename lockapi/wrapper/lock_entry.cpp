/*
 * Implements LockEntry by turning an enumerated descriptor into an entry and opening the lock in
 * shared mode only once its identity is known. Each information item is read through readItem,
 * which opens on demand and checks the reply's length before any field is taken from it. Most
 * reloads record success or failure in read_ through noteRead, so pages can tell a fresh value
 * from a kept one. loadAll first has an unidentified lock name itself over its own path, then runs
 * every reload. Every nonzero status from the lock API passes through lockStatusCode, so it
 * carries VK_STATUS_CLASS.
 */
#include "wrapper/lock_entry.h"

#include "base/little_endian.h"
#include "wrapper/lock_texts.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <iterator>
#include <vector>

namespace {

// Size of the record buffer handed to vk_list_files; a larger count from the lock is clamped to
// it.
constexpr uint32_t kMaxFiles = 100;

} // namespace

uint32_t lockStatusCode(uint32_t apiStatus) {
    // Zero stays zero so callers can keep testing for success. A status that already has the class
    // bits comes out unchanged, since OR adds nothing twice.
    return apiStatus == 0 ? 0 : apiStatus | VK_STATUS_CLASS;
}

bool isReadIdentity(const st_vk_lock_desc &descriptor) {
    return std::any_of(std::begin(descriptor.device_id), std::end(descriptor.device_id),
                       [](uint8_t byte) { return byte != 0xFF; });
}

bool isUserLockKind(uint8_t kind) {
    return !vk_is_control_lock(kind);
}

// Sized for the largest text item, so every item fits. length goes in as the capacity asked for
// and comes back as what the lock returned.
struct LockEntry::ItemReply {
    std::array<uint8_t, VK_INFO_TEXT_CAPACITY> bytes{};
    uint32_t length = 0;
};

// identityRead_ is declared before read_ and serialNumber_, so both initialisers can use it. An
// identified descriptor already carries its PID from the enumeration, so Pid counts as read from
// the start. An unidentified entry gets an empty serial number, which findBySerialNumber relies
// on.
LockEntry::LockEntry(const st_vk_lock_desc &descriptor)
    : descriptor_(descriptor), identityRead_(isReadIdentity(descriptor)),
      read_(identityRead_ ? static_cast<uint32_t>(LockInfo::Pid) : 0),
      serialNumber_(identityRead_ ? serialNumberText(descriptor.device_id) : QString()) {}

QString LockEntry::identityKey() const {
    // The "path:" prefix keeps a path key from ever equalling a serial number, which is
    // hexadecimal digits only.
    return identityRead_ ? serialNumber_ : QStringLiteral("path:") + path();
}

QString LockEntry::path() const {
    // The path may fill its array without a terminator, so its length is bounded by the array.
    const int pathLength = static_cast<int>(::strnlen(descriptor_.path, sizeof descriptor_.path));
    return QString::fromLocal8Bit(descriptor_.path, pathLength);
}

uint32_t LockEntry::ensureOpen() {
    if (handle_ != 0) {
        return 0;
    }
    // Every unread lock carries the same serial number, by which open locks are shared: opening
    // one could hand out the handle of another.
    openFailure_ = identityRead_      ? lockStatusCode(vk_open(&descriptor_, VK_OPEN_SHARED, &handle_))
                   : identifyFailure_ ? identifyFailure_
                                      : lockStatusCode(VK_ERROR_BAD_DEVICE_INFOMATION);
    // A successful vk_open yields 0 here, so openFailure_ returns to 0 once the lock is open.
    return openFailure_;
}

void LockEntry::closeHandle() {
    // A handle of 0 means none is open, so a second close does nothing.
    if (handle_ != 0) {
        vk_close(handle_);
        handle_ = 0;
    }
}

void LockEntry::reopen() {
    // With the handle gone, the first reload's ensureOpen opens the lock anew.
    closeHandle();
    loadAll();
}

void LockEntry::identify(const st_vk_lock_desc &descriptor) {
    // The assignment below sets handle_ to 0, so the old handle must be closed first or nothing
    // could close it later.
    closeHandle();
    // The worker stays: work queued for this lock keeps to its one queue.
    std::shared_ptr<LockWorker> worker = worker_;
    *this = LockEntry(descriptor);
    // The temporary made a fresh LockWorker of its own; it is dropped here in favour of the queue
    // kept above.
    worker_ = std::move(worker);
}

bool LockEntry::answers() {
    return answersOn(handle_);
}

bool LockEntry::answersOn(uint32_t handle) {
    std::array<uint8_t, VK_STATUS_BLOCK_SIZE> block{};
    // A zero handle short-circuits before any device call. The block's content is discarded: only
    // whether the status read succeeds counts.
    return handle != 0 && vk_get_device_status(handle, block.data()) == 0;
}

uint32_t LockEntry::readTriesLeft(uint8_t pinType, uint16_t &tries) {
    ItemReply reply;
    // The tries item is exactly four bytes; vk_pin_word picks from it the word for the PIN asked
    // about.
    if (const uint32_t status = readItem(VK_INFO_TRIES_LEFT, sizeof(uint32_t), sizeof(uint32_t), reply)) {
        return status;
    }
    tries = vk_pin_word(reply.bytes.data(), pinType);
    return 0;
}

uint32_t LockEntry::noteRead(LockInfo info, uint32_t status) {
    // The bit is cleared on failure, so hasRead reflects the last attempt only.
    if (status == 0) {
        read_ |= static_cast<uint32_t>(info);
    } else {
        read_ &= ~static_cast<uint32_t>(info);
    }
    return status;
}

uint32_t LockEntry::identifyOnItsOwn() {
    // Works on a copy, so a failed identification leaves descriptor_ as it was.
    st_vk_lock_desc descriptor = descriptor_;
    uint32_t status = 0;
    if (const uint32_t refused = vk_identify_locks(&descriptor, 1, &status)) {
        // A refused call outranks the per-lock status it might have set.
        status = refused;
    }
    if (status == 0 && !isReadIdentity(descriptor)) {
        status = VK_ERROR_BAD_DEVICE_INFOMATION; // a lock whose identifier is all 0xFF bytes
    }
    if (status != 0) {
        identifyFailure_ = lockStatusCode(status);
        return identifyFailure_;
    }
    // identify rebuilds the entry, which also resets identifyFailure_ to 0.
    identify(descriptor);
    return 0;
}

void LockEntry::loadAll() {
    // On failure nothing else is read, and ensureOpen reports identifyFailure_ from then on.
    if (!identityRead_ && identifyOnItsOwn() != 0) {
        return;
    }
    reloadPid();
    reloadUserLock();
    reloadHousingNumber();
    reloadFirmwareVersion();
    reloadTotalCapacity();
    reloadFreeCapacity();
    reloadFiles();
    reloadProductionTime();
    reloadVerifiedPins();
    reloadPinFlags();
}

uint32_t LockEntry::readItem(uint8_t item, uint32_t capacity, uint32_t minimumLength, ItemReply &reply) {
    if (const uint32_t status = ensureOpen()) {
        return status;
    }
    reply.length = capacity;
    if (const uint32_t status = vk_get_device_info(handle_, item, reply.bytes.data(), &reply.length)) {
        return lockStatusCode(status);
    }
    // The length comes from the lock: never trust it beyond what was asked for.
    if (reply.length < minimumLength || reply.length > capacity) {
        // For a u32 item, capacity and minimum are both 4, so a reply of 3 or 5 bytes is rejected
        // before any byte is read.
        return lockStatusCode(VK_ERROR_RET_DATA_FORMAT);
    }
    return 0;
}

uint32_t LockEntry::readU32Item(uint8_t item, uint32_t &value) {
    ItemReply reply;
    if (const uint32_t status = readItem(item, sizeof(uint32_t), sizeof(uint32_t), reply)) {
        return status;
    }
    // The four reply bytes are decoded little-endian.
    value = base::loadLe32(reply.bytes.data());
    return 0;
}

uint32_t LockEntry::readByteItem(uint8_t item, uint8_t &value) {
    ItemReply reply;
    if (const uint32_t status = readItem(item, 1, 1, reply)) {
        return status;
    }
    value = reply.bytes[0];
    return 0;
}

uint32_t LockEntry::readVerifiedPinLevel(uint8_t &level) {
    if (const uint32_t status = ensureOpen()) {
        return status;
    }
    std::array<uint8_t, VK_STATUS_BLOCK_SIZE> block{};
    if (const uint32_t status = vk_get_device_status(handle_, block.data())) {
        return lockStatusCode(status);
    }
    // The single level read here is what reloadVerifiedPins compares against VK_PIN_USER and
    // VK_PIN_DEVELOPER.
    level = vk_status_verified_pin(block.data());
    return 0;
}

uint32_t LockEntry::reloadPid() {
    // readU32Item writes only on success, so a failed read keeps the PID the enumeration gave.
    uint32_t pid = descriptor_.pid;
    const uint32_t status = readU32Item(VK_INFO_PID, pid);
    descriptor_.pid = pid;
    // The PID the enumeration read stays known when the lock does not tell it again.
    return status == 0 ? noteRead(LockInfo::Pid, status) : status;
}

uint32_t LockEntry::reloadUserLock() {
    uint8_t kind = 0;
    const uint32_t status = readByteItem(VK_INFO_LOCK_KIND, kind);
    if (status == 0) {
        userLock_ = isUserLockKind(kind);
    }
    return noteRead(LockInfo::UserLock, status);
}

uint32_t LockEntry::reloadHousingNumber() {
    housingNumber_.clear();
    ItemReply reply;
    // A minimum length of 0 accepts an empty reply as an empty housing number.
    if (const uint32_t status = readItem(VK_INFO_HOUSING_NUMBER, VK_INFO_TEXT_CAPACITY, 0, reply)) {
        return noteRead(LockInfo::HousingNumber, status);
    }
    // Zero-terminated, but a lock's terminator is not counted on.
    const auto *text = reinterpret_cast<const char *>(reply.bytes.data());
    housingNumber_ = QString::fromLocal8Bit(text, static_cast<int>(::strnlen(text, reply.length)));
    return noteRead(LockInfo::HousingNumber, 0);
}

uint32_t LockEntry::reloadFirmwareVersion() {
    ItemReply reply;
    if (const uint32_t status =
            readItem(VK_INFO_FIRMWARE_VERSION, VK_INFO_TEXT_CAPACITY, VK_FIRMWARE_VERSION_LENGTH, reply)) {
        return noteRead(LockInfo::FirmwareVersion, status);
    }
    const uint8_t *bytes = reply.bytes.data();
    firmwareVersion_ = QStringLiteral("%1.%2.%3.%4").arg(bytes[3]).arg(bytes[2]).arg(bytes[1]).arg(bytes[0]);
    return noteRead(LockInfo::FirmwareVersion, 0);
}

uint32_t LockEntry::reloadTotalCapacity() {
    totalCapacity_ = 0;
    // readU32Item leaves the field untouched on failure, so it stays at the 0 set just before.
    return noteRead(LockInfo::TotalCapacity, readU32Item(VK_INFO_TOTAL_CAPACITY, totalCapacity_));
}

uint32_t LockEntry::reloadFreeCapacity() {
    freeCapacity_ = 0;
    return noteRead(LockInfo::FreeCapacity, readU32Item(VK_INFO_FREE_CAPACITY, freeCapacity_));
}

uint32_t LockEntry::reloadProductionTime() {
    productionTime_ = 0;
    uint32_t seconds = 0;
    const uint32_t status = readU32Item(VK_INFO_PRODUCTION_TIME, seconds);
    // seconds is still 0 after a failed read, so the time is 0 too.
    productionTime_ = seconds;
    return noteRead(LockInfo::ProductionTime, status);
}

uint32_t LockEntry::reloadVerifiedPins() {
    userPinVerified_ = false;
    developerPinVerified_ = false;
    uint8_t level = 0;
    const uint32_t status = readVerifiedPinLevel(level);
    // level stays 0 when the read fails, leaving both flags false; a single level can set at most
    // one of them. No LockInfo bit is kept for these flags.
    userPinVerified_ = level == VK_PIN_USER;
    developerPinVerified_ = level == VK_PIN_DEVELOPER;
    return status;
}

uint32_t LockEntry::reloadPinFlags() {
    userPinFlag_ = false;
    developerPinChanged_ = false;
    uint8_t flags = 0;
    const uint32_t status = readByteItem(VK_INFO_PIN_FLAGS, flags);
    // flags stays 0 on failure, so both flags read false.
    userPinFlag_ = (flags & VK_PIN_FLAG_USER) != 0;
    developerPinChanged_ = (flags & VK_PIN_FLAG_DEVELOPER_CHANGED) != 0;
    return status;
}

uint32_t LockEntry::reloadFiles() {
    // Cleared first, so any failure below leaves the list empty.
    files_.clear();
    if (const uint32_t status = ensureOpen()) {
        return status;
    }
    std::vector<st_vk_lock_file_info> records(kMaxFiles, st_vk_lock_file_info{});
    uint32_t count = 0;
    if (const uint32_t status = vk_list_files(handle_, records.data(), kMaxFiles, &count)) {
        return lockStatusCode(status);
    }
    // A lock reporting, say, 120 files keeps only the first 100 records.
    records.resize(std::min(count, kMaxFiles));
    for (const st_vk_lock_file_info &record : records) {
        // The lock's name: at most 16 bytes, whether or not it ends in a zero.
        const int length = static_cast<int>(::strnlen(record.name, sizeof record.name - 1));
        files_.push_back({QString::fromLocal8Bit(record.name, length), record});
    }
    return 0;
}
