// A lock's worker runs its work one piece at a time, in the order posted, off the poster's thread;
// two locks' workers run side by side.
#include "wrapper/lock_worker.h"

#include <QThread>
#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

// Each piece records whether another piece was inside its body at the same time and whether it ran
// on the poster's thread. The 200 µs sleep widens the window in which an overlap would show.
TEST(LockWorkerTest, WorkRunsInTurnInTheOrderPostedOffThePostersThread) {
    constexpr int kPieces = 50;
    // order is written only on the worker's thread and read after waitForDone, so the test needs
    // no lock around it.
    std::vector<int> order;
    std::atomic<int> running{0};
    std::atomic<bool> overlapped{false};
    std::atomic<bool> onPostersThread{false};
    const Qt::HANDLE poster = QThread::currentThreadId();
    {
        LockWorker worker;
        for (int i = 0; i < kPieces; ++i) {
            worker.post([&, i]() {
                // running counts the pieces inside their body, so any value above one means two of
                // them overlapped.
                overlapped = overlapped || ++running > 1;
                onPostersThread = onPostersThread || QThread::currentThreadId() == poster;
                order.push_back(i);
                std::this_thread::sleep_for(std::chrono::microseconds(200));
                --running;
            });
        }
        // waitForDone blocks until all 50 pieces have run, so the size check sees each of them.
        worker.waitForDone();
        ASSERT_EQ(order.size(), size_t(kPieces));
    }
    for (int i = 0; i < kPieces; ++i) {
        EXPECT_EQ(order[static_cast<size_t>(i)], i);
    }
    EXPECT_FALSE(overlapped);
    EXPECT_FALSE(onPostersThread);
}

// busy's piece stays in its loop until it is released. other's piece must still finish in that
// time, which shows the two workers never wait on one another.
TEST(LockWorkerTest, OneLocksBusyWorkerDoesNotHoldUpAnothers) {
    std::atomic<bool> started{false};
    std::atomic<bool> release{false};
    std::atomic<bool> busyDone{false};
    LockWorker busy;
    LockWorker other;
    busy.post([&]() {
        started = true;
        // Bounded, so that a failing test still ends; far beyond what the other work takes on
        // any machine.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
        while (!release && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        busyDone = true;
    });
    // Waiting for started makes sure busy's piece is under way before other posts, so busyDone
    // being false afterwards means something.
    while (!started) {
        std::this_thread::yield();
    }
    std::atomic<bool> otherDone{false};
    other.post([&otherDone]() { otherDone = true; });
    other.waitForDone();
    EXPECT_TRUE(otherDone);
    EXPECT_FALSE(busyDone);
    release = true;
    busy.waitForDone();
    EXPECT_TRUE(busyDone);
}

// The piece sleeps for 50 ms. If the destructor returned without waiting for it, done would still
// be false at the check.
TEST(LockWorkerTest, DestroyingAWorkerWaitsForItsWork) {
    std::atomic<bool> done{false};
    {
        LockWorker worker;
        worker.post([&done]() {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            done = true;
        });
    }
    EXPECT_TRUE(done);
}
