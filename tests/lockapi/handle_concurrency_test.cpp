// Many threads on the handle table at once: opening and closing one lock,
// commands in between, and operations of several commands that must not be
// cut into by other threads.
#include "sim_lock_fixture.h"

#include <array>
#include <atomic>
#include <chrono>
#include <cstring>
#include <numeric>
#include <string>
#include <thread>

namespace {

// PID given to every lock in this file; the PID test adds t to it so each of its locks has a PID
// of its own.
constexpr uint32_t kPid = 0x00ABCDEF;
// The different-locks test lists exactly four names in an array of this size, so changing this
// count needs that list changed with it.
constexpr int kThreads = 4;

// Adds two helpers on top of the simulated-lock fixture: one slows a lock's replies, the other
// waits until a lock has seen new traffic, so a test can act while another thread is mid-exchange.
class HandleConcurrency : public SimLockTest {
protected:
    // Goes through edit() to change the simulator's fault settings, so every exchange with that
    // lock from then on takes ms milliseconds longer.
    void setLatency(const std::string &name, uint32_t ms) {
        edit(name, [ms](vksim::LockState &state) { state.faults.latency_ms = ms; });
    }
    // Waits (boundedly) until the lock has received more than `count` request frames.
    bool receivedMoreThan(const std::string &name, uint64_t count) {
        // The 20-second bound turns a lock that never answers into a failed assertion instead of a
        // hung test.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        // The comparison is strict, so passing a count read just before an action waits for at
        // least one request sent after it.
        while (stateOf(name).counters.requests <= count) {
            if (std::chrono::steady_clock::now() > deadline) {
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return true;
    }
};

// Five references to one lock: the test's own plus one per round in each thread; every shared open
// of the same descriptor must give back the same handle.
TEST_F(HandleConcurrency, ThreadsOpeningOneLockShareOneHandle) {
    addLock("a", kPid);
    const st_vk_lock_desc desc = descriptorOf("a");
    // While this reference is held, the thread closes never drop the last reference, so the handle
    // cannot be freed and reissued between rounds.
    const uint32_t kept = open("a"); // keeps the handle from changing between rounds
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&] {
            for (int round = 0; round < 10; ++round) {
                uint32_t handle = 0;
                if (vk_open(&desc, VK_OPEN_SHARED, &handle) != 0 || handle != kept) {
                    ++failures;
                }
                uint8_t status[12];
                if (vk_get_device_status(handle, status) != 0) {
                    ++failures;
                }
                if (vk_close(handle) != 0) {
                    ++failures;
                }
            }
        });
    }
    for (std::thread &thread : threads) {
        thread.join();
    }
    EXPECT_EQ(failures, 0);
    // Forty-one opens led to a single login on the lock, so the later shared opens reuse the
    // session.
    EXPECT_EQ(stateOf("a").session.logins, 1u);
    // The first close drops the last reference and returns 0; the second returns 1 because the
    // handle no longer exists, which shows that the forty thread closes matched the forty thread
    // opens.
    EXPECT_EQ(vk_close(kept), 0u);
    EXPECT_EQ(vk_close(kept), 1u) << "every opener's reference was dropped";
    EXPECT_EQ(stateOf("a").session.logins, 0u);
}

// Exclusive opens by threads of one process race with last closes; every open, command and close
// must succeed, and once all threads end no login may remain.
TEST_F(HandleConcurrency, OpensAndLastClosesRaceWithoutLeavingALockOpen) {
    addLock("a", kPid);
    const st_vk_lock_desc desc = descriptorOf("a");
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&] {
            for (int round = 0; round < 10; ++round) {
                uint32_t handle = 0;
                if (vk_open(&desc, VK_OPEN_EXCLUSIVE, &handle) != 0) {
                    ++failures;
                }
                uint8_t status[12];
                if (vk_get_device_status(handle, status) != 0) {
                    ++failures;
                }
                if (vk_close(handle) != 0) {
                    ++failures;
                }
            }
        });
    }
    for (std::thread &thread : threads) {
        thread.join();
    }
    EXPECT_EQ(failures, 0) << "no open met another thread's exclusive marker of the same lock";
    EXPECT_EQ(stateOf("a").session.logins, 0u);
}

