// Finding, opening and closing locks.
#include "base/guarded.h"
#include "handle_table.h"
#include "lock_descriptor.h"
#include "lockapi/vk_api.h"
#include "login_value.h"

#include <algorithm>
#include <vector>

namespace vk {

namespace {

constexpr uint32_t kFamilyVelkor = 32;
constexpr uint32_t kMaxLocks = 128;
constexpr uint32_t kPidSearchCapacity = 64;

// A core handle that is closed unless someone takes it over.
class OpenedCore {
public:
    OpenedCore() = default;
    ~OpenedCore() {
        if (handle_ != 0)
            R4Close(handle_);
    }
    OpenedCore(const OpenedCore &) = delete;
    OpenedCore &operator=(const OpenedCore &) = delete;

    R4HANDLE *out() { return &handle_; }
    R4HANDLE get() const { return handle_; }
    void release() { handle_ = 0; }

private:
    R4HANDLE handle_ = 0;
};

// The record of the first attached lock with this PID. Without a match the
// record stays as it is, and the open fails in the core.
uint32_t resolve_pid(uint32_t pid, DevInfo &record) {
    std::vector<DevInfo> found(kPidSearchCapacity);
    uint32_t count = 0;
    const uint32_t status = R4Enumerate(kFamilyVelkor, 1, kPidSearchCapacity, found.data(), &count);
    if (status != VK_SUCCESS)
        return status;
    if (count == 0)
        return VK_ERROR_NO_PID_DEVICE;
    const auto end = found.begin() + std::min(count, kPidSearchCapacity);
    const auto match = std::find_if(found.begin(), end, [&](const DevInfo &r) { return r.identity == pid; });
    if (match != end)
        record = *match;
    return VK_SUCCESS;
}

uint32_t log_in(uint32_t handle, uint32_t mode) {
    const HandleUse use(handle);
    if (!use)
        return VK_ERROR_INVALID_HANDLE;
    const LoginValue value = current_login_value();
    return QXLogin(use.core(), value.data(), static_cast<uint32_t>(value.size()), mode);
}

uint32_t open_lock(const st_vk_lock_desc &desc, uint32_t mode, uint32_t &handle) {
    HandleTable &table = HandleTable::instance();
    const auto opens = table.lifecycle();

    DevInfo record = record_of(desc);
    if (table.names(handle, device_id_of(record)))
        return VK_SUCCESS;
    if (names_pid_only(record)) {
        if (const uint32_t status = resolve_pid(desc.pid, record))
            return status;
    }
    const DeviceId id = device_id_of(record);

    // Our own object's marker tells nothing about other processes: a second
    // open in the same mode just shares the object.
    if (table.mode_of(id) != mode) {
        if (const uint32_t status = check_login_mode(id, mode))
            return status;
    }
    if (const uint32_t shared = table.share(id)) {
        handle = shared;
        return VK_SUCCESS;
    }

    OpenedCore core;
    if (const uint32_t status = R4OpenVelkorByDevInfo(&record, desc.pid, core.out()))
        return status;
    auto object = std::make_unique<LockHandle>(core.get(), id, mode);
    core.release();
    if (const uint32_t status = object->marker_status())
        return status;
    const uint32_t opened = table.insert(object);
    if (opened == 0)
        return VK_ERROR_MALLOC_MEMORY;
    if (const uint32_t status = log_in(opened, mode)) {
        table.close(opened);
        return status;
    }
    handle = opened;
    return VK_SUCCESS;
}

uint32_t enumerate(st_vk_lock_desc *descs, uint32_t max_count, uint32_t &count) {
    if (descs == nullptr) {
        std::vector<DevInfo> scratch(kMaxLocks);
        return R4Enumerate(kFamilyVelkor, 0, kMaxLocks, scratch.data(), &count);
    }
    std::vector<DevInfo> records(max_count);
    uint32_t found = 0;
    const uint32_t status = R4Enumerate(kFamilyVelkor, 1, max_count, records.data(), &found);
    if (status != VK_SUCCESS)
        return status;
    count = std::min(found, max_count);
    for (uint32_t i = 0; i < count; ++i)
        fill_descriptor(records[i], descs[i]);
    return VK_SUCCESS;
}

} // namespace

} // namespace vk

extern "C" uint32_t vk_enum_locks(st_vk_lock_desc *descs, uint32_t max_count, uint32_t *count) {
    using namespace vk;
    if (count == nullptr || max_count == 0 || max_count > kMaxLocks)
        return VK_ERROR_PARAM;
    *count = 0;
    return base::guarded(VK_ERROR_MALLOC_MEMORY, [&] { return enumerate(descs, max_count, *count); });
}

extern "C" uint32_t vk_open(const st_vk_lock_desc *desc, uint32_t mode, uint32_t *handle) {
    using namespace vk;
    if (desc == nullptr || handle == nullptr || (mode != VK_OPEN_SHARED && mode != VK_OPEN_EXCLUSIVE))
        return VK_ERROR_PARAM;
    return base::guarded(VK_ERROR_MALLOC_MEMORY, [&] { return open_lock(*desc, mode, *handle); });
}

extern "C" uint32_t vk_close(uint32_t handle) {
    using namespace vk;
    return base::guarded(VK_ERROR_MALLOC_MEMORY, [&] { return HandleTable::instance().close(handle); });
}
