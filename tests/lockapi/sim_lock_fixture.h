// Simulated locks for the lock command API's tests: a private simulator
// directory per test, locks opened through the
// API, and the commands a lock received, read back from its transcript.
#ifndef VELKOR_TESTS_LOCKAPI_SIM_LOCK_FIXTURE_H
#define VELKOR_TESTS_LOCKAPI_SIM_LOCK_FIXTURE_H

#include "lockapi/vk_api.h"
#include "private_sim_dir.h"
#include "sim/sim_admin.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

// One command record as the lock's transcript shows it.
struct HeardCommand {
    int opcode = -1;
    int flag = -1;
    int data_length = -1;
    std::string payload; // hex, PINs and seeds masked as "**" per byte
};

class SimLockTest : public ::testing::Test {
protected:
    static constexpr char kDeveloperPin[] = "314159265358979323846264";
    static constexpr char kUserPin[] = "27182818";

    void SetUp() override;
    void TearDown() override; // closes every handle the test left open

    vksim::SimDir dir() const { return sim_->dir(); }
    const std::filesystem::path &root() const { return sim_->root(); }

    void addLock(const std::string &name, uint32_t pid, uint8_t links = vksim::kLinkHid);
    // The lock's descriptor as vk_enum_locks gives it ("sim:hid:NAME" first
    // if the lock has that link).
    st_vk_lock_desc descriptorOf(const std::string &name);
    // Opens the lock; 0 when the open failed (the test fails too).
    uint32_t open(const std::string &name, uint32_t mode = VK_OPEN_SHARED);
    // Opens and verifies the developer PIN.
    uint32_t openAsDeveloper(const std::string &name);

    vksim::LockState stateOf(const std::string &name);
    void edit(const std::string &name, const std::function<void(vksim::LockState &)> &change);
    // The command records the lock received since the last call.
    std::vector<HeardCommand> heard(const std::string &name);

    // Handles the test opened, for the tear-down.
    std::vector<uint32_t> opened_;

private:
    std::optional<simtest::PrivateSimDir> sim_;
};

#endif
