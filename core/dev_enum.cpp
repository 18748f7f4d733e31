// Finding the attached locks of a device family.
#include "base/call_deadline.h"
#include "base/guarded.h"
#include "base/vk_status.h"
#include "dev.h"
#include "info.h"
#include "platform/platform.h"
#include "trace.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace core;

constexpr uint32_t kDetailsOn = 1;
constexpr uint32_t kProductFamily = 3;
constexpr uint32_t kReservedWord = 0xFFFFFFFFu;
// Identity word and serial number of a record without details.
constexpr std::size_t kDetailBytes = offsetof(DevInfo, path);
// Locks whose details are read at the same time, each by a thread of its own.
constexpr uint32_t kDetailReaders = 32;

// What a family mask selects; `count` 0 for a mask that selects nothing known.
struct FamilySelection {
    uint32_t first;
    uint32_t count;
};

FamilySelection familiesOf(uint32_t mask) {
    switch (mask) {
    case 0xFFFFFFFFu:
        return {0, 3};
    case 0:
    case 1:
    case 2:
    case 8:
        return {0, 1};
    case 4:
        return {1, 1};
    case 16:
        return {2, 1};
    case 32:
        return {kProductFamily, 1};
    default:
        return {0, 0};
    }
}

bool validLink(uint32_t type) {
    return type == PHY_TYPE_HID || type == PHY_TYPE_USB;
}

// How long a lock's failure to tell its identity stands as its answer for
// R4Identify: the listing that asked it is not made to wait for it twice, and
// a later one asks again.
constexpr auto kFailureKept = std::chrono::milliseconds(PLAT_NAMED_WAIT_LIMIT_MS);

// What this process has read from each device node, with the node's plug
// generation at the time: while the generation stays, the node holds the same
// device, whose identity need not be asked again. Why the lock could not be
// read the last time it was asked, if it could not, is kept beside it.
class IdentityCache {
public:
    struct Known {
        uint64_t generation;
        uint32_t family;
        bool identified;
        uint32_t identity;
        uint32_t device_word;
        uint8_t serial[kSerialSize];
        uint32_t failure; // VK_SUCCESS when the last ask was answered
        std::chrono::steady_clock::time_point failed;
    };

    static IdentityCache &instance() {
        static IdentityCache cache;
        return cache;
    }

    // The identity the node told at `generation`. A lock that was busy since
    // is still the lock it was.
    bool lookup(const char *path, uint64_t generation, uint32_t family, DevInfo &record) {
        Known known{};
        if (!find(path, generation, family, known) || !known.identified) {
            return false;
        }
        record.identity = known.identity;
        std::memcpy(record.serial, known.serial, sizeof record.serial);
        return true;
    }

    // What the node answered the last time it was asked at `generation`: its
    // identity, or in *status why it told nothing, moments ago.
    bool lookupAnswer(const char *path, uint64_t generation, uint32_t family, DevInfo &record,
                      uint32_t &status) {
        Known known{};
        if (!find(path, generation, family, known)) {
            return false;
        }
        if (known.failure != VK_SUCCESS) {
            status = known.failure;
            return std::chrono::steady_clock::now() - known.failed < kFailureKept;
        }
        status = VK_SUCCESS;
        record.identity = known.identity;
        std::memcpy(record.serial, known.serial, sizeof record.serial);
        return true;
    }

    bool lookupDeviceWord(const char *path, uint64_t generation, uint32_t &word) {
        Known known{};
        if (!find(path, generation, kProductFamily, known) || !known.identified) {
            return false;
        }
        word = known.device_word;
        return true;
    }

    void store(const char *path, uint64_t generation, uint32_t family, uint32_t device_word,
               const DevInfo &record) {
        Known known{generation, family, true, record.identity, device_word, {}, VK_SUCCESS, {}};
        std::memcpy(known.serial, record.serial, sizeof known.serial);
        const std::lock_guard<std::mutex> hold(lock_);
        known_[path] = known;
    }

