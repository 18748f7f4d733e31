/*
 * Tests the platform watch that reports lock files arriving in and leaving the simulator
 * directory. Each test points simulated locks at a fresh temporary directory, opens a watch,
 * changes files or the directory itself, and then polls the watch's descriptor and reads change
 * bits until the expected bits appear or a quiet timeout passes. TearDown closes the watch,
 * switches simulated locks off and deletes the whole temporary tree, so no state carries from one
 * test to the next. The tests expect arrivals and removals for lock files directly in the
 * directory, and for the directory itself appearing or going, and nothing for other names,
 * subdirectories or their contents.
 */
#include "platform/platform.h"

#include "sim/sim_admin.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <poll.h>

namespace {

namespace fs = std::filesystem;

// A simulator directory of the test's own, and a place outside it that
// stands for wherever an unplugged lock file is kept.
class Watch : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp rewrites the X characters in place and creates a unique root, so parallel runs
        // never share a simulator directory.
        char pattern[] = "/tmp/velkor-watch-test-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        root_ = pattern;
        sim_dir_ = root_ / "sim";
        outside_ = root_ / "outside";
        fs::create_directory(outside_);
        // sim_dir_ itself is not created here, so each test chooses whether the directory exists
        // before the watch opens; FollowsADirectoryThatComesAndGoes depends on it being absent at
        // first.
        ASSERT_EQ(plat_use_simulated_locks(sim_dir_.c_str()), PLAT_OK);
    }
    void TearDown() override {
        plat_watch_close(watch_);
        plat_use_simulated_locks(nullptr);
        fs::remove_all(root_);
    }

    void open_watch() { ASSERT_EQ(plat_watch_open(&watch_), PLAT_OK); }

    // The change bits gathered until `expected` are all seen, or until nothing
    // more arrives for `quiet_ms`.
    uint32_t changes(uint32_t expected = PLAT_CHANGE_ARRIVAL | PLAT_CHANGE_REMOVAL, int quiet_ms = 2000) {
        uint32_t seen = 0;
        pollfd readable{plat_watch_fd(watch_), POLLIN, 0};
        // The loop ends as soon as every expected bit has been seen, or when poll returns anything
        // but 1 (a timeout or an error). One read can carry several bits, so unexpected bits can
        // end up in the result. For example, with expected ARRIVAL, a read giving ARRIVAL|REMOVAL
        // ends the loop and fails the exact comparison.
        while ((seen & expected) != expected && ::poll(&readable, 1, quiet_ms) == 1) {
            uint32_t bits = 0;
            EXPECT_EQ(plat_watch_read(watch_, &bits), PLAT_OK);
            seen |= bits;
        }
        return seen;
    }

    // The temporary stream is destroyed at the end of the statement, so the file is closed and
    // complete before the next step runs.
    static void make_file(const fs::path &path) { std::ofstream(path) << "state"; }

    fs::path root_, sim_dir_, outside_;
    plat_watch *watch_ = nullptr;
};

TEST_F(Watch, ReportsLocksMovedInAndOut) {
    fs::create_directory(sim_dir_);
    open_watch();
    // The lock is made outside and then renamed in, so the watched directory sees only a move and
    // never a creation.
    make_file(outside_ / "alpha.vklock");

    fs::rename(outside_ / "alpha.vklock", sim_dir_ / "alpha.vklock");
    // The exact comparison also proves that the move in was not reported as a removal.
    EXPECT_EQ(changes(PLAT_CHANGE_ARRIVAL), PLAT_CHANGE_ARRIVAL);
    fs::rename(sim_dir_ / "alpha.vklock", outside_ / "alpha.vklock");
    EXPECT_EQ(changes(PLAT_CHANGE_REMOVAL), PLAT_CHANGE_REMOVAL);
}

TEST_F(Watch, ReportsLocksCreatedAndDeleted) {
    fs::create_directory(sim_dir_);
    open_watch();
    make_file(sim_dir_ / "beta.vklock");
    EXPECT_EQ(changes(PLAT_CHANGE_ARRIVAL), PLAT_CHANGE_ARRIVAL);
    fs::remove(sim_dir_ / "beta.vklock");
    EXPECT_EQ(changes(PLAT_CHANGE_REMOVAL), PLAT_CHANGE_REMOVAL);
}

TEST_F(Watch, FollowsTheSimulatorsOwnLocks) {
    const vksim::SimDir simulator(sim_dir_);
    std::string error;
    ASSERT_TRUE(simulator.ensure_layout(error)) << error;
    open_watch();
    vksim::NewLock lock;
    lock.name = "theta";
    ASSERT_EQ(vksim::new_lock(simulator, lock), "");
    EXPECT_EQ(changes(PLAT_CHANGE_ARRIVAL), PLAT_CHANGE_ARRIVAL);
    ASSERT_EQ(vksim::unplug_lock(simulator, "theta"), "");
    EXPECT_EQ(changes(PLAT_CHANGE_REMOVAL), PLAT_CHANGE_REMOVAL);
    ASSERT_EQ(vksim::plug_lock(simulator, "theta"), "");
    EXPECT_EQ(changes(PLAT_CHANGE_ARRIVAL), PLAT_CHANGE_ARRIVAL);
    ASSERT_EQ(vksim::delete_lock(simulator, "theta"), "");
    EXPECT_EQ(changes(PLAT_CHANGE_REMOVAL), PLAT_CHANGE_REMOVAL);
}

