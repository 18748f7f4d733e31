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
// be looked at is never taken for free: the open fails with what went wrong
// (no access to it, a wait for it that timed out).
uint32_t check_login_mode(const DeviceId &id, uint32_t mode);

// The marker of one open handle, held as long as this object lives.
class LoginMarker {
public:
    LoginMarker() = default;
    // Holds the marker of `mode`, or says why it could not.
    LoginMarker(const DeviceId &id, uint32_t mode);
    ~LoginMarker();
    LoginMarker(const LoginMarker &) = delete;
    LoginMarker &operator=(const LoginMarker &) = delete;

    // 0 while the marker is held; a handle without it must not stay open, as
    // it would not keep others from a mode that excludes its own.
    uint32_t status() const { return status_; }

private:
    plat_marker *marker_ = nullptr;
    uint32_t status_ = 0;
};

} // namespace vk

#endif