    void storeFailure(const char *path, uint64_t generation, uint32_t family, uint32_t status) {
        const std::lock_guard<std::mutex> hold(lock_);
        Known &known = known_[path];
        if (known.generation != generation || known.family != family) {
            known = Known{generation, family, false, 0, 0, {}, VK_SUCCESS, {}};
        }
        known.failure = status;
        known.failed = std::chrono::steady_clock::now();
    }

    void forget(const char *path) {
        const std::lock_guard<std::mutex> hold(lock_);
        known_.erase(path);
    }

private:
    bool find(const char *path, uint64_t generation, uint32_t family, Known &known) {
        const std::lock_guard<std::mutex> hold(lock_);
        const auto found = known_.find(path);
        if (found == known_.end() || found->second.generation != generation ||
            found->second.family != family) {
            return false;
        }
        known = found->second;
        return true;
    }

    std::mutex lock_;
    std::map<std::string, Known> known_;
};

// The node's plug generation as it was listed, or as it is now for a record
// that did not come from a listing of this process; false when it has none
// to go by.
bool generationOf(const PhyDevice &slot, uint64_t &generation) {
    if (slot.has_generation != 0) {
        generation = slot.generation;
        return true;
    }
    return plat_device_generation(slot.path, &generation) == PLAT_OK;
}

// Identity word and serial number of one lock, read over its own link and
// under its communication mutex; *device_word gets the device information
// word read on the way.
uint32_t askDetails(const PhyDevice &slot, uint32_t family, DevInfo &record, uint32_t &device_word) {
    CommDevice probe{};
    probe.phy = slot;
    uint32_t status = probe.phy.open(&probe.phy);
    if (status != VK_SUCCESS) {
        return status;
    }
    status = commmutex_Create(probe.phy.path, &probe.locks.communication);
    if (status != VK_SUCCESS) {
        probe.phy.close(&probe.phy);
        return status;
    }
    uint8_t serial[kSerialSize] = {};
    status = info_ReadDeviceWord(&probe, &device_word);
    uint32_t word = device_word;
    if (status == VK_SUCCESS && family == kProductFamily) {
        status = info_ReadPid(&probe, &word);
    }
    if (status == VK_SUCCESS) {
        status = info_ReadSerial(&probe, serial);
    }
    commmutex_Destroy(probe.locks.communication);
    const uint32_t closed = probe.phy.close(&probe.phy);
    if (status != VK_SUCCESS) {
        return status;
    }
    record.identity = word;
    std::memcpy(record.serial, serial, sizeof serial);
    return closed;
}

// As askDetails; what the lock told, or why it told nothing, is kept for the
// node's plug generation as it was before the lock was asked, so that a
// device plugged in meanwhile is asked again next time.
uint32_t queryDetails(const PhyDevice &slot, uint32_t family, DevInfo &record) {
    uint64_t generation = 0;
    const bool known = generationOf(slot, generation);
    uint32_t device_word = 0;
    const uint32_t status = askDetails(slot, family, record, device_word);
    if (known && status == VK_SUCCESS) {
        IdentityCache::instance().store(slot.path, generation, family, device_word, record);
    } else if (known) {
        IdentityCache::instance().storeFailure(slot.path, generation, family, status);
    }
    return status;
}

// Reads the details of every slot whose status is still VK_SUCCESS, several
// locks at once: each is asked over its own link and under its own mutex, so
// one lock's exchanges need not wait for another's, and a lock that does not
// answer holds up only the reader that asks it. Each status receives what its
// lock answered; a record is written only when its lock told everything.
void readEach(const PhyDevice *slots, uint32_t count, uint32_t family, DevInfo *records, uint32_t *statuses) {
    std::atomic<uint32_t> next{0};
    const auto call_deadline = base::CallDeadline::current();
    // Nothing thrown may leave a reader's thread: a lock that could not be
    // asked for want of memory answers so. Every reader waits by the deadline
    // of the call it works for.
    const auto readDetails = [&]() noexcept {
        const base::CallDeadline deadline(call_deadline);
        for (uint32_t i = next++; i < count; i = next++) {
            if (statuses[i] == VK_SUCCESS) {
                statuses[i] = base::guarded(VK_ERROR_NOT_ENOUGH_MEMORY,
                                            [&] { return queryDetails(slots[i], family, records[i]); });
            }
        }
    };
    std::vector<std::thread> readers;
    readers.reserve(std::min(count, kDetailReaders));
    for (uint32_t started = 0; started < std::min(count, kDetailReaders); ++started) {
        try {
            readers.emplace_back(readDetails);
        } catch (...) {
            break; // the threads started so far, and this one, read the rest
        }
    }
    readDetails();
    for (std::thread &reader : readers) {
        reader.join();
    }
}

