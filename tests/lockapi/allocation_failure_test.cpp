// Running out of memory anywhere under an exported call (lock API, core,
// transports, platform, the simulated lock) comes back as a status: no
// exception crosses the C interface, a call that answers success delivered
// what was asked, and the lock still answers afterwards. Each call runs with
// its first allocation failing, then its second, and so on until a run
// reaches no failure; failing_new.cpp makes them fail.
#include "core/r4_api.h"
#include "failing_new.h"
#include "lockapi/command.h"
#include "sim_lock_fixture.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <numeric>
#include <set>

namespace {

constexpr uint32_t kPid = 0x00A110C8;
constexpr uint32_t kFamilyVelkor = 32;
const char kRootTarget[8] = {'r', 'o', 'o', 't', 0, 0, 0, 0};
// The device status command as a record: entry type, header word (opcode,
// flag 0, payload length), the confirmation word.
constexpr uint32_t kStatusHeaderWord = vk::kOpDeviceStatus | uint32_t{vk::kConfirmationWordLength} << 16;
const uint8_t kStatusRecord[] = {
    VK_ENTRY_TYPE, 0,   0,   0,  vk::kOpDeviceStatus, 0, vk::kConfirmationWordLength, 0, 'v', 'e',
    'l',           'k', 'o', 'r'};

vksim::Bytes pattern(size_t size) {
    vksim::Bytes bytes(size);
    std::iota(bytes.begin(), bytes.end(), uint8_t{5});
    return bytes;
}

const vksim::Bytes kFileContents = pattern(100);
const vksim::Bytes kKey(16, 0x2B);

// What the runs of one call with a failing allocation answered.
struct Sweep {
    int failedRuns = 0;
    std::set<uint32_t> statuses;
};

class AllocationFailure : public SimLockTest {
protected:
    void SetUp() override {
        SimLockTest::SetUp();
        addLock("a", kPid);
        addLock("u", kPid + 1, vksim::kLinkUsb);
        edit("a", [](vksim::LockState &state) {
            state.fs.files.push_back(vksim::LockFileEntry{"data", vksim::kDataFile, 2, 0, kFileContents});
            state.fs.files.push_back(vksim::LockFileEntry{"aes.qms", vksim::kKeyFile, 0, 0, kKey});
            state.fs.files.push_back(vksim::LockFileEntry{"mac.qmh", vksim::kKeyFile, 0, 0, kKey});
        });
        desc = descriptorOf("a");
        usbDesc = descriptorOf("u");
        h = openAsDeveloper("a");
    }

    // The handle still reaches the lock in the session it had: the developer
    // PIN level survived whatever the failed run left behind.
    bool lockAnswers() {
        uint8_t status[12] = {};
        return vk_get_device_status(h, status) == 0 && status[10] == 2;
    }

    // Opens "a" again as the developer after a close.
    void reopen() {
        ASSERT_EQ(vk_open(&desc, VK_OPEN_SHARED, &h), 0u);
        opened_.push_back(h);
        ASSERT_EQ(vk_verify_pin(h, VK_PIN_DEVELOPER, kDeveloperPin), 0u);
    }

    // Runs `call` with each of its allocations failing in turn, then with none
    // failing, which must succeed. A run that succeeds must pass `check`;
    // `undo` then takes back what it changed, so every run starts alike.
    Sweep failEachAllocation(const std::function<uint32_t()> &call, const std::function<void()> &undo = {},
                             const std::function<void()> &check = {}) {
        Sweep sweep;
        for (long n = 0;; ++n) {
            failAllocationAfter(n);
            uint32_t status = 0;
            try {
                status = call();
            } catch (...) {
                stopFailingAllocations();
                ADD_FAILURE() << "an exception crossed the C interface at allocation " << n;
                return sweep;
            }
            const bool failed = stopFailingAllocations();
            if (status == 0 && check) {
                check();
            }
            if (status == 0 && undo) {
                undo();
            }
            if (!lockAnswers()) {
                ADD_FAILURE() << "the lock no longer answers after allocation " << n << " failed";
                return sweep;
            }
            if (!failed) {
                EXPECT_EQ(status, 0u) << "with no allocation failing";
                return sweep;
            }
            ++sweep.failedRuns;
            sweep.statuses.insert(status);
        }
    }

