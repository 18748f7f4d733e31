#ifndef VELKOR_CLI_LOCK_INFO_H
#define VELKOR_CLI_LOCK_INFO_H

#include "lockapi/vk_api.h"
#include "pins.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>

// What list shows of a lock.
struct LockSummary {
    uint32_t pid = 0;
    std::string firmware; // "2.3.0.1"
    uint32_t totalBytes = 0;
    uint32_t freeBytes = 0;
    bool developerPinChanged = false;
};

// Tries left of each PIN; none for a PIN without a retry limit.
struct PinTries {
    std::optional<uint16_t> user;
    std::optional<uint16_t> developer;
    std::optional<uint16_t> of(PinType type) const { return type == PinType::user ? user : developer; }
};

// What info adds.
struct LockDetails {
    LockSummary summary;
    uint32_t productionTime = 0; // seconds since 1970
    std::string housingNumber;
    bool userLock = true; // false for a control lock
    bool userPinChanged = false;
    uint8_t verifiedPinLevel = 0; // 0 none, 1 user, 2 developer
    PinTries triesLeft;
};

// 0 or the first failing status; every length the lock answers is checked. The summary's PID is
// not read: the listing read it, and the open checked it.
uint32_t readLockSummary(uint32_t handle, LockSummary &summary);
uint32_t readLockDetails(uint32_t handle, LockDetails &details);
// The PID (information item 0).
uint32_t readPid(uint32_t handle, uint32_t &pid);
// Tries left of both PINs (information item 8).
uint32_t readTriesLeft(uint32_t handle, PinTries &tries);
// The retry limit a PIN has now, as vk_change_pin takes it (1 to 15, 0 for none), from the status
// block, where the locks of this family keep both limits after the tries left. Empty when the
// lock's words there are not a retry limit: then it cannot be read.
uint32_t readRetryLimit(uint32_t handle, PinType type, std::optional<uint16_t> &limit);
// Whether each PIN differs from its factory value (information item 7).
uint32_t readPinsChanged(uint32_t handle, bool &userPinChanged, bool &developerPinChanged);

nlohmann::ordered_json summaryJson(const st_vk_lock_desc &lock, const LockSummary &summary);
nlohmann::ordered_json detailsJson(const st_vk_lock_desc &lock, const LockDetails &details);
std::string detailsText(const st_vk_lock_desc &lock, const LockDetails &details);

#endif
