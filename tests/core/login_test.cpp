// Logging in to a lock, keeping the session key masked, and logging out.
#include "base/vk_status.h"
#include "core/handles.h"
#include "core/user.h"
#include "fake_lock.h"
#include "firmware/sim_login.h"
#include "sim_locks.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr uint32_t kPid = 0x2468ACE0;
using Key = std::array<uint8_t, 16>;

// The object keeps each key byte as a pair of stored bytes whose XOR is that byte, e.g. 0x5A and
// 0x0F give 0x55; this undoes the pairing.
Key unmasked(const QXDevice &device) {
    Key key{};
    for (size_t i = 0; i < key.size(); ++i) {
        key[i] = device.comm.key_store[2 * i] ^ device.comm.key_store[2 * i + 1];
    }
    return key;
}

// True only when every byte of the store is zero, so no key remains in either half of any pair.
bool keyStoreIsZero(const QXDevice &device) {
    const uint8_t *store = device.comm.key_store;
    return std::all_of(store, store + sizeof device.comm.key_store, [](uint8_t b) { return b == 0; });
}

// Over each link of a simulated lock.
class Login : public SimLocks, public ::testing::WithParamInterface<const char *> {
protected:
    // The parameter is a path prefix, so each test runs once over USB and once over HID against
    // one lock on both links; heard() drains the open's requests.
    void SetUp() override {
        SimLocks::SetUp();
        addLock("lock", kPid, vksim::kLinkBoth);
        const DevInfo record = recordOf(std::string(GetParam()) + "lock");
        ASSERT_EQ(R4OpenVelkorByDevInfo(&record, kPid, &handle_), 0u);
        heard("lock");
    }
    void TearDown() override {
        R4Close(handle_);
        SimLocks::TearDown();
    }

    // The object behind the handle, to look at its login state.
    const QXDevice &device() {
        const core::DeviceUse use = core::handles_Use(handle_);
        EXPECT_TRUE(use);
        return *use.get();
    }

    // Reads the lock's stored state; an empty string from read_lock means the read worked.
    vksim::LockState lockState() {
        vksim::LockState state;
        bool plugged = false;
        EXPECT_EQ(vksim::read_lock(dir(), "lock", state, plugged), "");
        return state;
    }

    Key lockSessionKey() {
        const vksim::LockState state = lockState();
        Key key{};
        std::copy(state.session.key.begin(), state.session.key.end(), key.begin());
        return key;
    }

    R4HANDLE handle_ = 0;
};

// A login in mode 1 leaves the object holding the same session key as the lock, and that key is
// not all zero.
TEST_P(Login, TheRightValueYieldsTheLocksSessionKey) {
    ASSERT_EQ(QXLogin(handle_, kLoginValue, 8, 1), 0u);
    EXPECT_EQ(device().logged_in, 1u);
    EXPECT_EQ(device().login_mode, 1u);
    EXPECT_EQ(unmasked(device()), lockSessionKey());
    EXPECT_NE(lockSessionKey(), Key{});
    const std::vector<Heard> requests = heard("lock");
    // Two exchanges: class 0x02 with code 0, then code 1 sent in the clear.
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].command_class, 0x02);
    EXPECT_EQ(requests[0].code, 0x00);
    EXPECT_EQ(requests[1].code, 0x01);
    EXPECT_FALSE(requests[1].encrypted);

    // Requests now go out under that key, and the lock reads them.
    const uint8_t target[8] = {'r', 'o', 'o', 't'};
    const uint8_t record[8] = {30, 0, 0, 0, 0x12, 0, 0, 0};
    uint8_t reply[64];
    uint32_t length = 0;
    EXPECT_EQ(QXExecuteTarget(handle_, target, record, sizeof record, reply, sizeof reply, &length), 0u);
}

