/*
 * Implements the platform's C calls over one process-wide State; every call that touches that
 * state holds its mutex. Tests fill the state with addInterface, attach and failOpen.
 * plat_devset_open copies the matching interfaces into a set. plat_device_open wraps the attached
 * Device in a handle whose I/O calls go straight to the device's virtual methods. plat_mutex_open
 * hands out handles to one recursive timed mutex per object name. Handles are heap objects freed
 * by the matching close call.
 */
#include "fake_platform.h"

#include <atomic>
#include <cstring>
#include <map>
#include <mutex>
#include <sys/syscall.h>
#include <unistd.h>

namespace fake {
namespace {

struct Interface {
    plat_guid interface_class;
    std::string path;
    std::string hardware_ids;
};

// Devices are keyed by path, and open_failures by device path or object name. mutex_names lists
// every successful mutex open, repeats included, and mutexes holds one mutex per object name.
struct State {
    std::mutex guard;
    std::vector<Interface> interfaces;
    std::map<std::string, std::shared_ptr<Device>> devices;
    std::map<std::string, plat_status> open_failures;
    std::vector<std::string> mutex_names;
    std::map<std::string, std::shared_ptr<std::recursive_timed_mutex>> mutexes;
};

// A function-local static, built on first use and shared by every test in the process.
State &state() {
    static State instance;
    return instance;
}

bool sameClass(const plat_guid &a, const plat_guid &b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// One map serves device paths and mutex names alike; callers hold the guard.
plat_status openFailure(const std::string &name) {
    const auto found = state().open_failures.find(name);
    return found == state().open_failures.end() ? plat_status{PLAT_OK} : found->second;
}

// Copies `text` (with its terminator) as the platform's size rules say.
plat_status copyOut(const std::string &text, char *out, size_t capacity, size_t *needed) {
    // The needed size is reported even when the copy fails, so a caller can ask first with no
    // buffer: text "ab" needs 3, and a capacity of 2 gives INSUFFICIENT_BUFFER.
    if (needed != nullptr) {
        *needed = text.size() + 1;
    }
    if (out == nullptr || capacity < text.size() + 1) {
        return PLAT_ERROR_INSUFFICIENT_BUFFER;
    }
    std::memcpy(out, text.c_str(), text.size() + 1);
    return PLAT_OK;
}

} // namespace

// Calls a device does not override fail, except setNumInputBuffers, which succeeds.
plat_status Device::ioctl(uint32_t, const uint8_t *, uint32_t, uint8_t *, uint32_t, uint32_t *) {
    return PLAT_ERROR_INVALID_FUNCTION;
}
plat_status Device::setFeature(const uint8_t *, uint32_t) {
    return PLAT_ERROR_INVALID_FUNCTION;
}
plat_status Device::getFeature(uint8_t *, uint32_t) {
    return PLAT_ERROR_INVALID_FUNCTION;
}
plat_status Device::setNumInputBuffers(uint32_t) {
    return PLAT_OK;
}

// The mutex objects themselves are kept, so an object name opened again after a reset reaches the
// same mutex as before.
void reset() {
    State &s = state();
    std::lock_guard<std::mutex> held(s.guard);
    s.interfaces.clear();
    s.devices.clear();
    s.open_failures.clear();
    s.mutex_names.clear();
}

void addInterface(const plat_guid &interface_class, const std::string &path,
                  const std::string &hardware_ids) {
    std::lock_guard<std::mutex> held(state().guard);
    state().interfaces.push_back({interface_class, path, hardware_ids});
}

void attach(const std::string &path, std::shared_ptr<Device> device) {
    std::lock_guard<std::mutex> held(state().guard);
    state().devices[path] = std::move(device);
}

void failOpen(const std::string &name, plat_status status) {
    std::lock_guard<std::mutex> held(state().guard);
    state().open_failures[name] = status;
}

std::string objectName(const std::string &path, uint32_t object) {
    return path + "#" + std::to_string(object);
}

std::vector<std::string> mutexNames() {
    std::lock_guard<std::mutex> held(state().guard);
    return state().mutex_names;
}

plat_guid hidClass() {
    return {0x4D1E55B2, 0xF16F, 0x11CF, {0x88, 0xCB, 0x00, 0x11, 0x11, 0x00, 0x00, 0x30}};
}

} // namespace fake

using namespace fake;

// A snapshot taken at open: interfaces added later are not in it.
struct plat_devset {
    std::vector<Interface> interfaces;
};

struct plat_device {
    // Shared ownership keeps the device alive while the handle is open, even after a reset or a
    // new attach for the same path.
    std::shared_ptr<Device> device;
};

struct plat_mutex {
    std::shared_ptr<std::recursive_timed_mutex> mutex;
};

extern "C" {

void plat_hid_class(plat_guid *out) {
    *out = hidClass();
}

plat_status plat_devset_open(const plat_guid *interface_class, plat_devset **set) {
    std::lock_guard<std::mutex> held(state().guard);
    auto *opened = new plat_devset;
    for (const Interface &interface : state().interfaces) {
        if (sameClass(interface.interface_class, *interface_class)) {
            opened->interfaces.push_back(interface);
        }
    }
    *set = opened;
    return PLAT_OK;
}

void plat_devset_close(plat_devset *set) {
    delete set;
}

plat_status plat_devset_interface_path(plat_devset *set, uint32_t index, char *path, size_t capacity,
                                       size_t *needed) {
    // An index past the last interface ends enumeration with NO_MORE_ITEMS.
    if (index >= set->interfaces.size()) {
        return PLAT_ERROR_NO_MORE_ITEMS;
    }
    return copyOut(set->interfaces[index].path, path, capacity, needed);
}

plat_status plat_devset_hardware_ids(plat_devset *set, uint32_t index, char *ids, size_t capacity,
                                     size_t *needed) {
    if (index >= set->interfaces.size()) {
        return PLAT_ERROR_NO_MORE_ITEMS;
    }
    // The stored multi-string lacks the terminators of its last string and of the list.
    const std::string &stored = set->interfaces[index].hardware_ids;
    // Adding one NUL here, with copyOut adding another, ends the list: a stored a, NUL, b goes out
    // as a, NUL, b, NUL, NUL and needs 5 bytes, while an empty list goes out as a single NUL.
    return copyOut(stored.empty() ? stored : stored + '\0', ids, capacity, needed);
}

// Fake devices have no plug generation.
plat_status plat_devset_generation(plat_devset *, uint32_t, uint64_t *) {
    return PLAT_ERROR_FILE_NOT_FOUND;
}
plat_status plat_device_plug_generation(plat_device *, uint64_t *) {
    return PLAT_ERROR_FILE_NOT_FOUND;
}

plat_status plat_device_open(const char *path, plat_device **device) {
    std::lock_guard<std::mutex> held(state().guard);
    // A failure set by failOpen wins before the lookup, so it also works for a path with no device
    // attached.
    if (const plat_status failure = openFailure(path)) {
        return failure;
    }
    const auto found = state().devices.find(path);
    if (found == state().devices.end()) {
        return PLAT_ERROR_FILE_NOT_FOUND;
    }
    *device = new plat_device{found->second};
    return PLAT_OK;
}

void plat_device_close(plat_device *device) {
    delete device;
}

plat_status plat_device_ioctl(plat_device *device, uint32_t control_code, const void *input,
                              uint32_t input_length, void *output, uint32_t output_capacity,
                              uint32_t *output_length) {
    // Device I/O runs without the state's guard, straight into the device's virtual method.
    return device->device->ioctl(control_code, static_cast<const uint8_t *>(input), input_length,
                                 static_cast<uint8_t *>(output), output_capacity, output_length);
}

plat_status plat_hid_set_feature(plat_device *device, const void *report, uint32_t length) {
    return device->device->setFeature(static_cast<const uint8_t *>(report), length);
}

plat_status plat_hid_get_feature(plat_device *device, void *report, uint32_t length) {
    return device->device->getFeature(static_cast<uint8_t *>(report), length);
}

plat_status plat_hid_set_num_input_buffers(plat_device *device, uint32_t count) {
    return device->device->setNumInputBuffers(count);
}

uint32_t plat_thread_id(void) {
    return static_cast<uint32_t>(syscall(SYS_gettid));
}

// Bytes that differ from call to call, and from run to run the same.
plat_status plat_random(void *buffer, size_t length) {
    // A byte counter that steps by 0x3B, shared across calls and threads: the first bytes are
    // 0x5A, 0x95, 0xD0, 0x0B.
    static std::atomic<uint8_t> next{0x5A};
    auto *out = static_cast<uint8_t *>(buffer);
    for (size_t i = 0; i < length; ++i) {
        out[i] = next.fetch_add(0x3B);
    }
    return PLAT_OK;
}

plat_status plat_mutex_open(const char *device_path, uint32_t object, plat_mutex **mutex) {
    const std::string name = fake::objectName(device_path, object);
    std::lock_guard<std::mutex> held(state().guard);
    if (const plat_status failure = openFailure(name)) {
        return failure;
    }
    // The name is recorded only after the failure check, so a refused open leaves no name behind.
    state().mutex_names.push_back(name);
    // operator[] makes an empty entry for a new name, filled here once; later opens of that name
    // share the same mutex.
    auto &shared = state().mutexes[name];
    if (!shared) {
        shared = std::make_shared<std::recursive_timed_mutex>();
    }
    *mutex = new plat_mutex{shared};
    return PLAT_OK;
}

void plat_mutex_close(plat_mutex *mutex) {
    delete mutex;
}

plat_status plat_mutex_lock(plat_mutex *mutex, uint32_t timeout_ms) {
    // PLAT_INFINITE blocks; any other value waits at most that many milliseconds, so 0 tries once.
    // Because the mutex is recursive, its holding thread can lock it again, and each lock needs
    // its own unlock.
    if (timeout_ms == PLAT_INFINITE) {
        mutex->mutex->lock();
        return PLAT_OK;
    }
    return mutex->mutex->try_lock_for(std::chrono::milliseconds(timeout_ms)) ? PLAT_OK : PLAT_WAIT_TIMEOUT;
}

plat_status plat_mutex_unlock(plat_mutex *mutex) {
    mutex->mutex->unlock();
    return PLAT_OK;
}

} // extern "C"
