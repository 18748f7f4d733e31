// Managing simulated locks: what velkor-sim offers, for tests to use in process.
#ifndef VELKOR_SIM_ADMIN_H
#define VELKOR_SIM_ADMIN_H

#include "sim/sim_dir.h"
#include "sim/sim_state.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vksim {

// Empty when the operation succeeded, else a message for the user.
using AdminError = std::string;

struct NewLock {
    std::string name;
    uint32_t pid = 0;
    uint8_t family = 3;
    uint8_t links = kLinkHid;
    std::optional<Serial> serial; // random when absent
    uint32_t capacity = kFactoryCapacity;
};

AdminError new_lock(const SimDir &dir, const NewLock &lock);
AdminError plug_lock(const SimDir &dir, const std::string &name);
AdminError unplug_lock(const SimDir &dir, const std::string &name);
AdminError delete_lock(const SimDir &dir, const std::string &name);

// Runs `edit` on the lock's whole state in one transaction and writes back
// what changed, unless `edit` returns an error or the result is a state no
// lock can be in.
AdminError edit_lock(const SimDir &dir, const std::string &name,
                     const std::function<AdminError(LockState &)> &edit);
AdminError read_lock(const SimDir &dir, const std::string &name, LockState &state, bool &plugged);

struct LockSummary {
    std::string name;
    bool plugged = false;
    bool damaged = false;
    Identity identity;
};
std::vector<LockSummary> list_locks(const SimDir &dir);

// The lock's state as one JSON object, every secret masked.
std::string lock_json(const std::string &name, bool plugged, const LockState &state);
// The locks `list` shows, as a JSON array.
std::string locks_json(const std::vector<LockSummary> &locks);

// The transcript's lines; with `clear` the transcript is emptied after reading.
AdminError read_transcript(const SimDir &dir, const std::string &name, bool clear, std::string &text);
// How many bytes of transcript the lock keeps.
AdminError set_transcript_limit(const SimDir &dir, const std::string &name, uint32_t bytes);

} // namespace vksim

#endif
