// The process's lock handles: 256 slots of shared handle objects, handle =
// slot + 1. Openers of one lock share its object; each operation holds the
// object (a reference and its operation lock) for as long as it talks to the
// lock. The table's own lock guards slots and counts only: it is never held
// while anything is sent to a lock, so a slow lock holds up nobody but the
// callers of that lock.
#ifndef VELKOR_LOCKAPI_HANDLE_TABLE_H
#define VELKOR_LOCKAPI_HANDLE_TABLE_H

#include "base/call_deadline.h"
#include "base/vk_status.h"
#include "core/r4_api.h"
#include "login_marker.h"
#include "platform/platform.h"

#include <array>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace vk {

// A re-entrant lock of one thread at a time whose wait can end at a deadline
// (std::recursive_timed_mutex waits in a call the thread checker cannot see).
class OperationLock {
public:
    // False when `deadline` came first; without one it waits as long as it takes.
    bool lock_until(const std::optional<std::chrono::steady_clock::time_point> &deadline) {
        const std::thread::id self = std::this_thread::get_id();
        std::unique_lock<std::mutex> guard(mutex_);
        if (owner_ == self) {
            ++depth_;
            return true;
        }
        const auto free = [this] { return depth_ == 0; };
        if (!deadline) {
            released_.wait(guard, free);
        } else if (!released_.wait_until(guard, *deadline, free)) {
            return false;
        }
        owner_ = self;
        depth_ = 1;
        return true;
    }
    void unlock() {
        {
            const std::lock_guard<std::mutex> guard(mutex_);
            if (--depth_ > 0) {
                return;
            }
            owner_ = std::thread::id();
        }
        released_.notify_one();
    }

private:
    std::mutex mutex_;
    std::condition_variable released_;
    std::thread::id owner_;
    uint32_t depth_ = 0;
};

constexpr uint32_t kHandleSlots = 256;

// One opened lock: its core handle, closed when the object goes, and the
// login-mode marker that announces it to other processes meanwhile.
class LockHandle {
public:
    LockHandle(R4HANDLE core, LoginMarker marker);
    ~LockHandle();
    LockHandle(const LockHandle &) = delete;
    LockHandle &operator=(const LockHandle &) = delete;

    R4HANDLE core() const { return core_; }

private:
    friend class HandleTable;

    const R4HANDLE core_;
    const LoginMarker marker_;
    // Re-entrant, so that an operation of several commands can hold it while
    // each of its commands takes it again.
    OperationLock operation_;
};

class HandleTable {
public:
    HandleTable() = default;
    HandleTable(const HandleTable &) = delete;
    HandleTable &operator=(const HandleTable &) = delete;

    // The process's one table, made on first use and kept until exit.
    static HandleTable &instance();

    // What an open finds for its lock.
    struct Reservation {
        uint32_t status = VK_SUCCESS;
        uint32_t shared = 0;          // the open handle of the lock, with one more opener
        uint32_t slot = kHandleSlots; // else a slot kept for the caller's new object
    };
    // Waits while another thread opens or closes the same lock, so one lock
    // never gets two objects and an open never looks at the markers of an
    // object on its way out. Then: the lock's open handle in `mode`, shared;
    // VK_ERROR_ALREADY_EXCLUSIVELY_LOGIN or VK_ERROR_ALREADY_SHARED_LOGIN when
    // this process has it open in the other mode; else a free slot, kept for
    // the caller to fill or give back (VK_ERROR_MALLOC_MEMORY when none is free).
    Reservation reserve(const DeviceId &id, uint32_t mode);
    // Fills a kept slot with the opened object; returns its handle.
    uint32_t publish(uint32_t slot, std::unique_ptr<LockHandle> object);
    // Gives a kept slot back unfilled.
    void abandon(uint32_t slot);

    // Whether `handle` is open on the lock `id`.
    bool names(uint32_t handle, const DeviceId &id);
    // Drops an opener; VK_ERROR_INVALID_HANDLE when the handle is not open.
    // The last one waits until the operations already running on the handle
    // end, then closes the lock.
    uint32_t close(uint32_t handle);

    // The object of an open handle with a reference and its operation lock
    // held; nullptr when the handle is not open.
    // `status` says why not: VK_ERROR_INVALID_HANDLE, or
    // VK_ERROR_DEVICE_BUSY_TIMEOUT when another thread's operation on the
    // handle outlasted the deadline of the calling thread's call.
    LockHandle *acquire(uint32_t handle, uint32_t &status);
    void release(uint32_t handle);

private:
    // Drops an operation's reference (and its operation lock when `held`).
    void end_use(uint32_t handle, bool held);

    enum class State { free, opening, open, closing };
    struct Slot {
        State state = State::free;
        DeviceId id{};
        uint32_t mode = 0;
        std::unique_ptr<LockHandle> object;
        uint32_t openers = 0;
        uint32_t in_flight = 0;
    };

    // Under lock_: the slot of the lock `id` that is in any state but free.
    Slot *slot_of(const DeviceId &id);

    std::mutex lock_;
    std::condition_variable changed_; // a slot left opening or closing, or its operations ended
    std::array<Slot, kHandleSlots> slots_;
    uint32_t cursor_ = 0;
};

// An acquired handle for the length of one operation.
class HandleUse {
public:
    explicit HandleUse(uint32_t handle)
        : table_(HandleTable::instance()), handle_(handle), object_(table_.acquire(handle, status_)) {}
    ~HandleUse() {
        if (object_ != nullptr) {
            table_.release(handle_);
        }
    }
    HandleUse(const HandleUse &) = delete;
    HandleUse &operator=(const HandleUse &) = delete;

    explicit operator bool() const { return object_ != nullptr; }
    // VK_SUCCESS when acquired, else why not.
    uint32_t status() const { return status_; }
    R4HANDLE core() const { return object_->core(); }
    uint32_t handle() const { return handle_; }

private:
    HandleTable &table_;
    const uint32_t handle_;
    uint32_t status_ = VK_SUCCESS;
    LockHandle *object_;
};

// Runs `operation` with the handle held; VK_ERROR_INVALID_HANDLE when it is not open,
// VK_ERROR_DEVICE_BUSY_TIMEOUT when it stayed busy past the call's deadline.
// The call's one deadline (base/call_deadline.h) starts here.
template <typename Operation> uint32_t with_handle(uint32_t handle, Operation operation) {
    const base::CallDeadline deadline{std::chrono::milliseconds(plat_wait_limit_ms())};
    const HandleUse use(handle);
    return use ? operation(use) : use.status();
}

} // namespace vk

#endif
