// Login and logout: the key exchange that yields the channel's session key.
#ifndef VELKOR_CORE_USER_H
#define VELKOR_CORE_USER_H

#include "dev.h"

namespace core {
constexpr uint32_t kPasswordLength = 8;
} // namespace core

// Logs in with the 8-byte password and keeps `mode` as the login mode. Runs
// while no command executes on the device in any process; a second login on
// the same object waits for the first. A login on a logged-in object ends the
// earlier session first (a failure to end it leaves the object as it was); a
// failure after that leaves the object without a session, else on failure the
// object stays as it was. VK_ERROR_ALREADY_TEMP_EXCLUSIVELY_USING inside the
// calling thread's exclusive use of the object.
uint32_t user_Login(QXDevice *device, const uint8_t *password, uint32_t mode);
// Ends the session: VK_ERROR_NO_PRIVILEGE without one. The caller holds the
// object's state lock.
uint32_t user_Logout(QXDevice *device);

#endif
