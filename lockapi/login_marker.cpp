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
    case PLAT_ERROR_FILE_NOT_FOUND:
        return VK_ERROR_NO_DEVICE;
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
bool marker_seen(const char *device_path, uint32_t object) {
    plat_marker *probe = nullptr;
    int existed = 0;
    if (plat_marker_open(device_path, object, &probe, &existed) != PLAT_OK) {
        return true;
    }
    plat_marker_close(probe);
    return existed != 0;
}

bool marker_held(const char *device_path, uint32_t object) {
    for (int look = 1; marker_seen(device_path, object); ++look) {
        if (look == kLooks) {
            return true;
        }
        std::this_thread::sleep_for(kLookPause);
    }
    return false;
}

uint32_t marker_object(uint32_t mode) {
    return mode == VK_OPEN_EXCLUSIVE ? PLAT_OBJECT_EXCLUSIVE_LOGIN : PLAT_OBJECT_SHARED_LOGIN;
}

} // namespace

LoginMarker::~LoginMarker() {
    plat_marker_close(marker_);
}

uint32_t claim_login_mode(const char *device_path, uint32_t mode, LoginMarker &claimed, bool &alone) {
    LoginMarker own;
    int existed = 0;
    const plat_status opened = plat_marker_open(device_path, marker_object(mode), &own.marker_, &existed);
    if (opened != PLAT_OK) {
        own.marker_ = nullptr;
        return marker_error(opened);
    }
    if (mode == VK_OPEN_EXCLUSIVE) {
        // A shared holder's brief look at the exclusive marker can make it
        // seem held: the shared marker, looked at first, names the real cause.
        if (marker_held(device_path, PLAT_OBJECT_SHARED_LOGIN)) {
            return VK_ERROR_ALREADY_SHARED_LOGIN;
        }
        if (existed != 0) {
            return VK_ERROR_ALREADY_EXCLUSIVELY_LOGIN;
        }
    } else if (marker_held(device_path, PLAT_OBJECT_EXCLUSIVE_LOGIN)) {
        return VK_ERROR_ALREADY_EXCLUSIVELY_LOGIN;
    }
    // An exclusive claim that got here found no other holder of either marker.
    alone = existed == 0;
    claimed.marker_ = own.marker_;
    own.marker_ = nullptr;
    return VK_SUCCESS;
}

} // namespace vk
