// Simulated locks in a directory of the test's own, so tests never meet each
// other's locks or their mutexes.
#ifndef VELKOR_TESTS_CORE_SIM_LOCKS_H
#define VELKOR_TESTS_CORE_SIM_LOCKS_H

#include "core/dev.h" // the core's names, DevInfo among them
#include "private_sim_dir.h"
#include "sim/sim_admin.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

// One request as the lock's transcript shows it.
struct Heard {
    int command_class = -1; // -1 when the frame could not be read
    int code = -1;
    bool encrypted = false;
    int status = -1; // -1 when the lock gave no reply
};

class SimLocks : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // A plugged lock of family 3 unless told otherwise.
    void addLock(const std::string &name, uint32_t pid, uint8_t links = vksim::kLinkHid, uint8_t family = 3);
    // What the lock has received since the last call (the transcript is emptied).
    std::vector<Heard> heard(const std::string &name);
    // The record of one interface of a family-3 lock ("sim:usb:NAME" or
    // "sim:hid:NAME"), as an enumeration without details gives it.
    DevInfo recordOf(const std::string &path);
    // Opens that interface and logs in with the factory login value.
    R4HANDLE openAndLogin(const std::string &path, uint32_t pid);

    vksim::SimDir dir() const { return sim_->dir(); }

    static constexpr char kLoginValue[] = "27182818";

private:
    std::optional<simtest::PrivateSimDir> sim_;
};

// Descriptors this process has open: lock files and links each hold one.
int openDescriptorCount();

#endif
