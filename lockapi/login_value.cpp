#include "login_value.h"

#include "base/guarded.h"
#include "base/vk_status.h"
#include "lockapi/vk_api.h"

#include <cstring>
#include <mutex>

namespace vk {

namespace {

struct StoredLoginValue {
    std::mutex lock;
    LoginValue value;
    bool set = false;
};

// Never destroyed: opens may still run while the process exits.
StoredLoginValue &stored() {
    static StoredLoginValue *value = new StoredLoginValue;
    return *value;
}

// Until the program passes its setting on, locks are opened with the value
// they leave the factory with.
const char kDefaultLoginValue[kLoginValueSize + 1] = "27182818";

} // namespace

LoginValue current_login_value() {
    StoredLoginValue &s = stored();
    std::lock_guard<std::mutex> guard(s.lock);
    if (s.set) {
        return s.value;
    }
    LoginValue value;
    std::memcpy(value.data(), kDefaultLoginValue, kLoginValueSize);
    return value;
}

} // namespace vk

extern "C" uint32_t vk_set_login_value(const void *value, uint32_t length) {
    using namespace vk;
    if (value == nullptr) {
        return VK_ERROR_PARAM;
    }
    if (length != kLoginValueSize) {
        return VK_ERROR_DATA_LENGTH;
    }
    return base::guarded(VK_ERROR_MALLOC_MEMORY, [&] {
        StoredLoginValue &s = stored();
        std::lock_guard<std::mutex> guard(s.lock);
        // Written in place, so the old value is overwritten rather than left behind.
        std::memcpy(s.value.data(), value, kLoginValueSize);
        s.set = true;
        return VK_SUCCESS;
    });
}
