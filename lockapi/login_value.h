// The value vk_open presents at the login: a setting of the program, kept here
// for the process and never written anywhere.
#ifndef VELKOR_LOCKAPI_LOGIN_VALUE_H
#define VELKOR_LOCKAPI_LOGIN_VALUE_H

#include "base/wipe.h"

namespace vk {

constexpr size_t kLoginValueSize = 8;
using LoginValue = base::WipedBytes<kLoginValueSize>;

// A copy of the current value; wiped when the copy goes.
LoginValue current_login_value();

} // namespace vk

#endif