// Four draws, a login, then four more must equal one unbroken run of eight from the same seed, so
// the login may neither consume nor reseed the C rand() stream.
TEST_P(Login, LeavesTheProgramsRandomStreamAsItWas) {
    constexpr unsigned kSeed = 20240917;
    std::srand(kSeed);
    std::vector<int> expected(8);
    std::generate(expected.begin(), expected.end(), std::rand);

    std::srand(kSeed);
    std::vector<int> drawn(4);
    std::generate(drawn.begin(), drawn.end(), std::rand);
    ASSERT_EQ(QXLogin(handle_, kLoginValue, 8, 0), 0u);
    for (int i = 0; i < 4; ++i) {
        drawn.push_back(std::rand());
    }
    EXPECT_EQ(drawn, expected) << "a login in between changed the program's rand() stream";
    EXPECT_EQ(unmasked(device()), lockSessionKey());
}

// The lock answers the wrong value with 130 at the second step, and the object ends with no login
// mode and an all-zero key store.
TEST_P(Login, AWrongValueLeavesTheObjectWithoutASession) {
    EXPECT_EQ(QXLogin(handle_, "27182819", 8, 0), VK_ERROR_WRONG_PASSWORD);
    EXPECT_EQ(device().logged_in, 0u);
    EXPECT_EQ(device().login_mode, core::kNoLogin);
    EXPECT_TRUE(keyStoreIsZero(device()));
    const std::vector<Heard> requests = heard("lock");
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].status, 130);
}

// The lock counts every login: one login again on the handle ends its
// earlier session first, so the close leaves no session and no verified PIN.
TEST_P(Login, ALoginAgainEndsTheEarlierSessionFirst) {
    ASSERT_EQ(QXLogin(handle_, kLoginValue, 8, 0), 0u);
    const uint8_t target[8] = {'r', 'o', 'o', 't'};
    // A record with opcode 0x21 that verifies a PIN on the lock, so the close below can show the
    // verified PIN is gone.
    const uint8_t verify_user_pin[16] = {30, 0, 0, 0, 0x21, 1, 8, 0, '2', '7', '1', '8', '2', '8', '1', '8'};
    uint8_t reply[64];
    uint32_t length = 0;
    ASSERT_EQ(QXExecuteTarget(handle_, target, verify_user_pin, sizeof verify_user_pin, reply, sizeof reply,
                              &length),
              0u);
    heard("lock");

    // The second login sends three requests, a class-0x03 end of the old session and then the two
    // class-0x02 steps, so the lock counts one login, not two.
    ASSERT_EQ(QXLogin(handle_, kLoginValue, 8, 1), 0u);
    EXPECT_EQ(device().login_mode, 1u);
    EXPECT_EQ(unmasked(device()), lockSessionKey());
    const std::vector<Heard> requests = heard("lock");
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].command_class, 0x03) << "the earlier session ends first";
    EXPECT_EQ(requests[1].command_class, 0x02);
    EXPECT_EQ(requests[2].command_class, 0x02);
    EXPECT_EQ(lockState().session.logins, 1u);

    // handle_ is zeroed so TearDown does not close the same handle again.
    ASSERT_EQ(R4Close(handle_), 0u);
    handle_ = 0;
    EXPECT_EQ(lockState().session.logins, 0u) << "a session stayed open on the lock";
    EXPECT_EQ(lockState().session.verified_pin, 0u);
}

// The close sends one encrypted class-0x03 request, which the lock accepts with status 0, and the
// lock's session key drops to zeros.
TEST_P(Login, CloseLogsOutUnderTheSessionKey) {
    ASSERT_EQ(QXLogin(handle_, kLoginValue, 8, 0), 0u);
    heard("lock");
    ASSERT_EQ(R4Close(handle_), 0u);
    const std::vector<Heard> requests = heard("lock");
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].command_class, 0x03);
    EXPECT_TRUE(requests[0].encrypted);
    // Under any other key the lock would answer 93 (wrong communication key).
    EXPECT_EQ(requests[0].status, 0);
    EXPECT_EQ(lockSessionKey(), Key{}) << "the lock still holds a session";
}

