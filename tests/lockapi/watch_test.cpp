// The device-change watch as programs on the lock API see it.
#include "sim_lock_fixture.h"

#include <poll.h>

namespace {

class LockWatch : public SimLockTest {
protected:
    void TearDown() override {
        // The watch is closed before the base tear-down turns simulation off; watch_ may still be
        // null here, which vk_watch_close accepts.
        vk_watch_close(watch_);
        SimLockTest::TearDown();
    }

    // The change bits gathered until `expected` are all seen, or nothing more
    // arrives for two seconds.
    uint32_t changes(uint32_t expected) {
        uint32_t seen = 0;
        pollfd readable{vk_watch_fd(watch_), POLLIN, 0};
        // Bits from several reads are OR-ed together. The loop stops once every expected bit has
        // been seen, or when poll times out (0) or fails (-1) instead of reporting the descriptor
        // readable.
        while ((seen & expected) != expected && ::poll(&readable, 1, 2000) == 1) {
            uint32_t bits = 0;
            EXPECT_EQ(vk_watch_read(watch_, &bits), VK_SUCCESS);
            seen |= bits;
        }
        return seen;
    }

    vk_watch *watch_ = nullptr;
};

TEST_F(LockWatch, TellsLocksPluggedAndUnplugged) {
    addLock("alpha", 0x11111111);
    ASSERT_EQ(vk_watch_open(&watch_), VK_SUCCESS);
    ASSERT_GE(vk_watch_fd(watch_), 0);

    ASSERT_EQ(vksim::unplug_lock(dir(), "alpha"), "");
    // Masked, so other change bits arriving at the same time do not fail the check.
    EXPECT_EQ(changes(VK_CHANGE_REMOVAL) & VK_CHANGE_REMOVAL, VK_CHANGE_REMOVAL);
    ASSERT_EQ(vksim::plug_lock(dir(), "alpha"), "");
    EXPECT_EQ(changes(VK_CHANGE_ARRIVAL) & VK_CHANGE_ARRIVAL, VK_CHANGE_ARRIVAL);
}

TEST_F(LockWatch, RefusesMissingArguments) {
    EXPECT_EQ(vk_watch_open(nullptr), VK_ERROR_INVALID_PARAMETER);
    uint32_t changes = 0;
    EXPECT_EQ(vk_watch_read(nullptr, &changes), VK_ERROR_INVALID_HANDLE);
    EXPECT_EQ(vk_watch_fd(nullptr), -1);
    // Closing a null watch just returns.
    vk_watch_close(nullptr);

    ASSERT_EQ(vk_watch_open(&watch_), VK_SUCCESS);
    // A valid watch with no place to put the bits is refused as a bad parameter, not as a bad
    // handle.
    EXPECT_EQ(vk_watch_read(watch_, nullptr), VK_ERROR_INVALID_PARAMETER);
}

} // namespace
