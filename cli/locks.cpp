/*
 * Finds the attached locks, picks the ones a command names, and turns the lock API's statuses into
 * Failures. attachedLocks enumerates, asks the unreadable locks who they are, and keeps one
 * descriptor per serial. selectedAmong filters by serial or PID, matching adds the no-match error,
 * and selectOneLock or selectLocks sit on top of it. A chosen descriptor is then opened through
 * OpenLock and checkOpen. verifyPinsFor verifies PINs on that handle through checkPin, which asks
 * triesLeftNote for the tries left after a wrong or blocked PIN.
 */
#include "locks.h"

#include "failure.h"
#include "lock_info.h"
#include "pins.h"
#include "status_names.h"
#include "text_formats.h"

#include <algorithm>
#include <cstring>
#include <set>

namespace {

// The lock API enumerates at most this many.
constexpr uint32_t kMaxLocks = 128;

// The candidates that selectOneLock lists when several locks match.
nlohmann::ordered_json identities(const std::vector<AttachedLock> &locks) {
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const AttachedLock &lock : locks) {
        list.push_back(lockIdentity(lock.desc));
    }
    return list;
}

// The locks that the serial or PID names; all when neither is given.
std::vector<AttachedLock> matching(const LockSelection &selection) {
    // Counted before the selection: any serial or PID drops every unidentified lock, so the error
    // can still say that some locks were not asked. With 2 such locks and no match for --pid, it
    // ends "(2 attached locks could not be identified)".
    std::vector<AttachedLock> locks = attachedLocks();
    const auto unidentified = std::count_if(locks.begin(), locks.end(),
                                            [](const AttachedLock &lock) { return !identified(lock.desc); });
    locks = selectedAmong(std::move(locks), selection);
    if (locks.empty()) {
        // Without a selection nothing is dropped, so an empty list there means no lock at all and
        // the count is 0.
        const std::string unknown = unidentified == 0 ? std::string()
                                                      : " (" + std::to_string(unidentified) +
                                                            " attached locks could not be identified)";
        throw Failure::noLock(
            selection.serial ? "no attached lock has the serial " + *selection.serial + unknown
            : selection.pid  ? "no attached lock has the PID " + pidText(*selection.pid) + unknown
                             : "no lock attached");
    }
    return locks;
}

} // namespace

std::vector<AttachedLock> attachedLocks() {
    // Zeroed descriptors: a slot the enumeration leaves as it was reads as unidentified.
    std::vector<st_vk_lock_desc> found(kMaxLocks, st_vk_lock_desc{});
    uint32_t count = 0;
    check(vk_enum_locks(found.data(), kMaxLocks, &count), "listing the locks");
    // The count may be larger than the buffer; only kMaxLocks descriptors were filled.
    found.resize(std::min(count, kMaxLocks));
    if (found.empty()) {
        return {};
    }
    // Taken before the identification, which works on the same descriptors: this is the lock the
    // enumeration stopped at, as it saw it.
    const auto stop = std::find_if(found.begin(), found.end(),
                                   [](const st_vk_lock_desc &lock) { return !identified(lock); });
    const std::string stoppedAt = stop != found.end() ? pathOf(*stop) : std::string();
    // One status per descriptor, 0 for a lock that was identified.
    std::vector<uint32_t> statuses(found.size(), 0);
    check(vk_identify_locks(found.data(), static_cast<uint32_t>(found.size()), statuses.data()),
          "identifying the locks");
    std::vector<AttachedLock> locks;
    std::set<std::string> serials;
    for (size_t i = 0; i < found.size(); ++i) {
        const st_vk_lock_desc &lock = found[i];
        // An unidentified lock has no serial to compare, so it is always kept. A serial seen
        // already is the same lock over another link, and the first one enumerated stays.
        if (!identified(lock) || serials.insert(serialOf(lock)).second) {
            // Only locks strictly after the one that stopped the enumeration get its path. With
            // the stop at index 2, locks 3 onward carry it and lock 2 itself does not.
            const bool after = stop != found.end() && i > static_cast<size_t>(stop - found.begin());
            locks.push_back({lock, statuses[i], after ? stoppedAt : std::string()});
        }
    }
    return locks;
}

