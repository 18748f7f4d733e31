#include "sim_port.h"

#include "sim_hid_link.h"
#include "sim_store.h"
#include "sim_usb_link.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <new>
#include <thread>

using namespace vksim;

struct sim_port {
    sim_port(SimDir d, std::string n, LinkKind l) : dir(std::move(d)), name(std::move(n)), link(l) {}

    std::mutex mutex; // flock does not keep apart threads that share this descriptor
    SimDir dir;
    std::string name;
    LinkKind link;
    UniqueFd fd;
    uint32_t plug_generation = 0;
};

namespace {

const char kUsbPrefix[] = SIM_PATH_PREFIX "usb:";
const char kHidPrefix[] = SIM_PATH_PREFIX "hid:";

bool has_link(const Identity &id, LinkKind link) {
    return (id.links & (link == LinkKind::hid ? kLinkHid : kLinkUsb)) != 0;
}

bool parse_path(const char *path, LinkKind &link, std::string &name) {
    if (std::strncmp(path, kUsbPrefix, sizeof kUsbPrefix - 1) == 0)
        link = LinkKind::usb;
    else if (std::strncmp(path, kHidPrefix, sizeof kHidPrefix - 1) == 0)
        link = LinkKind::hid;
    else
        return false;
    name = path + sizeof kUsbPrefix - 1; // both prefixes are as long
    return valid_lock_name(name);
}

void fill_interface(sim_interface &out, const std::string &name, const Identity &id, LinkKind link) {
    static const uint16_t kHidProductIds[4] = {0x0055, 0x0056, 0x0057, 0x0071};
    std::memset(&out, 0, sizeof out);
    std::snprintf(out.path, sizeof out.path, "%s%s", link == LinkKind::usb ? kUsbPrefix : kHidPrefix,
                  name.c_str());
    out.link = link == LinkKind::usb ? SIM_LINK_USB : SIM_LINK_HID;
    out.family = id.family;
    if (link == LinkKind::hid)
        std::snprintf(out.hardware_id, sizeof out.hardware_id, "HID\\VID_1BC0&PID_%04X&REV_0100",
                      kHidProductIds[id.family & 3]);
}

void apply_effects(sim_port &port, LockState &state, DeviceEffects &effects) {
    if (effects.transcript)
        append_transcript(port.dir.transcript_path(port.name), transcript_line(*effects.transcript),
                          state.counters.transcript_lines, kTranscriptLimit);
    if (effects.vanish) {
        state.faults.vanish = false;
        power_off(state);
        move_lock(port.dir, port.name, false);
    }
}

// One call into the lock's firmware: under the port's mutex and the lock
// file's flock, on the state as the file holds it, written back afterwards.
// The bus latency is spent outside both, as a slow bus would not stop others.
template <typename Call> uint32_t call_lock(sim_port *port, LinkKind link, Call call) {
    if (port == nullptr)
        return SIM_ERROR_INVALID_HANDLE;
    if (port->link != link)
        return SIM_ERROR_INVALID_FUNCTION;
    uint32_t result;
    uint32_t latency_ms = 0;
    {
        std::lock_guard<std::mutex> guard(port->mutex);
        FileLock lock(port->fd.get(), true);
        if (!lock.held())
            return SIM_ERROR_GEN_FAILURE;
        if (!same_file(port->fd.get(), port->dir.plugged_path(port->name)))
            return SIM_ERROR_DEVICE_NOT_CONNECTED;
        LockState state;
        if (!read_state(port->fd.get(), state))
            return SIM_ERROR_GEN_FAILURE; // a damaged lock answers nothing
        if (state.counters.plug_generation != port->plug_generation)
            return SIM_ERROR_DEVICE_NOT_CONNECTED;
        DeviceEffects effects;
        result = call(state, effects);
        latency_ms = state.faults.latency_ms;
        apply_effects(*port, state, effects);
        if (!write_state(port->fd.get(), state))
            result = SIM_ERROR_GEN_FAILURE;
    }
    if (latency_ms != 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(latency_ms));
    return result;
}

struct FoundLock {
    std::string name;
    Identity identity;
};

std::vector<FoundLock> plugged_locks(const SimDir &dir) {
    std::vector<FoundLock> found;
    for (const std::string &name : dir.names(true)) {
        UniqueFd fd(open(dir.plugged_path(name).c_str(), O_RDONLY | O_CLOEXEC));
        if (!fd.valid())
            continue;
        FileLock lock(fd.get(), false);
        LockState state;
        if (lock.held() && read_state(fd.get(), state))
            found.push_back(FoundLock{name, state.identity});
    }
    return found;
}

} // namespace

