// Several threads and processes on one simulated lock. The lock refuses and
// counts every report that would interleave two frames.
#include "base/vk_status.h"
#include "other_users.h"
#include "sim_lock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using namespace std::chrono_literals;
using simtest::Device;
using Reply = std::array<uint8_t, COMM_REPLY_FRAME_SIZE>;

// Runs `work` in a child process, which exits with 0 when it returns true.
pid_t spawn(const std::function<bool()> &work) {
    const pid_t pid = fork();
    if (pid == 0) {
        _exit(work() ? 0 : 1);
    }
    return pid;
}

bool succeeded(pid_t pid) {
    int status = 0;
    return pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

int exchange(Device &device, int count) {
    int failures = 0;
    Reply reply{};
    for (int i = 0; i < count; ++i) {
        if (device.transmit(simtest::infoRequest(65).data(), reply) != VK_SUCCESS ||
            simtest::replyPid(reply) != simtest::kPid) {
            ++failures;
        }
    }
    return failures;
}

// Exchanges of child processes and of several threads on several device
// objects in this process, all on one lock at once: none may fail, and the
// lock must have refused no interleaved report.
void expectExchangesNeverInterleave(const simtest::SimLock &lock) {
    constexpr int kProcesses = 2;
    constexpr int kDevices = 2; // device objects of one lock in this process
    constexpr int kThreadsPerDevice = 2;
    constexpr int kExchanges = 15;
    lock.edit([](vksim::LockState &state) { state.faults.latency_ms = 1; }); // widens every window
    const std::string path = lock.hidPath();

    std::vector<pid_t> children;
    for (int i = 0; i < kProcesses; ++i) {
        children.push_back(spawn([&path] {
            Device device(path);
            return device.ready() && exchange(device, kExchanges) == 0;
        }));
    }
    std::vector<std::unique_ptr<Device>> devices;
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int d = 0; d < kDevices; ++d) {
        devices.push_back(std::make_unique<Device>(path));
        ASSERT_TRUE(devices.back()->ready());
        for (int t = 0; t < kThreadsPerDevice; ++t) {
            threads.emplace_back(
                [&failures, device = devices.back().get()] { failures += exchange(*device, kExchanges); });
        }
    }
    for (std::thread &thread : threads) {
        thread.join();
    }
    for (pid_t child : children) {
        EXPECT_TRUE(succeeded(child));
    }
    EXPECT_EQ(failures, 0);
    const vksim::LockState state = lock.state();
    EXPECT_EQ(state.counters.interleaved, 0u);
    EXPECT_GE(state.counters.requests, uint64_t{(kProcesses + kDevices * kThreadsPerDevice) * kExchanges});
}

TEST(CommConcurrency, ExchangesOfThreadsAndProcessesNeverInterleave) {
    simtest::SimLock lock;
    expectExchangesNeverInterleave(lock);
}

// Another user trying, until killed, to open the lock's file and lock all of
// it: it must never get the file open, let alone hold anything on it.
int meddle(const std::string &file, const Signal &opened) {
    for (;;) {
        for (const int flags : {O_RDONLY, O_WRONLY, O_RDWR}) {
            const int fd = open(file.c_str(), flags | O_NONBLOCK);
            if (fd < 0) {
                continue;
            }
            opened.raise();
            struct flock whole {};
            whole.l_type = flags == O_RDONLY ? F_RDLCK : F_WRLCK;
            fcntl(fd, F_OFD_SETLK, &whole);
            pause();
        }
        std::this_thread::sleep_for(100us);
    }
}

TEST(CommConcurrency, AUserWhoMayNotOpenTheLockCannotStallOrBreakItsExclusion) {
    SKIP_WITHOUT_OTHER_USERS();
    simtest::SimLock lock;
    // Every directory on the way may be passed: only the lock file's own mode keeps the attacker out.
    const std::filesystem::path file = lock.lockFile();
    for (std::filesystem::path at = file.parent_path(); at != "/tmp"; at = at.parent_path()) {
        std::filesystem::permissions(at, std::filesystem::perms::others_exec,
                                     std::filesystem::perm_options::add);
    }
    const Signal opened;
    ChildAsUser attacker(kAttacker, [&] { return meddle(file, opened); });
    expectExchangesNeverInterleave(lock);
    EXPECT_FALSE(opened.wait(0)) << "the attacker opened the lock's file";
}

} // namespace
