// Existence marker: every open handle keeps a shared lock on the marker's file
// through its own open file. Whether anyone else holds it shows in whether an
// exclusive lock can be had; that probe is then turned atomically into the
// shared hold (open-file-description locks convert in place, flock would not).
#include "base/guarded.h"
#include "errno_status.h"
#include "lock_files.h"

#include <fcntl.h>

using namespace velkor::platform;

struct plat_marker {
    int fd = -1;
    uint64_t generation = 0;
};

namespace {

// One try at an open-file-description lock of the whole file: 0, or
// EWOULDBLOCK while another open file holds a conflicting one.
int try_lock(int fd, short type) {
    struct flock range {};
    range.l_type = type;
    range.l_whence = SEEK_SET;
    if (::fcntl(fd, F_OFD_SETLK, &range) == 0)
        return 0;
    return errno == EAGAIN || errno == EACCES ? EWOULDBLOCK : errno;
}

// True when no other open file holds the marker; leaves `fd` holding it shared.
plat_status probe_and_hold(int fd, const Deadline &deadline, bool &alone) {
    const int probe = try_lock(fd, F_WRLCK);
    if (probe != 0 && probe != EWOULDBLOCK)
        return status_from_lock_errno(probe);
    alone = probe == 0;
    // Waits only while another opener holds its brief exclusive probe.
    return retry_until(deadline, [&] { return try_lock(fd, F_RDLCK); });
}

} // namespace

extern "C" {

plat_status plat_marker_open(const char *name, plat_marker **marker, int *existed) {
    if (!marker)
        return PLAT_ERROR_INVALID_PARAMETER;
    *marker = nullptr;
    if (const plat_status status = check_object_name(name))
        return status;
    return base::guarded(PLAT_ERROR_NOT_ENOUGH_MEMORY, PLAT_ERROR_GEN_FAILURE, [&]() -> plat_status {
        auto handle = std::make_unique<plat_marker>();
        const std::string file_name = lock_file_name(LockKind::marker, name);
        plat_status status = open_lock_file(RegistryLock(), file_name, handle->fd);
        if (status != PLAT_OK)
            return status;
        handle->generation = process_generation();
        const Deadline deadline(PLAT_INFINITE);
        bool alone = false;
        status = take_named_file(file_name, handle->fd, deadline,
                                 [&](int fd) { return probe_and_hold(fd, deadline, alone); });
        if (status != PLAT_OK) {
            close_lock_file(RegistryLock(), handle->fd);
            return status;
        }
        if (existed)
            *existed = alone ? 0 : 1;
        *marker = handle.release();
        return PLAT_OK;
    });
}

void plat_marker_close(plat_marker *marker) {
    if (marker && marker->generation == process_generation())
        base::guarded(PLAT_ERROR_NOT_ENOUGH_MEMORY, PLAT_ERROR_GEN_FAILURE, [&]() -> plat_status {
            close_lock_file(RegistryLock(), marker->fd);
            return PLAT_OK;
        });
    delete marker;
}

} // extern "C"
