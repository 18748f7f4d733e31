/*
 * Creates, closes and frees the device objects behind handles, and turns a public device record
 * into a physical device record. dev_New copies a record and creates the device locks named by its
 * path, without opening the link. dev_Close logs out any session under the state lock and closes
 * the link; dev_Free then destroys the locks, forgets the session key and deletes the object.
 */
#include "dev.h"

#include "base/vk_status.h"
#include "trace.h"
#include "user.h"

#include <cstring>
#include <new>

uint32_t dev_New(const PhyDevice *phy, QXDevice **device) {
    CORE_TRACE_ENTER("dev_New", {"phy", phy != nullptr}, {"device", device != nullptr});
    if (phy == nullptr || device == nullptr) {
        CORE_TRACE_BAD_ARGUMENT("phy or device");
        return VK_ERROR_INVALID_PARAMETER;
    }
    auto *created = new (std::nothrow) QXDevice;
    if (created == nullptr) {
        return VK_ERROR_NOT_ENOUGH_MEMORY;
    }
    created->comm.phy = *phy;
    // The copy starts with its link closed, so it never shares the source record's owned context.
    created->comm.phy.context = nullptr;
    // The locks are named after the device's path, so every object for the same node meets the
    // same machine-wide mutex.
    const uint32_t status = devlocks_Create(&created->comm.locks, created->comm.phy.path);
    if (status != VK_SUCCESS) {
        delete created;
        return status;
    }
    *device = created;
    return VK_SUCCESS;
}

uint32_t dev_Free(QXDevice *device) {
    CORE_TRACE_ENTER("dev_Free", {"device", device != nullptr});
    if (device == nullptr) {
        CORE_TRACE_BAD_ARGUMENT("device");
        return VK_ERROR_INVALID_PARAMETER;
    }
    devlocks_Destroy(&device->comm.locks);
    // The masked key bytes are cleared before the object's memory is released.
    dev_ClearSessionKey(&device->comm);
    delete device;
    return VK_SUCCESS;
}

uint32_t dev_Close(QXDevice *device) {
    CORE_TRACE_ENTER("dev_Close", {"device", device != nullptr});
    if (device == nullptr) {
        CORE_TRACE_BAD_ARGUMENT("device");
        return VK_ERROR_INVALID_PARAMETER;
    }
    uint32_t status;
    {
        // Holding the state lock keeps the login state from changing between the check and the
        // logout.
        const std::lock_guard<std::mutex> state(device->state_lock);
        if (device->login_mode != core::kNoLogin) {
            // Closing goes on whatever the lock answers.
            (void)user_Logout(device);
        }
        status = device->comm.phy.close(&device->comm.phy);
    }
    // Combined with a bitwise OR; dev_Free returns 0 for an object that exists, so the result is
    // the close status.
    return status | dev_Free(device);
}

uint32_t dev_PhyOfRecord(const DevInfo *record, PhyDevice *phy) {
    // A path must end inside its array before phy_Init measures it with strlen.
    if (std::memchr(record->path, '\0', sizeof record->path) == nullptr) {
        return VK_ERROR_INVALID_PARAMETER;
    }
    return phy_Init(phy, record->link_kind, record->path);
}
