#include "login_marker.h"

#include "lockapi/vk_api.h"
#include "platform/platform.h"

#include <chrono>
#include <thread>

namespace vk {

namespace {

// Another opener's look at a marker holds it for a moment; one still held
// after this many looks, a pause apart, is held by an open handle.
constexpr int kLooks = 3;
constexpr auto kLookPause = std::chrono::milliseconds(2);

uint32_t marker_error(plat_status status) {
    switch (status) {
    case PLAT_ERROR_TIMEOUT:
        return VK_ERROR_DEVICE_BUSY_TIMEOUT;
    case PLAT_ERROR_ACCESS_DENIED:
        return VK_ERROR_SYSTEM_FILE_INVALID_ACCESS;
    case PLAT_ERROR_NOT_ENOUGH_MEMORY:
        return VK_ERROR_NOT_ENOUGH_MEMORY;
    case PLAT_ERROR_INVALID_NAME:
        return VK_ERROR_BAD_NAME;
    default:
        return VK_ERROR_OPEN_ERROR;
    }
}

// True when the marker is held somewhere, or cannot be looked at. Looking
// creates it for a moment, and closing the probe removes it again when nobody
// else holds it.
bool marker_seen(const std::string &name) {
    plat_marker *probe = nullptr;
    int existed = 0;
    if (plat_marker_open(name.c_str(), &probe, &existed) != PLAT_OK)
        return true;
    plat_marker_close(probe);
    return existed != 0;
}

bool marker_held(const std::string &name) {
    for (int look = 1; marker_seen(name); ++look) {
        if (look == kLooks)
            return true;
        std::this_thread::sleep_for(kLookPause);
    }
    return false;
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

LoginMarker::~LoginMarker() {
    plat_marker_close(marker_);
}

uint32_t claim_login_mode(const DeviceId &id, uint32_t mode, LoginMarker &claimed) {
    LoginMarker own;
    int existed = 0;
    const plat_status opened = plat_marker_open(login_marker_name(id, mode).c_str(), &own.marker_, &existed);
    if (opened != PLAT_OK) {
        own.marker_ = nullptr;
        return marker_error(opened);
    }
    if (mode == VK_OPEN_EXCLUSIVE) {
        // A shared holder's brief look at the exclusive marker can make it
        // seem held: the shared marker, looked at first, names the real cause.
        if (marker_held(login_marker_name(id, VK_OPEN_SHARED)))
            return VK_ERROR_ALREADY_SHARED_LOGIN;
        if (existed != 0)
            return VK_ERROR_ALREADY_EXCLUSIVELY_LOGIN;
    } else if (marker_held(login_marker_name(id, VK_OPEN_EXCLUSIVE))) {
        return VK_ERROR_ALREADY_EXCLUSIVELY_LOGIN;
    }
    claimed.marker_ = own.marker_;
    own.marker_ = nullptr;
    return VK_SUCCESS;
}

} // namespace vk
