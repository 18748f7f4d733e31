#include "handle_table.h"

#include "base/vk_status.h"

namespace vk {

LockHandle::LockHandle(R4HANDLE core, const DeviceId &id, uint32_t mode)
    : core_(core), id_(id), mode_(mode), marker_(id, mode) {}

LockHandle::~LockHandle() {
    if (core_ != 0)
        R4Close(core_);
}

HandleTable &HandleTable::instance() {
    // The language makes exactly one, however many threads come first; it is
    // never destroyed, since other threads may still use it during exit.
    static HandleTable *table = new HandleTable;
    return *table;
}

LockHandle *HandleTable::open_object(uint32_t handle) const {
    if (handle == 0 || handle > kHandleSlots)
        return nullptr;
    LockHandle *object = slots_[handle - 1].get();
    return object != nullptr && object->openers_ > 0 ? object : nullptr;
}

bool HandleTable::names(uint32_t handle, const DeviceId &id) {
    std::lock_guard<std::mutex> guard(lock_);
    const LockHandle *object = open_object(handle);
    return object != nullptr && object->core_ != 0 && object->id_ == id;
}

std::optional<uint32_t> HandleTable::mode_of(const DeviceId &id) {
    std::lock_guard<std::mutex> guard(lock_);
    for (const auto &object : slots_)
        if (object != nullptr && object->id_ == id)
            return object->mode_;
    return std::nullopt;
}

uint32_t HandleTable::share(const DeviceId &id) {
    std::lock_guard<std::mutex> guard(lock_);
    // Every slot is searched, wherever the cursor stands, so that a lock open
    // in this process is never opened a second time.
    for (const auto &object : slots_) {
        if (object != nullptr && object->id_ == id) {
            ++object->openers_;
            return object->slot_ + 1;
        }
    }
    return 0;
}

uint32_t HandleTable::insert(std::unique_ptr<LockHandle> &object) {
    std::lock_guard<std::mutex> guard(lock_);
    for (uint32_t step = 0; step < kHandleSlots; ++step) {
        const uint32_t slot = (cursor_ + step) % kHandleSlots;
        if (slots_[slot] == nullptr) {
            object->slot_ = slot;
            slots_[slot] = std::move(object);
            cursor_ = (slot + 1) % kHandleSlots;
            return slot + 1;
        }
    }
    return 0;
}

uint32_t HandleTable::close(uint32_t handle) {
    const LockHandle *idle = nullptr;
    {
        std::lock_guard<std::mutex> guard(lock_);
        LockHandle *object = open_object(handle);
        if (object == nullptr)
            return VK_ERROR_INVALID_HANDLE;
        --object->openers_;
        if (object->openers_ == 0 && object->in_flight_ == 0)
            idle = object;
    }
    if (idle != nullptr)
        retire(handle - 1, idle);
    return VK_SUCCESS;
}

LockHandle *HandleTable::acquire(uint32_t handle) {
    LockHandle *object = nullptr;
    {
        std::lock_guard<std::mutex> guard(lock_);
        object = open_object(handle);
        if (object == nullptr)
            return nullptr;
        ++object->in_flight_;
    }
    object->operation_.lock();
    return object;
}

void HandleTable::release(LockHandle *object) {
    object->operation_.unlock();
    bool idle = false;
    uint32_t slot = 0;
    {
        std::lock_guard<std::mutex> guard(lock_);
        --object->in_flight_;
        idle = object->openers_ == 0 && object->in_flight_ == 0;
        slot = object->slot_;
    }
    if (idle)
        retire(slot, object);
}

void HandleTable::retire(uint32_t slot, const LockHandle *object) {
    const auto opens = lifecycle();
    std::unique_ptr<LockHandle> removed;
    {
        // `object` may be gone already (another retire took it): it is only
        // looked at once the slot is known to hold it.
        std::lock_guard<std::mutex> guard(lock_);
        std::unique_ptr<LockHandle> &held = slots_[slot];
        if (held.get() == object && held->openers_ == 0 && held->in_flight_ == 0)
            removed = std::move(held);
    }
    // Closing the core handle talks to the lock: outside the table's lock.
    removed.reset();
}

} // namespace vk
