// Finding, opening and closing locks.
#include "base/guarded.h"
#include "exclusive_use.h"
#include "handle_table.h"
#include "lock_descriptor.h"
#include "lockapi/vk_api.h"
#include "log.h"
#include "login_value.h"
#include "platform/platform.h"

#include <algorithm>
#include <iterator>
#include <vector>

namespace vk {

namespace {

constexpr uint32_t kFamilyVelkor = 32;
constexpr uint32_t kMaxLocks = 128;

// A core handle that is closed unless someone takes it over.
class OpenedCore {
public:
    OpenedCore() = default;
    ~OpenedCore() {
        if (handle_ != 0) {
            R4Close(handle_);
        }
    }
    OpenedCore(const OpenedCore &) = delete;
    OpenedCore &operator=(const OpenedCore &) = delete;

    R4HANDLE *out() { return &handle_; }
    R4HANDLE get() const { return handle_; }
    void release() { handle_ = 0; }

private:
    R4HANDLE handle_ = 0;
};

// A slot the table keeps for an open, given back unless the open fills it.
class KeptSlot {
public:
    KeptSlot(HandleTable &table, uint32_t slot) : table_(table), slot_(slot) {}
    ~KeptSlot() {
        if (!filled_) {
            table_.abandon(slot_);
        }
    }
    KeptSlot(const KeptSlot &) = delete;
    KeptSlot &operator=(const KeptSlot &) = delete;

    uint32_t fill(std::unique_ptr<LockHandle> object) {
        filled_ = true;
        return table_.publish(slot_, std::move(object));
    }

private:
    HandleTable &table_;
    const uint32_t slot_;
    bool filled_ = false;
};

// Opens the lock and logs in, while the table keeps a slot for it; every
// byte to the lock goes out without the table's lock held.
uint32_t open_new(DevInfo &record, uint32_t pid, uint32_t mode, KeptSlot &slot, uint32_t &handle) {
    OpenedCore core;
    if (const uint32_t status = R4OpenVelkorByDevInfo(&record, pid, core.out())) {
        return status;
    }
    // The markers live on the lock's node, which the core has found by now;
    // nothing before this point changes the lock. The claim and the login run
    // in the device's exclusive use, so every other program's claim and login
    // comes wholly before or after them: a program that finds no other one
    // holding the lock open ends a session left behind before anyone joins it.
    LoginMarker marker;
    {
        const ExclusiveUse exclusive(core.get());
        if (exclusive.status() != VK_SUCCESS) {
            return exclusive.status();
        }
        bool alone = false;
        if (const uint32_t status = claim_login_mode(record.path, mode, marker, alone)) {
            return status;
        }
        const LoginValue value = current_login_value();
        const uint32_t size = static_cast<uint32_t>(value.size());
        if (const uint32_t status =
                dev_LoginInExclusiveUse(core.get(), value.data(), size, mode, alone ? 1 : 0)) {
            return status;
        }
    }
    auto object = std::make_unique<LockHandle>(core.get(), std::move(marker));
    core.release();
    handle = slot.fill(std::move(object));
    return VK_SUCCESS;
}

uint32_t open_record(DevInfo record, uint32_t pid, uint32_t mode, uint32_t &handle) {
    HandleTable &table = HandleTable::instance();
    const DeviceId id = device_id_of(record);

    // Our own object's marker tells nothing about other processes: a second
    // open in the same mode just shares the object.
    const HandleTable::Reservation reservation = table.reserve(id, mode);
    if (reservation.status != VK_SUCCESS) {
        return reservation.status;
    }
    if (reservation.shared != 0) {
        handle = reservation.shared;
        return VK_SUCCESS;
    }
    KeptSlot slot(table, reservation.slot);
    return open_new(record, pid, mode, slot, handle);
}

uint32_t open_lock(const st_vk_lock_desc &desc, uint32_t mode, uint32_t &handle) {
    DevInfo record = record_of(desc);
    if (HandleTable::instance().names(handle, device_id_of(record))) {
        return VK_SUCCESS;
    }
    if (!names_pid_only(record)) {
        return open_record(record, desc.pid, mode, handle);
    }
    // The lock is looked up by what this process read of each lock before; a
    // lock that no longer has the PID is forgotten by the failed open, and
    // the look-up is made once more with it asked again.
    uint32_t status = VK_ERROR_NO_PID_DEVICE;
    for (int attempt = 0; attempt < 2 && status == VK_ERROR_NO_PID_DEVICE; ++attempt) {
        DevInfo found = record;
        status = R4FindPid(desc.pid, &found);
        if (status == VK_SUCCESS) {
            status = open_record(found, desc.pid, mode, handle);
        }
    }
    return status;
}

uint32_t enumerate(st_vk_lock_desc *descs, uint32_t max_count, uint32_t &count) {
    if (descs == nullptr) {
        std::vector<DevInfo> scratch(kMaxLocks);
        return R4Enumerate(kFamilyVelkor, 0, kMaxLocks, scratch.data(), &count);
    }
    std::vector<DevInfo> records(max_count);
    uint32_t found = 0;
    // A lock that could not be read is listed unidentified all the same;
    // vk_identify_locks tells why without asking it again.
    const uint32_t status = R4Enumerate(kFamilyVelkor, 1, max_count, records.data(), &found);
    if (status != VK_SUCCESS && found == 0) {
        return status;
    }
    count = std::min(found, max_count);
    for (uint32_t i = 0; i < count; ++i) {
        fill_descriptor(records[i], descs[i]);
    }
    return VK_SUCCESS;
}

bool identifier_unread(const st_vk_lock_desc &desc) {
    return std::all_of(std::begin(desc.device_id), std::end(desc.device_id),
                       [](uint8_t byte) { return byte == 0xFF; });
}

uint32_t identify(st_vk_lock_desc *descs, uint32_t count, uint32_t *statuses) {
    std::vector<uint32_t> unread;
    std::vector<DevInfo> records;
    for (uint32_t i = 0; i < count; ++i) {
        statuses[i] = VK_SUCCESS;
        if (identifier_unread(descs[i])) {
            unread.push_back(i);
            records.push_back(record_of(descs[i]));
        }
    }
    if (unread.empty()) {
        return VK_SUCCESS;
    }
    std::vector<uint32_t> read(unread.size());
    if (const uint32_t status =
            R4Identify(kFamilyVelkor, static_cast<uint32_t>(unread.size()), records.data(), read.data())) {
        return status;
    }
    for (size_t i = 0; i < unread.size(); ++i) {
        statuses[unread[i]] = read[i];
        if (read[i] == VK_SUCCESS) {
            fill_descriptor(records[i], descs[unread[i]]);
        }
    }
    return VK_SUCCESS;
}

} // namespace

} // namespace vk

