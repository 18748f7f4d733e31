#include "sim/sim_port.h"

#include "links/sim_hid_link.h"
#include "links/sim_usb_link.h"
#include "storage/sim_store.h"
#include "storage/sim_together.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <mutex>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

using namespace vksim;

namespace {

using Clock = std::chrono::steady_clock;

// The bus carries one report or I/O control per latency, in slots on a fixed
// grid like USB frames: a call is served in the first slot that ends after
// the previous call's slot and after the call began. Sleeping to the end of
// that slot rather than for the latency keeps oversleeping and the lock's own
// time from adding up, so that a stream of reports costs the latency each.
class ReportClock {
public:
    Clock::time_point slot_end(Clock::time_point call_start, uint32_t latency_ms) {
        if (latency_ms == 0) {
            return call_start;
        }
        const auto latency = std::chrono::milliseconds(latency_ms);
        const auto late = call_start - last_end_;
        const auto slots = late < latency ? 1 : late / latency + 1;
        last_end_ += slots * latency;
        return last_end_;
    }

private:
    Clock::time_point last_end_{};
};

// Sleeps until `deadline` on the clock steady_clock reads.
void sleep_until(Clock::time_point deadline) {
    const auto since_epoch =
        std::chrono::duration_cast<std::chrono::nanoseconds>(deadline.time_since_epoch());
    timespec at{};
    at.tv_sec = static_cast<time_t>(since_epoch.count() / 1000000000);
    at.tv_nsec = static_cast<long>(since_epoch.count() % 1000000000);
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr) == EINTR) {
    }
}

// Each USB handle is a sender of its own: a staged HMAC belongs to one.
uint64_t new_handle_id() {
    static std::atomic<uint32_t> opened{0};
    return (static_cast<uint64_t>(getpid()) << 32 | ++opened) & INT64_MAX;
}

// The directory the process chose for its simulated locks; none until it chooses.
class ChosenDirectory {
public:
    static ChosenDirectory &instance() {
        static ChosenDirectory chosen;
        return chosen;
    }
    void set(std::optional<std::string> root) {
        std::lock_guard<std::mutex> guard(mutex_);
        root_ = std::move(root);
    }
    std::optional<SimDir> get() const {
        std::lock_guard<std::mutex> guard(mutex_);
        return root_ ? std::optional<SimDir>(SimDir(*root_)) : std::nullopt;
    }

private:
    mutable std::mutex mutex_;
    std::optional<std::string> root_;
};

} // namespace

struct sim_port {
    sim_port(SimDir d, std::string n, LinkKind l, std::unique_ptr<OpenLock> o, uint32_t generation)
        : dir(std::move(d)), name(std::move(n)), link(l), lock(std::move(o)), plug_generation(generation),
          sender{l, new_handle_id()} {}
    ~sim_port() { OpenLock::close(std::move(lock)); }

    std::mutex mutex; // threads sharing the port take turns, as on one device handle
    SimDir dir;
    std::string name;
    LinkKind link;
    std::unique_ptr<OpenLock> lock; // none once the lock is known to be gone
    const uint32_t plug_generation;
    Sender sender;
    ReportClock clock;
};