// The details of the first `count` records, all read at once. The first
// failure in record order is answered, and the records after it keep their
// details unknown, as when they are read one after the other.
uint32_t queryAllDetails(const PhyDeviceList &list, uint32_t count, uint32_t family, DevInfo *records) {
    std::vector<uint32_t> statuses(count, VK_SUCCESS);
    readEach(list.slot, count, family, records, statuses.data());
    const auto failed =
        std::find_if(statuses.begin(), statuses.end(), [](uint32_t status) { return status != VK_SUCCESS; });
    if (failed == statuses.end()) {
        return VK_SUCCESS;
    }
    for (auto i = static_cast<uint32_t>(failed - statuses.begin()) + 1; i < count; ++i) {
        std::memset(&records[i], 0xFF, kDetailBytes);
    }
    return *failed;
}

} // namespace

uint32_t dev_Enum(PhyDeviceList *list, uint32_t family, uint32_t *found) {
    CORE_TRACE_ENTER("dev_Enum", {"family", family});
    plat_guid interface_class{};
    uint16_t product_id = 0;
    if (list == nullptr || found == nullptr) {
        CORE_TRACE_BAD_ARGUMENT("list or found");
        return VK_ERROR_INVALID_PARAMETER;
    }
    if (const uint32_t status = link_FamilyParams(family, &interface_class, &product_id);
        status != VK_SUCCESS) {
        CORE_TRACE_BAD_ARGUMENT("family");
        return status;
    }
    *found = 0;
    size_t enumerators = 0;
    const LinkEnumerator *enumerator = link_Enumerators(&enumerators);
    for (size_t i = 0; i < enumerators; ++i) {
        uint32_t appended = 0;
        // A failing enumerator still contributes what it found.
        (void)enumerator[i].enumerate(list, &interface_class, product_id, &appended);
        *found += appended;
    }
    return VK_SUCCESS;
}

uint32_t DeviceEnum(uint32_t family, uint32_t details, uint32_t capacity, DevInfo *records, uint32_t *count) {
    CORE_TRACE_ENTER("DeviceEnum", {"family", family}, {"details", details}, {"capacity", capacity});
    if (count == nullptr || (capacity > 0 && records == nullptr)) {
        CORE_TRACE_BAD_ARGUMENT("records or count");
        return VK_ERROR_INVALID_PARAMETER;
    }
    *count = 0;
    const std::unique_ptr<PhyDeviceList> list(new (std::nothrow) PhyDeviceList{});
    if (!list) {
        return VK_ERROR_NOT_ENOUGH_MEMORY;
    }
    if (const uint32_t status = dev_Enum(list.get(), family, count); status != VK_SUCCESS) {
        return status;
    }
    const uint32_t filled = std::min(*count, capacity);
    for (uint32_t i = 0; i < filled; ++i) {
        const PhyDevice &slot = list->slot[i];
        DevInfo &record = records[i];
        // Details that are not read stay marked as unknown.
        std::memset(&record, 0xFF, kDetailBytes);
        std::memcpy(record.path, slot.path, sizeof record.path);
        record.link_kind = slot.type;
        record.reserved = kReservedWord;
    }
    if (details != kDetailsOn) {
        return VK_SUCCESS;
    }
    uint32_t readable = 0;
    while (readable < filled && validLink(list->slot[readable].type)) {
        ++readable;
    }
    return queryAllDetails(*list, readable, family, records);
}

