// Real locks as the hidraw backend meets them: the lock command API over udev
// discovery, hidraw nodes and feature-report ioctls, with the kernel and
// libudev played by the stand-in (hidraw_standin.h) and the locks by the
// simulator behind it.
#include "hidraw_standin.h"
#include "lockapi/vk_api.h"
#include "other_users.h"
#include "sim/sim_admin.h"

#include <gtest/gtest.h>
#include <openssl/hmac.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <numeric>
#include <poll.h>
#include <string>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr char kOwnerMark[] = "VELKOR_HIDRAW_STANDIN_OWNER";

// Runs this test program again under the stand-in, with a folder of its own,
// before anything else has started: the stand-in must be there from the first
// libudev or ioctl call. glibc hands initialisers the program's arguments.
__attribute__((constructor(101))) void run_under_standin(int, char **argv, char **) {
    if (std::getenv(kOwnerMark) != nullptr) {
        return;
    }
    char pattern[] = "/tmp/velkor-hidraw-XXXXXX";
    if (::mkdtemp(pattern) == nullptr) {
        std::abort();
    }
    ::setenv(HIDRAW_STANDIN_ENV, pattern, 1);
    ::setenv(kOwnerMark, std::to_string(::getpid()).c_str(), 1);
    const char *preload = std::getenv("LD_PRELOAD");
    ::setenv(
        "LD_PRELOAD",
        (std::string(VELKOR_HIDRAW_STANDIN_LIBRARY) + (preload ? std::string(":") + preload : "")).c_str(),
        1);
    // Under AddressSanitizer the stand-in comes ahead of its runtime.
    const char *asan = std::getenv("ASAN_OPTIONS");
    ::setenv("ASAN_OPTIONS", (std::string(asan ? asan : "") + ":verify_asan_link_order=0").c_str(), 1);
    ::execv("/proc/self/exe", argv);
    std::abort();
}

// The folder goes with the process that made it (exec keeps the process id).
struct FolderRemoval {
    ~FolderRemoval() {
        const char *owner = std::getenv(kOwnerMark);
        const char *root = std::getenv(HIDRAW_STANDIN_ENV);
        if (owner && root && std::to_string(::getpid()) == owner) {
            std::error_code ignored;
            fs::remove_all(root, ignored);
        }
    }
} folder_removal;

constexpr char kDeveloperPin[] = "314159265358979323846264";
constexpr char kUserPin[] = "27182818";
constexpr char kForeignHidId[] = "0003:00001234:00005678";
// What a lock answers to a wrong PIN: the try is counted.
constexpr uint32_t kWrongPin = 0xA006;

