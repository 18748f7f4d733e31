#include "handles.h"

#include "base/vk_status.h"

#include <condition_variable>
#include <mutex>
#include <new>
#include <unordered_map>

namespace core {

namespace {

// Handles are numbers handed out once each, never addresses: an object made
// where a closed one stood gets a new handle, so a stale handle stays invalid
// for as long as the process lives. They start away from small numbers, so a
// stray index or count is not taken for one.
constexpr R4HANDLE kFirstHandle = 0x51D0000;

struct Registry {
    struct Entry {
        QXDevice *device = nullptr;
        uint32_t uses = 0;
        uint32_t kept = 0; // uses left standing by DeviceUse::keep
        bool retiring = false;
    };
    std::mutex lock;
    std::condition_variable idle;
    std::unordered_map<R4HANDLE, Entry> live;
    R4HANDLE next = kFirstHandle;
};

// Created at first use and never destroyed, so handles can still be closed
// from other objects' destructors at exit.
Registry *registry() {
    static Registry *const instance = new (std::nothrow) Registry;
    return instance;
}

} // namespace

DeviceUse::~DeviceUse() {
    if (device_ == nullptr) {
        return;
    }
    Registry &r = *registry();
    const std::lock_guard<std::mutex> held(r.lock);
    Registry::Entry &entry = r.live.find(handle_)->second; // in use, so still live
    if (--entry.uses == 0 && entry.retiring) {
        r.idle.notify_all();
    }
}

void DeviceUse::keep() {
    if (device_ == nullptr) {
        return;
    }
    Registry &r = *registry();
    const std::lock_guard<std::mutex> held(r.lock);
    ++r.live.find(handle_)->second.kept;
    device_ = nullptr;
}

uint32_t handles_Register(QXDevice *device, R4HANDLE *handle) {
    Registry *r = registry();
    if (r == nullptr) {
        return VK_ERROR_NOT_ENOUGH_MEMORY;
    }
    const std::lock_guard<std::mutex> held(r->lock);
    try {
        r->live.emplace(r->next, Registry::Entry{device, 0, 0, false});
    } catch (const std::bad_alloc &) {
        return VK_ERROR_NOT_ENOUGH_MEMORY;
    }
    *handle = r->next++;
    return VK_SUCCESS;
}

DeviceUse handles_Use(R4HANDLE handle) {
    Registry *r = registry();
    if (r == nullptr || handle == 0) {
        return DeviceUse();
    }
    const std::lock_guard<std::mutex> held(r->lock);
    const auto found = r->live.find(handle);
    if (found == r->live.end() || found->second.retiring) {
        return DeviceUse();
    }
    ++found->second.uses;
    return DeviceUse(handle, found->second.device);
}

DeviceUse handles_Retake(R4HANDLE handle, bool (*keeper)(const QXDevice &device)) {
    Registry *r = registry();
    if (r == nullptr || handle == 0) {
        return DeviceUse();
    }
    const std::lock_guard<std::mutex> held(r->lock);
    const auto found = r->live.find(handle);
    if (found == r->live.end() || found->second.kept == 0 || !keeper(*found->second.device)) {
        return DeviceUse();
    }
    --found->second.kept;
    return DeviceUse(handle, found->second.device);
}

QXDevice *handles_Retire(R4HANDLE handle) {
    Registry *r = registry();
    if (r == nullptr || handle == 0) {
        return nullptr;
    }
    std::unique_lock<std::mutex> held(r->lock);
    const auto found = r->live.find(handle);
    if (found == r->live.end() || found->second.retiring) {
        return nullptr;
    }
    Registry::Entry &entry = found->second; // stays put while others are added
    entry.retiring = true;
    r->idle.wait(held, [&entry] { return entry.uses == 0; });
    QXDevice *device = entry.device;
    r->live.erase(handle);
    return device;
}

} // namespace core