namespace {

const char kUsbPrefix[] = SIM_PATH_PREFIX "usb:";
const char kHidPrefix[] = SIM_PATH_PREFIX "hid:";

bool has_link(const Identity &id, LinkKind link) {
    return (id.links & (link == LinkKind::hid ? kLinkHid : kLinkUsb)) != 0;
}

bool parse_path(const char *path, LinkKind &link, std::string &name) {
    if (std::strncmp(path, kUsbPrefix, sizeof kUsbPrefix - 1) == 0) {
        link = LinkKind::usb;
    } else if (std::strncmp(path, kHidPrefix, sizeof kHidPrefix - 1) == 0) {
        link = LinkKind::hid;
    } else {
        return false;
    }
    name = path + sizeof kUsbPrefix - 1; // both prefixes are as long
    return valid_lock_name(name);
}

void fill_interface(sim_interface &out, const std::string &name, const Identity &id, uint32_t plug_generation,
                    LinkKind link) {
    static const uint16_t kHidProductIds[4] = {0x0055, 0x0056, 0x0057, 0x0071};
    std::memset(&out, 0, sizeof out);
    std::snprintf(out.path, sizeof out.path, "%s%s", link == LinkKind::usb ? kUsbPrefix : kHidPrefix,
                  name.c_str());
    out.link = link == LinkKind::usb ? SIM_LINK_USB : SIM_LINK_HID;
    out.family = id.family;
    out.generation = plug_generation;
    if (link == LinkKind::hid) {
        std::snprintf(out.hardware_id, sizeof out.hardware_id, "HID\\VID_1BC0&PID_%04X&REV_0100",
                      kHidProductIds[id.family & 3]);
    }
}

// What a plugged lock shows before it is opened, read whole so that a damaged
// one is known at once.
struct Plugged {
    Identity identity;
    uint32_t plug_generation = 0;
};

bool read_plugged(OpenLock &open, Plugged &out) {
    Transaction transaction(open.db(), false);
    Lock lock(open.db(), open.schema());
    lock.check_whole();
    out.identity = lock.identity();
    out.plug_generation = lock.counters().plug_generation;
    return open.found_plugged();
}

struct FoundLock {
    std::string name;
    Plugged plugged;
};

// How a file looks from outside: anything written to it or renamed changes
// its change time, and a file put in its place has another inode.
struct FileLook {
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    mode_t mode = 0;
    uid_t owner = 0;
    off_t size = 0;
    timespec modified{};
    timespec changed{};
};

bool operator==(const timespec &a, const timespec &b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

bool operator==(const FileLook &a, const FileLook &b) {
    return a.exists == b.exists && a.device == b.device && a.inode == b.inode && a.mode == b.mode &&
           a.owner == b.owner && a.size == b.size && a.modified == b.modified && a.changed == b.changed;
}

FileLook look_at(const std::string &path) {
    struct stat st {};
    FileLook look;
    if (lstat(path.c_str(), &st) != 0) {
        return look;
    }
    look = FileLook{true, st.st_dev, st.st_ino, st.st_mode, st.st_uid, st.st_size, st.st_mtim, st.st_ctim};
    return look;
}

// A plugged lock from outside: its visible name, its file and the file its
// writes go to first (SQLite's write-ahead log).
struct LockLook {
    FileLook visible, stored, log;
    bool operator==(const LockLook &other) const {
        return visible == other.visible && stored == other.stored && log == other.log;
    }
};

LockLook look_at_lock(const SimDir &dir, const std::string &name) {
    const std::string stored = dir.store_path(name);
    return LockLook{look_at(dir.plugged_path(name)), look_at(stored), look_at(stored + "-wal")};
}

// The change times a file system keeps are coarse: a write in the same tick
// as a look may leave them as they were. A look is taken as telling the whole
// story only once everything it saw is older than this.
constexpr auto kSettled = std::chrono::milliseconds(100);

bool settled(const LockLook &look) {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    const auto age = [&](const FileLook &file) {
        return std::chrono::seconds(now.tv_sec - file.changed.tv_sec) +
               std::chrono::nanoseconds(now.tv_nsec - file.changed.tv_nsec);
    };
    return age(look.visible) >= kSettled && age(look.stored) >= kSettled &&
           (!look.log.exists || age(look.log) >= kSettled);
}

// The directory's own look leaves out its times: plugging any lock changes them.
FileLook root_look(const SimDir &dir) {
    FileLook look = look_at(dir.root());
    look.size = 0;
    look.modified = timespec{};
    look.changed = timespec{};
    return look;
}

// What listing the plugged locks read of each, kept while the lock looks the
// same from outside, so that listing again opens only locks that changed:
// plugged in again, written to, or replaced. Kept for one directory at a time.
class ListedLocks {
public:
    static ListedLocks &instance() {
        static ListedLocks listed;
        return listed;
    }

    bool find(const SimDir &dir, const std::string &name, const LockLook &look, Plugged &plugged) {
        const std::lock_guard<std::mutex> guard(mutex_);
        if (dir.root() != root_ || !(root_look(dir) == root_look_)) {
            return false;
        }
        const auto known = known_.find(name);
        if (known == known_.end() || !(known->second.look == look)) {
            return false;
        }
        plugged = known->second.plugged;
        return true;
    }

    void keep(const SimDir &dir, const std::string &name, const LockLook &look, const Plugged &plugged) {
        const FileLook root = root_look(dir);
        const std::lock_guard<std::mutex> guard(mutex_);
        if (dir.root() != root_ || !(root == root_look_)) {
            root_ = dir.root();
            root_look_ = root;
            known_.clear();
        }
        known_[name] = Known{look, plugged};
    }

private:
    struct Known {
        LockLook look;
        Plugged plugged;
    };
    std::mutex mutex_;
    std::string root_;
    FileLook root_look_;
    std::map<std::string, Known> known_;
};

// False for a lock that is damaged, or gone meanwhile: a device that fails to enumerate.
bool read_plugged_lock(const SimDir &dir, const std::string &name, Plugged &plugged) {
    std::unique_ptr<OpenLock> open;
    if (OpenLock::open(dir, name, open) != StoreError::none) {
        return false;
    }
    try {
        const bool read = read_plugged(*open, plugged);
        OpenLock::close(std::move(open));
        return read;
    } catch (const DbError &) {
        return false;
    }
}

// What listing finds of the plugged lock `name`, if it is a sound one.
std::optional<FoundLock> plugged_lock(const SimDir &dir, const std::string &name) {
    const LockLook before = look_at_lock(dir, name);
    Plugged plugged;
    if (ListedLocks::instance().find(dir, name, before, plugged)) {
        return FoundLock{name, plugged};
    }
    if (!read_plugged_lock(dir, name, plugged)) {
        return std::nullopt;
    }
    // Its connection is kept or closed by now: SQLite's files are as the next look will find them.
    if (settled(before) && look_at_lock(dir, name) == before) {
        ListedLocks::instance().keep(dir, name, before, plugged);
    }
    return FoundLock{name, plugged};
}

// Locks not read before are read side by side: reading one the first time
// waits on its file as much as it computes.
constexpr size_t kListingReaders = 8;

std::vector<FoundLock> plugged_locks(const SimDir &dir) {
    const std::vector<std::string> names = dir.names(true);
    std::vector<std::optional<FoundLock>> looked(names.size());
    std::atomic<bool> out_of_memory{false};
    for_each_together(names.size(), kListingReaders, [&](size_t i) {
        try {
            looked[i] = plugged_lock(dir, names[i]);
        } catch (const std::bad_alloc &) {
            out_of_memory = true;
        }
    });
    if (out_of_memory) {
        throw std::bad_alloc();
    }
    std::vector<FoundLock> found;
    for (std::optional<FoundLock> &lock : looked) {
        if (lock) {
            found.push_back(std::move(*lock));
        }
    }
    return found;
}

// One call into the lock's firmware: one transaction on its database, after
// making sure the lock is still the one the port was opened on.
template <typename Call> uint32_t run_call(sim_port &port, Call call, uint32_t &latency_ms) {
    latency_ms = 0;
    if (!port.lock) {
        return SIM_ERROR_DEVICE_NOT_CONNECTED;
    }
    bool gone = !port.lock->plugged_now(port.dir, port.name);
    uint32_t result = SIM_ERROR_DEVICE_NOT_CONNECTED;
    try {
        DeviceEffects effects;
        if (!gone) {
            Transaction transaction(port.lock->db(), true);
            Lock lock(port.lock->db(), port.lock->schema());
            gone = lock.counters().plug_generation != port.plug_generation;
            if (!gone) {
                result = call(lock, effects);
                latency_ms = lock.faults().latency_ms;
                if (effects.transcript) {
                    lock.append_transcript(transcript_line(*effects.transcript));
                }
                if (effects.vanish) {
                    lock.faults().vanish = false;
                    lock.power_off();
                    ++lock.counters().plug_generation;
                }
                lock.save();
                transaction.commit();
            }
        }
        if (effects.vanish) {
            move_lock(port.dir, port.name, false);
            gone = true;
        }
    } catch (const DbError &) {
        return SIM_ERROR_GEN_FAILURE; // a damaged or stuck lock answers nothing
    } catch (const std::bad_alloc &) {
        return SIM_ERROR_NOT_ENOUGH_MEMORY;
    }
    if (gone) {
        port.lock.reset(); // a handle does not come back to life
    }
    return result;
}

template <typename Call> uint32_t call_lock(sim_port *port, LinkKind link, Call call) {
    if (port == nullptr) {
        return SIM_ERROR_INVALID_HANDLE;
    }
    if (port->link != link) {
        return SIM_ERROR_INVALID_FUNCTION;
    }
    const Clock::time_point start = Clock::now();
    uint32_t result;
    Clock::time_point slot_end;
    {
        std::lock_guard<std::mutex> guard(port->mutex);
        uint32_t latency_ms = 0;
        result = run_call(*port, call, latency_ms);
        slot_end = port->clock.slot_end(start, latency_ms);
    }
    // Spent outside the lock, as a slow bus does not stop other processes.
    if (slot_end > start) {
        sleep_until(slot_end);
    }
    return result;
}

uint32_t enumerate_in(const std::optional<SimDir> &dir, sim_interface *interfaces, uint32_t capacity,
                      uint32_t *count) {
    if (count == nullptr || (interfaces == nullptr && capacity != 0)) {
        return SIM_ERROR_INVALID_PARAMETER;
    }
    *count = 0;
    if (!dir) {
        return SIM_OK;
    }
    std::vector<FoundLock> locks;
    try {
        locks = plugged_locks(*dir);
    } catch (const std::bad_alloc &) {
        return SIM_ERROR_NOT_ENOUGH_MEMORY;
    }
    uint32_t n = 0;
    for (LinkKind link : {LinkKind::usb, LinkKind::hid}) {
        for (const FoundLock &lock : locks) {
            if (!has_link(lock.plugged.identity, link)) {
                continue;
            }
            if (n < capacity) {
                fill_interface(interfaces[n], lock.name, lock.plugged.identity, lock.plugged.plug_generation,
                               link);
            }
            ++n;
        }
    }
    *count = n;
    return SIM_OK;
}

// The plugged lock at `path` in `dir`, opened and read.
struct PluggedLock {
    LinkKind link;
    std::string name;
    std::unique_ptr<OpenLock> open;
    Plugged plugged;
};

uint32_t open_plugged(const std::optional<SimDir> &dir, const char *path, PluggedLock &lock) {
    if (!dir || !parse_path(path, lock.link, lock.name)) {
        return SIM_ERROR_FILE_NOT_FOUND;
    }
    try {
        const StoreError error = OpenLock::open(*dir, lock.name, lock.open);
        if (error == StoreError::not_found) {
            return SIM_ERROR_FILE_NOT_FOUND;
        }
        if (error != StoreError::none) {
            return SIM_ERROR_GEN_FAILURE;
        }
        if (!read_plugged(*lock.open, lock.plugged) || !has_link(lock.plugged.identity, lock.link)) {
            return SIM_ERROR_FILE_NOT_FOUND;
        }
        return SIM_OK;
    } catch (const DbError &) {
        return SIM_ERROR_GEN_FAILURE;
    } catch (const std::bad_alloc &) {
        return SIM_ERROR_NOT_ENOUGH_MEMORY;
    }
}

uint32_t open_in(std::optional<SimDir> dir, const char *path, sim_port **port) {
    if (path == nullptr || port == nullptr) {
        return SIM_ERROR_INVALID_PARAMETER;
    }
    *port = nullptr;
    PluggedLock lock;
    if (const uint32_t status = open_plugged(dir, path, lock)) {
        return status;
    }
    try {
        *port = new sim_port(std::move(*dir), lock.name, lock.link, std::move(lock.open),
                             lock.plugged.plug_generation);
        return SIM_OK;
    } catch (const std::bad_alloc &) {
        return SIM_ERROR_NOT_ENOUGH_MEMORY;
    }
}

// The directory the process chose for its simulated locks, if any.
uint32_t chosen_directory(std::optional<SimDir> &dir) {
    try {
        dir = ChosenDirectory::instance().get();
        return SIM_OK;
    } catch (const std::bad_alloc &) {
        return SIM_ERROR_NOT_ENOUGH_MEMORY;
    }
}

} // namespace

extern "C" {

uint32_t sim_use_directory(const char *directory) {
    if (directory != nullptr && *directory == '\0') {
        return SIM_ERROR_INVALID_PARAMETER;
    }
    try {
        ChosenDirectory::instance().set(directory != nullptr ? std::optional<std::string>(directory)
                                                             : std::nullopt);
    } catch (const std::bad_alloc &) {
        return SIM_ERROR_NOT_ENOUGH_MEMORY;
    }
    return SIM_OK;
}

const char *sim_directory(void) {
    // The caller's copy until its thread asks again.
    thread_local std::string root;
    const std::optional<SimDir> dir = ChosenDirectory::instance().get();
    if (!dir) {
        return nullptr;
    }
    root = dir->root();
    return root.c_str();
}

uint32_t sim_enumerate(sim_interface *interfaces, uint32_t capacity, uint32_t *count) {
    std::optional<SimDir> dir;
    const uint32_t status = chosen_directory(dir);
    return status != SIM_OK ? status : enumerate_in(dir, interfaces, capacity, count);
}

uint32_t sim_enumerate_in(const char *directory, sim_interface *interfaces, uint32_t capacity,
                          uint32_t *count) {
    if (directory == nullptr) {
        return SIM_ERROR_INVALID_PARAMETER;
    }
    return enumerate_in(SimDir(directory), interfaces, capacity, count);
}

uint32_t sim_port_open(const char *path, sim_port **port) {
    std::optional<SimDir> dir;
    const uint32_t status = chosen_directory(dir);
    return status != SIM_OK ? status : open_in(std::move(dir), path, port);
}

uint32_t sim_port_open_in(const char *directory, const char *path, sim_port **port) {
    if (directory == nullptr) {
        return SIM_ERROR_INVALID_PARAMETER;
    }
    return open_in(SimDir(directory), path, port);
}

uint32_t sim_plug_generation(const char *path, uint32_t *generation) {
    if (path == nullptr || generation == nullptr) {
        return SIM_ERROR_INVALID_PARAMETER;
    }
    std::optional<SimDir> dir;
    if (const uint32_t status = chosen_directory(dir); status != SIM_OK) {
        return status;
    }
    PluggedLock lock;
    if (const uint32_t status = open_plugged(dir, path, lock)) {
        return status;
    }
    *generation = lock.plugged.plug_generation;
    OpenLock::close(std::move(lock.open));
    return SIM_OK;
}

uint32_t sim_port_lock_file(const char *path, char *file, size_t capacity) {
    if (path == nullptr || file == nullptr) {
        return SIM_ERROR_INVALID_PARAMETER;
    }
    std::optional<SimDir> dir;
    if (const uint32_t status = chosen_directory(dir); status != SIM_OK) {
        return status;
    }
    LinkKind link;
    std::string name;
    if (!dir || !parse_path(path, link, name)) {
        return SIM_ERROR_FILE_NOT_FOUND;
    }
    try {
        const std::string stored = dir->store_path(name);
        const std::optional<FileId> plugged = regular_file(dir->plugged_path(name));
        const std::optional<FileId> store = regular_file(stored);
        if (!plugged || !store || !(*plugged == *store)) {
            return SIM_ERROR_FILE_NOT_FOUND;
        }
        if (stored.size() >= capacity) {
            return SIM_ERROR_INSUFFICIENT_BUFFER;
        }
        std::memcpy(file, stored.c_str(), stored.size() + 1);
        return SIM_OK;
    } catch (const std::bad_alloc &) {
        return SIM_ERROR_NOT_ENOUGH_MEMORY;
    }
}

void sim_port_close(sim_port *port) {
    delete port;
}

uint32_t sim_port_plug_generation(const sim_port *port, uint32_t *generation) {
    if (port == nullptr) {
        return SIM_ERROR_INVALID_HANDLE;
    }
    if (generation == nullptr) {
        return SIM_ERROR_INVALID_PARAMETER;
    }
    *generation = port->plug_generation;
    return SIM_OK;
}

uint32_t sim_port_ioctl(sim_port *port, uint32_t control_code, const void *input, uint32_t input_length,
                        void *output, uint32_t output_capacity, uint32_t *output_length) {
    if ((input == nullptr && input_length != 0) || (output == nullptr && output_capacity != 0) ||
        output_length == nullptr) {
        return SIM_ERROR_INVALID_PARAMETER;
    }
    *output_length = 0;
    return call_lock(port, LinkKind::usb, [&](Lock &lock, DeviceEffects &effects) {
        return usb_ioctl(lock, port->sender, effects, control_code, static_cast<const uint8_t *>(input),
                         input_length, static_cast<uint8_t *>(output), output_capacity, output_length);
    });
}

uint32_t sim_port_set_feature(sim_port *port, const void *report, uint32_t length) {
    if (report == nullptr) {
        return SIM_ERROR_INVALID_PARAMETER;
    }
    return call_lock(port, LinkKind::hid, [&](Lock &lock, DeviceEffects &effects) {
        return hid_set_feature(lock, effects, static_cast<const uint8_t *>(report), length);
    });
}

uint32_t sim_port_get_feature(sim_port *port, void *report, uint32_t length) {
    if (report == nullptr) {
        return SIM_ERROR_INVALID_PARAMETER;
    }
    return call_lock(port, LinkKind::hid, [&](Lock &lock, DeviceEffects &) {
        return hid_get_feature(lock, static_cast<uint8_t *>(report), length);
    });
}

} // extern "C"
