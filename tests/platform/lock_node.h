// A lock whose node carries the machine-wide objects: a simulated lock, plugged
// in a private simulator directory, reached by its path as the links reach it.
#ifndef VELKOR_TESTS_PLATFORM_LOCK_NODE_H
#define VELKOR_TESTS_PLATFORM_LOCK_NODE_H

#include "platform/platform.h"
#include "private_sim_dir.h"
#include "sim/sim_admin.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

class LockNode : public ::testing::Test {
public:
    // The lock's path on its HID link; "sim:usb:node" is the same lock.
    static constexpr const char *kPath = "sim:hid:node";

protected:
    void SetUp() override {
        sim_ = std::make_unique<simtest::PrivateSimDir>("velkor-node-test");
        ASSERT_TRUE(sim_->ready()) << sim_->error();
        vksim::NewLock lock;
        lock.name = "node";
        lock.pid = 0x5EC0A7E1;
        lock.links = vksim::kLinkBoth;
        ASSERT_EQ(vksim::new_lock(sim_->dir(), lock), "");
    }
    void TearDown() override { sim_.reset(); }

    std::string file() const { return sim_->dir().store_path("node"); }
    const simtest::PrivateSimDir &sim() const { return *sim_; }

private:
    std::unique_ptr<simtest::PrivateSimDir> sim_;
};

#endif