namespace {

uint32_t enumerateFamilies(uint32_t family_mask, uint32_t details, uint32_t capacity, DevInfo *records,
                           uint32_t *count) {
    CORE_TRACE_ENTER("R4Enumerate", {"family_mask", family_mask}, {"details", details},
                     {"capacity", capacity});
    const FamilySelection families = familiesOf(family_mask);
    if (details > kDetailsOn || capacity == 0 || records == nullptr || count == nullptr ||
        families.count == 0) {
        CORE_TRACE_BAD_ARGUMENT("family_mask, details, capacity, records or count");
        return VK_ERROR_INVALID_PARAMETER;
    }
    uint32_t total = 0;
    uint32_t failure = VK_SUCCESS;
    for (uint32_t family = families.first; family < families.first + families.count; ++family) {
        const uint32_t written = std::min(total, capacity);
        uint32_t found = 0;
        // A family that fails part-way keeps what it found; the next one goes on.
        const uint32_t status = DeviceEnum(family, details, capacity - written, records + written, &found);
        if (failure == VK_SUCCESS) {
            failure = status;
        }
        total += found;
    }
    *count = total;
    return failure;
}

} // namespace

extern "C" uint32_t R4Enumerate(uint32_t family_mask, uint32_t details, uint32_t capacity, DevInfo *records,
                                uint32_t *count) {
    return base::guarded(VK_ERROR_NOT_ENOUGH_MEMORY,
                         [&] { return enumerateFamilies(family_mask, details, capacity, records, count); });
}

namespace {

uint32_t identifyRecords(uint32_t family_mask, uint32_t count, DevInfo *records, uint32_t *statuses) {
    CORE_TRACE_ENTER("R4Identify", {"family_mask", family_mask}, {"count", count});
    const FamilySelection families = familiesOf(family_mask);
    if (families.count != 1 || count > PHY_DEVICE_SLOTS ||
        (count > 0 && (records == nullptr || statuses == nullptr))) {
        CORE_TRACE_BAD_ARGUMENT("family_mask, count, records or statuses");
        return VK_ERROR_INVALID_PARAMETER;
    }
    // Only locks this process has not heard from at their plug generation are asked.
    std::vector<uint32_t> which;
    std::vector<PhyDevice> slots;
    std::vector<DevInfo> asked;
    for (uint32_t i = 0; i < count; ++i) {
        PhyDevice slot{};
        statuses[i] = dev_PhyOfRecord(&records[i], &slot);
        uint64_t generation = 0;
        if (statuses[i] != VK_SUCCESS ||
            (generationOf(slot, generation) &&
             IdentityCache::instance().lookupAnswer(slot.path, generation, families.first, records[i],
                                                    statuses[i]))) {
            continue;
        }
        which.push_back(i);
        slots.push_back(slot);
        asked.push_back(records[i]);
    }
    std::vector<uint32_t> answers(which.size(), VK_SUCCESS);
    readEach(slots.data(), static_cast<uint32_t>(slots.size()), families.first, asked.data(), answers.data());
    for (size_t k = 0; k < which.size(); ++k) {
        statuses[which[k]] = answers[k];
        records[which[k]] = asked[k];
    }
    return VK_SUCCESS;
}

} // namespace

