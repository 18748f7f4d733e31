// The device-change watch: one epoll descriptor over the change sources of
// every backend, so the caller's event loop watches a single descriptor.
#include "backend.h"
#include "base/guarded.h"
#include "errno_status.h"
#include "udev_watch.h"

#include <sys/epoll.h>
#include <unistd.h>

using namespace velkor::platform;

// Owns the epoll descriptor and every added source. Copying is deleted because the destructor
// closes epoll_fd, which two copies would close twice.
struct plat_watch {
    plat_watch() = default;
    plat_watch(const plat_watch &) = delete;
    plat_watch &operator=(const plat_watch &) = delete;
    ~plat_watch() {
        if (epoll_fd >= 0) {
            ::close(epoll_fd);
        }
    }

    plat_status add(std::unique_ptr<ChangeSource> source) {
        epoll_event readable{};
        readable.events = EPOLLIN;
        // The source is kept only once its descriptor is registered; when epoll_ctl fails, the
        // source is destroyed on return and errno's status is returned.
        if (::epoll_ctl(epoll_fd, EPOLL_CTL_ADD, source->fd(), &readable) != 0) {
            return status_from_errno(errno);
        }
        sources.push_back(std::move(source));
        return PLAT_OK;
    }

    // Adds the source that `open_source` gives; a backend with nothing to watch gives none.
    plat_status add_from(plat_status (*open_source)(std::unique_ptr<ChangeSource> &)) {
        std::unique_ptr<ChangeSource> source;
        const plat_status status = open_source(source);
        // PLAT_OK with an empty source adds nothing and succeeds; a failing status is returned as
        // it is, and any source given with it is dropped.
        return status == PLAT_OK && source ? add(std::move(source)) : status;
    }

    int epoll_fd = -1;
    std::vector<std::unique_ptr<ChangeSource>> sources;
};

extern "C" {

plat_status plat_watch_open(plat_watch **watch) {
    if (!watch) {
        return PLAT_ERROR_INVALID_PARAMETER;
    }
    *watch = nullptr;
    return base::guarded(PLAT_ERROR_NOT_ENOUGH_MEMORY, PLAT_ERROR_GEN_FAILURE, [&]() -> plat_status {
        auto opened = std::make_unique<plat_watch>();
        opened->epoll_fd = ::epoll_create1(EPOLL_CLOEXEC);
        if (opened->epoll_fd < 0) {
            return status_from_errno(errno);
        }
        // The simulated source goes in first, and any failure skips the rest. On failure `opened`
        // is destroyed with its descriptor and sources, so *watch stays null.
        plat_status status = opened->add_from(sim_open_change_source);
        if (status == PLAT_OK) {
            status = opened->add_from(linux_hid_open_change_source);
        }
        if (status == PLAT_OK) {
            *watch = opened.release();
        }
        return status;
    });
}

void plat_watch_close(plat_watch *watch) {
    delete watch;
}

int plat_watch_fd(const plat_watch *watch) {
    return watch ? watch->epoll_fd : -1;
}

plat_status plat_watch_read(plat_watch *watch, uint32_t *changes) {
    if (!watch) {
        return PLAT_ERROR_INVALID_HANDLE;
    }
    if (!changes) {
        return PLAT_ERROR_INVALID_PARAMETER;
    }
    *changes = 0;
    return base::guarded(PLAT_ERROR_NOT_ENOUGH_MEMORY, PLAT_ERROR_GEN_FAILURE, [&]() -> plat_status {
        // The epoll descriptor only says that some source is readable, so every source is drained
        // in the order added, each OR-ing its bits into *changes. A nonzero status stops at that
        // source and keeps the bits gathered so far.
        for (const std::unique_ptr<ChangeSource> &source : watch->sources) {
            if (const plat_status status = source->drain(*changes)) {
                return status;
            }
        }
        return PLAT_OK;
    });
}

} // extern "C"
