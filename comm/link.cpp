/*
 * Builds and opens the physical device records of the USB and HID links. enumerateInterfaces walks
 * the interfaces of a platform device set, asks an optional filter about each one, and fills free
 * list slots through phy_Init, which gives each record its link's open, close and exchange
 * operations. win_open then creates the record's context, opens the device node and, on HID, sets
 * its input buffers; win_close releases them. Platform statuses are translated to lock statuses
 * along the way, and the per-family tables feed link_FamilyParams.
 */
#include "base/vk_status.h"
#include "link_context.h"

#include <cstring>
#include <new>

namespace comm {
namespace {

// Input buffers asked of an HID device at open; if the platform refuses, openContext fails the
// open with VK_ERROR_COMMUNICATION.
constexpr uint32_t kInputBuffers = 2;

// Indexed by family and parallel to kFamilyProducts; link_FamilyParams bounds the family by the
// products' count, so both tables must keep the same length.
const plat_guid kFamilyClasses[] = {
    {0xE9A0D462, 0x505D, 0x430D, {0xA5, 0x50, 0x46, 0x54, 0x07, 0x87, 0xCE, 0x92}},
    {0x9AEE21CC, 0x4E84, 0x4A1B, {0x8E, 0x85, 0xEE, 0x96, 0x24, 0xA9, 0x83, 0x63}},
    {0x521CBF55, 0x39B8, 0x4726, {0xB2, 0x71, 0x2D, 0xE9, 0x47, 0xDE, 0x74, 0x3D}},
    {0x4EDFE4C9, 0x3D6E, 0x487A, {0xBB, 0xA8, 0x51, 0xC6, 0x69, 0x39, 0x5D, 0x13}},
};
const uint16_t kFamilyProducts[] = {0x0055, 0x0056, 0x0057, 0x0071};

const LinkEnumerator kEnumerators[] = {{PHY_TYPE_USB, usb_enum}, {PHY_TYPE_HID, hid_enum}};

// Any open failure other than a missing node, denied access or lack of memory becomes
// VK_ERROR_OPEN_ERROR.
uint32_t deviceOpenError(plat_status status) {
    switch (status) {
    case PLAT_ERROR_FILE_NOT_FOUND:
        return VK_ERROR_NO_DEVICE;
    case PLAT_ERROR_ACCESS_DENIED:
        return VK_ERROR_SYSTEM_FILE_INVALID_ACCESS;
    case PLAT_ERROR_NOT_ENOUGH_MEMORY:
        return VK_ERROR_NOT_ENOUGH_MEMORY;
    default:
        return VK_ERROR_OPEN_ERROR;
    }
}

// Accepts a context whose device never opened (device null) as well as a fully opened one, so
// win_open can clean up after a failure at any step.
void closeContext(CommContext *context) {
    if (context->device != nullptr) {
        plat_device_close(context->device);
    }
    delete context;
}

// When setting the HID buffers fails, the node stays open in context->device, and the caller's
// closeContext closes it. By then the record may already have taken the node's generation.
uint32_t openContext(PhyDevice &device, CommContext *context) {
    plat_status status = plat_device_open(device.path, &context->device);
    if (status != PLAT_OK) {
        context->device = nullptr;
        return deviceOpenError(status);
    }
    // A record that did not come from a listing takes the generation of the
    // device it opened, so that nobody has to look the path up again.
    if (device.has_generation == 0 &&
        plat_device_plug_generation(context->device, &device.generation) == PLAT_OK) {
        device.has_generation = 1;
    }
    if (device.type == PHY_TYPE_HID &&
        plat_hid_set_num_input_buffers(context->device, kInputBuffers) != PLAT_OK) {
        return VK_ERROR_COMMUNICATION;
    }
    return VK_SUCCESS;
}

// The record of interface `index` of `set`, with the plug generation it was listed with.
uint32_t appendRecord(PhyDeviceList *list, uint32_t type, const char *path, plat_devset *set,
                      uint32_t index) {
    // Takes the first free slot. phy_Init writes nothing when it rejects its input, so a rejected
    // record does not occupy the slot.
    for (PhyDevice &slot : list->slot) {
        if (slot.type == PHY_TYPE_FREE) {
            const uint32_t status = phy_Init(&slot, type, path);
            if (status == VK_SUCCESS && plat_devset_generation(set, index, &slot.generation) == PLAT_OK) {
                slot.has_generation = 1;
            }
            return status;
        }
    }
    return VK_ERROR_TOO_MANY_DEVICE;
}

uint32_t enumerationError(plat_status status) {
    return status == PLAT_ERROR_NOT_ENOUGH_MEMORY ? VK_ERROR_NOT_ENOUGH_MEMORY : VK_ERROR_COMMUNICATION;
}

} // namespace

uint32_t enumerateInterfaces(const plat_guid *interface_class, uint32_t type, const InterfaceFilter &filter,
                             PhyDeviceList *list, uint32_t *found) {
    plat_devset *set = nullptr;
    if (plat_devset_open(interface_class, &set) != PLAT_OK) {
        return VK_ERROR_COMMUNICATION;
    }
    uint32_t status = VK_SUCCESS;
    // Reads at most PHY_DEVICE_SLOTS interface indices, as many as a list can hold. The index also
    // advances past interfaces that are skipped or filtered out.
    for (uint32_t index = 0; index < PHY_DEVICE_SLOTS; ++index) {
        char path[COMM_PATH_SIZE] = {};
        size_t needed = 0;
        const plat_status read = plat_devset_interface_path(set, index, path, sizeof path, &needed);
        if (read == PLAT_ERROR_NO_MORE_ITEMS) {
            break;
        }
        if (read == PLAT_ERROR_INSUFFICIENT_BUFFER) {
            continue; // a path that no record can hold names no device we could open
        }
        if (read != PLAT_OK) {
            status = enumerationError(read);
            break;
        }
        // Terminates the path even when the platform filled the buffer to its end, so its length
        // stays below COMM_PATH_SIZE and phy_Init's length check passes.
        path[sizeof path - 1] = '\0';
        bool keep = true;
        // A filter that returns a status other than success ends the walk with that status, and
        // its keep answer is ignored.
        if (filter) {
            status = filter(set, index, &keep);
        }
        if (status == VK_SUCCESS && keep) {
            status = appendRecord(list, type, path, set, index);
            *found += status == VK_SUCCESS ? 1 : 0;
        }
        // Stops on a filter failure, a rejected record or a full list (VK_ERROR_TOO_MANY_DEVICE);
        // *found still counts the records appended before.
        if (status != VK_SUCCESS) {
            break;
        }
    }
    plat_devset_close(set);
    return status;
}

} // namespace comm

