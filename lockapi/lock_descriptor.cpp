/*
 * Converts between the API's lock descriptors and the core's device records, and reads a record's
 * serial as a device identifier.
 */
#include "lock_descriptor.h"

#include "platform/platform.h"

#include <algorithm>
#include <cstring>

namespace vk {

void fill_descriptor(const DevInfo &record, st_vk_lock_desc &desc) {
    desc.pid = record.identity;
    std::memcpy(desc.device_id, record.serial, sizeof desc.device_id);
    // Copies only the record's path size, so any further bytes of the descriptor's path area stay
    // as the caller left them.
    std::memcpy(desc.path, record.path, sizeof record.path);
    desc.link_kind = record.link_kind;
    desc.reserved = record.reserved;
    desc.flags = plat_path_is_simulated(record.path) ? VK_LOCK_SIMULATED : 0;
}

DevInfo record_of(const st_vk_lock_desc &desc) {
    // Zero-initialised, so the identity word stays 0; the descriptor's PID is not carried back.
    DevInfo record{};
    std::memcpy(record.serial, desc.device_id, sizeof record.serial);
    std::memcpy(record.path, desc.path, sizeof record.path);
    record.link_kind = desc.link_kind;
    record.reserved = desc.reserved;
    return record;
}

bool names_pid_only(const DevInfo &record) {
    const auto *bytes = reinterpret_cast<const uint8_t *>(&record);
    return std::all_of(bytes, bytes + sizeof record, [](uint8_t byte) { return byte == 0; });
}

DeviceId device_id_of(const DevInfo &record) {
    DeviceId id;
    std::memcpy(id.data(), record.serial, id.size());
    return id;
}

} // namespace vk
