#include "handles.h"

#include "base/vk_status.h"

#include <condition_variable>
#include <mutex>
#include <new>
#include <unordered_map>

namespace core {

namespace {

// Handles are addresses scrambled with the same value that marks live objects.
constexpr uintptr_t kHandleMask = kDeviceMagic;

struct Registry {
    struct Entry {
        uint32_t uses = 0;
        bool retiring = false;
    };
    std::mutex lock;
    std::condition_variable idle;
    std::unordered_map<QXDevice *, Entry> live;
};

// Created at first use and never destroyed, so handles can still be closed
// from other objects' destructors at exit.
Registry *registry() {
    static Registry *const instance = new (std::nothrow) Registry;
    return instance;
}

QXDevice *objectOf(R4HANDLE handle) {
    return reinterpret_cast<QXDevice *>(handle ^ kHandleMask);
}

} // namespace

DeviceUse::~DeviceUse() {
    if (device_ == nullptr) {
        return;
    }
    Registry &r = *registry();
    const std::lock_guard<std::mutex> held(r.lock);
    Registry::Entry &entry = r.live.find(device_)->second; // in use, so still live
    if (--entry.uses == 0 && entry.retiring) {
        r.idle.notify_all();
    }
}

uint32_t handles_Register(QXDevice *device, R4HANDLE *handle) {
    Registry *r = registry();
    if (r == nullptr) {
        return VK_ERROR_NOT_ENOUGH_MEMORY;
    }
    const std::lock_guard<std::mutex> held(r->lock);
    try {
        r->live.emplace(device, Registry::Entry{});
    } catch (const std::bad_alloc &) {
        return VK_ERROR_NOT_ENOUGH_MEMORY;
    }
    *handle = reinterpret_cast<uintptr_t>(device) ^ kHandleMask;
    return VK_SUCCESS;
}

DeviceUse handles_Use(R4HANDLE handle) {
    Registry *r = registry();
    if (r == nullptr || handle == 0) {
        return DeviceUse();
    }
    const std::lock_guard<std::mutex> held(r->lock);
    // Only an object found among the live ones is looked at.
    const auto found = r->live.find(objectOf(handle));
    if (found == r->live.end() || found->second.retiring || found->first->magic != kDeviceMagic) {
        return DeviceUse();
    }
    ++found->second.uses;
    return DeviceUse(found->first);
}

QXDevice *handles_Retire(R4HANDLE handle) {
    Registry *r = registry();
    if (r == nullptr || handle == 0) {
        return nullptr;
    }
    std::unique_lock<std::mutex> held(r->lock);
    const auto found = r->live.find(objectOf(handle));
    if (found == r->live.end() || found->second.retiring) {
        return nullptr;
    }
    QXDevice *device = found->first;
    Registry::Entry &entry = found->second; // stays put while others are added
    entry.retiring = true;
    r->idle.wait(held, [&entry] { return entry.uses == 0; });
    r->live.erase(device);
    return device;
}

} // namespace core