std::vector<AttachedLock> selectedAmong(std::vector<AttachedLock> locks, const LockSelection &selection) {
    locks.erase(std::remove_if(locks.begin(), locks.end(),
                               [&](const AttachedLock &attached) {
                                   const st_vk_lock_desc &lock = attached.desc;
                                   // No selection keeps every lock, unidentified ones included.
                                   // Any selection drops unidentified locks, and each criterion
                                   // given must match.
                                   return (selection.serial || selection.pid) &&
                                          (!identified(lock) ||
                                           (selection.serial && serialOf(lock) != *selection.serial) ||
                                           (selection.pid && lock.pid != *selection.pid));
                               }),
                locks.end());
    return locks;
}

bool identified(const st_vk_lock_desc &lock) {
    // The enumeration leaves the details of a lock it could not ask as they were, or marks them
    // all ones.
    const auto all = [&](uint8_t value) {
        return std::all_of(std::begin(lock.device_id), std::end(lock.device_id),
                           [value](uint8_t byte) { return byte == value; });
    };
    // A serial of all zeros or all 0xFF bytes means the lock was not read.
    return !all(0x00) && !all(0xFF);
}

std::string serialOf(const st_vk_lock_desc &lock) {
    return serialText(lock.device_id);
}

bool simulated(const st_vk_lock_desc &lock) {
    return (lock.flags & VK_LOCK_SIMULATED) != 0;
}

std::string pathOf(const st_vk_lock_desc &lock) {
    // Bounded by the array: a path that fills it has no terminating zero.
    return std::string(lock.path, ::strnlen(lock.path, sizeof lock.path));
}

// Only link kinds 1 and 3 have names; every other value is "unknown".
const char *linkName(uint32_t linkKind) {
    switch (linkKind) {
    case 1:
        return "hid";
    case 3:
        return "usb";
    default:
        return "unknown";
    }
}

nlohmann::ordered_json lockIdentity(const st_vk_lock_desc &lock) {
    const bool known = identified(lock);
    // Without identification the serial and PID are JSON null, not the bytes the descriptor
    // happens to hold.
    return {{"serial", known ? nlohmann::ordered_json(serialOf(lock)) : nlohmann::ordered_json()},
            {"pid", known ? nlohmann::ordered_json(pidText(lock.pid)) : nlohmann::ordered_json()},
            {"link", linkName(lock.link_kind)},
            {"path", pathOf(lock)},
            {"simulated", simulated(lock)}};
}

st_vk_lock_desc selectOneLock(const LockSelection &selection) {
    const std::vector<AttachedLock> locks = matching(selection);
    // Never the first of several: a command on one lock must not land on another.
    if (locks.size() > 1) {
        // With a PID only the serial can tell the candidates apart; without a selection either
        // option can.
        throw Failure::noLock(selection.pid
                                  ? std::to_string(locks.size()) + " locks have the PID " +
                                        pidText(*selection.pid) + "; choose one with --lock SERIAL:"
                                  : std::to_string(locks.size()) +
                                        " locks attached; choose one with --lock SERIAL or --pid PID:",
                              identities(locks));
    }
    const AttachedLock &only = locks.front();
    // Possible only without a selection, since any serial or PID drops unidentified locks.
    if (!identified(only.desc)) {
        const uint32_t status = only.identifyStatus;
        // The status from the identification picks the reason: denied access, one of the busy
        // statuses, or a lock that gave no answer.
        const char *why = status == VK_ERROR_SYSTEM_FILE_INVALID_ACCESS ? " may not be opened by this user"
                          : openFailureWord(status) != nullptr ? " is busy: another program is using it"
                                                               : " did not tell its serial and PID";
        throw Failure::noLock("the attached lock at " + pathOf(only.desc) + why + ": " + statusLine(status));
    }
    return only.desc;
}