namespace {

// The attached locks of one family, each with its identity as read before at
// its current plug generation; `unknown` gets those read never or at an
// earlier one.
struct Attached {
    std::vector<PhyDevice> slots;
    std::vector<DevInfo> records;
    std::vector<uint32_t> unknown;
};

uint32_t listAttached(uint32_t family, Attached &attached) {
    const std::unique_ptr<PhyDeviceList> list(new (std::nothrow) PhyDeviceList{});
    if (!list) {
        return VK_ERROR_NOT_ENOUGH_MEMORY;
    }
    uint32_t found = 0;
    if (const uint32_t status = dev_Enum(list.get(), family, &found); status != VK_SUCCESS) {
        return status;
    }
    for (uint32_t i = 0; i < std::min<uint32_t>(found, PHY_DEVICE_SLOTS); ++i) {
        const PhyDevice &slot = list->slot[i];
        if (!validLink(slot.type)) {
            continue;
        }
        DevInfo record{};
        std::memset(&record, 0xFF, kDetailBytes);
        std::memcpy(record.path, slot.path, sizeof record.path);
        record.link_kind = slot.type;
        record.reserved = kReservedWord;
        uint64_t generation = 0;
        if (!generationOf(slot, generation) ||
            !IdentityCache::instance().lookup(slot.path, generation, family, record)) {
            attached.unknown.push_back(static_cast<uint32_t>(attached.slots.size()));
        }
        attached.slots.push_back(slot);
        attached.records.push_back(record);
    }
    return VK_SUCCESS;
}

// Asks the locks at `which` for their identity, all at once; one that does not
// answer keeps its identity unknown. The first failure in their order is
// answered.
uint32_t askAttached(Attached &attached, const std::vector<uint32_t> &which, uint32_t family) {
    std::vector<PhyDevice> slots;
    std::vector<DevInfo> records;
    for (uint32_t i : which) {
        slots.push_back(attached.slots[i]);
        records.push_back(attached.records[i]);
    }
    std::vector<uint32_t> statuses(which.size(), VK_SUCCESS);
    readEach(slots.data(), static_cast<uint32_t>(slots.size()), family, records.data(), statuses.data());
    uint32_t failure = VK_SUCCESS;
    for (size_t i = 0; i < which.size(); ++i) {
        if (statuses[i] == VK_SUCCESS) {
            attached.records[which[i]] = records[i];
        } else if (failure == VK_SUCCESS) {
            failure = statuses[i];
        }
    }
    return failure;
}

bool pickPid(const Attached &attached, uint32_t pid, DevInfo &record) {
    const auto match = std::find_if(attached.records.begin(), attached.records.end(),
                                    [&](const DevInfo &known) { return known.identity == pid; });
    if (match == attached.records.end()) {
        return false;
    }
    record = *match;
    return true;
}

uint32_t findPid(uint32_t pid, DevInfo *record) {
    CORE_TRACE_ENTER("R4FindPid", {"pid", pid}, {"record", record != nullptr});
    if (record == nullptr) {
        CORE_TRACE_BAD_ARGUMENT("record");
        return VK_ERROR_INVALID_PARAMETER;
    }
    Attached attached;
    if (const uint32_t status = listAttached(kProductFamily, attached); status != VK_SUCCESS) {
        return status;
    }
    if (attached.slots.empty()) {
        return VK_ERROR_NO_PID_DEVICE;
    }
    // A lock known to have the PID is taken without asking any other lock.
    if (pickPid(attached, pid, *record)) {
        return VK_SUCCESS;
    }
    const uint32_t unknownFailure = askAttached(attached, attached.unknown, kProductFamily);
    if (pickPid(attached, pid, *record)) {
        return VK_SUCCESS;
    }
    // A known lock may have been given another PID since it was read.
    std::vector<uint32_t> known;
    for (uint32_t i = 0; i < attached.slots.size(); ++i) {
        if (std::find(attached.unknown.begin(), attached.unknown.end(), i) == attached.unknown.end()) {
            known.push_back(i);
        }
    }
    const uint32_t knownFailure = askAttached(attached, known, kProductFamily);
    if (pickPid(attached, pid, *record)) {
        return VK_SUCCESS;
    }
    // A lock that could not be asked may be the one: why it could not is the answer.
    return unknownFailure != VK_SUCCESS ? unknownFailure : knownFailure;
}

} // namespace

void dev_ForgetIdentity(const char *path) {
    IdentityCache::instance().forget(path);
}

bool dev_KnownDeviceWord(const PhyDevice *phy, uint32_t *word) {
    uint64_t generation = 0;
    return generationOf(*phy, generation) &&
           IdentityCache::instance().lookupDeviceWord(phy->path, generation, *word);
}

extern "C" uint32_t R4FindPid(uint32_t pid, DevInfo *record) {
    return base::guarded(VK_ERROR_NOT_ENOUGH_MEMORY, [&] { return findPid(pid, record); });
}

extern "C" uint32_t R4Identify(uint32_t family_mask, uint32_t count, DevInfo *records, uint32_t *statuses) {
    return base::guarded(VK_ERROR_NOT_ENOUGH_MEMORY,
                         [&] { return identifyRecords(family_mask, count, records, statuses); });
}
