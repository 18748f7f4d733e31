/*
 * Sets up a temporary simulator directory holding one plugged lock of family 3 on both links, and
 * points the platform at it while a SimLock lives. The destructor turns simulation off and removes
 * the directory again. edit and state go through the simulator admin calls and throw on any error.
 * Device creates the record, then the locks, then opens the link, stopping at the first failure.
 * transmit runs one dev_Transmit under the communication mutex.
 */
#include "sim_lock.h"

#include "base/vk_status.h"
#include "comm/comm_link.h"
#include "platform/platform.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <unistd.h>

namespace simtest {
namespace {

// mkdtemp fills in the X's in place, so the buffer ends up holding the unique directory it
// created.
std::string makeRoot() {
    char pattern[] = "/tmp/velkor-comm-test-XXXXXX";
    if (mkdtemp(pattern) == nullptr) {
        throw std::runtime_error("cannot create a simulator directory");
    }
    return pattern;
}

// An empty AdminError means success, and any other text is thrown.
void check(const vksim::AdminError &error) {
    if (!error.empty()) {
        throw std::runtime_error(error);
    }
}

} // namespace

// dir_ is built from root_, which relies on root_ being declared first.
SimLock::SimLock() : root_(makeRoot()), dir_(root_) {
    setenv("VELKOR_SIM_DIR", root_.c_str(), 1);
    if (plat_use_simulated_locks(root_.c_str()) != PLAT_OK) {
        throw std::runtime_error("cannot turn simulated locks on");
    }
    std::string error;
    if (!dir_.ensure_layout(error)) {
        throw std::runtime_error(error);
    }
    vksim::NewLock lock;
    lock.name = name_;
    lock.pid = kPid;
    lock.family = 3;
    lock.links = vksim::kLinkBoth;
    check(vksim::new_lock(dir_, lock));
}

SimLock::~SimLock() {
    plat_use_simulated_locks(nullptr);
    unsetenv("VELKOR_SIM_DIR");
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
}

void SimLock::edit(const std::function<void(vksim::LockState &)> &change) const {
    check(vksim::edit_lock(dir_, name_, [&change](vksim::LockState &state) {
        change(state);
        return vksim::AdminError();
    }));
}

// Whether the lock is plugged is read and then discarded.
vksim::LockState SimLock::state() const {
    vksim::LockState state;
    bool plugged = false;
    check(vksim::read_lock(dir_, name_, state, plugged));
    return state;
}

// Lays out a six-byte head, with 0x80 in its second byte when encrypted and the item in its sixth,
// followed by nine fixed ASCII bytes. The rest of the frame stays zero.
std::array<uint8_t, COMM_REQUEST_FRAME_SIZE> infoRequest(uint8_t item, bool encrypted) {
    std::array<uint8_t, COMM_REQUEST_FRAME_SIZE> request{};
    const uint8_t head[] = {13, static_cast<uint8_t>(encrypted ? 0x80 : 0x00), 0, 0, 0x01, item};
    std::memcpy(request.data(), head, sizeof head);
    std::memcpy(request.data() + sizeof head, "QUILLMARK", 9);
    return request;
}

// Reads the PID little-endian at offset 26, which is the 6-byte head plus 20. The last byte is
// widened to uint32_t before its 24-bit shift.
uint32_t replyPid(const std::array<uint8_t, COMM_REPLY_FRAME_SIZE> &reply) {
    const uint8_t *pid = reply.data() + 6 + 20;
    return pid[0] | (pid[1] << 8) | (pid[2] << 16) | (static_cast<uint32_t>(pid[3]) << 24);
}

// rfind at position 0 only tests the prefix, so "sim:hid:" paths become HID records and every
// other path becomes USB.
Device::Device(const std::string &path) {
    status_ =
        phy_Init(&device_.phy, path.rfind("sim:hid:", 0) == 0 ? PHY_TYPE_HID : PHY_TYPE_USB, path.c_str());
    if (status_ == VK_SUCCESS) {
        status_ = devlocks_Create(&device_.locks, path.c_str());
    }
    if (status_ == VK_SUCCESS) {
        status_ = win_open(&device_.phy);
    }
}

Device::~Device() {
    win_close(&device_.phy);
    devlocks_Destroy(&device_.locks);
}

// The exchange status takes precedence, and the release status is returned only when the exchange
// itself succeeded.
uint32_t Device::transmit(const uint8_t *request, std::array<uint8_t, COMM_REPLY_FRAME_SIZE> &reply) {
    uint32_t status = commmutex_Acquire(device_.locks.communication, PLAT_INFINITE);
    if (status != VK_SUCCESS) {
        return status;
    }
    status = dev_Transmit(&device_, request, reply.data());
    const uint32_t released = commmutex_Release(device_.locks.communication);
    return status != VK_SUCCESS ? status : released;
}

} // namespace simtest
