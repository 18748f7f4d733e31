// Exclusive use of a device across several requests.
#include "base/vk_status.h"
#include "core/dev_exclusive.h"
#include "handles.h"
#include "request.h"
#include "trace.h"

namespace {

using namespace core;

// Begins and ends one thread's exclusive use of a device handle. Begin takes the device's writer
// lock, records the calling thread as owner and keeps the handle's use standing, so a close waits.
// End takes that kept use back only for the owning thread, clears the owner and releases the
// writer lock.
bool heldByThisThread(const QXDevice &device) {
    return device.exclusive_owner.load() == std::this_thread::get_id();
}

} // namespace

extern "C" uint32_t dev_BeginExclusiveUse(R4HANDLE handle) {
    CORE_TRACE_ENTER("dev_BeginExclusiveUse", {"handle", handle});
    DeviceUse use = handles_Use(handle);
    if (!use) {
        return VK_ERROR_INVALID_HANDLE;
    }
    QXDevice &device = *use.get();
    if (heldByThisThread(device)) {
        return VK_ERROR_ALREADY_TEMP_EXCLUSIVELY_USING;
    }
    if (const uint32_t status = acquireWriter(device.comm.locks); status != VK_SUCCESS) {
        return status;
    }
    device.exclusive_owner = std::this_thread::get_id();
    use.keep();
    return VK_SUCCESS;
}

extern "C" uint32_t dev_EndExclusiveUse(R4HANDLE handle) {
    CORE_TRACE_ENTER("dev_EndExclusiveUse", {"handle", handle});
    const DeviceUse use = handles_Retake(handle, heldByThisThread);
    if (!use) {
        // A failed retake on a live handle means this thread holds no exclusive use of it.
        return handles_Use(handle) ? VK_ERROR_NOT_TEMP_EXCLUSIVELY_USING : VK_ERROR_INVALID_HANDLE;
    }
    QXDevice &device = *use.get();
    device.exclusive_owner = std::thread::id();
    return releaseWriter(device.comm.locks);
}
