// A simulated lock in a directory of its own, and a device object on it as the
// core would hold one: record, link, locks and key store.
#ifndef VELKOR_TESTS_COMM_SIM_LOCK_H
#define VELKOR_TESTS_COMM_SIM_LOCK_H

#include "comm/comm_channel.h"
#include "sim/sim_admin.h"

#include <array>
#include <functional>
#include <string>

namespace simtest {

constexpr uint32_t kPid = 0x5EC0A7E1;

// A plugged lock of family 3 on both links, in a fresh simulator directory
// that simulated locks are turned on in while the object lives.
class SimLock {
public:
    SimLock();
    ~SimLock();
    SimLock(const SimLock &) = delete;
    SimLock &operator=(const SimLock &) = delete;

    std::string hidPath() const { return "sim:hid:" + name_; }
    std::string usbPath() const { return "sim:usb:" + name_; }
    // The file that holds the lock, and the locks between programs on it.
    std::string lockFile() const { return dir_.store_path(name_); }

    void edit(const std::function<void(vksim::LockState &)> &change) const;
    vksim::LockState state() const;

private:
    std::string root_;
    vksim::SimDir dir_;
    std::string name_ = "lock1";
};

// A request frame for information item `item`, optionally encrypted.
std::array<uint8_t, COMM_REQUEST_FRAME_SIZE> infoRequest(uint8_t item, bool encrypted = false);

// The PID that an item-65 reply carries.
uint32_t replyPid(const std::array<uint8_t, COMM_REPLY_FRAME_SIZE> &reply);

// A device object on `path` with its link open and its locks created.
class Device {
public:
    explicit Device(const std::string &path);
    ~Device();
    Device(const Device &) = delete;
    Device &operator=(const Device &) = delete;

    bool ready() const { return status_ == 0; }
    uint32_t status() const { return status_; }
    CommDevice &comm() { return device_; }

    // One exchange under the communication mutex, as every caller makes it.
    uint32_t transmit(const uint8_t *request, std::array<uint8_t, COMM_REPLY_FRAME_SIZE> &reply);

private:
    CommDevice device_{};
    uint32_t status_ = 0;
};

} // namespace simtest

#endif
