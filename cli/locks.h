#ifndef VELKOR_CLI_LOCKS_H
#define VELKOR_CLI_LOCKS_H

#include "lockapi/vk_api.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class PinBook;
enum class PinType : uint8_t;
enum class PinNeed : uint8_t;

// Which locks a command is for: --lock SERIAL or --pid PID, or neither.
struct LockSelection {
    std::optional<std::string> serial; // 32 upper-case hexadecimal digits
    std::optional<uint32_t> pid;
};

// An attached lock as the listing found it.
struct AttachedLock {
    st_vk_lock_desc desc;
    // 0 once identified, else why the lock could not tell its serial and PID when asked on its own.
    uint32_t identifyStatus = 0;
    // The enumeration stops reading at the first lock that fails: for a lock listed after that
    // one, its path.
    std::string listedAfterFailureOf;
};

// The attached locks in enumeration order, one descriptor per lock even when it is reachable over
// two links (the first one enumerated). Every lock the enumeration could not read is asked who it
// is on its own, all at once, so that one lock that does not answer hides no other.
std::vector<AttachedLock> attachedLocks();

// The locks that the serial or PID names; all when neither is given.
std::vector<AttachedLock> selectedAmong(std::vector<AttachedLock> locks, const LockSelection &selection);

// Whether the lock's serial and PID are known. A lock that does not answer has neither; such a
// lock is never opened: the lock API tells opened locks apart by serial.
bool identified(const st_vk_lock_desc &lock);

std::string serialOf(const st_vk_lock_desc &lock);
// Whether the lock is a simulated one, not a device on the bus.
bool simulated(const st_vk_lock_desc &lock);
std::string pathOf(const st_vk_lock_desc &lock);
const char *linkName(uint32_t linkKind); // "hid", "usb", "unknown"
// serial, pid, link, path, simulated: how errors name a lock; serial and pid null when not identified.
nlohmann::ordered_json lockIdentity(const st_vk_lock_desc &lock);

// The one lock a command works on: the lock with the serial, the only lock with the PID, or the
// only attached lock. Failure::noLock when none, or several, match (these listed as candidates),
// and when the only one is not identified.
st_vk_lock_desc selectOneLock(const LockSelection &selection);
// The locks provisioning works on: the lock with the serial, every lock with the PID, or all, the
// unidentified ones included when no choice was made. Failure::noLock when none match.
std::vector<AttachedLock> selectLocks(const LockSelection &selection);

// A lock opened for the length of a command.
class OpenLock {
public:
    OpenLock() = default;
    ~OpenLock();
    OpenLock(const OpenLock &) = delete;
    OpenLock &operator=(const OpenLock &) = delete;

    // 0 or the status of vk_open.
    uint32_t open(const st_vk_lock_desc &lock, uint32_t mode);
    uint32_t handle() const { return handle_; }

private:
    uint32_t handle_ = 0;
};

// Verifies a PIN; 0 or the lock's status.
uint32_t verifyPin(uint32_t handle, PinType type, const char *pin);

// What a wrong or blocked PIN leaves: "3 tries left" (and "tries_left" in `extra`), or empty when
// the status is about something else or the lock does not tell.
std::string triesLeftNote(uint32_t handle, PinType type, uint32_t status, nlohmann::ordered_json &extra);

// Throws Failure::refused unless the status of a verification or change of the PIN is 0; a wrong
// or blocked PIN says how many tries are left.
void checkPin(uint32_t handle, PinType type, uint32_t status, const std::string &during);

// Verifies what the command needs: the user PIN, or the developer PIN, that the run was given, else
// one asked for on the terminal; for the user's level both given PINs (user first, so that the
// developer PIN's level is the one left). Nothing for PinNeed::none, whatever was given: a PIN
// that is not needed is not put at risk. Throws Failure.
void verifyPinsFor(uint32_t handle, PinBook &pins, PinNeed need);

// Throws Failure::refused for a failed open, saying plainly when the lock is busy or this user may
// not open it.
void checkOpen(uint32_t status, const st_vk_lock_desc &lock);

// "busy" (another program holds the lock, or held it for the whole wait), "access denied", or
// nullptr for other statuses.
const char *openFailureWord(uint32_t status);

#endif