TEST_F(HandleConcurrency, NoCommandFallsBetweenTheCommandsOfOneOperation) {
    addLock("a", kPid);
    const uint32_t handle = open("a");
    // Called only to clear the commands recorded during the open, so the count checked later
    // covers just the threads' commands.
    heard("a");
    std::atomic<int> failures{0};
    std::thread reader([&] {
        for (int round = 0; round < 10; ++round) {
            uint8_t record[44];
            uint32_t capacity = sizeof record;
            // Item 255 asks for every item at once; the size check below expects each such read to
            // go out as nine commands.
            if (vk_get_device_info(handle, 255, record, &capacity) != 0) {
                ++failures;
            }
        }
    });
    std::thread other([&] {
        for (int round = 0; round < 30; ++round) {
            uint8_t status[12];
            if (vk_get_device_status(handle, status) != 0) {
                ++failures;
            }
        }
    });
    reader.join();
    other.join();
    EXPECT_EQ(failures, 0);

    const std::vector<HeardCommand> commands = heard("a");
    // 10 reads of 9 commands plus 30 status commands gives 120.
    ASSERT_EQ(commands.size(), 10u * 9 + 30);
    for (size_t i = 0; i < commands.size(); ++i) {
        // A command with opcode 0x12 and flag 0 is taken as the first of an all-items read, and
        // the eight after it must also be 0x12; a status command inside that run means another
        // thread cut in.
        if (commands[i].opcode == 0x12 && commands[i].flag == 0) {
            ASSERT_LE(i + 9, commands.size());
            for (size_t j = i; j < i + 9; ++j) {
                EXPECT_EQ(commands[j].opcode, 0x12) << "command " << j << " cut into an all-items read";
            }
            // Together with the loop's ++i this moves past all nine commands of the run, so its
            // later commands are not checked as starts again.
            i += 8;
        }
    }
}

// Four locks with the same PID are opened at the same moment; each thread must get a distinct
// handle that reaches its own lock.
TEST_F(HandleConcurrency, ThreadsOnDifferentLocksGetDifferentHandles) {
    const char *names[kThreads] = {"a", "b", "c", "d"};
    st_vk_lock_desc descs[kThreads];
    for (int t = 0; t < kThreads; ++t) {
        addLock(names[t], kPid);
    }
    for (int t = 0; t < kThreads; ++t) {
        descs[t] = descriptorOf(names[t]);
    }
    uint32_t handles[kThreads] = {};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // t is captured by value and each thread writes only its own slot; the main thread reads
        // handles only after join.
        threads.emplace_back([&, t] { EXPECT_EQ(vk_open(&descs[t], VK_OPEN_SHARED, &handles[t]), 0u); });
    }
    for (std::thread &thread : threads) {
        thread.join();
    }
    for (int t = 0; t < kThreads; ++t) {
        // vk_open was called directly rather than through open(), so the handle is added by hand
        // to opened_, the fixture's list of opened handles.
        opened_.push_back(handles[t]);
        for (int u = t + 1; u < kThreads; ++u) {
            EXPECT_NE(handles[t], handles[u]);
        }
        uint8_t serial[16];
        uint32_t capacity = sizeof serial;
        ASSERT_EQ(vk_get_device_info(handles[t], 1, serial, &capacity), 0u);
        // Item 1 returns the 16-byte serial, which must match the device_id of the descriptor the
        // handle was opened from.
        EXPECT_EQ(0, std::memcmp(serial, descs[t].device_id, 16)) << names[t];
    }
}

// Opening or closing a slow lock talks to it for a long while; another lock
// of the process opens and closes meanwhile, without waiting for it.
// Threads looking up their own locks by PID at once, from a process that has
// read none of them yet: each gets its own lock.
TEST_F(HandleConcurrency, ThreadsOpeningLocksByPidEachGetTheirOwn) {
    // The serials are read from the simulator before any thread starts, so the threads compare
    // against the lock's stored identity and not against anything the API returns.
    std::vector<std::array<uint8_t, 16>> serials(kThreads);
    for (int t = 0; t < kThreads; ++t) {
        addLock("p" + std::to_string(t), kPid + static_cast<uint32_t>(t));
        std::memcpy(serials[static_cast<size_t>(t)].data(),
                    stateOf("p" + std::to_string(t)).identity.serial.data(), 16);
    }
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            // Value-initialised, so only the PID is set and the open has to find the lock by PID
            // alone.
            st_vk_lock_desc desc{};
            desc.pid = kPid + static_cast<uint32_t>(t);
            for (int round = 0; round < 5; ++round) {
                uint32_t handle = 0;
                if (vk_open(&desc, VK_OPEN_SHARED, &handle) != 0) {
                    ++failures;
                    // A failed open leaves no valid handle, so the round skips the read and the
                    // close.
                    continue;
                }
                uint8_t serial[16];
                uint32_t capacity = sizeof serial;
                if (vk_get_device_info(handle, 1, serial, &capacity) != 0 ||
                    std::memcmp(serial, serials[static_cast<size_t>(t)].data(), 16) != 0) {
                    ++failures;
                }
                vk_close(handle);
            }
        });
    }
    for (std::thread &thread : threads) {
        thread.join();
    }
    EXPECT_EQ(failures.load(), 0);
}

