// Login-mode markers: machine-wide markers on the lock's own node through
// which the processes that use a lock see whether it is in use shared or
// exclusively. A marker exists while an open handle of it exists; its
// existence is the whole signal.
#ifndef VELKOR_LOCKAPI_LOGIN_MARKER_H
#define VELKOR_LOCKAPI_LOGIN_MARKER_H

#include <array>
#include <cstdint>

struct plat_marker;

namespace vk {

using DeviceId = std::array<uint8_t, 16>;

// The marker of one open handle, held as long as this object lives.
class LoginMarker {
public:
    LoginMarker() = default;
    ~LoginMarker();
    LoginMarker(LoginMarker &&other) noexcept : marker_(other.marker_) { other.marker_ = nullptr; }
    LoginMarker &operator=(LoginMarker &&) = delete;
    LoginMarker(const LoginMarker &) = delete;
    LoginMarker &operator=(const LoginMarker &) = delete;

private:
    friend uint32_t claim_login_mode(const char *device_path, uint32_t mode, LoginMarker &claimed,
                                     bool &alone);

    plat_marker *marker_ = nullptr;
};

// Announces an open of the lock in `mode` before anything is sent to it:
// holds this mode's marker first (atomically learning whether it existed),
// then looks at the other mode's. Of two processes opening at once, at least
// one sees the other, so two never both get a mode that excludes the other.
// VK_ERROR_ALREADY_SHARED_LOGIN or VK_ERROR_ALREADY_EXCLUSIVELY_LOGIN when a
// marker of an excluding mode is held; a marker that cannot be looked at
// counts as held. When this mode's own marker cannot be held, the platform's
// failure as a lock status: without it other processes could not see the open.
// VK_ERROR_NO_DEVICE when no present lock has the path. `claimed` holds the
// marker on success only; `alone` tells then whether no other handle, of any
// program, holds the lock open in either mode.
uint32_t claim_login_mode(const char *device_path, uint32_t mode, LoginMarker &claimed, bool &alone);

} // namespace vk

#endif
