// The device-access core as the lock command API calls it, answered by a
// script instead of a lock: opens, logins and exclusive uses succeed, and each
// request to the resident program gets what the script hands out for it, a
// reply record (the 8-byte header and data, as a lock's program sends them)
// or a failure of the core. The lock API's own code runs unchanged on top, so
// its handling of every reply can be driven from tests and fuzzers.
#ifndef VELKOR_TESTS_LOCKAPI_SCRIPTED_CORE_H
#define VELKOR_TESTS_LOCKAPI_SCRIPTED_CORE_H

#include <cstdint>
#include <functional>
#include <vector>

namespace scripted {

struct Reply {
    uint32_t status = 0; // not 0: the core's failure, and no record
    std::vector<uint8_t> record;
};

// Answers one request record of the lock API (8-byte header and payload).
using Script = std::function<Reply(const std::vector<uint8_t> &request)>;

void setScript(Script script);

// A lock API handle on a made-up lock over the script, opened shared (the
// login-mode markers are the platform's, on the file of a simulated lock made
// for them); 0 when the open failed.
uint32_t openLock();

} // namespace scripted

#endif