extern "C" uint32_t vk_enum_locks(st_vk_lock_desc *descs, uint32_t max_count, uint32_t *count) {
    using namespace vk;
    if (count == nullptr || max_count == 0 || max_count > kMaxLocks) {
        return VK_ERROR_PARAM;
    }
    *count = 0;
    const base::CallDeadline deadline{std::chrono::milliseconds(plat_wait_limit_ms())};
    const LogClock::time_point started = LogClock::now();
    const uint32_t status =
        base::guarded(VK_ERROR_MALLOC_MEMORY, [&] { return enumerate(descs, max_count, *count); });
    log_listing("enumerate", *count, status, started);
    return status;
}

extern "C" uint32_t vk_use_simulated_locks(const char *directory) {
    if (directory != nullptr && *directory == '\0') {
        return VK_ERROR_PARAM;
    }
    switch (plat_use_simulated_locks(directory)) {
    case PLAT_OK:
        return VK_SUCCESS;
    case PLAT_ERROR_NOT_ENOUGH_MEMORY:
        return VK_ERROR_MALLOC_MEMORY;
    default:
        return VK_ERROR_PARAM;
    }
}

extern "C" uint32_t vk_open(const st_vk_lock_desc *desc, uint32_t mode, uint32_t *handle) {
    using namespace vk;
    if (desc == nullptr || handle == nullptr || (mode != VK_OPEN_SHARED && mode != VK_OPEN_EXCLUSIVE)) {
        return VK_ERROR_PARAM;
    }
    const base::CallDeadline deadline{std::chrono::milliseconds(plat_wait_limit_ms())};
    const LogClock::time_point started = LogClock::now();
    const uint32_t status =
        base::guarded(VK_ERROR_MALLOC_MEMORY, [&] { return open_lock(*desc, mode, *handle); });
    log_open(*desc, mode, status, status == VK_SUCCESS ? *handle : 0, started);
    return status;
}

extern "C" uint32_t vk_close(uint32_t handle) {
    using namespace vk;
    const LogClock::time_point started = LogClock::now();
    const uint32_t status =
        base::guarded(VK_ERROR_MALLOC_MEMORY, [&] { return HandleTable::instance().close(handle); });
    log_close(handle, status, started);
    return status;
}

extern "C" uint32_t vk_identify_locks(st_vk_lock_desc *descs, uint32_t count, uint32_t *statuses) {
    using namespace vk;
    if (descs == nullptr || statuses == nullptr || count == 0 || count > kMaxLocks) {
        return VK_ERROR_PARAM;
    }
    const base::CallDeadline deadline{std::chrono::milliseconds(plat_wait_limit_ms())};
    const LogClock::time_point started = LogClock::now();
    const uint32_t status =
        base::guarded(VK_ERROR_MALLOC_MEMORY, [&] { return identify(descs, count, statuses); });
    log_listing("identify", count, status, started);
    return status;
}
