// Discovery and device I/O: argument checks, then the backend that owns the
// class or path.
#include "backend.h"
#include "base/guarded.h"

#include <cstring>

using namespace velkor::platform;

// The handle holds nothing but the interfaces listed when the set was opened. Every index query
// reads this snapshot, so a lock plugged in or pulled out later shows only in a newly opened set.
struct plat_devset {
    InterfaceList interfaces;
};

namespace velkor::platform {

// Compares the three numeric fields and then data4 as its eight raw bytes.
bool same_guid(const plat_guid &a, const plat_guid &b) {
    return a.data1 == b.data1 && a.data2 == b.data2 && a.data3 == b.data3 &&
           std::memcmp(a.data4, b.data4, sizeof a.data4) == 0;
}

} // namespace velkor::platform

namespace {

// Copies `text` with its terminator, Windows-style: the size is always
// reported, and a missing or small buffer gives PLAT_ERROR_INSUFFICIENT_BUFFER.
plat_status copy_with_terminator(const std::string &text, char *out, size_t capacity, size_t *needed) {
    // The count includes the terminator: the path "sim:a" needs 6 bytes. A hardware-ID list
    // "A\0B\0" (4 bytes) needs 5, and that added NUL is the empty string that ends the
    // multi-string.
    const size_t size = text.size() + 1;
    if (needed) {
        *needed = size;
    }
    // `needed` has already been set, so a caller can pass a NULL buffer to learn the size,
    // allocate it, and call again.
    if (!out || capacity < size) {
        return PLAT_ERROR_INSUFFICIENT_BUFFER;
    }
    std::memcpy(out, text.c_str(), size);
    return PLAT_OK;
}

// The report ID and size are checked here, once for every backend, which lets the backends'
// set_feature and get_feature rely on them.
bool valid_report(const void *report, uint32_t length) {
    if (!report || length != PLAT_HID_REPORT_SIZE) {
        return false;
    }
    const uint8_t id = *static_cast<const uint8_t *>(report);
    return id == 1 || id == 2;
}

} // namespace

