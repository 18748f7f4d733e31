// Lock descriptors (the API's 1052-byte public record) and the core's
// records (r4_dev_info) they carry.
#ifndef VELKOR_LOCKAPI_LOCK_DESCRIPTOR_H
#define VELKOR_LOCKAPI_LOCK_DESCRIPTOR_H

#include "core/r4_api.h"
#include "lockapi/vk_api.h"
#include "login_marker.h"

namespace vk {

using DevInfo = r4_dev_info;

// Fills what the record gives: PID, identifier, path, the two trailing
// words and the flags. The rest of the path area keeps what the caller put
// there.
void fill_descriptor(const DevInfo &record, st_vk_lock_desc &desc);

// The record a descriptor stands for; its identity word is 0.
DevInfo record_of(const st_vk_lock_desc &desc);

// A descriptor that names nothing but a PID gives an all-zero record.
bool names_pid_only(const DevInfo &record);

DeviceId device_id_of(const DevInfo &record);

} // namespace vk

#endif
