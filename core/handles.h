// Device handles: numbers that stand for live device objects, each handed
// out once.
#ifndef VELKOR_CORE_HANDLES_H
#define VELKOR_CORE_HANDLES_H

#include "dev.h"

namespace core {

// A device object in use by one call; it is not closed while the use lasts.
class DeviceUse {
public:
    DeviceUse() = default;
    DeviceUse(R4HANDLE handle, QXDevice *device) : handle_(handle), device_(device) {}
    DeviceUse(DeviceUse &&other) noexcept : handle_(other.handle_), device_(other.device_) {
        other.device_ = nullptr;
    }
    DeviceUse &operator=(DeviceUse &&) = delete;
    DeviceUse(const DeviceUse &) = delete;
    DeviceUse &operator=(const DeviceUse &) = delete;
    ~DeviceUse();

    QXDevice *get() const { return device_; }
    explicit operator bool() const { return device_ != nullptr; }
    // Leaves the use standing past this object, until handles_Retake takes it
    // back: a close waits for it meanwhile.
    void keep();

private:
    R4HANDLE handle_ = 0;
    QXDevice *device_ = nullptr;
};

// Makes a new object reachable through its handle. VK_ERROR_NOT_ENOUGH_MEMORY.
uint32_t handles_Register(QXDevice *device, R4HANDLE *handle);
// The live object behind a handle, or nothing for 0, a handle never handed out,
// or one being closed or closed. Handles are looked up, never dereferenced.
DeviceUse handles_Use(R4HANDLE handle);
// A use that DeviceUse::keep left standing on an object that `keeper` accepts
// as its own, taken back (also while a close waits for it); nothing when none
// stands or it is not the caller's.
DeviceUse handles_Retake(R4HANDLE handle, bool (*keeper)(const QXDevice &device));
// Takes a handle out of service and waits until calls in flight on it are
// done; returns its object, now owned by the caller, or nullptr.
QXDevice *handles_Retire(R4HANDLE handle);

} // namespace core

#endif