extern "C" {

const char *sim_directory(void) {
    const char *root = std::getenv("VELKOR_SIM_DIR");
    return root != nullptr && *root != '\0' ? root : nullptr;
}

uint32_t sim_enumerate(sim_interface *interfaces, uint32_t capacity, uint32_t *count) {
    if (count == nullptr || (interfaces == nullptr && capacity != 0))
        return SIM_ERROR_INVALID_PARAMETER;
    *count = 0;
    const std::optional<SimDir> dir = SimDir::from_environment();
    if (!dir)
        return SIM_OK;
    const std::vector<FoundLock> locks = plugged_locks(*dir);
    uint32_t n = 0;
    for (LinkKind link : {LinkKind::usb, LinkKind::hid}) {
        for (const FoundLock &lock : locks) {
            if (!has_link(lock.identity, link))
                continue;
            if (n < capacity)
                fill_interface(interfaces[n], lock.name, lock.identity, link);
            ++n;
        }
    }
    *count = n;
    return SIM_OK;
}

uint32_t sim_port_open(const char *path, sim_port **port) {
    if (path == nullptr || port == nullptr)
        return SIM_ERROR_INVALID_PARAMETER;
    *port = nullptr;
    std::optional<SimDir> dir = SimDir::from_environment();
    LinkKind link;
    std::string name;
    if (!dir || !parse_path(path, link, name))
        return SIM_ERROR_FILE_NOT_FOUND;
    const std::string file = dir->plugged_path(name);
    UniqueFd fd(open(file.c_str(), O_RDWR | O_CLOEXEC));
    if (!fd.valid())
        return SIM_ERROR_FILE_NOT_FOUND;
    LockState state;
    {
        FileLock lock(fd.get(), true);
        if (!lock.held() || !same_file(fd.get(), file))
            return SIM_ERROR_FILE_NOT_FOUND;
        if (!read_state(fd.get(), state))
            return SIM_ERROR_GEN_FAILURE;
    }
    if (!has_link(state.identity, link))
        return SIM_ERROR_FILE_NOT_FOUND;
    auto *opened = new (std::nothrow) sim_port(std::move(*dir), name, link);
    if (opened == nullptr)
        return SIM_ERROR_NOT_ENOUGH_MEMORY;
    opened->fd = std::move(fd);
    opened->plug_generation = state.counters.plug_generation;
    *port = opened;
    return SIM_OK;
}

void sim_port_close(sim_port *port) {
    delete port;
}

uint32_t sim_port_ioctl(sim_port *port, uint32_t control_code, const void *input, uint32_t input_length,
                        void *output, uint32_t output_capacity, uint32_t *output_length) {
    if ((input == nullptr && input_length != 0) || (output == nullptr && output_capacity != 0) ||
        output_length == nullptr)
        return SIM_ERROR_INVALID_PARAMETER;
    return call_lock(port, LinkKind::usb, [&](LockState &state, DeviceEffects &effects) {
        return usb_ioctl(state, effects, control_code, static_cast<const uint8_t *>(input), input_length,
                         static_cast<uint8_t *>(output), output_capacity, output_length);
    });
}

uint32_t sim_port_set_feature(sim_port *port, const void *report, uint32_t length) {
    if (report == nullptr)
        return SIM_ERROR_INVALID_PARAMETER;
    return call_lock(port, LinkKind::hid, [&](LockState &state, DeviceEffects &effects) {
        return hid_set_feature(state, effects, static_cast<const uint8_t *>(report), length);
    });
}

uint32_t sim_port_get_feature(sim_port *port, void *report, uint32_t length) {
    if (report == nullptr)
        return SIM_ERROR_INVALID_PARAMETER;
    return call_lock(port, LinkKind::hid, [&](LockState &state, DeviceEffects &effects) {
        return hid_get_feature(state, effects, static_cast<uint8_t *>(report), length);
    });
}

} // extern "C"
