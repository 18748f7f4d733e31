// A fake of the platform's discovery, device I/O and machine-wide locks, for tests,
// fuzzers and benchmarks of the transports: devices are objects of the test,
// reached by the link code through the same platform calls as real locks.
#ifndef VELKOR_TESTS_COMM_FAKE_PLATFORM_H
#define VELKOR_TESTS_COMM_FAKE_PLATFORM_H

#include "platform/platform.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace fake {

// A device behind a path. Calls that a device does not answer fail as a wrong
// function would.
class Device {
public:
    virtual ~Device() = default;
    virtual plat_status ioctl(uint32_t code, const uint8_t *input, uint32_t input_length, uint8_t *output,
                              uint32_t output_capacity, uint32_t *output_length);
    virtual plat_status setFeature(const uint8_t *report, uint32_t length);
    virtual plat_status getFeature(uint8_t *report, uint32_t length);
    virtual plat_status setNumInputBuffers(uint32_t count);
};

// Forgets every interface, device, failure and name seen.
void reset();
// An interface of a class; `hardware_ids` is a multi-string (embedded NULs).
void addInterface(const plat_guid &interface_class, const std::string &path,
                  const std::string &hardware_ids = {});
void attach(const std::string &path, std::shared_ptr<Device> device);
// Makes opening the device of this path, or the object of this name, fail with `status`.
void failOpen(const std::string &name, plat_status status);
// The name of a device's object: "PATH#OBJECT".
std::string objectName(const std::string &path, uint32_t object);
// Names of the mutexes opened so far, in order.
std::vector<std::string> mutexNames();
// The class that plat_hid_class reports.
plat_guid hidClass();

} // namespace fake

#endif
