// Arrival and removal of simulated locks: inotify on the simulator directory,
// and on its parent, so that the directory itself may come and go.
#include "backend.h"
#include "errno_status.h"

#include "sim/sim_port.h"

#include <cstring>
#include <string>
#include <sys/inotify.h>
#include <unistd.h>

namespace velkor::platform {
namespace {

// The simulator keeps a plugged lock as NAME.vklock in its directory; it writes
// new ones under hidden names first and keeps unplugged ones in a subdirectory.
constexpr char kLockFileSuffix[] = SIM_LOCK_FILE_SUFFIX;
constexpr size_t kSuffixLength = sizeof kLockFileSuffix - 1;

bool is_lock_file(const std::string &name) {
    return name.size() > kSuffixLength && name[0] != '.' &&
           name.compare(name.size() - kSuffixLength, kSuffixLength, kLockFileSuffix) == 0;
}

constexpr uint32_t kDirectoryEvents =
    IN_CREATE | IN_MOVED_TO | IN_DELETE | IN_MOVED_FROM | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;
constexpr uint32_t kParentEvents = IN_CREATE | IN_MOVED_TO | IN_ONLYDIR;

class SimDirectoryWatch final : public ChangeSource {
public:
    explicit SimDirectoryWatch(std::string directory) : directory_(std::move(directory)) {
        while (directory_.size() > 1 && directory_.back() == '/') {
            directory_.pop_back();
        }
        const size_t slash = directory_.rfind('/');
        if (slash == std::string::npos) {
            parent_ = ".";
            base_name_ = directory_;
        } else {
            parent_ = slash == 0 ? "/" : directory_.substr(0, slash);
            base_name_ = directory_.substr(slash + 1);
        }
    }
    SimDirectoryWatch(const SimDirectoryWatch &) = delete;
    SimDirectoryWatch &operator=(const SimDirectoryWatch &) = delete;
    ~SimDirectoryWatch() override {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }

    plat_status start() {
        fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (fd_ < 0) {
            return status_from_errno(errno);
        }
        // Without a parent to watch, a directory made later goes unnoticed.
        if (!base_name_.empty()) {
            parent_watch_ = ::inotify_add_watch(fd_, parent_.c_str(), kParentEvents);
        }
        if (!watch_directory() && errno != ENOENT && errno != ENOTDIR) {
            return status_from_errno(errno);
        }
        return PLAT_OK;
    }

    int fd() const override { return fd_; }

    plat_status drain(uint32_t &changes) override {
        alignas(inotify_event) char buffer[16 * 1024];
        for (;;) {
            const ssize_t got = ::read(fd_, buffer, sizeof buffer);
            if (got < 0 && errno == EINTR) {
                continue;
            }
            if (got < 0 && errno != EAGAIN) {
                return status_from_errno(errno);
            }
            if (got <= 0) {
                return PLAT_OK;
            }
            size_t at = 0;
            while (sizeof(inotify_event) <= static_cast<size_t>(got) - at) {
                inotify_event event;
                std::memcpy(&event, buffer + at, sizeof event);
                const size_t size = sizeof event + event.len;
                if (size > static_cast<size_t>(got) - at) {
                    break;
                }
                const char *name = buffer + at + sizeof event;
                handle(event, std::string(name, ::strnlen(name, event.len)), changes);
                at += size;
            }
        }
    }

private:
    bool watch_directory() {
        directory_watch_ = ::inotify_add_watch(fd_, directory_.c_str(), kDirectoryEvents);
        return directory_watch_ >= 0;
    }

    void handle(const inotify_event &event, const std::string &name, uint32_t &changes) {
        if (event.mask & IN_Q_OVERFLOW) {
            // Events were lost: anything may have come or gone.
            changes |= PLAT_CHANGE_ARRIVAL | PLAT_CHANGE_REMOVAL;
            if (directory_watch_ < 0) {
                watch_directory();
            }
            return;
        }
        if (event.wd == parent_watch_) {
            // The directory appeared, perhaps with locks in it.
            if ((event.mask & IN_ISDIR) && name == base_name_ && directory_watch_ < 0 && watch_directory()) {
                changes |= PLAT_CHANGE_ARRIVAL;
            }
            return;
        }
        if (event.wd != directory_watch_) {
            return;
        }
        if (event.mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED)) {
            // The directory went with its locks. A moved one would still be
            // watched where it went, so the watch is dropped.
            ::inotify_rm_watch(fd_, directory_watch_);
            directory_watch_ = -1;
            changes |= PLAT_CHANGE_REMOVAL;
            return;
        }
        if ((event.mask & IN_ISDIR) || !is_lock_file(name)) {
            return;
        }
        if (event.mask & (IN_CREATE | IN_MOVED_TO)) {
            changes |= PLAT_CHANGE_ARRIVAL;
        }
        if (event.mask & (IN_DELETE | IN_MOVED_FROM)) {
            changes |= PLAT_CHANGE_REMOVAL;
        }
    }

    std::string directory_, parent_, base_name_;
    int fd_ = -1;
    int directory_watch_ = -1;
    int parent_watch_ = -1;
};

} // namespace

plat_status sim_open_change_source(std::unique_ptr<ChangeSource> &source) {
    const char *directory = sim_directory();
    if (!directory) {
        return PLAT_OK;
    }
    auto watch = std::make_unique<SimDirectoryWatch>(directory);
    const plat_status status = watch->start();
    if (status == PLAT_OK) {
        source = std::move(watch);
    }
    return status;
}

} // namespace velkor::platform