class HidrawLocks : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(hidraw_standin_active()) << "the stand-in is not preloaded";
        root_ = std::getenv(HIDRAW_STANDIN_ENV);
        fs::create_directories(root_ / "dev");
        const fs::path probe = root_ / "dev" / "probe";
        if (::mknod(probe.c_str(), S_IFCHR | 0600, makedev(1, 3)) != 0) {
            GTEST_SKIP() << "making device nodes is not permitted here (" << std::strerror(errno)
                         << "): the hidraw backend is not tried";
        }
        fs::remove(probe);
        std::string error;
        ASSERT_TRUE(dir().ensure_layout(error)) << error;
    }

    void TearDown() override {
        for (const uint32_t handle : opened_) {
            while (vk_close(handle) == VK_SUCCESS) {
            }
        }
        for (const vksim::LockSummary &lock : vksim::list_locks(dir())) {
            vksim::delete_lock(dir(), lock.name);
        }
        fs::remove(root_ / "foreign");
    }

    vksim::SimDir dir() const { return vksim::SimDir((root_ / "sim").string()); }
    std::string nodeOf(const std::string &name) const {
        return (root_ / "dev" / ("hidraw-" + name)).string();
    }

    void addLock(const std::string &name, uint32_t pid) {
        vksim::NewLock lock;
        lock.name = name;
        lock.pid = pid;
        lock.links = vksim::kLinkHid;
        ASSERT_EQ(vksim::new_lock(dir(), lock), "");
    }

    void addForeignDevice(const std::string &name) {
        std::ofstream(root_ / "foreign", std::ios::app) << name << ' ' << kForeignHidId << '\n';
    }

    std::vector<st_vk_lock_desc> locks() {
        std::vector<st_vk_lock_desc> descs(128);
        uint32_t count = 0;
        EXPECT_EQ(vk_enum_locks(descs.data(), 128, &count), VK_SUCCESS);
        descs.resize(std::min<uint32_t>(count, 128));
        return descs;
    }

    st_vk_lock_desc descriptorOf(const std::string &name) {
        for (const st_vk_lock_desc &desc : locks()) {
            if (nodeOf(name) == desc.path) {
                return desc;
            }
        }
        ADD_FAILURE() << "no lock at " << nodeOf(name);
        return st_vk_lock_desc{};
    }

    uint32_t open(const std::string &name) {
        const st_vk_lock_desc desc = descriptorOf(name);
        uint32_t handle = 0;
        EXPECT_EQ(vk_open(&desc, VK_OPEN_SHARED, &handle), VK_SUCCESS) << name;
        if (handle != 0) {
            opened_.push_back(handle);
        }
        return handle;
    }

    uint32_t openAsDeveloper(const std::string &name) {
        const uint32_t handle = open(name);
        EXPECT_EQ(vk_verify_pin(handle, VK_PIN_DEVELOPER, kDeveloperPin), VK_SUCCESS);
        return handle;
    }

    void createFile(uint32_t handle, const char *name, uint8_t type, uint32_t size) {
        st_vk_lock_file_info info{};
        std::strncpy(info.name, name, sizeof info.name - 1);
        info.type = type;
        info.access = VK_ACCESS_READ_WRITE;
        info.size = size;
        ASSERT_EQ(vk_create_file(handle, &info), VK_SUCCESS) << name;
    }

    fs::path root_;
    std::vector<uint32_t> opened_;
};

std::vector<uint8_t> pattern(size_t size) {
    std::vector<uint8_t> bytes(size);
    std::iota(bytes.begin(), bytes.end(), uint8_t{11});
    return bytes;
}

// Two locks and a HID device of another maker: the locks are found by their
// nodes with their PIDs, the other device is never opened.
TEST_F(HidrawLocks, EnumerationFindsTheLocksAndLeavesOtherDevicesAlone) {
    addLock("alpha", 0x11111111);
    addLock("beta", 0x22222222);
    addForeignDevice("keyboard");

    const std::vector<st_vk_lock_desc> found = locks();
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0].path, nodeOf("alpha"));
    EXPECT_EQ(found[0].pid, 0x11111111u);
    EXPECT_EQ(found[0].link_kind, 1u);
    EXPECT_EQ(found[1].path, nodeOf("beta"));
    EXPECT_EQ(found[1].pid, 0x22222222u);
    EXPECT_TRUE(fs::exists(nodeOf("keyboard")));
    EXPECT_EQ(hidraw_standin_opens("keyboard"), 0u);
    EXPECT_GT(hidraw_standin_transfers(), 0u);

    ASSERT_EQ(vksim::unplug_lock(dir(), "alpha"), "");
    const std::vector<st_vk_lock_desc> after = locks();
    ASSERT_EQ(after.size(), 1u);
    EXPECT_EQ(after[0].path, nodeOf("beta"));
    EXPECT_FALSE(fs::exists(nodeOf("alpha"))) << "the node of an unplugged lock stays";
}

