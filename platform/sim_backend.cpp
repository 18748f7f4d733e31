// Simulated locks, as their host-facing port presents them: USB interfaces
// under their family's interface class, HID interfaces under the HID class.
#include "backend.h"

#include "sim/sim_port.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace velkor::platform {
namespace {

// The interface classes of the lock families' USB driver, by family number.
constexpr plat_guid kFamilyClasses[] = {
    {0xE9A0D462, 0x505D, 0x430D, {0xA5, 0x50, 0x46, 0x54, 0x07, 0x87, 0xCE, 0x92}},
    {0x9AEE21CC, 0x4E84, 0x4A1B, {0x8E, 0x85, 0xEE, 0x96, 0x24, 0xA9, 0x83, 0x63}},
    {0x521CBF55, 0x39B8, 0x4726, {0xB2, 0x71, 0x2D, 0xE9, 0x47, 0xDE, 0x74, 0x3D}},
    {0x4EDFE4C9, 0x3D6E, 0x487A, {0xBB, 0xA8, 0x51, 0xC6, 0x69, 0x39, 0x5D, 0x13}},
};
// Four families, so well_formed rejects a USB record whose family is 4 or more, and belongs_to can
// then index kFamilyClasses without going out of range.
constexpr uint32_t kFamilyCount = std::size(kFamilyClasses);

// More than the link code can take in one enumeration (128 per list), so
// nothing it could use is cut off.
constexpr size_t kMaxInterfaces = 1024;

// The fields are fixed-size arrays filled from lock files: a NUL inside them is what lets the code
// that follows read them as C strings without running past their end.
bool terminated(const char *field, size_t size) {
    return std::memchr(field, '\0', size) != nullptr;
}

// The port's records come from lock files; take only well-formed ones.
bool well_formed(const sim_interface &record) {
    if (!terminated(record.path, sizeof record.path) ||
        !terminated(record.hardware_id, sizeof record.hardware_id)) {
        return false;
    }
    // Only paths under the simulator's prefix, so open_node later treats them as lock files and
    // not as device nodes.
    if (!sim_owns_path(record.path)) {
        return false;
    }
    // A HID record needs no family. A USB record must name a family in the table: family 3 passes,
    // family 4 is refused.
    return record.link == SIM_LINK_HID || (record.link == SIM_LINK_USB && record.family < kFamilyCount);
}

// Expects a record that passed well_formed, since a USB record's family is used here as an index.
bool belongs_to(const sim_interface &record, const plat_guid &interface_class) {
    if (record.link == SIM_LINK_HID) {
        return same_guid(interface_class, kHidClass);
    }
    return same_guid(interface_class, kFamilyClasses[record.family]);
}

// Starts with 64 slots and grows to the count the port reports, capped at kMaxInterfaces. For 300
// interfaces: 64 slots, count 300, resize to 300, count 300 fits, keep 300. For 2000: 64, then
// 1024, where the cap stops the loop and 1024 are kept. A smaller count on a later call shrinks
// the list to it.
plat_status enumerate_all(std::vector<sim_interface> &records) {
    records.resize(64);
    for (;;) {
        uint32_t count = 0;
        const plat_status status =
            sim_enumerate(records.data(), static_cast<uint32_t>(records.size()), &count);
        if (status != PLAT_OK) {
            return status;
        }
        if (count <= records.size() || records.size() == kMaxInterfaces) {
            records.resize(std::min<size_t>(count, records.size()));
            return PLAT_OK;
        }
        records.resize(std::min<size_t>(count, kMaxInterfaces));
    }
}

// Owns one sim_port, closed once by the destructor. Copying is deleted so no second destructor
// closes it again.
class SimDevice final : public plat_device {
public:
    SimDevice() = default;
    SimDevice(const SimDevice &) = delete;
    SimDevice &operator=(const SimDevice &) = delete;
    ~SimDevice() override {
        if (port_) {
            sim_port_close(port_);
        }
    }

    // On failure port_ goes back to null, so the destructor does not close a port that never
    // opened.
    plat_status open(const char *path) {
        const plat_status status = sim_port_open(path, &port_);
        if (status != PLAT_OK) {
            port_ = nullptr;
        }
        return status;
    }

    plat_status ioctl(uint32_t control_code, const void *input, uint32_t input_length, void *output,
                      uint32_t output_capacity, uint32_t *output_length) override {
        return sim_port_ioctl(port_, control_code, input, input_length, output, output_capacity,
                              output_length);
    }
    plat_status set_feature(const uint8_t *report, uint32_t length) override {
        return sim_port_set_feature(port_, report, length);
    }
    plat_status get_feature(uint8_t *report, uint32_t length) override {
        return sim_port_get_feature(port_, report, length);
    }
    // A simulated lock sends no input reports, so there is nothing to buffer.
    plat_status set_num_input_buffers(uint32_t) override { return PLAT_OK; }
    // Widens the port's 32-bit plug count into the 64-bit generation, and leaves `generation`
    // untouched on failure.
    plat_status plug_generation(uint64_t &generation) const override {
        uint32_t plugged = 0;
        const plat_status status = sim_port_plug_generation(port_, &plugged);
        if (status == PLAT_OK) {
            generation = plugged;
        }
        return status;
    }

private:
    sim_port *port_ = nullptr;
};

} // namespace

bool sim_owns_path(const char *path) {
    // Compares only the prefix's characters, without its terminator, so any longer path that
    // starts with the prefix matches.
    return std::strncmp(path, SIM_PATH_PREFIX, sizeof SIM_PATH_PREFIX - 1) == 0;
}

plat_status sim_list_interfaces(const plat_guid &interface_class, InterfaceList &out) {
    std::vector<sim_interface> records;
    const plat_status status = enumerate_all(records);
    if (status != PLAT_OK) {
        return status;
    }
    for (const sim_interface &record : records) {
        if (!well_formed(record) || !belongs_to(record, interface_class)) {
            continue;
        }
        Interface found{record.path, record.hardware_id, record.generation};
        // A non-empty id gains a trailing NUL byte. An empty one is left without one.
        if (!found.hardware_ids.empty()) {
            found.hardware_ids.push_back('\0');
        }
        out.push_back(std::move(found));
    }
    return PLAT_OK;
}

plat_status sim_lock_file(const char *path, std::string &file) {
    // The port writes the file name into this fixed buffer, and `file` is set only on success.
    char found[4096];
    const plat_status status = sim_port_lock_file(path, found, sizeof found);
    if (status == PLAT_OK) {
        file = found;
    }
    return status;
}

plat_status sim_device_generation(const char *path, uint64_t &generation) {
    uint32_t plugged = 0;
    const plat_status status = sim_plug_generation(path, &plugged);
    if (status == PLAT_OK) {
        generation = plugged;
    }
    return status;
}

plat_status sim_open_device(const char *path, std::unique_ptr<plat_device> &device) {
    // On failure the unopened SimDevice is destroyed here and `device` keeps its old value.
    auto opened = std::make_unique<SimDevice>();
    const plat_status status = opened->open(path);
    if (status == PLAT_OK) {
        device = std::move(opened);
    }
    return status;
}

} // namespace velkor::platform

extern "C" {

plat_status plat_use_simulated_locks(const char *directory) {
    return sim_use_directory(directory);
}

int plat_path_is_simulated(const char *path) {
    // A null path counts as not simulated and is never handed to sim_owns_path.
    return path != nullptr && velkor::platform::sim_owns_path(path) ? 1 : 0;
}

} // extern "C"
