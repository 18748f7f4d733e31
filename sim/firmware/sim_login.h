// The lock's login server: SRP with SHA-1 over the 1024-bit group of RFC 5054
// (g = 2) for the identity "user" and the lock's 8-byte login value. A
// successful login hands out the session key, encrypted under the first 16
// bytes of the shared key; every login shares one key while any session lasts.
#ifndef VELKOR_SIM_LOGIN_H
#define VELKOR_SIM_LOGIN_H

#include "sim/sim_state.h"

namespace vksim {

// What the login server works on: the sessions, the login under way and the
// lock's login value.
struct LoginParts {
    Session &session;
    PendingLogin &pending;
    const std::string &login_value;
};

// The login server's parts of a whole lock state.
inline LoginParts login_parts(LockState &state) {
    return LoginParts{state.session, state.login, state.identity.login_value};
}

// Step 1: login byte 0, 0x01, A (128 bytes) in; salt (10) and B (128) out.
uint16_t login_step1(const LoginParts &lock, const uint8_t *payload, size_t size, Bytes &out);
// Step 2: M1 (20) and the host's time in; M2 (20) and the encrypted session key (16) out.
uint16_t login_step2(const LoginParts &lock, const uint8_t *payload, size_t size, Bytes &out);
// Ends one session; the key goes back to zeros when none is left.
uint16_t logout(Session &session, const uint8_t *payload, size_t size);

} // namespace vksim

#endif