    st_vk_lock_desc desc{};
    st_vk_lock_desc usbDesc{};
    uint32_t h = 0;
};

// Every exported call of the lock API that allocates on its own answers
// VK_ERROR_MALLOC_MEMORY for some failing allocation and a status for all.
TEST_F(AllocationFailure, LockApiCallsAnswerAStatus) {
    std::vector<st_vk_lock_desc> descs(8);
    uint32_t count = 0;
    uint32_t opened = 0;
    vk_watch *watch = nullptr;
    uint8_t header[8] = {};
    std::array<uint8_t, 64> reply{};
    uint32_t length = 0;
    vksim::Bytes buffer(kFileContents.size());
    st_vk_lock_file_info info{};
    const st_vk_lock_file_info created{0, VK_FILE_DATA, VK_ACCESS_READ_WRITE, 16, 0, "new"};
    const vksim::Bytes block = pattern(32);
    const uint8_t seed[4] = {1, 2, 3, 4};

    struct Case {
        const char *name;
        std::function<uint32_t()> call;
        std::function<void()> undo = {};
        std::function<void()> check = {};
    };
    const Case cases[] = {
        {"vk_enum_locks", [&] { return vk_enum_locks(descs.data(), 8, &count); }},
        {"vk_open (USB link, exclusive)",
         [&] {
             opened = 0;
             return vk_open(&usbDesc, VK_OPEN_EXCLUSIVE, &opened);
         },
         [&] { vk_close(opened); }},
        {"vk_transact",
         [&] {
             return vk_transact(h, VK_ENTRY_TYPE, kStatusHeaderWord, vk::kConfirmationWord, header,
                                reply.data(), static_cast<uint32_t>(reply.size()));
         }},
        {"vk_verify_pin", [&] { return vk_verify_pin(h, VK_PIN_DEVELOPER, kDeveloperPin); }},
        {"vk_change_pin", [&] { return vk_change_pin(h, VK_PIN_USER, 15, kUserPin, kUserPin); }},
        {"vk_get_device_info",
         [&] {
             length = static_cast<uint32_t>(reply.size());
             return vk_get_device_info(h, 0, reply.data(), &length);
         },
         {},
         [&] {
             ASSERT_EQ(length, 4u);
             uint32_t pid = 0;
             std::memcpy(&pid, reply.data(), 4);
             EXPECT_EQ(pid, kPid);
         }},
        {"vk_device_switch",
         [&] {
             return vk_device_switch(h, 0, nullptr, 0, reply.data(), static_cast<uint32_t>(reply.size()),
                                     &length);
         }},
        {"vk_get_file_info",
         [&] {
             info = st_vk_lock_file_info{};
             return vk_get_file_info(h, "data", &info);
         },
         {},
         [&] {
             EXPECT_STREQ(info.name, "data");
             EXPECT_EQ(info.size, kFileContents.size());
         }},
        {"vk_create_file", [&] { return vk_create_file(h, &created); }, [&] { vk_delete_file(h, "new"); }},
        {"vk_write_file", [&] { return vk_write_file(h, "data", 0, 32, block.data()); }},
        {"vk_read_file",
         [&] {
             std::fill(buffer.begin(), buffer.end(), uint8_t{0});
             return vk_read_file(h, "data", 0, static_cast<uint32_t>(buffer.size()), buffer.data());
         },
         {},
         [&] { EXPECT_EQ(buffer, kFileContents); }},
        {"vk_sym_encrypt",
         [&] {
             length = static_cast<uint32_t>(reply.size());
             return vk_sym_encrypt(h, "aes.qms", VK_MODE_ECB, nullptr, block.data(), 32, reply.data(),
                                   &length);
         }},
        {"vk_hmac",
         [&] {
             length = static_cast<uint32_t>(reply.size());
             return vk_hmac(h, "mac.qmh", block.data(), 32, reply.data(), &length);
         }},
        {"vk_watch_open", [&] { return vk_watch_open(&watch); }, [&] { vk_watch_close(watch); }},
        {"vk_set_pid", [&] { return vk_set_pid(h, seed, sizeof seed); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Sweep sweep = failEachAllocation(c.call, c.undo, c.check);
        EXPECT_GT(sweep.failedRuns, 0);
        EXPECT_EQ(sweep.statuses.count(VK_ERROR_MALLOC_MEMORY), 1u);
    }
}

// Closing allocates nothing of its own; whatever fails below it, the handle
// is closed, and "a" opens again.
TEST_F(AllocationFailure, CloseAlwaysCloses) {
    const Sweep sweep = failEachAllocation([&] { return vk_close(h); }, [&] { reopen(); });
    EXPECT_GT(sweep.failedRuns, 0);
    EXPECT_EQ(sweep.statuses, std::set<uint32_t>{0});
}

// Enumeration is swept through vk_enum_locks above. The core allocates with
// nothrow new and answers VK_ERROR_NOT_ENOUGH_MEMORY;
// what fails below it comes up as the status of the layer that saw it.
TEST_F(AllocationFailure, CoreCallsAnswerAStatus) {
    std::vector<r4_dev_info> records(8);
    uint32_t count = 0;
    ASSERT_EQ(R4Enumerate(kFamilyVelkor, 1, 8, records.data(), &count), 0u);
    const auto usb = std::find_if(records.begin(), records.begin() + count, [&](const r4_dev_info &r) {
        return std::strcmp(r.path, usbDesc.path) == 0;
    });
    ASSERT_NE(usb, records.begin() + count);
    const r4_dev_info lock = *usb;
    R4HANDLE core = 0;
    const auto open = [&] { return R4OpenVelkorByDevInfo(&lock, kPid + 1, &core); };
    const char login[] = "27182818";
    std::array<uint8_t, 256> output{};
    uint32_t length = 0;

    const Sweep opening = failEachAllocation(open, [&] { R4Close(core); });
    ASSERT_EQ(open(), 0u);
    const Sweep logging_in = failEachAllocation([&] { return QXLogin(core, login, 8, 0); });
    const Sweep executing = failEachAllocation([&] {
        return QXExecuteTarget(core, kRootTarget, kStatusRecord, sizeof kStatusRecord, output.data(),
                               static_cast<uint32_t>(output.size()), &length);
    });
    const Sweep closing = failEachAllocation([&] { return R4Close(core); }, [&] { ASSERT_EQ(open(), 0u); });
    R4Close(core);
    for (const Sweep *sweep : {&opening, &logging_in, &executing, &closing}) {
        EXPECT_GT(sweep->failedRuns, 0);
    }
    EXPECT_EQ(opening.statuses.count(VK_ERROR_NOT_ENOUGH_MEMORY), 1u);
}

} // namespace
