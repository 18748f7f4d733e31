// Device objects: what stands behind a device handle.
#ifndef VELKOR_CORE_DEV_H
#define VELKOR_CORE_DEV_H

#include "comm/comm_channel.h"
#include "comm/comm_link.h"
#include "core/r4_api.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

// Inside the core the public record keeps its short name.
using DevInfo = r4_dev_info;

namespace core {

// The login mode of an object without a session.
constexpr uint32_t kNoLogin = 255;

} // namespace core

struct QXDevice {
    // The record copy with its link context, the device's locks and the
    // masked session key.
    CommDevice comm{};
    // Guards logged_in, login_mode and busy.
    std::mutex state_lock;
    std::condition_variable login_finished;
    uint32_t logged_in = 0;
    uint32_t login_mode = core::kNoLogin;
    uint32_t busy = 0; // a login runs on this object
    // The thread that holds the object's exclusive use (dev_BeginExclusiveUse):
    // its executions run inside that hold without taking the locks again.
    std::atomic<std::thread::id> exclusive_owner{};
    // The first four bytes of item 0, read at open; kept, not interpreted.
    uint32_t device_info_word = 0;
};

// Creates an object for a copy of `phy` with its three device locks; the link
// is not opened. VK_ERROR_NOT_ENOUGH_MEMORY, or the locks' failure.
uint32_t dev_New(const PhyDevice *phy, QXDevice **device);
// Destroys the locks and the object. The link must be closed already.
uint32_t dev_Free(QXDevice *device);
// Logs out when a session exists, closes the link, and frees the object.
uint32_t dev_Close(QXDevice *device);

// The record's link kind and path as a physical device record, its link not
// opened. VK_ERROR_INVALID_PARAMETER for a path without its terminator or a
// link kind that is neither HID nor USB.
uint32_t dev_PhyOfRecord(const DevInfo *record, PhyDevice *phy);

// Runs every link enumerator (USB, then HID) for `family` (0 to 3) over
// `list`; *found gets the number of records appended. An enumerator that
// fails keeps what it appended and the walk goes on.
uint32_t dev_Enum(PhyDeviceList *list, uint32_t family, uint32_t *found);
// The records of one family, with their identity words and serial numbers
// read from the locks when `details` is 1; *count may exceed `capacity`.
// Forgets the identity this process read from the lock at `path`: the next
// look-up asks the lock again.
void dev_ForgetIdentity(const char *path);
// The device information word this process read from the family-3 lock at
// `phy`'s node at the node's current plug generation, if it did.
bool dev_KnownDeviceWord(const PhyDevice *phy, uint32_t *word);
uint32_t DeviceEnum(uint32_t family, uint32_t details, uint32_t capacity, DevInfo *records, uint32_t *count);

#endif
