// Opening and closing device handles.
#include "base/guarded.h"
#include "base/vk_status.h"
#include "dev.h"
#include "handles.h"
#include "info.h"
#include "trace.h"

namespace {

using namespace core;

// Reads what an open needs from the lock: the device information word (a
// failure does not matter; one this process read at the node's current plug
// generation is not asked again) and the PID, which must be the expected one:
// another program may have changed it without a replug.
uint32_t checkIdentity(QXDevice &device, uint32_t expected_pid) {
    uint32_t word = 0;
    if (dev_KnownDeviceWord(&device.comm.phy, &word) ||
        info_ReadDeviceWord(&device.comm, &word) == VK_SUCCESS) {
        device.device_info_word = word;
    }
    uint32_t pid = 0;
    const uint32_t status = info_ReadPid(&device.comm, &pid);
    if (status != VK_SUCCESS) {
        return status;
    }
    if (pid != expected_pid) {
        // What this process knew of the lock is out of date.
        dev_ForgetIdentity(device.comm.phy.path);
        return VK_ERROR_NO_PID_DEVICE;
    }
    return VK_SUCCESS;
}

uint32_t openByDevInfo(const DevInfo *record, uint32_t expected_pid, R4HANDLE *handle) {
    CORE_TRACE_ENTER("R4OpenVelkorByDevInfo", {"record", record != nullptr}, {"expected_pid", expected_pid},
                     {"handle", handle != nullptr});
    if (record == nullptr || handle == nullptr) {
        CORE_TRACE_BAD_ARGUMENT("record or handle");
        return VK_ERROR_INVALID_PARAMETER;
    }
    *handle = 0;
    PhyDevice phy{};
    uint32_t status = dev_PhyOfRecord(record, &phy);
    if (status != VK_SUCCESS) {
        CORE_TRACE_BAD_ARGUMENT("record");
        return status;
    }
    QXDevice *device = nullptr;
    status = dev_New(&phy, &device);
    if (status != VK_SUCCESS) {
        return status;
    }
    status = device->comm.phy.open(&device->comm.phy);
    if (status != VK_SUCCESS) {
        dev_Free(device);
        return status;
    }
    status = checkIdentity(*device, expected_pid);
    if (status == VK_SUCCESS) {
        status = handles_Register(device, handle);
    }
    if (status != VK_SUCCESS) {
        device->comm.phy.close(&device->comm.phy);
        dev_Free(device);
    }
    return status;
}

uint32_t closeHandle(R4HANDLE handle) {
    CORE_TRACE_ENTER("R4Close", {"handle", handle});
    QXDevice *device = handles_Retire(handle);
    if (device == nullptr) {
        return VK_ERROR_INVALID_HANDLE;
    }
    return dev_Close(device);
}

} // namespace

extern "C" uint32_t R4OpenVelkorByDevInfo(const DevInfo *record, uint32_t expected_pid, R4HANDLE *handle) {
    return base::guarded(VK_ERROR_NOT_ENOUGH_MEMORY,
                         [&] { return openByDevInfo(record, expected_pid, handle); });
}

extern "C" uint32_t R4Close(R4HANDLE handle) {
    return base::guarded(VK_ERROR_NOT_ENOUGH_MEMORY, [&] { return closeHandle(handle); });
}
