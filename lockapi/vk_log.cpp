// The log hook: one line per exchange with a lock, for the program that set it.
#include "log.h"

#include "base/guarded.h"
#include "command.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>

namespace vk {

namespace {

// The handler and the context pointer handed back to it on each call; both are read and written
// only while hook_mutex is held.
struct Hook {
    vk_log_handler handler = nullptr;
    void *context = nullptr;
};

// Calls of the hook never overlap: the mutex is held while it runs, so a
// program's hook needs no lock of its own, and once a new hook is set the old
// one is no longer running.
std::mutex &hook_mutex() {
    // A function-local static is built on its first call, so the mutex exists before any caller
    // can reach it.
    static std::mutex mutex;
    return mutex;
}
Hook g_hook;
// Lets wanted() skip all formatting without taking the mutex. It may be stale, so emit checks the
// handler again under the lock.
std::atomic<bool> g_hook_set{false};
// A hook that calls into the library is not told of those calls: telling it
// would wait for the mutex it holds.
thread_local bool t_in_hook = false;

// Marks this thread as running the hook for as long as the handler call lasts. The destructor
// clears the mark even when the handler throws.
class InHook {
public:
    InHook() { t_in_hook = true; }
    ~InHook() { t_in_hook = false; }
    InHook(const InHook &) = delete;
    InHook &operator=(const InHook &) = delete;
};

// True only when a handler is set and this thread is not inside it. Every log_ function checks
// this first, so with no hook nothing is timed or formatted.
bool wanted() {
    return g_hook_set.load(std::memory_order_acquire) && !t_in_hook;
}

// Logging never fails the call it tells of: what goes wrong in it is dropped.
void emit(uint32_t level, const char *line) noexcept {
    try {
        const std::lock_guard<std::mutex> lock(hook_mutex());
        // The handler may have been cleared after wanted() returned true; such a line is dropped.
        if (g_hook.handler == nullptr) {
            return;
        }
        const InHook in_hook;
        g_hook.handler(level, line, g_hook.context);
    } catch (...) {
    }
}

// Opcodes not listed come back as "command"; the line still shows the opcode in hex beside it.
const char *command_name(uint8_t opcode) {
    switch (opcode) {
    case kOpDeviceSwitch:
        return "device switch";
    case kOpDeviceInfo:
        return "device info";
    case kOpDeviceStatus:
        return "device status";
    case kOpVerifyPin:
        return "verify PIN";
    case kOpChangePin:
        return "change PIN";
    case kOpFactoryReset:
        return "factory reset";
    case kOpSetPid:
        return "set PID";
    case kOpFileNameAt:
        return "file name at";
    case kOpCreateFile:
        return "create file";
    case kOpReadFile:
        return "read file";
    case kOpWriteFile:
        return "write file";
    case kOpDeleteFile:
        return "delete file";
    case kOpFileInfo:
        return "file info";
    case kOpSymmetricEncrypt:
        return "symmetric encrypt";
    case kOpSymmetricDecrypt:
        return "symmetric decrypt";
    case kOpRsaEncrypt:
        return "RSA encrypt";
    case kOpRsaDecrypt:
        return "RSA decrypt";
    case kOpSign:
        return "sign";
    case kOpVerify:
        return "verify";
    case kOpHmac:
        return "HMAC";
    default:
        return "command";
    }
}

// "0x0000 VK_SUCCESS", "0xA006 VK_ERROR_PIN", "0x12345678 unknown".
struct StatusText {
    explicit StatusText(uint32_t status) {
        const char *name = vk_status_name(status);
        // Codes above 0xFFFF get eight hex digits and the rest get four. A status with no name is
        // shown as "unknown".
        std::snprintf(text, sizeof text, status > 0xFFFF ? "0x%08X %s" : "0x%04X %s",
                      static_cast<unsigned>(status), name != nullptr ? name : "unknown");
    }
    char text[96];
};

// Elapsed time as a fraction of a millisecond; the log lines print it to three decimals.
double milliseconds_since(LogClock::time_point started) {
    return std::chrono::duration<double, std::milli>(LogClock::now() - started).count();
}

} // namespace

void log_exchange(uint32_t handle, uint32_t entry_type, uint32_t header_word, uint32_t status,
                  uint32_t reply_length, LogClock::time_point started) noexcept {
    if (!wanted()) {
        return;
    }
    const double ms = milliseconds_since(started);
    // The header word packs the opcode in its low byte, the flag in the next byte and the payload
    // length in its top 16 bits. For example, 0x00100112 gives opcode 0x12, flag 0x01 and 16 bytes
    // sent.
    const auto opcode = static_cast<uint8_t>(header_word & 0xFF);
    const unsigned flag = (header_word >> 8) & 0xFF;
    const unsigned sent = header_word >> 16;
    char entry[24] = "";
    // The entry type is named only when it differs from VK_ENTRY_TYPE; otherwise entry stays empty
    // and adds nothing to the line.
    if (entry_type != VK_ENTRY_TYPE) {
        std::snprintf(entry, sizeof entry, " (entry type %u)", static_cast<unsigned>(entry_type));
    }
    char line[256];
    // snprintf cuts an over-long line to fit the buffer rather than failing.
    std::snprintf(line, sizeof line,
                  "handle %u: %s 0x%02X%s flag 0x%02X, %u bytes sent: %s, %u bytes back, %.3f ms",
                  static_cast<unsigned>(handle), command_name(opcode), opcode, entry, flag, sent,
                  StatusText(status).text, static_cast<unsigned>(reply_length), ms);
    emit(VK_LOG_EXCHANGE, line);
}

void log_open(const st_vk_lock_desc &desc, uint32_t mode, uint32_t status, uint32_t handle,
              LogClock::time_point started) noexcept {
    if (!wanted()) {
        return;
    }
    const double ms = milliseconds_since(started);
    char target[300];
    // At most 260 bytes of the path are read, so a path without a terminator is not run past. An
    // empty path means the lock was named by PID alone.
    const int path_length = static_cast<int>(strnlen(desc.path, 260));
    if (path_length > 0) {
        std::snprintf(target, sizeof target, "%.*s", path_length, desc.path);
    } else {
        std::snprintf(target, sizeof target, "PID 0x%08X", static_cast<unsigned>(desc.pid));
    }
    char line[512];
    // The handle is printed as 0 unless the open succeeded.
    std::snprintf(line, sizeof line, "open %s %s: %s, handle %u, %.3f ms", target,
                  mode == VK_OPEN_EXCLUSIVE ? "exclusive" : "shared", StatusText(status).text,
                  status == VK_SUCCESS ? static_cast<unsigned>(handle) : 0u, ms);
    emit(VK_LOG_DETAIL, line);
}

void log_close(uint32_t handle, uint32_t status, LogClock::time_point started) noexcept {
    if (!wanted()) {
        return;
    }
    const double ms = milliseconds_since(started);
    char line[160];
    std::snprintf(line, sizeof line, "close handle %u: %s, %.3f ms", static_cast<unsigned>(handle),
                  StatusText(status).text, ms);
    emit(VK_LOG_DETAIL, line);
}

void log_listing(const char *call, uint32_t count, uint32_t status, LogClock::time_point started) noexcept {
    if (!wanted()) {
        return;
    }
    const double ms = milliseconds_since(started);
    char line[160];
    // Pluralised by count, so a count of 1 gives "1 lock" and 0 gives "0 locks".
    std::snprintf(line, sizeof line, "%s: %s, %u lock%s, %.3f ms", call, StatusText(status).text,
                  static_cast<unsigned>(count), count == 1 ? "" : "s", ms);
    emit(VK_LOG_DETAIL, line);
}

} // namespace vk

// Passing a null handler turns logging off. Because the change takes the mutex, a hook call
// already running finishes before this returns.
extern "C" uint32_t vk_set_log_handler(vk_log_handler handler, void *context) {
    using namespace vk;
    // From inside the hook this would wait for itself.
    if (t_in_hook) {
        return VK_ERROR_PARAM;
    }
    return base::guarded(VK_ERROR_MALLOC_MEMORY, [&] {
        const std::lock_guard<std::mutex> lock(hook_mutex());
        g_hook.handler = handler;
        g_hook.context = context;
        // Stored last, while the mutex is still held; the release store pairs with the acquire
        // load in wanted().
        g_hook_set.store(handler != nullptr, std::memory_order_release);
        return VK_SUCCESS;
    });
}
