#include "udev_watch.h"

#include "errno_status.h"
#include "udev_handles.h"

#include <cerrno>
#include <cstring>

namespace velkor::platform {
namespace {

// Any hidraw node counts: a removal event no longer says which device it was,
// and a needless refresh costs little.
uint32_t change_of(const char *action) {
    if (!action) {
        return 0;
    }
    if (std::strcmp(action, "add") == 0) {
        return PLAT_CHANGE_ARRIVAL;
    }
    if (std::strcmp(action, "remove") == 0) {
        return PLAT_CHANGE_REMOVAL;
    }
    return 0;
}

// One drain stops after this many events even under a flood; the descriptor
// stays readable for the rest.
constexpr int kEventsPerDrain = 256;

class HidrawMonitor final : public ChangeSource {
public:
    HidrawMonitor(UdevContext context, UdevMonitor monitor)
        : context_(std::move(context)), monitor_(std::move(monitor)) {}

    int fd() const override { return udev_monitor_get_fd(monitor_.get()); }

    plat_status drain(uint32_t &changes) override {
        for (int received = 0; received < kEventsPerDrain; ++received) {
            // The monitor's socket does not block: an empty queue ends the drain.
            errno = 0;
            const UdevDevice event(udev_monitor_receive_device(monitor_.get()));
            if (event) {
                changes |= change_of(udev_device_get_action(event.get()));
                continue;
            }
            if (errno == ENOBUFS) {
                // Events were lost: anything may have come or gone.
                changes |= PLAT_CHANGE_ARRIVAL | PLAT_CHANGE_REMOVAL;
                continue;
            }
            if (errno == 0 || errno == EAGAIN) {
                return PLAT_OK;
            }
            return status_from_errno(errno);
        }
        return PLAT_OK;
    }

private:
    UdevContext context_; // outlives monitor_, declared first
    UdevMonitor monitor_;
};

} // namespace

plat_status linux_hid_open_change_source(std::unique_ptr<ChangeSource> &source) {
    UdevContext context(udev_new());
    if (!context) {
        return PLAT_ERROR_NOT_ENOUGH_MEMORY;
    }
    UdevMonitor monitor(udev_monitor_new_from_netlink(context.get(), "udev"));
    if (!monitor) {
        return errno == ENOMEM ? PLAT_ERROR_NOT_ENOUGH_MEMORY : PLAT_OK;
    }
    int result = udev_monitor_filter_add_match_subsystem_devtype(monitor.get(), "hidraw", nullptr);
    if (result >= 0) {
        result = udev_monitor_enable_receiving(monitor.get());
    }
    if (result == -ENOMEM) {
        return PLAT_ERROR_NOT_ENOUGH_MEMORY;
    }
    if (result < 0) {
        return PLAT_OK;
    }
    source = std::make_unique<HidrawMonitor>(std::move(context), std::move(monitor));
    return PLAT_OK;
}

} // namespace velkor::platform
