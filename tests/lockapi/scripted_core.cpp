/*
 * Supplies the device-access core's C entry points for lock API tests, answering each program
 * request from a script instead of a lock. Opens, logins and exclusive-use calls succeed only for
 * the single fixed handle the fake open hands out, enumeration finds nothing, and identification
 * fails for every device. openLock builds a descriptor that points at a simulated lock made once
 * per process, so the API's login-mode markers have a real node, and opens it shared. The current
 * script sits behind a mutex that QXExecuteTarget holds while the script runs, so a setScript from
 * another thread waits for any answer in progress.
 */
#include "scripted_core.h"

#include "base/vk_status.h"
#include "core/dev_exclusive.h"
#include "core/r4_api.h"
#include "lockapi/vk_api.h"
#include "private_sim_dir.h"
#include "sim/sim_admin.h"

#include <cstdlib>
#include <cstring>
#include <mutex>

namespace {

// The only handle this core ever gives out; every other entry point accepts exactly this value.
constexpr R4HANDLE kCoreHandle = 0x5C1;

std::mutex script_lock;
scripted::Script current_script;

bool open(R4HANDLE handle) {
    return handle == kCoreHandle;
}

// The path of a simulated lock, for the node that carries the login-mode
// markers; the scripted core stands in for everything else of it.
const char *lockPath() {
    // Both statics are set up on the first call only: the private directory and the lock made in
    // it stay for the rest of the process, and a failed make is remembered, so every later call
    // aborts too.
    static const simtest::PrivateSimDir sim("velkor-scripted-core");
    static const bool made = [] {
        vksim::NewLock lock;
        lock.name = "scripted";
        lock.pid = 0x5C1;
        lock.links = vksim::kLinkUsb;
        return sim.ready() && vksim::new_lock(sim.dir(), lock).empty();
    }();
    if (!made) {
        // Aborting here stops the API from opening a path whose simulated node was never made.
        std::abort();
    }
    return "sim:usb:scripted";
}

} // namespace

namespace scripted {

void setScript(Script script) {
    const std::lock_guard<std::mutex> guard(script_lock);
    current_script = std::move(script);
}

uint32_t openLock() {
    st_vk_lock_desc desc{};
    desc.pid = 0x5C1;
    std::memset(desc.device_id, 0x5C, sizeof desc.device_id);
    std::strcpy(desc.path, lockPath());
    desc.link_kind = 3;
    uint32_t handle = 0;
    return vk_open(&desc, VK_OPEN_SHARED, &handle) == VK_SUCCESS ? handle : 0;
}

} // namespace scripted

extern "C" uint32_t R4Enumerate(uint32_t, uint32_t, uint32_t, r4_dev_info *, uint32_t *count) {
    *count = 0;
    return VK_SUCCESS;
}

extern "C" uint32_t R4FindPid(uint32_t, r4_dev_info *) {
    return VK_ERROR_NO_PID_DEVICE;
}

// No lock is ever attached: none can be asked who it is.
extern "C" uint32_t R4Identify(uint32_t, uint32_t count, r4_dev_info *, uint32_t *statuses) {
    for (uint32_t i = 0; i < count; ++i) {
        statuses[i] = VK_ERROR_COMMUNICATION;
    }
    return VK_SUCCESS;
}

extern "C" uint32_t R4OpenVelkorByDevInfo(const r4_dev_info *, uint32_t, R4HANDLE *handle) {
    *handle = kCoreHandle;
    return VK_SUCCESS;
}

extern "C" uint32_t R4Close(R4HANDLE handle) {
    return open(handle) ? VK_SUCCESS : VK_ERROR_INVALID_HANDLE;
}

extern "C" uint32_t QXLogin(R4HANDLE handle, const void *, uint32_t, uint32_t) {
    return open(handle) ? VK_SUCCESS : VK_ERROR_INVALID_HANDLE;
}

extern "C" uint32_t dev_LoginInExclusiveUse(R4HANDLE handle, const void *, uint32_t, uint32_t, uint32_t) {
    return open(handle) ? VK_SUCCESS : VK_ERROR_INVALID_HANDLE;
}

extern "C" uint32_t dev_BeginExclusiveUse(R4HANDLE handle) {
    return open(handle) ? VK_SUCCESS : VK_ERROR_INVALID_HANDLE;
}

extern "C" uint32_t dev_EndExclusiveUse(R4HANDLE handle) {
    return open(handle) ? VK_SUCCESS : VK_ERROR_INVALID_HANDLE;
}

// As the core hands the program's reply field out: its size in
// *output_length, copied only when it fits.
extern "C" uint32_t QXExecuteTarget(R4HANDLE handle, const void *, const void *record, uint32_t record_length,
                                    void *output, uint32_t output_capacity, uint32_t *output_length) {
    if (!open(handle)) {
        return VK_ERROR_INVALID_HANDLE;
    }
    const auto *bytes = static_cast<const uint8_t *>(record);
    scripted::Reply reply;
    {
        const std::lock_guard<std::mutex> guard(script_lock);
        if (current_script) {
            // The request record is copied into a vector for the script; the script's reply is
            // taken while the lock is held.
            reply = current_script(std::vector<uint8_t>(bytes, bytes + record_length));
        } else {
            // With no script set, every program request fails as a communication error and returns
            // no record.
            reply.status = VK_ERROR_COMMUNICATION;
        }
    }
    if (reply.status != VK_SUCCESS) {
        return reply.status;
    }
    *output_length = static_cast<uint32_t>(reply.record.size());
    if (reply.record.size() > output_capacity) {
        return VK_ERROR_INSUFFICIENT_BUFFER;
    }
    // The copy is skipped for an empty record, whose data() may be null.
    if (!reply.record.empty()) {
        std::memcpy(output, reply.record.data(), reply.record.size());
    }
    return VK_SUCCESS;
}
