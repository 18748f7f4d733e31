// Existence marker: while any handle of it is open in this process, the
// process holds a shared lock of the marker's byte on the lock's node. Whether
// another process holds it shows in whether an exclusive lock of the byte can
// be had; that probe is then turned atomically into the shared hold
// (open-file-description locks convert in place), so of two openers at once
// exactly one finds itself alone.
#include "base/guarded.h"
#include "node_locks.h"

#include <fcntl.h>

using namespace velkor::platform;

namespace {

struct MarkerEntry : NodeObject {
    bool held = false; // the process holds the byte shared
};

NodeObjects<MarkerEntry> &markers() {
    static auto *const objects = new NodeObjects<MarkerEntry>;
    return *objects;
}

// True when no other process holds the marker; leaves the byte held shared.
plat_status probe_and_hold(MarkerEntry &entry, const Deadline &deadline, bool &alone) {
    const int fd = entry.node->fd;
    const int probe = try_lock_object(fd, entry.object, F_WRLCK);
    if (probe != 0 && probe != EWOULDBLOCK) {
        return status_from_lock_errno(probe);
    }
    alone = probe == 0;
    // Waits only while another opener holds its brief exclusive probe.
    return retry_until(deadline, [&] { return try_lock_object(fd, entry.object, F_RDLCK); });
}

// Holds the marker for one more handle of the process.
plat_status hold(MarkerEntry &entry, bool &existed) {
    std::lock_guard<std::mutex> guard(entry.guard);
    if (entry.held) {
        existed = true;
        return PLAT_OK;
    }
    bool alone = false;
    const plat_status status = probe_and_hold(entry, Deadline(PLAT_INFINITE), alone);
    entry.held = status == PLAT_OK;
    existed = !alone;
    return status;
}

} // namespace

struct plat_marker : ObjectHandle<MarkerEntry> {};

extern "C" {

plat_status plat_marker_open(const char *device_path, uint32_t object, plat_marker **marker, int *existed) {
    if (!marker || !device_path) {
        return PLAT_ERROR_INVALID_PARAMETER;
    }
    *marker = nullptr;
    return base::guarded(PLAT_ERROR_NOT_ENOUGH_MEMORY, PLAT_ERROR_GEN_FAILURE, [&]() -> plat_status {
        auto handle = std::make_unique<plat_marker>();
        plat_status status = markers().open(device_path, object, *handle);
        if (status != PLAT_OK) {
            return status;
        }
        bool was_there = false;
        status = hold(*handle->entry, was_there);
        if (status != PLAT_OK) {
            markers().close(*handle);
            return status;
        }
        if (existed) {
            *existed = was_there ? 1 : 0;
        }
        *marker = handle.release();
        return PLAT_OK;
    });
}

void plat_marker_close(plat_marker *marker) {
    if (marker && marker->live()) {
        base::guarded(PLAT_ERROR_NOT_ENOUGH_MEMORY, PLAT_ERROR_GEN_FAILURE, [&]() -> plat_status {
            markers().close(*marker);
            return PLAT_OK;
        });
    }
    delete marker;
}

} // extern "C"
