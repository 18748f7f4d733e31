// The process's lock handles: 256 slots of shared handle objects, handle =
// slot + 1. Openers of one lock share its object; each operation holds the
// object (a reference and its operation lock) for as long as it talks to the
// lock. An object goes when its last opener has closed it and no operation
// holds it any more.
#ifndef VELKOR_LOCKAPI_HANDLE_TABLE_H
#define VELKOR_LOCKAPI_HANDLE_TABLE_H

#include "core/r4_api.h"
#include "login_marker.h"

#include <array>
#include <memory>
#include <mutex>
#include <optional>

namespace vk {

constexpr uint32_t kHandleSlots = 256;

// One opened lock: its core handle, closed when the object goes, and the
// login-mode marker that announces it to other processes meanwhile.
class LockHandle {
public:
    LockHandle(R4HANDLE core, const DeviceId &id, uint32_t mode);
    ~LockHandle();
    LockHandle(const LockHandle &) = delete;
    LockHandle &operator=(const LockHandle &) = delete;

    R4HANDLE core() const { return core_; }
    // 0 when its marker announces it; else the object must not be used.
    uint32_t marker_status() const { return marker_.status(); }

private:
    friend class HandleTable;

    const R4HANDLE core_;
    const DeviceId id_;
    const uint32_t mode_;
    const LoginMarker marker_;
    // Re-entrant, so that an operation of several commands can hold it while
    // each of its commands takes it again.
    std::recursive_mutex operation_;
    // Guarded by the table's lock.
    uint32_t slot_ = 0;
    uint32_t openers_ = 1;
    uint32_t in_flight_ = 0;
};

class HandleTable {
public:
    HandleTable() = default;
    HandleTable(const HandleTable &) = delete;
    HandleTable &operator=(const HandleTable &) = delete;

    // The process's one table, made on first use and kept until exit.
    static HandleTable &instance();

    // Held by an open from its first look at the table to its end, and by
    // the removal of an object: so one lock never gets two objects, and the
    // markers an open looks at never belong to an object on its way out.
    std::unique_lock<std::recursive_mutex> lifecycle() {
        return std::unique_lock<std::recursive_mutex>(lifecycle_);
    }

    // Whether `handle` is open on the lock `id`.
    bool names(uint32_t handle, const DeviceId &id);
    // The mode of this process's object of the lock, if it has one.
    std::optional<uint32_t> mode_of(const DeviceId &id);
    // The handle of this process's object of the lock with one more opener;
    // 0 when there is none.
    uint32_t share(const DeviceId &id);
    // Moves a new object (one opener) into the next free slot from the
    // cursor on; 0 when all slots are taken, and the object stays with the
    // caller, to be dropped outside the table's lock.
    uint32_t insert(std::unique_ptr<LockHandle> &object);
    // Drops an opener; VK_ERROR_INVALID_HANDLE when the handle is not open.
    uint32_t close(uint32_t handle);

    // The object of an open handle with a reference and its operation lock
    // held; nullptr when the handle is not open.
    LockHandle *acquire(uint32_t handle);
    void release(LockHandle *object);

private:
    // Under lock_: the object in use at `handle` (opened, not yet closed).
    LockHandle *open_object(uint32_t handle) const;
    // Called once the object in `slot` has no openers and no operations:
    // removes and destroys it, unless an open has taken it up again meanwhile.
    void retire(uint32_t slot, const LockHandle *object);

    std::recursive_mutex lifecycle_;
    std::mutex lock_; // slots, cursor and counts; never held while talking to a lock
    std::array<std::unique_ptr<LockHandle>, kHandleSlots> slots_;
    uint32_t cursor_ = 0;
};

// An acquired handle for the length of one operation.
class HandleUse {
public:
    explicit HandleUse(uint32_t handle) : table_(HandleTable::instance()), object_(table_.acquire(handle)) {}
    ~HandleUse() {
        if (object_ != nullptr)
            table_.release(object_);
    }
    HandleUse(const HandleUse &) = delete;
    HandleUse &operator=(const HandleUse &) = delete;

    explicit operator bool() const { return object_ != nullptr; }
    R4HANDLE core() const { return object_->core(); }

private:
    HandleTable &table_;
    LockHandle *object_;
};

} // namespace vk

#endif
