/*
 * Tests the marker object of the simulated lock: a handle whose presence later opens can detect
 * through the existed flag. probe opens and closes at once and reports whether a marker already
 * existed. The tests use it to see when a holder's handle, in this process or in another one,
 * stops counting. Each test gets a fresh simulated lock from LockNode.
 */
#include "platform/platform.h"

#include "child_process.h"
#include "lock_node.h"

#include <memory>
#include <vector>

namespace {

constexpr const char *kName = LockNode::kPath;
// The object the marker is opened on, passed with the lock's path.
constexpr uint32_t kMarker = PLAT_OBJECT_SHARED_LOGIN;

class Marker : public LockNode {};

// Opens and closes the marker at once, as the login-mode check does: 1 when
// it existed, 0 when not, -1 on failure.
int probe(const char *path = kName, uint32_t object = kMarker) {
    plat_marker *marker = nullptr;
    int existed = -1;
    // A failed open returns -1 before close, so close runs only on a marker that was opened.
    if (plat_marker_open(path, object, &marker, &existed) != PLAT_OK) {
        return -1;
    }
    plat_marker_close(marker);
    return existed;
}

// Within one process, the second open sees the first, and the marker lasts until the last handle
// closes.
TEST_F(Marker, ExistedTellsOfOtherHandlesOfThisProcess) {
    plat_marker *first = nullptr, *second = nullptr;
    int existed = -1;
    ASSERT_EQ(plat_marker_open(kName, kMarker, &first, &existed), PLAT_OK);
    EXPECT_EQ(existed, 0);
    ASSERT_EQ(plat_marker_open(kName, kMarker, &second, &existed), PLAT_OK);
    EXPECT_EQ(existed, 1);
    plat_marker_close(first);
    EXPECT_EQ(probe(), 1) << "the second handle still holds it";
    plat_marker_close(second);
    EXPECT_EQ(probe(), 0);
}

// For each way a holder ends (it closes while its process lives, it exits, or it is killed), a
// probe must find no marker once the holder's handle is gone.
TEST_F(Marker, OtherProcessesSeeItUntilItsHolderLetsGo) {
    enum class End { closes, exits, is_killed };
    for (const End end : {End::closes, End::exits, End::is_killed}) {
        SCOPED_TRACE(static_cast<int>(end));
        Signal opened, go, closed;
        ChildProcess holder([&] {
            plat_marker *marker = nullptr;
            int existed = -1;
            if (plat_marker_open(kName, kMarker, &marker, &existed) != PLAT_OK || existed != 0) {
                return 1;
            }
            opened.raise();
            // The wait is bounded, so the child cannot wait for ever if the parent never raises
            // go.
            go.wait(60000);
            if (end == End::closes) {
                plat_marker_close(marker);
                closed.raise();
                go.wait(60000);
            }
            return 0;
        });
        ASSERT_TRUE(opened.wait());
        EXPECT_EQ(probe(), 1);
        if (end == End::closes) {
            go.raise();
            ASSERT_TRUE(closed.wait());
            EXPECT_EQ(probe(), 0) << "closed while its process lives on";
            go.raise();
            EXPECT_EQ(holder.wait(), 0);
        } else {
            if (end == End::exits) {
                go.raise();
            } else {
                // Killing the child skips any close, so only the end of its process can release
                // the marker.
                holder.kill();
            }
            holder.wait();
            EXPECT_EQ(probe(), 0);
        }
    }
}

// Eight children open together after start, and each keeps its handle until finish, so no opener
// can close before all have opened. Exit code 0 marks the first opener, 1 a later one, 2 a failed
// open.
TEST_F(Marker, OfManySimultaneousOpenersExactlyOneIsFirst) {
    constexpr int kOpeners = 8;
    for (int round = 0; round < 5; ++round) {
        Signal start, opened, finish;
        std::vector<std::unique_ptr<ChildProcess>> openers;
        for (int i = 0; i < kOpeners; ++i) {
            openers.push_back(std::make_unique<ChildProcess>([&] {
                start.wait(60000);
                plat_marker *marker = nullptr;
                int existed = -1;
                if (plat_marker_open(kName, kMarker, &marker, &existed) != PLAT_OK) {
                    return 2;
                }
                opened.raise();
                finish.wait(60000); // everyone holds it until all have opened
                return existed;
            }));
        }
        for (int i = 0; i < kOpeners; ++i) {
            start.raise();
        }
        for (int i = 0; i < kOpeners; ++i) {
            ASSERT_TRUE(opened.wait());
        }
        for (int i = 0; i < kOpeners; ++i) {
            finish.raise();
        }
        // Over five rounds, each round needs exactly one 0 and seven 1s; a failed open counts as
        // neither and makes both checks fail.
        int first = 0, later = 0;
        for (auto &opener : openers) {
            const int result = opener->wait();
            first += result == 0;
            later += result == 1;
        }
        EXPECT_EQ(first, 1);
        EXPECT_EQ(later, kOpeners - 1);
    }
}

} // namespace