TEST_F(Watch, IgnoresWhatIsNotALock) {
    fs::create_directory(sim_dir_);
    // This lock exists before the watch opens, so deleting it later is the only lock event the
    // first batch should contain.
    make_file(sim_dir_ / "kept.vklock");
    open_watch();
    constexpr uint32_t kEither = PLAT_CHANGE_ARRIVAL | PLAT_CHANGE_REMOVAL;

    // Lock files in the making, other files, subdirectories and what is in
    // them come: only the removal of a real lock counts.
    make_file(sim_dir_ / ".gamma.vklock.new.123");
    make_file(sim_dir_ / "notes.txt");
    make_file(sim_dir_ / ".vklock");
    make_file(outside_ / "readme");
    fs::rename(outside_ / "readme", sim_dir_ / "readme");
    fs::create_directory(sim_dir_ / "drawer");
    make_file(sim_dir_ / "drawer" / "delta.vklock");
    fs::create_directory(sim_dir_ / "folder.vklock");
    fs::remove(sim_dir_ / "kept.vklock");
    // REMOVAL alone never completes kEither, so the loop keeps reading until 300 ms pass quietly.
    // Any arrival caused by the other changes would be caught, and the exact comparison rejects
    // it.
    EXPECT_EQ(changes(kEither, 300), PLAT_CHANGE_REMOVAL);

    // They go: only the arrival of a real lock counts.
    fs::rename(sim_dir_ / "notes.txt", outside_ / "notes.txt");
    fs::remove(sim_dir_ / ".gamma.vklock.new.123");
    fs::remove(sim_dir_ / "drawer" / "delta.vklock");
    fs::remove_all(sim_dir_ / "folder.vklock");
    // The only real arrival in this batch. As before, the loop waits out the quiet period, so any
    // removal reported for the departing files would show up and fail the comparison.
    make_file(sim_dir_ / "sentinel.vklock");
    EXPECT_EQ(changes(kEither, 300), PLAT_CHANGE_ARRIVAL);
}

TEST_F(Watch, FollowsADirectoryThatComesAndGoes) {
    open_watch();
    // With no directory yet, nothing may arrive within 100 ms, and opening the watch must already
    // have succeeded without the directory.
    EXPECT_EQ(changes(PLAT_CHANGE_ARRIVAL, 100), 0u) << "nothing there yet";

    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        fs::create_directory(sim_dir_);
        // The directory appearing is itself reported as an arrival, even before any lock is inside
        // it.
        EXPECT_EQ(changes(PLAT_CHANGE_ARRIVAL), PLAT_CHANGE_ARRIVAL) << "the directory appeared";
        make_file(sim_dir_ / "epsilon.vklock");
        EXPECT_EQ(changes(PLAT_CHANGE_ARRIVAL), PLAT_CHANGE_ARRIVAL) << "a lock in it";
        fs::remove_all(sim_dir_);
        // Deleting the directory together with its lock must be reported as a removal.
        EXPECT_EQ(changes(PLAT_CHANGE_REMOVAL), PLAT_CHANGE_REMOVAL) << "the directory went";
    }

    // Moved in whole, with a lock inside; moved away whole.
    fs::create_directory(outside_ / "sim");
    make_file(outside_ / "sim" / "zeta.vklock");
    // A whole directory renamed into place with a lock already inside counts as an arrival.
    fs::rename(outside_ / "sim", sim_dir_);
    EXPECT_EQ(changes(PLAT_CHANGE_ARRIVAL), PLAT_CHANGE_ARRIVAL);
    fs::rename(sim_dir_, outside_ / "sim");
    EXPECT_EQ(changes(PLAT_CHANGE_REMOVAL), PLAT_CHANGE_REMOVAL);
    make_file(outside_ / "sim" / "eta.vklock");
    // The moved-away directory now lives under outside_, so a lock created in it must produce no
    // arrival within 300 ms.
    EXPECT_EQ(changes(PLAT_CHANGE_ARRIVAL, 300), 0u) << "no longer the simulator directory";
}

TEST_F(Watch, OpensWithoutSimulatedLocks) {
    // With simulated locks off, the watch still opens with a valid descriptor. bits starts at 7 so
    // the test can see the read reset it to 0.
    plat_use_simulated_locks(nullptr);
    open_watch();
    EXPECT_GE(plat_watch_fd(watch_), 0);
    uint32_t bits = 7;
    EXPECT_EQ(plat_watch_read(watch_, &bits), PLAT_OK);
    EXPECT_EQ(bits, 0u);

    // A simulator directory whose parents do not exist is accepted, and a watch still opens on it.
    ASSERT_EQ(plat_use_simulated_locks((root_ / "no" / "such" / "parent").c_str()), PLAT_OK);
    plat_watch *without_parent = nullptr;
    EXPECT_EQ(plat_watch_open(&without_parent), PLAT_OK);
    plat_watch_close(without_parent);
}

} // namespace