extern "C" {

void plat_hid_class(plat_guid *out) {
    if (out) {
        *out = kHidClass;
    }
}

// `*set` is cleared before any work, so every failure leaves it NULL.
plat_status plat_devset_open(const plat_guid *interface_class, plat_devset **set) {
    if (!interface_class || !set) {
        return PLAT_ERROR_INVALID_PARAMETER;
    }
    *set = nullptr;
    return base::guarded(PLAT_ERROR_NOT_ENOUGH_MEMORY, PLAT_ERROR_GEN_FAILURE, [&]() -> plat_status {
        auto opened = std::make_unique<plat_devset>();
        // Simulated interfaces come first and real ones are appended to the same list, so
        // simulated locks take the lowest indices. If simulated listing fails, real listing is not
        // tried, and the partly filled set is freed with `opened`.
        plat_status status = sim_list_interfaces(*interface_class, opened->interfaces);
        if (status == PLAT_OK) {
            status = linux_hid_list_interfaces(*interface_class, opened->interfaces);
        }
        if (status == PLAT_OK) {
            *set = opened.release();
        }
        return status;
    });
}

void plat_devset_close(plat_devset *set) {
    delete set;
}

// Callers enumerate from index 0 until PLAT_ERROR_NO_MORE_ITEMS. A NULL `path` or `needed` is not
// rejected here; copy_with_terminator handles both.
plat_status plat_devset_interface_path(plat_devset *set, uint32_t index, char *path, size_t capacity,
                                       size_t *needed) {
    if (!set) {
        return PLAT_ERROR_INVALID_HANDLE;
    }
    if (index >= set->interfaces.size()) {
        return PLAT_ERROR_NO_MORE_ITEMS;
    }
    return copy_with_terminator(set->interfaces[index].path, path, capacity, needed);
}

plat_status plat_devset_hardware_ids(plat_devset *set, uint32_t index, char *ids, size_t capacity,
                                     size_t *needed) {
    if (!set) {
        return PLAT_ERROR_INVALID_HANDLE;
    }
    if (index >= set->interfaces.size()) {
        return PLAT_ERROR_NO_MORE_ITEMS;
    }
    return copy_with_terminator(set->interfaces[index].hardware_ids, ids, capacity, needed);
}

// The generation recorded at listing is returned; the device is not looked at again. A NULL
// `generation` is rejected before the index is checked.
plat_status plat_devset_generation(plat_devset *set, uint32_t index, uint64_t *generation) {
    if (!set) {
        return PLAT_ERROR_INVALID_HANDLE;
    }
    if (!generation) {
        return PLAT_ERROR_INVALID_PARAMETER;
    }
    if (index >= set->interfaces.size()) {
        return PLAT_ERROR_NO_MORE_ITEMS;
    }
    const std::optional<uint64_t> &listed = set->interfaces[index].generation;
    if (!listed) {
        return PLAT_ERROR_FILE_NOT_FOUND;
    }
    *generation = *listed;
    return PLAT_OK;
}

// A path the simulator claims goes to the simulated backend, and every other path goes to hidraw.
// `*device` receives the pointer only on success, otherwise it stays NULL.
plat_status plat_device_open(const char *path, plat_device **device) {
    if (!path || !device) {
        return PLAT_ERROR_INVALID_PARAMETER;
    }
    *device = nullptr;
    return base::guarded(PLAT_ERROR_NOT_ENOUGH_MEMORY, PLAT_ERROR_GEN_FAILURE, [&]() -> plat_status {
        std::unique_ptr<plat_device> opened;
        const plat_status status =
            sim_owns_path(path) ? sim_open_device(path, opened) : linux_hid_open_device(path, opened);
        if (status == PLAT_OK) {
            *device = opened.release();
        }
        return status;
    });
}

// The backend is chosen by path, as in plat_device_open, but no device is opened.
plat_status plat_device_generation(const char *path, uint64_t *generation) {
    if (!path || !generation) {
        return PLAT_ERROR_INVALID_PARAMETER;
    }
    return base::guarded(PLAT_ERROR_NOT_ENOUGH_MEMORY, PLAT_ERROR_GEN_FAILURE, [&]() -> plat_status {
        return sim_owns_path(path) ? sim_device_generation(path, *generation)
                                   : linux_hid_device_generation(path, *generation);
    });
}

plat_status plat_device_plug_generation(plat_device *device, uint64_t *generation) {
    if (!device) {
        return PLAT_ERROR_INVALID_HANDLE;
    }
    if (!generation) {
        return PLAT_ERROR_INVALID_PARAMETER;
    }
    return base::guarded(PLAT_ERROR_NOT_ENOUGH_MEMORY, PLAT_ERROR_GEN_FAILURE,
                         [&]() -> plat_status { return device->plug_generation(*generation); });
}

void plat_device_close(plat_device *device) {
    delete device;
}

plat_status plat_device_ioctl(plat_device *device, uint32_t control_code, const void *input,
                              uint32_t input_length, void *output, uint32_t output_capacity,
                              uint32_t *output_length) {
    if (!device) {
        return PLAT_ERROR_INVALID_HANDLE;
    }
    // A NULL buffer is allowed only with a zero length. `output_length` is always required because
    // it is zeroed before the code check, so every later failure reports 0 bytes.
    if ((!input && input_length) || (!output && output_capacity) || !output_length) {
        return PLAT_ERROR_INVALID_PARAMETER;
    }
    *output_length = 0;
    // Backends only ever see PLAT_IOCTL_LOCK_EXCHANGE.
    if (control_code != PLAT_IOCTL_LOCK_EXCHANGE) {
        return PLAT_ERROR_INVALID_FUNCTION;
    }
    // Backends may throw (the simulated lock allocates as it answers).
    const plat_status status =
        base::guarded(PLAT_ERROR_NOT_ENOUGH_MEMORY, PLAT_ERROR_GEN_FAILURE, [&]() -> plat_status {
            return device->ioctl(control_code, input, input_length, output, output_capacity, output_length);
        });
    // This keeps the header's promise that *output_length never exceeds output_capacity, whatever
    // the backend wrote.
    if (status == PLAT_OK && *output_length > output_capacity) {
        // A backend that claims more than the buffer holds is broken; never pass that on.
        *output_length = 0;
        return PLAT_ERROR_GEN_FAILURE;
    }
    return status;
}

plat_status plat_hid_set_feature(plat_device *device, const void *report, uint32_t length) {
    if (!device) {
        return PLAT_ERROR_INVALID_HANDLE;
    }
    if (!valid_report(report, length)) {
        return PLAT_ERROR_INVALID_PARAMETER;
    }
    return base::guarded(PLAT_ERROR_NOT_ENOUGH_MEMORY, PLAT_ERROR_GEN_FAILURE, [&]() -> plat_status {
        return device->set_feature(static_cast<const uint8_t *>(report), length);
    });
}

plat_status plat_hid_get_feature(plat_device *device, void *report, uint32_t length) {
    if (!device) {
        return PLAT_ERROR_INVALID_HANDLE;
    }
    if (!valid_report(report, length)) {
        return PLAT_ERROR_INVALID_PARAMETER;
    }
    return base::guarded(PLAT_ERROR_NOT_ENOUGH_MEMORY, PLAT_ERROR_GEN_FAILURE, [&]() -> plat_status {
        return device->get_feature(static_cast<uint8_t *>(report), length);
    });
}

plat_status plat_hid_set_num_input_buffers(plat_device *device, uint32_t count) {
    if (!device) {
        return PLAT_ERROR_INVALID_HANDLE;
    }
    // The range comes from the header's 2 to 512. Values outside it never reach the backend.
    if (count < 2 || count > 512) {
        return PLAT_ERROR_INVALID_PARAMETER;
    }
    return base::guarded(PLAT_ERROR_NOT_ENOUGH_MEMORY, PLAT_ERROR_GEN_FAILURE,
                         [&]() -> plat_status { return device->set_num_input_buffers(count); });
}

} // extern "C"