// The whole day of a developer: open, log in, a file of 64 KiB out and back,
// a PIN changed, and a key operation that OpenSSL agrees with.
TEST_F(HidrawLocks, ALockWorksEndToEnd) {
    addLock("alpha", 0x00C0FFEE);
    const uint32_t h = openAsDeveloper("alpha");
    ASSERT_NE(h, 0u);

    uint8_t status[12] = {};
    ASSERT_EQ(vk_get_device_status(h, status), VK_SUCCESS);
    EXPECT_EQ(status[10], 2) << "the developer PIN is verified";

    constexpr uint32_t kSize = 64 * 1024;
    const std::vector<uint8_t> written = pattern(kSize);
    createFile(h, "big.bin", VK_FILE_DATA, kSize);
    ASSERT_EQ(vk_write_file(h, "big.bin", 0, kSize, written.data()), VK_SUCCESS);
    std::vector<uint8_t> read(kSize);
    ASSERT_EQ(vk_read_file(h, "big.bin", 0, kSize, read.data()), VK_SUCCESS);
    EXPECT_EQ(read, written);

    const char kNewUserPin[] = "NEWUSER1";
    ASSERT_EQ(vk_change_pin(h, VK_PIN_USER, 5, kUserPin, kNewUserPin), VK_SUCCESS);
    EXPECT_EQ(vk_verify_pin(h, VK_PIN_USER, kUserPin), kWrongPin);
    EXPECT_EQ(vk_verify_pin(h, VK_PIN_USER, kNewUserPin), VK_SUCCESS);

    ASSERT_EQ(vk_delete_file(h, "big.bin"), VK_SUCCESS); // room for the key

    const std::vector<uint8_t> key = {'h', 'm', 'a', 'c', '-', 'k', 'e', 'y'};
    createFile(h, "hmac.qmh", VK_FILE_KEY, static_cast<uint32_t>(key.size()));
    ASSERT_EQ(vk_write_file(h, "hmac.qmh", 0, static_cast<uint32_t>(key.size()), key.data()), VK_SUCCESS);
    const std::vector<uint8_t> data = pattern(100);
    uint8_t mac[32];
    uint32_t mac_length = sizeof mac;
    ASSERT_EQ(vk_hmac(h, "hmac.qmh", data.data(), static_cast<uint32_t>(data.size()), mac, &mac_length),
              VK_SUCCESS);
    uint8_t expected[32];
    HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()), data.data(), data.size(), expected, nullptr);
    ASSERT_EQ(mac_length, 32u);
    EXPECT_EQ(std::memcmp(mac, expected, 32), 0);
}

// Two opens of one lock share a handle, an exclusive open keeps others out,
// and wrong PINs cost tries that the lock reports.
TEST_F(HidrawLocks, OpensAndPinChecksHoldAsOnTheSimulatedPath) {
    addLock("alpha", 0x00ABCDEF);
    const st_vk_lock_desc desc = descriptorOf("alpha");
    uint32_t first = 0, second = 0;
    ASSERT_EQ(vk_open(&desc, VK_OPEN_SHARED, &first), VK_SUCCESS);
    opened_.push_back(first);
    ASSERT_EQ(vk_open(&desc, VK_OPEN_SHARED, &second), VK_SUCCESS);
    opened_.push_back(second);
    EXPECT_EQ(first, second);

    const auto userTriesLeft = [&] {
        uint8_t tries[4] = {};
        uint32_t length = sizeof tries;
        EXPECT_EQ(vk_get_device_info(first, VK_INFO_TRIES_LEFT, tries, &length), VK_SUCCESS);
        EXPECT_EQ(length, 4u);
        return tries[0] | tries[1] << 8;
    };
    const int tries = userTriesLeft();
    EXPECT_EQ(vk_verify_pin(first, VK_PIN_USER, "00000000"), kWrongPin);
    EXPECT_EQ(userTriesLeft(), tries - 1);
    EXPECT_EQ(vk_verify_pin(first, VK_PIN_USER, kUserPin), VK_SUCCESS);
    EXPECT_EQ(userTriesLeft(), tries) << "a right PIN restores the tries";

    // Another process asking for the lock alone is refused while this one has it open.
    ChildProcess other([&] {
        uint32_t handle = 0;
        return vk_open(&desc, VK_OPEN_EXCLUSIVE, &handle) == VK_SUCCESS ? 1 : 0;
    });
    EXPECT_EQ(other.wait(), 0) << "an exclusive open went through beside a shared one";
}

