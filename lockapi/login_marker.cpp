#include "login_marker.h"

#include "lockapi/vk_api.h"
#include "platform/platform.h"

namespace vk {

namespace {

// Lock status for a marker that could not be opened.
uint32_t marker_error(plat_status status) {
    switch (status) {
    case PLAT_ERROR_TIMEOUT:
        return VK_ERROR_DEVICE_BUSY_TIMEOUT;
    case PLAT_ERROR_NOT_ENOUGH_MEMORY:
        return VK_ERROR_NOT_ENOUGH_MEMORY;
    default:
        return VK_ERROR_SYSTEM_FILE_INVALID_ACCESS;
    }
}

// `held_status` when the marker is open somewhere, 0 when not, or why it
// could not be looked at. Looking creates it for a moment, and closing the
// probe removes it again when nobody else holds it.
uint32_t marker_check(const std::string &name, uint32_t held_status) {
    plat_marker *probe = nullptr;
    int existed = 0;
    const plat_status status = plat_marker_open(name.c_str(), &probe, &existed);
    if (status != PLAT_OK)
        return marker_error(status);
    plat_marker_close(probe);
    return existed != 0 ? held_status : VK_SUCCESS;
}

} // namespace

std::string login_marker_name(const DeviceId &id, uint32_t mode) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string name = "Global\\VelkorDevice";
    for (const uint8_t byte : id) {
        name += kHex[byte >> 4];
        name += kHex[byte & 0x0F];
    }
    name += mode == VK_OPEN_EXCLUSIVE ? "Exclusive" : "Share";
    return name;
}

uint32_t check_login_mode(const DeviceId &id, uint32_t mode) {
    if (mode == VK_OPEN_EXCLUSIVE) {
        if (const uint32_t status =
                marker_check(login_marker_name(id, VK_OPEN_SHARED), VK_ERROR_ALREADY_SHARED_LOGIN))
            return status;
    }
    return marker_check(login_marker_name(id, VK_OPEN_EXCLUSIVE), VK_ERROR_ALREADY_EXCLUSIVELY_LOGIN);
}

LoginMarker::LoginMarker(const DeviceId &id, uint32_t mode) {
    const plat_status status = plat_marker_open(login_marker_name(id, mode).c_str(), &marker_, nullptr);
    if (status != PLAT_OK) {
        marker_ = nullptr;
        status_ = marker_error(status);
    }
}

LoginMarker::~LoginMarker() {
    plat_marker_close(marker_);
}

} // namespace vk
