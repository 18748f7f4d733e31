// Which simulator directory the project's programs hand to the lock library,
// by their environment.
#include "base/simulator_directory.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

class SimDirectory : public ::testing::Test {
protected:
    void SetUp() override {
        ::setenv("XDG_DATA_HOME", "/data/home", 1);
        ::unsetenv("VELKOR_SIM_DIR");
    }
    void TearDown() override {
        ::setenv("VELKOR_SIM_DIR", "", 1);
        ::setenv("HOME", home_.c_str(), 1);
        ::setenv("XDG_DATA_HOME", data_home_.c_str(), 1);
    }

private:
    const std::string home_ = std::getenv("HOME");
    const std::string data_home_ = std::getenv("XDG_DATA_HOME");
};

TEST_F(SimDirectory, DefaultFollowsTheDataHomeWhetherItExistsOrNot) {
    EXPECT_EQ(base::simulatorDirectoryFromEnvironment(), "/data/home/velkor/sim");
    ::setenv("XDG_DATA_HOME", "relative/not/used", 1);
    ::setenv("HOME", "/home/someone", 1);
    EXPECT_EQ(base::simulatorDirectoryFromEnvironment(), "/home/someone/.local/share/velkor/sim");
    ::unsetenv("XDG_DATA_HOME");
    ::unsetenv("HOME");
    EXPECT_EQ(base::simulatorDirectoryFromEnvironment(), std::nullopt);
}

TEST_F(SimDirectory, VariableWinsAndEmptyTurnsSimulatedLocksOff) {
    ::setenv("VELKOR_SIM_DIR", "/somewhere/else", 1);
    EXPECT_EQ(base::simulatorDirectoryFromEnvironment(), "/somewhere/else");
    ::setenv("VELKOR_SIM_DIR", "", 1);
    EXPECT_EQ(base::simulatorDirectoryFromEnvironment(), std::nullopt);
}

} // namespace
