// The log hook's side inside the library: lines for the program's hook (see
// vk_set_log_handler), never with a payload byte in them.
#ifndef VELKOR_LOCKAPI_LOG_H
#define VELKOR_LOCKAPI_LOG_H

#include "lockapi/vk_api.h"

#include <chrono>
#include <cstdint>

namespace vk {

using LogClock = std::chrono::steady_clock;

// One command record and its answer: the handle it went over, the record's
// entry type and header word (opcode, flag, payload length), the status the
// exchange ended with, the reply data length and when it began.
void log_exchange(uint32_t handle, uint32_t entry_type, uint32_t header_word, uint32_t status,
                  uint32_t reply_length, LogClock::time_point started) noexcept;

// The calls around the exchanges, at the detail level.
void log_open(const st_vk_lock_desc &desc, uint32_t mode, uint32_t status, uint32_t handle,
              LogClock::time_point started) noexcept;
void log_close(uint32_t handle, uint32_t status, LogClock::time_point started) noexcept;
// An enumeration or identification: the call's name and how many locks it had.
void log_listing(const char *call, uint32_t count, uint32_t status, LogClock::time_point started) noexcept;

} // namespace vk

#endif
