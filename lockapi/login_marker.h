// Login-mode markers: machine-wide named markers through which the processes
// that use a lock see whether it is in use shared or exclusively. A marker
// exists while an open handle of it exists; its existence is the whole signal.
#ifndef VELKOR_LOCKAPI_LOGIN_MARKER_H
#define VELKOR_LOCKAPI_LOGIN_MARKER_H

#include <array>
#include <cstdint>
#include <string>

struct plat_marker;

namespace vk {

using DeviceId = std::array<uint8_t, 16>;

// "Global\VelkorDevice", the identifier in upper-case hex, "Exclusive" or "Share".
std::string login_marker_name(const DeviceId &id, uint32_t mode);

// VK_ERROR_ALREADY_SHARED_LOGIN or VK_ERROR_ALREADY_EXCLUSIVELY_LOGIN when a
// marker of a mode that excludes `mode` exists, else 0. A marker that cannot
// be opened counts as absent: marker trouble never keeps a lock from opening.
uint32_t check_login_mode(const DeviceId &id, uint32_t mode);

// The marker of one open handle, held as long as this object lives.
class LoginMarker {
public:
    LoginMarker() = default;
    // Holds the marker of `mode`, or none when it cannot be opened.
    LoginMarker(const DeviceId &id, uint32_t mode);
    ~LoginMarker();
    LoginMarker(const LoginMarker &) = delete;
    LoginMarker &operator=(const LoginMarker &) = delete;

    bool held() const { return marker_ != nullptr; }

private:
    plat_marker *marker_ = nullptr;
};

} // namespace vk

#endif