std::vector<AttachedLock> selectLocks(const LockSelection &selection) {
    return matching(selection);
}

// A handle of 0 stands for no open lock.
OpenLock::~OpenLock() {
    if (handle_ != 0) {
        vk_close(handle_);
    }
}

uint32_t OpenLock::open(const st_vk_lock_desc &lock, uint32_t mode) {
    return vk_open(&lock, mode, &handle_);
}

uint32_t verifyPin(uint32_t handle, PinType type, const char *pin) {
    // The PIN type's underlying value is the byte the lock API takes.
    return vk_verify_pin(handle, static_cast<uint8_t>(type), pin);
}

std::string triesLeftNote(uint32_t handle, PinType type, uint32_t status, nlohmann::ordered_json &extra) {
    PinTries tries;
    // The tries are read only after a wrong or blocked PIN, on the same handle. A failed read, or
    // a PIN without a retry limit, leaves the note empty.
    if ((status != VK_ERROR_PIN && status != VK_ERROR_DEVICE_BLOCK) || readTriesLeft(handle, tries) != 0 ||
        !tries.of(type)) {
        return std::string();
    }
    const uint16_t left = *tries.of(type);
    extra["tries_left"] = left;
    // 0 gives "no tries left", 1 gives "1 try left" and 3 gives "3 tries left".
    return left == 0 ? "no tries left" : std::to_string(left) + (left == 1 ? " try left" : " tries left");
}

void checkPin(uint32_t handle, PinType type, uint32_t status, const std::string &during) {
    if (status != 0) {
        // An empty object, so the failure carries an object even when no tries are known.
        nlohmann::ordered_json extra = nlohmann::ordered_json::object();
        std::string note = triesLeftNote(handle, type, status, extra);
        throw Failure::refused(status, during, std::move(note), std::move(extra));
    }
}

void verifyPinsFor(uint32_t handle, PinBook &pins, PinNeed need) {
    if (need == PinNeed::none) {
        return;
    }
    const bool anyGiven = pins.given(PinType::user) != nullptr || pins.given(PinType::developer) != nullptr;
    // Only one PIN is verified for the developer level, or for any other need when no PIN was
    // given. That PIN comes from the book, which may ask for it.
    if (need == PinNeed::developer || !anyGiven) {
        const PinType type = need == PinNeed::developer ? PinType::developer : PinType::user;
        checkPin(handle, type, verifyPin(handle, type, pins.obtain(type).text()),
                 std::string("verifying the ") + pinTypeName(type) + " PIN");
        return;
    }
    // User first, then developer: the level that the last verification sets is the one left. PINs
    // that were not given are not asked for.
    for (const PinType type : {PinType::user, PinType::developer}) {
        if (const Secret *pin = pins.given(type)) {
            checkPin(handle, type, verifyPin(handle, type, pin->text()),
                     std::string("verifying the ") + pinTypeName(type) + " PIN");
        }
    }
}

// The statuses that the open and the identification report for a lock another program holds, or
// one this user may not open.
const char *openFailureWord(uint32_t status) {
    switch (status) {
    case VK_ERROR_DEVICE_BUSY_TIMEOUT:
    case VK_ERROR_ALREADY_EXCLUSIVELY_LOGIN:
    case VK_ERROR_ALREADY_SHARED_LOGIN:
        return "busy";
    case VK_ERROR_SYSTEM_FILE_INVALID_ACCESS:
        return "access denied";
    default:
        return nullptr;
    }
}

void checkOpen(uint32_t status, const st_vk_lock_desc &lock) {
    if (status == 0) {
        return;
    }
    std::string note;
    // Only denied access names the device path; busy statuses name the other program, and others
    // get no note.
    if (status == VK_ERROR_SYSTEM_FILE_INVALID_ACCESS) {
        note = "access denied: this user may not open the lock's device " + pathOf(lock);
    } else if (const char *word = openFailureWord(status)) {
        note = std::string(word) + ": another program is using the lock";
    }
    throw Failure::refused(status, "opening lock " + serialOf(lock), std::move(note));
}
