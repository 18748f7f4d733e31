// Which simulator directory a process uses, by its environment.
#include "sim_store.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace {

namespace fs = std::filesystem;

class SimDirectory : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/velkor-sim-directory-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        data_home_ = pattern;
        ::setenv("XDG_DATA_HOME", data_home_.c_str(), 1);
        ::unsetenv("VELKOR_SIM_DIR");
    }
    void TearDown() override {
        ::setenv("VELKOR_SIM_DIR", "", 1);
        fs::remove_all(data_home_);
    }
    std::string defaultRoot() const { return (data_home_ / "velkor" / "sim").string(); }

    fs::path data_home_;
};

TEST_F(SimDirectory, DefaultIsUsedWhenItExistsAndTheVariableIsUnset) {
    using vksim::SimDir;
    EXPECT_FALSE(SimDir::from_environment()) << "no default directory yet";
    ASSERT_TRUE(SimDir::from_environment(SimDir::Default::Always));
    EXPECT_EQ(SimDir::from_environment(SimDir::Default::Always)->root(), defaultRoot())
        << "the tool makes it";

    fs::create_directories(defaultRoot());
    ASSERT_TRUE(SimDir::from_environment());
    EXPECT_EQ(SimDir::from_environment()->root(), defaultRoot());
}

TEST_F(SimDirectory, VariableWinsAndEmptyTurnsSimulatedLocksOff) {
    using vksim::SimDir;
    fs::create_directories(defaultRoot());
    ::setenv("VELKOR_SIM_DIR", "/somewhere/else", 1);
    EXPECT_EQ(SimDir::from_environment()->root(), "/somewhere/else");
    ::setenv("VELKOR_SIM_DIR", "", 1);
    EXPECT_FALSE(SimDir::from_environment());
    EXPECT_FALSE(SimDir::from_environment(SimDir::Default::Always));
}

} // namespace
