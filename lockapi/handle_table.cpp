/*
 * Implements the process's handle table. An open calls reserve, then publish or abandon; each
 * operation brackets its commands with acquire and release; close drops openers and, for the last
 * one, marks the slot closing, waits for its in-flight operations, destroys the object and frees
 * the slot. One mutex guards all slots, and one condition variable, woken with notify_all, serves
 * every waiter.
 */
#include "handle_table.h"

#include "lockapi/vk_api.h"

namespace vk {

LockHandle::LockHandle(R4HANDLE core, LoginMarker marker) : core_(core), marker_(std::move(marker)) {}

LockHandle::~LockHandle() {
    // A zero core handle is never passed to R4Close.
    if (core_ != 0) {
        R4Close(core_);
    }
}

HandleTable &HandleTable::instance() {
    // The language makes exactly one, however many threads come first; it is
    // never destroyed, since other threads may still use it during exit.
    static HandleTable *table = new HandleTable;
    return *table;
}

HandleTable::Slot *HandleTable::slot_of(const DeviceId &id) {
    // Every slot is searched, wherever the cursor stands, so that a lock open
    // in this process is never opened a second time.
    for (Slot &slot : slots_) {
        if (slot.state != State::free && slot.id == id) {
            return &slot;
        }
    }
    return nullptr;
}

HandleTable::Reservation HandleTable::reserve(const DeviceId &id, uint32_t mode) {
    std::unique_lock<std::mutex> guard(lock_);
    Slot *slot = nullptr;
    // slot_of runs again on each wake, because another thread may have freed, opened or reused the
    // slot meanwhile.
    changed_.wait(guard, [&] {
        slot = slot_of(id);
        return slot == nullptr || slot->state == State::open;
    });
    Reservation reservation;
    if (slot != nullptr) {
        if (slot->mode != mode) {
            reservation.status = slot->mode == VK_OPEN_EXCLUSIVE ? VK_ERROR_ALREADY_EXCLUSIVELY_LOGIN
                                                                 : VK_ERROR_ALREADY_SHARED_LOGIN;
            return reservation;
        }
        ++slot->openers;
        // Handles are slot index plus one, so slot 4 gives handle 5 and 0 is never a handle.
        reservation.shared = static_cast<uint32_t>(slot - slots_.data()) + 1;
        return reservation;
    }
    // The search starts at the cursor and wraps: with cursor 255, step 1 looks at index 0.
    for (uint32_t step = 0; step < kHandleSlots; ++step) {
        const uint32_t index = (cursor_ + step) % kHandleSlots;
        if (slots_[index].state == State::free) {
            slots_[index] = Slot{State::opening, id, mode, nullptr, 0, 0};
            // The next search starts after the slot just taken.
            cursor_ = (index + 1) % kHandleSlots;
            reservation.slot = index;
            return reservation;
        }
    }
    // A full table reports VK_ERROR_MALLOC_MEMORY, not a distinct status.
    reservation.status = VK_ERROR_MALLOC_MEMORY;
    return reservation;
}

uint32_t HandleTable::publish(uint32_t slot, std::unique_ptr<LockHandle> object) {
    {
        const std::lock_guard<std::mutex> guard(lock_);
        Slot &kept = slots_[slot];
        kept.object = std::move(object);
        kept.state = State::open;
        kept.openers = 1;
    }
    // Wakes opens of the same lock that waited while this slot was opening.
    changed_.notify_all();
    return slot + 1;
}

void HandleTable::abandon(uint32_t slot) {
    {
        const std::lock_guard<std::mutex> guard(lock_);
        // Slot{} makes the slot free and clears its id, so slot_of no longer finds it.
        slots_[slot] = Slot{};
    }
    changed_.notify_all();
}

bool HandleTable::names(uint32_t handle, const DeviceId &id) {
    const std::lock_guard<std::mutex> guard(lock_);
    if (handle == 0 || handle > kHandleSlots) {
        return false;
    }
    const Slot &slot = slots_[handle - 1];
    return slot.state == State::open && slot.object->core() != 0 && slot.id == id;
}

uint32_t HandleTable::close(uint32_t handle) {
    std::unique_ptr<LockHandle> closing;
    {
        std::unique_lock<std::mutex> guard(lock_);
        if (handle == 0 || handle > kHandleSlots || slots_[handle - 1].state != State::open) {
            return VK_ERROR_INVALID_HANDLE;
        }
        Slot &slot = slots_[handle - 1];
        // While other openers remain, the object stays and VK_SUCCESS is returned.
        if (--slot.openers > 0) {
            return VK_SUCCESS;
        }
        // No new operation starts from here on; those already running end first.
        slot.state = State::closing;
        // end_use notifies once in_flight reaches zero on a closing slot.
        changed_.wait(guard, [&] { return slot.in_flight == 0; });
        closing = std::move(slot.object);
    }
    // Closing the core handle talks to the lock: outside the table's lock. The
    // slot stays taken until the lock is closed and its marker gone.
    closing.reset();
    abandon(handle - 1);
    return VK_SUCCESS;
}

LockHandle *HandleTable::acquire(uint32_t handle, uint32_t &status) {
    LockHandle *object = nullptr;
    status = VK_ERROR_INVALID_HANDLE;
    {
        const std::lock_guard<std::mutex> guard(lock_);
        if (handle == 0 || handle > kHandleSlots || slots_[handle - 1].state != State::open) {
            return nullptr;
        }
        Slot &slot = slots_[handle - 1];
        // Counted before the operation lock is taken, so a close also waits for a thread that is
        // still waiting on it.
        ++slot.in_flight;
        object = slot.object.get();
    }
    // Taken outside the table's lock, so waiting on a busy lock blocks no other handle; on timeout
    // the count is dropped without an unlock.
    if (!object->operation_.lock_until(base::CallDeadline::current())) {
        end_use(handle, false);
        status = VK_ERROR_DEVICE_BUSY_TIMEOUT;
        return nullptr;
    }
    status = VK_SUCCESS;
    return object;
}

void HandleTable::release(uint32_t handle) {
    end_use(handle, true);
}

void HandleTable::end_use(uint32_t handle, bool held) {
    bool ended = false;
    {
        const std::lock_guard<std::mutex> guard(lock_);
        // Not checked: the caller's in_flight count keeps the slot from being freed.
        Slot &slot = slots_[handle - 1];
        if (held) {
            slot.object->operation_.unlock();
        }
        // Only the last operation on a closing slot wakes the waiters.
        ended = --slot.in_flight == 0 && slot.state == State::closing;
    }
    if (ended) {
        changed_.notify_all();
    }
}

} // namespace vk
