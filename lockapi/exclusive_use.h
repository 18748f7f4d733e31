// The exclusive use of an opened device, for requests that must stay together.
#ifndef VELKOR_LOCKAPI_EXCLUSIVE_USE_H
#define VELKOR_LOCKAPI_EXCLUSIVE_USE_H

#include "base/vk_status.h"
#include "core/dev_exclusive.h"

namespace vk {

// The device's exclusive use for as long as this object lives.
class ExclusiveUse {
public:
    explicit ExclusiveUse(R4HANDLE core) : core_(core), status_(dev_BeginExclusiveUse(core)) {}
    ~ExclusiveUse() {
        if (status_ == VK_SUCCESS) {
            dev_EndExclusiveUse(core_);
        }
    }
    ExclusiveUse(const ExclusiveUse &) = delete;
    ExclusiveUse &operator=(const ExclusiveUse &) = delete;

    uint32_t status() const { return status_; }

private:
    const R4HANDLE core_;
    const uint32_t status_;
};

} // namespace vk

#endif
