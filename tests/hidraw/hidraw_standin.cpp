// The stand-in for the kernel's hidraw driver and libudev (see hidraw_standin.h).
// Everything the simulator does here runs on its own copy of the simulator,
// hidden inside this library, against the stand-in's own directory.
#include "hidraw_standin.h"

#include "sim/sim_admin.h"
#include "sim/sim_port.h"

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <fstream>
#include <libudev.h>
#include <linux/hidraw.h>
#include <linux/input.h>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <vector>

// Symbols marked with this stay exported even when the build hides symbols by default, so a
// preloaded copy of this library answers ahead of libc and libudev.
#define EXPORTED __attribute__((visibility("default")))

namespace {

// ---- the folder ------------------------------------------------------------

constexpr char kNodePrefix[] = "hidraw-";
constexpr char kSysRoot[] = "/sys/devices/velkor-standin/";

// Paths derived from HIDRAW_STANDIN_ENV: sim is the simulator's folder and dev holds the nodes.
struct Folder {
    std::string root; // empty: the stand-in serves nothing
    std::string sim;
    std::string dev;
};

// Made once and never destroyed, as the state below: files are opened after
// this library's destructors have run.
const Folder &folder() {
    static const Folder *const served = [] {
        auto f = new Folder;
        const char *root = std::getenv(HIDRAW_STANDIN_ENV);
        // A root that is unset or not absolute leaves all three strings empty. Every hook then
        // passes its call through unchanged.
        if (root && *root == '/') {
            f->root = root;
            f->sim = f->root + "/sim";
            f->dev = f->root + "/dev";
        }
        return f;
    }();
    return *served;
}

// The node's device name when `path` is a node of the stand-in, else "".
std::string device_name_of_node(const char *path) {
    const Folder &f = folder();
    if (f.root.empty() || !path) {
        return {};
    }
    // With root "/tmp/x" the prefix is "/tmp/x/dev/hidraw-", so the path "/tmp/x/dev/hidraw-alpha"
    // yields "alpha". Only absolute paths can match.
    const std::string prefix = f.dev + "/" + kNodePrefix;
    if (std::strncmp(path, prefix.c_str(), prefix.size()) != 0) {
        return {};
    }
    const std::string name = path + prefix.size();
    // A slash after the prefix, as in ".../hidraw-alpha/x", means the path is not a node, and the
    // result is "".
    return name.find('/') == std::string::npos ? name : std::string();
}

// ---- the devices -----------------------------------------------------------

struct DeviceIds {
    std::string name;
    uint16_t vendor = 0;
    uint16_t product = 0;
    uint16_t revision = 0;
    bool lock = false; // a simulated lock; else a foreign device
};

// Bus 3, then vendor and product each padded to eight hex digits. Vendor 0x1234 and product 0x5678
// give "0003:00001234:00005678".
std::string hid_id_of(const DeviceIds &ids) {
    char text[32];
    std::snprintf(text, sizeof text, "0003:%08X:%08X", ids.vendor, ids.product);
    return text;
}

// The plugged locks with a HID link, from their hardware ID "HID\VID_v&PID_p&REV_r".
std::vector<DeviceIds> present_locks() {
    std::vector<DeviceIds> found;
    // At most 64 records are read. count may report more than that, which is why the resize is
    // clamped to the vector's size.
    std::vector<sim_interface> records(64);
    uint32_t count = 0;
    if (sim_enumerate_in(folder().sim.c_str(), records.data(), static_cast<uint32_t>(records.size()),
                         &count) != SIM_OK) {
        return found;
    }
    records.resize(std::min<size_t>(count, records.size()));
    const std::string prefix = SIM_PATH_PREFIX "hid:";
    for (const sim_interface &record : records) {
        // Records without a HID link are skipped, and so are those whose hardware ID does not
        // yield all three hex fields.
        if (record.link != SIM_LINK_HID) {
            continue;
        }
        unsigned vendor = 0, product = 0, revision = 0;
        if (std::sscanf(record.hardware_id, "HID\\VID_%4x&PID_%4x&REV_%4x", &vendor, &product, &revision) !=
            3) {
            continue;
        }
        // The device name is the part of the record's path after the prefix. The node and the sim
        // port are both named from it.
        found.push_back(DeviceIds{record.path + prefix.size(), static_cast<uint16_t>(vendor),
                                  static_cast<uint16_t>(product), static_cast<uint16_t>(revision), true});
    }
    return found;
}

// Lines "NAME HID_ID" of the foreign devices.
std::vector<DeviceIds> foreign_devices() {
    std::vector<DeviceIds> found;
    // A missing file reads as no foreign devices. Each line gives a name and an ID with three hex
    // fields. The bus is read but dropped, and the revision is always 0x0100.
    std::ifstream list(folder().root + "/foreign");
    std::string name, hid_id;
    while (list >> name >> hid_id) {
        unsigned bus = 0, vendor = 0, product = 0;
        if (std::sscanf(hid_id.c_str(), "%x:%x:%x", &bus, &vendor, &product) == 3) {
            found.push_back(DeviceIds{name, static_cast<uint16_t>(vendor), static_cast<uint16_t>(product),
                                      0x0100, false});
        }
    }
    return found;
}

// Locks come first and foreign devices after. Enumeration lists devices in this order.
std::vector<DeviceIds> present_devices() {
    std::vector<DeviceIds> all = present_locks();
    for (DeviceIds &foreign : foreign_devices()) {
        all.push_back(std::move(foreign));
    }
    return all;
}

std::string node_path(const std::string &name) {
    return folder().dev + "/" + kNodePrefix + name;
}

// Real character devices that open as /dev/null does.
dev_t node_number() {
    return makedev(1, 3);
}

// As the kernel and udev keep /dev: a node for each present device, none for
// a device that has gone.
void refresh_nodes(const std::vector<DeviceIds> &present) {
    ::mkdir(folder().dev.c_str(), 0755);
    for (const DeviceIds &device : present) {
        const std::string path = node_path(device.name);
        // mknod fails on a node that already exists, so only a newly made node has its mode reset.
        // An existing node keeps any mode a test gave it with chmod, across later scans.
        if (::mknod(path.c_str(), S_IFCHR | 0666, node_number()) == 0) {
            ::chmod(path.c_str(), 0666); // what the udev rule grants, whatever the umask
        }
    }
    // If the dev folder can't be read, stale nodes are left in place. Nodes made above stay either
    // way.
    std::unique_ptr<DIR, int (*)(DIR *)> dir(::opendir(folder().dev.c_str()), ::closedir);
    if (!dir) {
        return;
    }
    std::vector<std::string> stale;
    // Stale paths are gathered during the walk and unlinked afterwards, so the directory is not
    // changed while it is being read.
    while (const dirent *entry = ::readdir(dir.get())) {
        const std::string file = entry->d_name;
        if (file.rfind(kNodePrefix, 0) != 0) {
            continue;
        }
        // sizeof counts the terminating null, hence the minus one that strips exactly the
        // "hidraw-" characters.
        const std::string name = file.substr(sizeof kNodePrefix - 1);
        bool present_now = false;
        for (const DeviceIds &device : present) {
            present_now = present_now || device.name == name;
        }
        if (!present_now) {
            stale.push_back(node_path(name));
        }
    }
    for (const std::string &path : stale) {
        ::unlink(path.c_str());
    }
}

// Rescans the simulator and the foreign list on every call, so a device unplugged since the last
// scan is no longer found.
bool find_present(const std::string &name, DeviceIds &out) {
    for (const DeviceIds &device : present_devices()) {
        if (device.name == name) {
            out = device;
            return true;
        }
    }
    return false;
}

// ---- the process's state ---------------------------------------------------

struct Faults {
    // stall counts the reads still to fail with EPIPE. unplug_after counts the transfers still
    // allowed through once unplug_armed is set.
    uint32_t stall = 0;
    bool unplug_armed = false;
    uint32_t unplug_after = 0;
};

struct OpenNode {
    DeviceIds ids;
    sim_port *port = nullptr; // none for a foreign device
    ~OpenNode() {
        if (port) {
            sim_port_close(port);
        }
    }
};

// The mutex is never held while calling out: the simulator's own file calls
// come back through the open and close below.
// Made on first use and never destroyed: descriptors are closed before this
// library's constructors and after its destructors have run.
struct State {
    std::mutex mutex;
    // Keyed by descriptor number. The shared_ptr lets an ioctl in progress keep its node alive
    // while close removes the entry.
    std::map<int, std::shared_ptr<OpenNode>> open_nodes;
    std::map<std::string, Faults> faults;
    // opens counts every open of a node by device name, including opens then refused. transfers
    // counts every feature report that reaches injected_fault.
    std::map<std::string, uint32_t> opens;
    uint32_t transfers = 0;
};

State &state() {
    static State *const process_state = new State;
    return *process_state;
}

// Finds the next definition of name after this library in lookup order, so each hook can call the
// real function it replaces.
template <typename Function> Function real(const char *name) {
    return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

using OpenFunction = int (*)(const char *, int, ...);
using OpenatFunction = int (*)(int, const char *, int, ...);
using CloseFunction = int (*)(int);
using IoctlFunction = int (*)(int, unsigned long, ...);

// After a successful open of node `name`: binds the descriptor to the lock, as
// hidraw binds a file to its device; ENODEV when the device has gone.
int attach(int fd, const std::string &name) {
    {
        // The count goes up before the presence check, so an open refused because the device is
        // gone still counts.
        std::lock_guard<std::mutex> guard(state().mutex);
        ++state().opens[name];
    }
    auto node = std::make_shared<OpenNode>();
    // find_present reads the simulator's files, and those opens come back through the open hook.
    // No lock may be held here.
    if (!find_present(name, node->ids)) {
        real<CloseFunction>("close")(fd);
        errno = ENODEV;
        return -1;
    }
    if (node->ids.lock) {
        // Only a simulated lock gets a port. A foreign device is bound with none, so its feature
        // ioctls fail with EPIPE.
        const std::string path = std::string(SIM_PATH_PREFIX "hid:") + name;
        if (sim_port_open_in(folder().sim.c_str(), path.c_str(), &node->port) != SIM_OK) {
            node->port = nullptr;
            real<CloseFunction>("close")(fd);
            errno = ENODEV;
            return -1;
        }
    }
    std::lock_guard<std::mutex> guard(state().mutex);
    // The descriptor stays bound from here until close removes it. The entry replaces any left
    // under the same number.
    state().open_nodes[fd] = std::move(node);
    return fd;
}

// Takes the result of a real open. A failed open or a path that is not a node passes through
// untouched. A node is bound, or closed with ENODEV.
int open_path(int fd, const char *path) {
    if (fd < 0) {
        return fd;
    }
    const std::string name = device_name_of_node(path);
    if (name.empty()) {
        return fd;
    }
    // On success errno goes back to what the real open left. On failure attach's ENODEV stays.
    const int saved = errno;
    const int result = attach(fd, name);
    if (result >= 0) {
        errno = saved;
    }
    return result;
}

mode_t mode_argument(int flags, va_list arguments) {
    // Only O_CREAT or O_TMPFILE opens carry a mode argument. O_TMPFILE is compared as a whole
    // because its value includes the O_DIRECTORY bit.
    return (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE ? static_cast<mode_t>(va_arg(arguments, int))
                                                                 : 0;
}

std::shared_ptr<OpenNode> node_of(int fd) {
    std::lock_guard<std::mutex> guard(state().mutex);
    const auto found = state().open_nodes.find(fd);
    return found == state().open_nodes.end() ? nullptr : found->second;
}

int fail(int error) {
    errno = error;
    return -1;
}

// Simulator statuses become errno values. Any status not listed becomes EIO.
int errno_of(uint32_t status) {
    switch (status) {
    case SIM_ERROR_DEVICE_NOT_CONNECTED:
        return ENODEV;
    case SIM_ERROR_GEN_FAILURE:
        return EPIPE; // the lock did not take or give the report: a stalled transfer
    case SIM_ERROR_NOT_ENOUGH_MEMORY:
        return ENOMEM;
    case SIM_ERROR_INVALID_PARAMETER:
        return EINVAL;
    default:
        return EIO;
    }
}

// What happens to one transfer before it reaches the lock: a stalled read, or
// the lock pulled out. EPIPE or 0 to go on.
int injected_fault(const OpenNode &node, bool read) {
    bool unplug_now = false;
    {
        std::lock_guard<std::mutex> guard(state().mutex);
        // Every transfer counts, a stalled one too. So three stalls and one answered read show up
        // as at least four transfers.
        ++state().transfers;
        Faults &fault = state().faults[node.ids.name];
        // Stalls affect only reads (get-feature). A set-feature request goes through even while
        // stalls remain.
        if (read && fault.stall > 0) {
            --fault.stall;
            return EPIPE;
        }
        if (fault.unplug_armed) {
            // With unplug_after at 40, forty transfers pass, and the forty-first unplugs the lock
            // and then still goes on to the port.
            if (fault.unplug_after == 0) {
                fault.unplug_armed = false;
                unplug_now = true;
            } else {
                --fault.unplug_after;
            }
        }
    }
    if (unplug_now) {
        // Runs after the mutex is released, because unplugging calls into the simulator. The node
        // file is removed too, as the kernel would drop it.
        vksim::unplug_lock(vksim::SimDir(folder().sim), node.ids.name);
        ::unlink(node_path(node.ids.name).c_str());
    }
    return 0;
}

// The kernel's HID_MAX_BUFFER_SIZE: the longest report hidraw passes on.
constexpr uint32_t kMaxBuffer = 16384;
// The size field of an ioctl request number. Masking it out lets a feature request of any length
// match.
constexpr unsigned long kSizeBits = static_cast<unsigned long>(_IOC_SIZEMASK) << _IOC_SIZESHIFT;

// A hidraw request on a node's descriptor, as the driver answers it.
int hidraw_ioctl(OpenNode &node, unsigned long request, void *argument) {
    const uint32_t length = _IOC_SIZE(request);
    if (request == HIDIOCGRAWINFO) {
        auto *info = static_cast<hidraw_devinfo *>(argument);
        // Always reports bus USB, with the device's vendor and product cast to the struct's signed
        // fields.
        info->bustype = BUS_USB;
        info->vendor = static_cast<int16_t>(node.ids.vendor);
        info->product = static_cast<int16_t>(node.ids.product);
        return 0;
    }
    // HIDIOCGFEATURE(64) and HIDIOCGFEATURE(0) differ only in their size bits, so both count as
    // get.
    const bool set = (request & ~kSizeBits) == (HIDIOCSFEATURE(0) & ~kSizeBits);
    const bool get = (request & ~kSizeBits) == (HIDIOCGFEATURE(0) & ~kSizeBits);
    if (!set && !get) {
        return fail(ENOTTY);
    }
    // The length comes from the request number, not from the buffer. 0, or anything over 16384, is
    // refused before the port is used.
    if (length == 0 || length > kMaxBuffer) {
        return fail(EINVAL);
    }
    if (!node.port) {
        return fail(EPIPE); // a device that has no such report
    }
    // get is passed as read, so stalls apply only to get-feature requests.
    if (const int error = injected_fault(node, get)) {
        return fail(error);
    }
    // The report goes over whole, its ID in byte 0, and the kernel says how
    // many bytes moved, the ID counted.
    const uint32_t status = set ? sim_port_set_feature(node.port, argument, length)
                                : sim_port_get_feature(node.port, argument, length);
    if (status != SIM_OK) {
        return fail(errno_of(status));
    }
    // Success returns the full request length, with the report ID byte counted.
    return static_cast<int>(length);
}

} // namespace

// ---- the C library boundary ------------------------------------------------

extern "C" {

// Each open hook reads the optional mode, calls the real function of the same name, and hands the
// descriptor to open_path.
EXPORTED int open(const char *path, int flags, ...) {
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = mode_argument(flags, arguments);
    va_end(arguments);
    // mode is passed even when it is 0. The real open reads it only with O_CREAT or O_TMPFILE.
    return open_path(real<OpenFunction>("open")(path, flags, mode), path);
}

EXPORTED int open64(const char *path, int flags, ...) {
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = mode_argument(flags, arguments);
    va_end(arguments);
    return open_path(real<OpenFunction>("open64")(path, flags, mode), path);
}

EXPORTED int openat(int dir, const char *path, int flags, ...) {
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = mode_argument(flags, arguments);
    va_end(arguments);
    // Only path is matched, not dir. A relative path cannot match the absolute node prefix, so it
    // passes through.
    return open_path(real<OpenatFunction>("openat")(dir, path, flags, mode), path);
}

EXPORTED int openat64(int dir, const char *path, int flags, ...) {
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = mode_argument(flags, arguments);
    va_end(arguments);
    return open_path(real<OpenatFunction>("openat64")(dir, path, flags, mode), path);
}

// What _FORTIFY_SOURCE turns open calls into.
EXPORTED int __open_2(const char *path, int flags) {
    // The fortified variants take only path and flags, so no mode is read.
    return open_path(real<OpenFunction>("__open_2")(path, flags), path);
}

EXPORTED int __open64_2(const char *path, int flags) {
    return open_path(real<OpenFunction>("__open64_2")(path, flags), path);
}

EXPORTED int close(int fd) {
    std::shared_ptr<OpenNode> node;
    {
        // Unbound before the number is free again for another open.
        std::lock_guard<std::mutex> guard(state().mutex);
        const auto found = state().open_nodes.find(fd);
        if (found != state().open_nodes.end()) {
            node = std::move(found->second);
            state().open_nodes.erase(found);
        }
    }
    // The node, and with it the port, is released outside the mutex, because closing the port
    // calls into the simulator, which may close files through this hook.
    node.reset();
    // Every descriptor reaches the real close, whether it was bound or not.
    return real<CloseFunction>("close")(fd);
}

EXPORTED int ioctl(int fd, unsigned long request, ...) {
    va_list arguments;
    va_start(arguments, request);
    // The third argument is read as a pointer for every request. For an unbound descriptor it is
    // forwarded unchanged.
    void *argument = va_arg(arguments, void *);
    va_end(arguments);
    if (const std::shared_ptr<OpenNode> node = node_of(fd)) {
        return hidraw_ioctl(*node, request, argument);
    }
    return real<IoctlFunction>("ioctl")(fd, request, argument);
}

// ---- control ---------------------------------------------------------------

EXPORTED int hidraw_standin_active(void) {
    // True only when udev_new resolves into the same loaded object as this function, so this
    // library's libudev answers first, and a root folder is set.
    Dl_info info{};
    void *served = ::dlsym(RTLD_DEFAULT, "udev_new");
    void *mine = ::dlsym(RTLD_DEFAULT, "hidraw_standin_active");
    Dl_info mine_info{};
    return served && mine && ::dladdr(served, &info) && ::dladdr(mine, &mine_info) &&
           info.dli_fbase == mine_info.dli_fbase && !folder().root.empty();
}

EXPORTED void hidraw_standin_stall(const char *lock_name, uint32_t reports) {
    std::lock_guard<std::mutex> guard(state().mutex);
    // Fault entries are created on demand by name, so a stall or unplug can be armed before the
    // lock is ever opened.
    state().faults[lock_name].stall = reports;
}

EXPORTED void hidraw_standin_unplug_after(const char *lock_name, uint32_t reports) {
    std::lock_guard<std::mutex> guard(state().mutex);
    Faults &fault = state().faults[lock_name];
    fault.unplug_armed = true;
    fault.unplug_after = reports;
}

EXPORTED uint32_t hidraw_standin_opens(const char *device_name) {
    std::lock_guard<std::mutex> guard(state().mutex);
    const auto found = state().opens.find(device_name);
    // A name never opened gives 0.
    return found == state().opens.end() ? 0 : found->second;
}

EXPORTED uint32_t hidraw_standin_transfers(void) {
    std::lock_guard<std::mutex> guard(state().mutex);
    return state().transfers;
}

} // extern "C"

// ---- libudev ---------------------------------------------------------------

struct udev {
    // refs start at 1, and none of the functions here raise them, so the first unref deletes.
    int refs = 1;
};

struct udev_list_entry {
    std::string name;
    udev_list_entry *next = nullptr;
};

struct udev_enumerate {
    int refs = 1;
    // hidraw_only is set by a "hidraw" match, other_subsystem by any other match. A scan lists
    // nothing when only other subsystems were matched.
    bool hidraw_only = false;
    bool other_subsystem = false;
    // The vector owns the items, and each next pointer links to the following item in vector
    // order. They stay valid until the next scan or the delete.
    std::vector<std::unique_ptr<udev_list_entry>> entries;
};

// A device and the parents it owns: hidraw → hid → usb_interface → usb_device.
struct udev_device {
    int refs = 1;
    std::string subsystem;
    std::string devtype;
    std::string syspath;
    std::string devnode;
    std::string action;
    std::map<std::string, std::string> properties;
    std::map<std::string, std::string> attributes;
    // Each device owns its parent, so deleting the hidraw device frees the whole chain. Parents
    // handed out by get_parent stay owned by their child.
    std::unique_ptr<udev_device> parent;
};

struct udev_monitor {
    int refs = 1;
    int fd = -1;
    std::deque<std::pair<std::string, std::string>> pending; // device name, action
    ~udev_monitor() {
        if (fd >= 0) {
            ::close(fd);
        }
    }
};

namespace {

std::string syspath_of(const std::string &name) {
    // "alpha" gives "/sys/devices/velkor-standin/alpha/hidraw/hidraw-alpha".
    return std::string(kSysRoot) + name + "/hidraw/" + kNodePrefix + name;
}

std::string hex(uint32_t value, int digits, bool upper) {
    char text[16];
    // hex(0xC0, 4, false) gives "00c0". The USB attributes are written in lower case.
    std::snprintf(text, sizeof text, upper ? "%0*X" : "%0*x", digits, value);
    return text;
}

std::unique_ptr<udev_device> hidraw_device(const std::string &name, const DeviceIds *ids) {
    auto hidraw = std::make_unique<udev_device>();
    hidraw->subsystem = "hidraw";
    hidraw->syspath = syspath_of(name);
    hidraw->devnode = node_path(name);
    hidraw->properties["SUBSYSTEM"] = "hidraw";
    hidraw->properties["DEVNAME"] = hidraw->devnode;
    if (!ids) {
        return hidraw; // a removal names the node alone
    }
    auto hid = std::make_unique<udev_device>();
    hid->subsystem = "hid";
    hid->properties["HID_ID"] = hid_id_of(*ids);
    auto interface = std::make_unique<udev_device>();
    interface->subsystem = "usb";
    interface->devtype = "usb_interface";
    interface->attributes["bInterfaceNumber"] = "00";
    auto usb = std::make_unique<udev_device>();
    usb->subsystem = "usb";
    usb->devtype = "usb_device";
    usb->attributes["idVendor"] = hex(ids->vendor, 4, false);
    usb->attributes["idProduct"] = hex(ids->product, 4, false);
    usb->attributes["bcdDevice"] = hex(ids->revision, 4, false);
    interface->parent = std::move(usb);
    hid->parent = std::move(interface);
    hidraw->parent = std::move(hid);
    return hidraw;
}

// A null key or an absent key gives null.
const char *value_in(const std::map<std::string, std::string> &values, const char *key) {
    if (!key) {
        return nullptr;
    }
    const auto found = values.find(key);
    return found == values.end() ? nullptr : found->second.c_str();
}

// An empty field reads as absent. A device made from a devnum therefore has no devnode.
const char *text_or_null(const std::string &text) {
    return text.empty() ? nullptr : text.c_str();
}

bool lock_file_name(const char *file, std::string &name) {
    const std::string text = file;
    const std::string suffix = SIM_LOCK_FILE_SUFFIX;
    // Only names strictly longer than the suffix and ending with it count. A file named just the
    // suffix is ignored.
    if (text.size() <= suffix.size() ||
        text.compare(text.size() - suffix.size(), suffix.size(), suffix) != 0) {
        return false;
    }
    name = text.substr(0, text.size() - suffix.size());
    return true;
}

// Reads what inotify has of lock files arriving and leaving. false when events were lost.
bool read_changes(udev_monitor &monitor) {
    // Aligned so that events cast from the buffer are properly aligned.
    alignas(inotify_event) char buffer[4096];
    for (;;) {
        // The descriptor is nonblocking, so once drained, read returns -1 and the function returns
        // true.
        const ssize_t got = ::read(monitor.fd, buffer, sizeof buffer);
        if (got <= 0) {
            return true;
        }
        for (ssize_t at = 0; at < got;) {
            const auto *event = reinterpret_cast<const inotify_event *>(buffer + at);
            // Each record is a header followed by len bytes of name, so adding both reaches the
            // next record.
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            // On a queue overflow, events after it in this read are dropped and the loss is
            // reported.
            if (event->mask & IN_Q_OVERFLOW) {
                return false;
            }
            std::string name;
            if (event->len == 0 || !lock_file_name(event->name, name)) {
                continue;
            }
            // Create or move-in means an arrival. The other watched events, delete and move-out,
            // mean a removal.
            const bool arrived = event->mask & (IN_CREATE | IN_MOVED_TO);
            monitor.pending.emplace_back(name, arrived ? "add" : "remove");
        }
    }
}

} // namespace

extern "C" {

EXPORTED udev *udev_new(void) {
    return new udev;
}

EXPORTED udev *udev_unref(udev *context) {
    if (context && --context->refs == 0) {
        delete context;
    }
    return nullptr;
}

EXPORTED udev_enumerate *udev_enumerate_new(udev *) {
    return new udev_enumerate;
}

EXPORTED udev_enumerate *udev_enumerate_unref(udev_enumerate *enumeration) {
    if (enumeration && --enumeration->refs == 0) {
        delete enumeration;
    }
    return nullptr;
}

EXPORTED int udev_enumerate_add_match_subsystem(udev_enumerate *enumeration, const char *subsystem) {
    if (!enumeration || !subsystem) {
        return -EINVAL;
    }
    if (std::strcmp(subsystem, "hidraw") == 0) {
        enumeration->hidraw_only = true;
    } else {
        enumeration->other_subsystem = true;
    }
    return 0;
}

EXPORTED int udev_enumerate_scan_devices(udev_enumerate *enumeration) {
    if (!enumeration) {
        return -EINVAL;
    }
    enumeration->entries.clear();
    if (folder().root.empty()) {
        return 0;
    }
    const std::vector<DeviceIds> present = present_devices();
    // Every scan brings the dev folder up to date, so nodes appear or vanish when someone
    // enumerates, not when a lock is added or unplugged.
    refresh_nodes(present);
    // Matching only subsystems other than hidraw lists nothing, though the nodes are still
    // refreshed.
    if (enumeration->other_subsystem && !enumeration->hidraw_only) {
        return 0;
    }
    for (const DeviceIds &device : present) {
        auto entry = std::make_unique<udev_list_entry>();
        entry->name = syspath_of(device.name);
        // Links the previous item to this one. The pointer stays valid because the vector moves
        // unique_ptrs, not the items.
        if (!enumeration->entries.empty()) {
            enumeration->entries.back()->next = entry.get();
        }
        enumeration->entries.push_back(std::move(entry));
    }
    return 0;
}

EXPORTED udev_list_entry *udev_enumerate_get_list_entry(udev_enumerate *enumeration) {
    return enumeration && !enumeration->entries.empty() ? enumeration->entries.front().get() : nullptr;
}

EXPORTED udev_list_entry *udev_list_entry_get_next(udev_list_entry *entry) {
    return entry ? entry->next : nullptr;
}

EXPORTED const char *udev_list_entry_get_name(udev_list_entry *entry) {
    return entry ? entry->name.c_str() : nullptr;
}

EXPORTED udev_device *udev_device_new_from_syspath(udev *, const char *syspath) {
    if (!syspath || std::strncmp(syspath, kSysRoot, sizeof kSysRoot - 1) != 0) {
        return nullptr;
    }
    const std::string rest = syspath + sizeof kSysRoot - 1;
    const std::string name = rest.substr(0, rest.find('/'));
    DeviceIds ids;
    // Rebuilding the syspath from the name rejects any other layout after the root. find_present
    // rejects a device that is no longer present.
    if (syspath_of(name) != syspath || !find_present(name, ids)) {
        errno = ENODEV;
        return nullptr;
    }
    return hidraw_device(name, &ids).release();
}

EXPORTED udev_device *udev_device_new_from_devnum(udev *, char type, dev_t number) {
    if (type != 'c' || number != node_number() || folder().root.empty()) {
        errno = ENOENT;
        return nullptr;
    }
    auto device = std::make_unique<udev_device>();
    device->subsystem = "hidraw";
    return device.release();
}

EXPORTED udev_device *udev_device_unref(udev_device *device) {
    if (device && --device->refs == 0) {
        delete device;
    }
    return nullptr;
}

EXPORTED udev_device *udev_device_get_parent_with_subsystem_devtype(udev_device *device,
                                                                    const char *subsystem,
                                                                    const char *devtype) {
    // Starts at the parent, never at the device itself. A null subsystem matches nothing, and a
    // null devtype matches any.
    for (udev_device *parent = device ? device->parent.get() : nullptr; parent;
         parent = parent->parent.get()) {
        if (subsystem && parent->subsystem == subsystem && (!devtype || parent->devtype == devtype)) {
            return parent;
        }
    }
    return nullptr;
}

EXPORTED const char *udev_device_get_property_value(udev_device *device, const char *key) {
    return device ? value_in(device->properties, key) : nullptr;
}

EXPORTED const char *udev_device_get_sysattr_value(udev_device *device, const char *name) {
    return device ? value_in(device->attributes, name) : nullptr;
}

EXPORTED const char *udev_device_get_subsystem(udev_device *device) {
    return device ? text_or_null(device->subsystem) : nullptr;
}

EXPORTED const char *udev_device_get_devnode(udev_device *device) {
    return device ? text_or_null(device->devnode) : nullptr;
}

EXPORTED const char *udev_device_get_action(udev_device *device) {
    return device ? text_or_null(device->action) : nullptr;
}

EXPORTED udev_monitor *udev_monitor_new_from_netlink(udev *, const char *name) {
    if (!name || std::strcmp(name, "udev") != 0 || folder().root.empty()) {
        errno = EINVAL;
        return nullptr;
    }
    auto monitor = std::make_unique<udev_monitor>();
    monitor->fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    // On failure the unique_ptr deletes the monitor, and its destructor closes any descriptor
    // already made.
    if (monitor->fd < 0 || ::inotify_add_watch(monitor->fd, folder().sim.c_str(),
                                               IN_CREATE | IN_MOVED_TO | IN_DELETE | IN_MOVED_FROM) < 0) {
        return nullptr;
    }
    return monitor.release();
}

EXPORTED udev_monitor *udev_monitor_unref(udev_monitor *monitor) {
    if (monitor && --monitor->refs == 0) {
        delete monitor;
    }
    return nullptr;
}

EXPORTED int udev_monitor_filter_add_match_subsystem_devtype(udev_monitor *monitor, const char *subsystem,
                                                             const char *) {
    // Accepts only the hidraw subsystem. The devtype is ignored.
    return monitor && subsystem && std::strcmp(subsystem, "hidraw") == 0 ? 0 : -EINVAL;
}

EXPORTED int udev_monitor_enable_receiving(udev_monitor *monitor) {
    return monitor ? 0 : -EINVAL;
}

EXPORTED int udev_monitor_get_fd(udev_monitor *monitor) {
    return monitor ? monitor->fd : -EINVAL;
}

EXPORTED udev_device *udev_monitor_receive_device(udev_monitor *monitor) {
    if (!monitor) {
        errno = EINVAL;
        return nullptr;
    }
    // inotify is read only when the queue is empty. An overflow gives ENOBUFS, and nothing new
    // gives EAGAIN.
    if (monitor->pending.empty() && !read_changes(*monitor)) {
        errno = ENOBUFS;
        return nullptr;
    }
    if (monitor->pending.empty()) {
        errno = EAGAIN;
        return nullptr;
    }
    // The pair is copied before pop_front destroys it.
    const auto [name, action] = monitor->pending.front();
    monitor->pending.pop_front();
    // An event carries only the node, syspath and action, without IDs, so a removed lock is
    // described the same way as an arrived one.
    std::unique_ptr<udev_device> device = hidraw_device(name, nullptr);
    device->action = action;
    return device.release();
}

} // extern "C"