// A shared open and close of the fast lock must finish while the slow lock, on a USB link with 400
// ms replies, is still in the middle of its own open or close.
TEST_F(HandleConcurrency, ASlowLockHoldsUpNoOtherLocksOpenOrClose) {
    addLock("slow", kPid, vksim::kLinkUsb);
    addLock("fast", kPid);
    const st_vk_lock_desc slow = descriptorOf("slow");
    const st_vk_lock_desc fast = descriptorOf("fast");
    setLatency("slow", 400); // an open takes four exchanges, a close one

    const auto openAndCloseFast = [&] {
        uint32_t handle = 0;
        EXPECT_EQ(vk_open(&fast, VK_OPEN_SHARED, &handle), 0u);
        EXPECT_EQ(vk_close(handle), 0u);
    };
    uint32_t slow_handle = 0;
    std::atomic<bool> slow_opened{false};
    const uint64_t before = stateOf("slow").counters.requests;
    std::thread opener([&] {
        EXPECT_EQ(vk_open(&slow, VK_OPEN_SHARED, &slow_handle), 0u);
        slow_opened = true;
    });
    // Waits until the slow lock has received at least one request, so its open is under way before
    // the fast lock is touched.
    ASSERT_TRUE(receivedMoreThan("slow", before));
    openAndCloseFast();
    EXPECT_FALSE(slow_opened) << "the other lock waited for the slow lock's open";
    opener.join();

    std::atomic<bool> slow_closed{false};
    // Taken after the open has finished, so the wait below catches the first request of the close.
    const uint64_t opened = stateOf("slow").counters.requests;
    std::thread closer([&] {
        EXPECT_EQ(vk_close(slow_handle), 0u);
        slow_closed = true;
    });
    ASSERT_TRUE(receivedMoreThan("slow", opened)); // the logout is under way
    openAndCloseFast();
    EXPECT_FALSE(slow_closed) << "the other lock waited for the slow lock's close";
    closer.join();
}

// A read of many pieces goes on when the last opener closes the handle
// meanwhile; the close returns once the read has ended and the lock is closed.
TEST_F(HandleConcurrency, ALastCloseWaitsForTheOperationRunningOnTheHandle) {
    // A read of many pieces runs while the handle's last reference is closed from the main thread;
    // the close must wait for the read and must not return until the lock is logged out.
    constexpr uint32_t kSize = 60000; // 32 pieces
    std::vector<uint8_t> contents(kSize);
    // uint8_t counting from 1 wraps every 256 bytes, so each piece holds a different run of values
    // and a piece that is missing or out of order would show up.
    std::iota(contents.begin(), contents.end(), uint8_t{1});
    addLock("a", kPid, vksim::kLinkUsb);
    edit("a", [&](vksim::LockState &state) {
        state.fs.files.push_back(vksim::LockFileEntry{"big", vksim::kDataFile, 2, 0, contents});
    });
    const uint32_t handle = openAsDeveloper("a");
    // The latency is set after the open, so only the read is slowed, at 5 ms per exchange.
    setLatency("a", 5);

    std::vector<uint8_t> read(kSize);
    // Only the reader thread overwrites this value, so any status other than 0 after join comes
    // from the read itself.
    uint32_t status = 0xFFFFFFFF;
    const uint64_t before = stateOf("a").counters.requests;
    std::thread reader([&] { status = vk_read_file(handle, "big", 0, kSize, read.data()); });
    // Two or more new requests means the read has already moved past its first exchange when the
    // close starts.
    ASSERT_TRUE(receivedMoreThan("a", before + 1));
    EXPECT_EQ(vk_close(handle), 0u);
    EXPECT_EQ(stateOf("a").session.logins, 0u) << "the close returned before the lock was closed";
    reader.join();
    EXPECT_EQ(status, 0u) << "the close cut the read short";
    EXPECT_EQ(read, contents);
    // The handle is gone after the close, so a second close returns 1.
    EXPECT_EQ(vk_close(handle), 1u);
}

} // namespace
