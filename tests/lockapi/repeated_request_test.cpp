// A command whose reply came back corrupted may have run on the lock: the host
// sends it again under the same number, and the lock answers from the reply it
// stored, so the command runs once. These need a simulated lock that stores
// its last reply; without it they are skipped.
#include "host_link.h"
#include "platform/platform.h"
#include "sim_lock_fixture.h"

#include <cstring>

namespace {

constexpr uint32_t kPid = 0x0E9EA7ED;

// The platform's device calls, as the lock's own host tool makes them.
class PlatformCalls final : public vksim::DeviceCalls {
public:
    explicit PlatformCalls(const std::string &path) {
        opened_ = plat_device_open(path.c_str(), &device_) == 0;
    }
    ~PlatformCalls() override { plat_device_close(device_); }
    PlatformCalls(const PlatformCalls &) = delete;
    PlatformCalls &operator=(const PlatformCalls &) = delete;

    bool opened() const { return opened_; }
    uint32_t ioctl(uint32_t code, const uint8_t *input, uint32_t input_length, uint8_t *output,
                   uint32_t capacity, uint32_t *output_length) override {
        return plat_device_ioctl(device_, code, input, input_length, output, capacity, output_length);
    }
    uint32_t set_feature(const uint8_t *report, uint32_t length) override {
        return plat_hid_set_feature(device_, report, length);
    }
    uint32_t get_feature(uint8_t *report, uint32_t length) override {
        return plat_hid_get_feature(device_, report, length);
    }

private:
    plat_device *device_ = nullptr;
    bool opened_ = false;
};

// Whether the HID lock `path` answers a request that repeats the number of
// the one it has just answered from its stored reply: a login start sent twice
// under one number then gets the same reply, where running it again would
// draw a new server value.
bool answersRepeatsFromItsStoredReply(const std::string &path) {
    PlatformCalls device(path);
    if (!device.opened()) {
        return false;
    }
    vksim::HostHidLink link(device);
    vksim::Bytes start = {4 + 2 + 128, 0, 0, 0, 0x02, 0x00, 0, 1}; // class 2, code 0: the login's first step
    start.resize(start.size() + 128);
    start.back() = 2; // the client's public value
    const vksim::Bytes frame = link.data_frame(start);
    vksim::Bytes replies[2];
    for (vksim::Bytes &reply : replies) {
        bool check_ok = false;
        if (link.send_frame(frame) != 0 || link.receive_frame(reply, check_ok) != 0 || !check_ok) {
            return false;
        }
    }
    return replies[0] == replies[1];
}

class RepeatedRequest : public SimLockTest {
protected:
    void SetUp() override {
        SimLockTest::SetUp();
        addLock("probe", kPid);
        if (!answersRepeatsFromItsStoredReply("sim:hid:probe")) {
            GTEST_SKIP() << "needs the simulated lock's reply replay";
        }
        addLock("a", kPid);
        h = openAsDeveloper("a");
        edit("a", [](vksim::LockState &state) { state.faults.corrupt = 1; }); // the next reply
    }

    uint32_t h = 0;
};

TEST_F(RepeatedRequest, APinChangeRunsOnce) {
    EXPECT_EQ(vk_change_pin(h, VK_PIN_USER, 5, kUserPin, "11112222"), 0u);
    const vksim::Pin user = stateOf("a").pins.user;
    EXPECT_EQ(user.value, "11112222");
    EXPECT_EQ(user.tries_left, 5u) << "a try of the new PIN is gone";
}

TEST_F(RepeatedRequest, AWrongPinCostsOneTry) {
    const uint16_t before = stateOf("a").pins.user.tries_left;
    EXPECT_EQ(vk_verify_pin(h, VK_PIN_USER, "00000000"), 0xA006u);
    EXPECT_EQ(stateOf("a").pins.user.tries_left, before - 1);
}

TEST_F(RepeatedRequest, AFileIsCreatedOnce) {
    st_vk_lock_file_info info{};
    std::strcpy(info.name, "once.dat");
    info.type = VK_FILE_DATA;
    info.access = VK_ACCESS_READ_WRITE;
    info.size = 100;
    EXPECT_EQ(vk_create_file(h, &info), 0u) << "the lock found the file it had made";
    EXPECT_EQ(stateOf("a").fs.files.size(), 1u);
}

} // namespace