// user_Logout is called with state_lock held; a second logout finds no login and is refused, and
// the close afterwards sends nothing.
TEST_P(Login, AfterALogoutCloseSendsNoSecondOne) {
    ASSERT_EQ(QXLogin(handle_, kLoginValue, 8, 0), 0u);
    {
        const core::DeviceUse use = core::handles_Use(handle_);
        const std::lock_guard<std::mutex> state(use.get()->state_lock);
        ASSERT_EQ(user_Logout(use.get()), 0u);
        EXPECT_EQ(user_Logout(use.get()), VK_ERROR_NO_PRIVILEGE);
    }
    EXPECT_EQ(device().login_mode, core::kNoLogin);
    EXPECT_EQ(device().logged_in, 0u);
    EXPECT_TRUE(keyStoreIsZero(device()));
    heard("lock");
    ASSERT_EQ(R4Close(handle_), 0u);
    EXPECT_TRUE(heard("lock").empty());
}

// Lengths 7 and 9, a null value and mode kNoLogin are each refused without reaching the lock.
TEST_P(Login, BadArgumentsAreRefusedBeforeAnythingIsSent) {
    EXPECT_EQ(QXLogin(handle_, "2718281", 7, 0), VK_ERROR_WRONG_PASSWORD_LENGTH);
    EXPECT_EQ(QXLogin(handle_, "271828180", 9, 0), VK_ERROR_WRONG_PASSWORD_LENGTH);
    EXPECT_EQ(QXLogin(handle_, nullptr, 8, 0), VK_ERROR_INVALID_PARAMETER);
    EXPECT_EQ(QXLogin(handle_, kLoginValue, 8, core::kNoLogin), VK_ERROR_INVALID_PARAMETER);
    EXPECT_TRUE(heard("lock").empty());
}

// Names the instances by characters 4–6 of the prefix: usb and hid.
INSTANTIATE_TEST_SUITE_P(Links, Login, ::testing::Values("sim:usb:", "sim:hid:"),
                         [](const auto &instance) { return std::string(instance.param).substr(4, 3); });

// A lock that runs the simulated server's login but alters what it sends.
class LoginAgainstFake : public SimLocks {
protected:
    // server_ is a fresh factory state for kPid on USB, and its login steps produce the fake's
    // answers.
    LoginAgainstFake() : server_(vksim::factory_state(kPid, 3, vksim::kLinkUsb, vksim::Serial{})) {}
    void SetUp() override {
        SimLocks::SetUp();
        addLock("fake", kPid, vksim::kLinkUsb); // its node carries the fake's device locks
    }

    // Only class 0x02 runs the simulated login, and any other request gets status 0 and no data;
    // code 0 runs step 1, any other code step 2, and then alter_ may change the reply before it
    // goes out.
    FakeReply serve(const FakeRequest &request) {
        FakeReply reply;
        if (request.command_class != 0x02) {
            return reply;
        }
        const auto step = request.code == 0 ? vksim::login_step1 : vksim::login_step2;
        reply.status =
            step(vksim::login_parts(server_), request.payload.data(), request.payload.size(), reply.data);
        if (alter_) {
            alter_(request.code, reply.data);
        }
        return reply;
    }

    // Logs in on a fresh object behind the fake lock.
    uint32_t login(QXDevice *&device) {
        const PhyDevice phy = lock_.phy();
        EXPECT_EQ(dev_New(&phy, &device), 0u);
        // Uses mode 0; the caller frees device even when the login fails.
        return user_Login(device, reinterpret_cast<const uint8_t *>(kLoginValue), 0);
    }

    vksim::LockState server_;
    std::function<void(uint8_t step, std::vector<uint8_t> &data)> alter_;
    FakeLock lock_{[this](const FakeRequest &request) { return serve(request); }};
};

