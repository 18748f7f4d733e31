#include "login_marker.h"

#include "lockapi/vk_api.h"
#include "platform/platform.h"

namespace vk {

namespace {

// True when the marker is open somewhere. Looking creates it for a moment,
// and closing the probe removes it again when nobody else holds it.
bool marker_exists(const std::string &name) {
    plat_marker *probe = nullptr;
    int existed = 0;
    if (plat_marker_open(name.c_str(), &probe, &existed) != PLAT_OK)
        return false;
    plat_marker_close(probe);
    return existed != 0;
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
    if (mode == VK_OPEN_EXCLUSIVE && marker_exists(login_marker_name(id, VK_OPEN_SHARED)))
        return VK_ERROR_ALREADY_SHARED_LOGIN;
    if (marker_exists(login_marker_name(id, VK_OPEN_EXCLUSIVE)))
        return VK_ERROR_ALREADY_EXCLUSIVELY_LOGIN;
    return VK_SUCCESS;
}

LoginMarker::LoginMarker(const DeviceId &id, uint32_t mode) {
    if (plat_marker_open(login_marker_name(id, mode).c_str(), &marker_, nullptr) != PLAT_OK)
        marker_ = nullptr;
}

LoginMarker::~LoginMarker() {
    plat_marker_close(marker_);
}

} // namespace vk