using namespace comm;

extern "C" uint32_t phy_Init(PhyDevice *device, uint32_t type, const char *path) {
    if (device == nullptr || path == nullptr || (type != PHY_TYPE_HID && type != PHY_TYPE_USB) ||
        std::strlen(path) >= COMM_PATH_SIZE) {
        return VK_ERROR_INVALID_PARAMETER;
    }
    *device = PhyDevice{};
    // The record was zeroed just above: no context, generation unset, so nothing from a slot's
    // earlier contents is left behind.
    device->type = type;
    device->open = win_open;
    device->close = win_close;
    device->exchange = type == PHY_TYPE_HID ? hid_exchange : usb_exchange;
    std::strcpy(device->path, path);
    crc_DefaultParams(&device->crc);
    return VK_SUCCESS;
}

extern "C" const LinkEnumerator *link_Enumerators(size_t *count) {
    if (count != nullptr) {
        *count = sizeof kEnumerators / sizeof kEnumerators[0];
    }
    return kEnumerators;
}

extern "C" uint32_t link_FamilyParams(uint32_t family, plat_guid *interface_class, uint16_t *product_id) {
    // Families count from 0. For example, family 4 is past both tables and is rejected before
    // either output is written.
    if (family >= sizeof kFamilyProducts / sizeof kFamilyProducts[0] || interface_class == nullptr ||
        product_id == nullptr) {
        return VK_ERROR_INVALID_PARAMETER;
    }
    *interface_class = kFamilyClasses[family];
    *product_id = kFamilyProducts[family];
    return VK_SUCCESS;
}

extern "C" uint32_t win_open(PhyDevice *device) {
    // A record that already has a context is refused, so a second open cannot replace and lose the
    // first context.
    if (device == nullptr || device->context != nullptr) {
        return VK_ERROR_INVALID_PARAMETER;
    }
    auto *context = new (std::nothrow) CommContext{};
    if (context == nullptr) {
        return VK_ERROR_NOT_ENOUGH_MEMORY;
    }
    const uint32_t status = openContext(*device, context);
    // closeContext closes whatever openContext had opened and frees the context; the record's
    // context stays null.
    if (status != VK_SUCCESS) {
        closeContext(context);
        return status;
    }
    device->context = context;
    return VK_SUCCESS;
}

extern "C" uint32_t win_close(PhyDevice *device) {
    if (device == nullptr) {
        return VK_ERROR_INVALID_PARAMETER;
    }
    // A record without a context gives success without doing anything, so closing twice is
    // harmless.
    if (device->context != nullptr) {
        closeContext(device->context);
        device->context = nullptr;
    }
    return VK_SUCCESS;
}