// A login again ends the earlier session before the new exchange, so a lock
// that then fails to prove itself leaves the object without any session.
TEST_F(LoginAgainstFake, AForgedLockProofRefusesTheKey) {
    QXDevice *device = nullptr;
    ASSERT_EQ(login(device), 0u);
    // The first login, unaltered, gives the object the server's session key.
    EXPECT_EQ(Key(unmasked(*device)), Key(server_.session.key));

    // Flipping the top bit of byte 5 of the code-1 reply spoils the lock's proof.
    alter_ = [](uint8_t step, std::vector<uint8_t> &data) {
        if (step == 1) {
            data[5] ^= 0x80;
        }
    };
    // The second login ends the first session before exchanging, so the failure leaves a zero
    // store, no mode and no login.
    EXPECT_EQ(user_Login(device, reinterpret_cast<const uint8_t *>(kLoginValue), 1),
              VK_ERROR_KEYEXCHANGE_FAILED);
    EXPECT_TRUE(keyStoreIsZero(*device));
    EXPECT_EQ(device->login_mode, core::kNoLogin);
    EXPECT_EQ(device->logged_in, 0u);
    dev_Free(device);
}

TEST_F(LoginAgainstFake, FailuresOnAFreshObjectLeaveNoSession) {
    struct Case {
        const char *what;
        uint8_t step;
        std::function<void(std::vector<uint8_t> &)> alter;
        uint32_t status;
        size_t requests;
    };
    // Overwrites the code-0 reply from byte 10 on with b, the value these cases call B.
    const auto set_b = [](const std::vector<uint8_t> &b) {
        return [b](std::vector<uint8_t> &data) { std::copy(b.begin(), b.end(), data.begin() + 10); };
    };
    std::vector<uint8_t> modulus(128);
    {
        // The 128 bytes the B = N case sends, read two hex digits per byte.
        const char hex[] = "EEAF0AB9ADB38DD69C33F80AFA8FC5E860726187"
                           "75FF3C0B9EA2314C9C256576D674DF7496EA81D3"
                           "383B4813D692C6E0E0D5D8E250B98BE48E495C1D"
                           "6089DAD15DC7D7B46154D6B6CE8EF4AD69B15D49"
                           "82559B297BCF1885C529F566660E57EC68EDBC3C"
                           "05726CC02FD4CBF4976EAA9AFD5138FE8376435B"
                           "9FC61D2FC0EB06E3";
        for (size_t i = 0; i < modulus.size(); ++i) {
            modulus[i] = static_cast<uint8_t>(std::stoul(std::string(hex + 2 * i, 2), nullptr, 16));
        }
    }
    // Each case alters one reply and gives the status and how many requests go out before the
    // failure: one when the code-0 reply is spoiled, two when the code-1 reply is.
    const Case cases[] = {
        {"forged lock proof", 1, [](std::vector<uint8_t> &d) { d[0] ^= 1; }, VK_ERROR_KEYEXCHANGE_FAILED, 2},
        {"B = 0", 0, set_b(std::vector<uint8_t>(128, 0)), VK_ERROR_KEYEXCHANGE_FAILED, 1},
        {"B = N", 0, set_b(modulus), VK_ERROR_KEYEXCHANGE_FAILED, 1},
        {"step 1 reply cut short", 0, [](std::vector<uint8_t> &d) { d.resize(137); },
         VK_ERROR_COMMUNICATION_DATA_LENGTH, 1},
        {"step 2 reply cut short", 1, [](std::vector<uint8_t> &d) { d.resize(35); },
         VK_ERROR_COMMUNICATION_DATA_LENGTH, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        alter_ = [&c](uint8_t step, std::vector<uint8_t> &data) {
            if (step == c.step) {
                c.alter(data);
            }
        };
        const size_t before = lock_.requests().size();
        QXDevice *device = nullptr;
        EXPECT_EQ(login(device), c.status);
        // Counting from before leaves out earlier cases' requests on the shared fake.
        EXPECT_EQ(lock_.requests().size() - before, c.requests);
        EXPECT_EQ(device->logged_in, 0u);
        EXPECT_EQ(device->login_mode, core::kNoLogin);
        EXPECT_TRUE(keyStoreIsZero(*device));
        dev_Free(device);
    }
}

} // namespace