// A lock that stalls a few reports, as a busy one does, is asked again and answers.
TEST_F(HidrawLocks, ABusyLockIsAskedAgain) {
    addLock("alpha", 0x00B05111);
    const uint32_t h = open("alpha");
    ASSERT_NE(h, 0u);
    const uint32_t before = hidraw_standin_transfers();
    hidraw_standin_stall("alpha", 3);
    uint8_t status[12] = {};
    EXPECT_EQ(vk_get_device_status(h, status), VK_SUCCESS);
    EXPECT_GE(hidraw_standin_transfers() - before, 4u) << "the stalled reports were not sent again";
}

// A lock pulled out in the middle of a long read ends the read with the lock
// gone, and is gone for the handle after it.
TEST_F(HidrawLocks, UnplugInTheMiddleOfAReadEndsIt) {
    addLock("alpha", 0x00DEAD01);
    const uint32_t h = openAsDeveloper("alpha");
    ASSERT_NE(h, 0u);
    constexpr uint32_t kSize = 64 * 1024;
    createFile(h, "big.bin", VK_FILE_DATA, kSize);
    const std::vector<uint8_t> written = pattern(kSize);
    ASSERT_EQ(vk_write_file(h, "big.bin", 0, kSize, written.data()), VK_SUCCESS);

    hidraw_standin_unplug_after("alpha", 40);
    std::vector<uint8_t> read(kSize);
    const uint32_t status = vk_read_file(h, "big.bin", 0, kSize, read.data());
    // Not a lock that went silent until the deadline (a timeout): the link
    // learnt at once that the device is gone.
    EXPECT_EQ(status, VK_ERROR_COMMUNICATION) << std::hex << status;
    uint8_t device_status[12] = {};
    EXPECT_EQ(vk_get_device_status(h, device_status), VK_ERROR_COMMUNICATION);
    EXPECT_TRUE(locks().empty());
}

// A node that only root may open, as without the udev rule: another user
// still lists the lock but is told access is denied, the status for which
// the window shows how to install the rule.
TEST_F(HidrawLocks, ANodeOnlyRootMayOpenIsAccessDenied) {
    SKIP_WITHOUT_OTHER_USERS();
    addLock("alpha", 0x00AC0E55);
    const st_vk_lock_desc desc = descriptorOf("alpha");
    ASSERT_EQ(::chmod(nodeOf("alpha").c_str(), 0600), 0);
    // The other user reaches the folders but not the node.
    ASSERT_EQ(::chmod(root_.c_str(), 0755), 0);

    ChildAsUser other(kOtherUser, [&] {
        uint32_t handle = 0;
        const uint32_t status = vk_open(&desc, VK_OPEN_SHARED, &handle);
        return status == VK_ERROR_SYSTEM_FILE_INVALID_ACCESS ? 0 : static_cast<int>(status & 0x7F) | 0x80;
    });
    EXPECT_EQ(other.wait(), 0) << "vk_open as another user did not answer access denied";
}

// The device watch sees a lock arrive and leave through udev events.
TEST_F(HidrawLocks, TheWatchSeesLocksComeAndGo) {
    vk_watch *watch = nullptr;
    ASSERT_EQ(vk_watch_open(&watch), VK_SUCCESS);
    ASSERT_GE(vk_watch_fd(watch), 0);
    const auto changes = [&](uint32_t expected) {
        uint32_t seen = 0;
        pollfd readable{vk_watch_fd(watch), POLLIN, 0};
        while ((seen & expected) != expected && ::poll(&readable, 1, 5000) == 1) {
            uint32_t bits = 0;
            EXPECT_EQ(vk_watch_read(watch, &bits), VK_SUCCESS);
            seen |= bits;
        }
        return seen & expected;
    };

    addLock("alpha", 0x00A11CE5);
    EXPECT_EQ(changes(VK_CHANGE_ARRIVAL), VK_CHANGE_ARRIVAL);
    ASSERT_EQ(vksim::unplug_lock(dir(), "alpha"), "");
    EXPECT_EQ(changes(VK_CHANGE_REMOVAL), VK_CHANGE_REMOVAL);
    vk_watch_close(watch);
}

} // namespace
