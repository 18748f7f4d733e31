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
#include <sys/file.h>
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

// Named objects in a directory of their own, under a root that other users can pass.
class NamedDirectoryForAll {
public:
    NamedDirectoryForAll() {
        char pattern[] = "/tmp/velkor-comm-named-XXXXXX";
        root_ = mkdtemp(pattern) != nullptr ? pattern : "";
        std::filesystem::permissions(root_,
                                     std::filesystem::perms::owner_all | std::filesystem::perms::others_exec);
        setenv("VELKOR_NAMED_DIR", path().c_str(), 1);
    }
    ~NamedDirectoryForAll() {
        unsetenv("VELKOR_NAMED_DIR");
        std::filesystem::remove_all(root_);
    }
    std::filesystem::path path() const { return root_ / "named"; }

private:
    std::filesystem::path root_;
};

// Another user meddling with every lock file in `directory` until killed:
// unlinking it and holding it now and then, as another program might.
int meddle(const std::filesystem::path &directory) {
    for (;;) {
        std::error_code ignored;
        for (const auto &entry : std::filesystem::directory_iterator(directory, ignored)) {
            unlink(entry.path().c_str());
            const int fd = open(entry.path().c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK);
            if (fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) == 0) {
                std::this_thread::sleep_for(200us);
            }
            close(fd);
        }
        std::this_thread::sleep_for(100us);
    }
}

TEST(CommConcurrency, AnotherUserAtTheNamedObjectDirectoryBreaksNoExclusion) {
    SKIP_WITHOUT_OTHER_USERS();
    simtest::SimLock lock;
    const NamedDirectoryForAll named;
    {
        SCOPED_TRACE("the attacker made the directory first and unlinks what appears in it");
        make_directory_of(named.path(), kAttacker, 01777);
        ChildAsUser attacker(kAttacker, [&] { return meddle(named.path()); });
        const Device device(lock.hidPath());
        EXPECT_EQ(device.status(), VK_ERROR_SYSTEM_FILE_INVALID_ACCESS)
            << "refused, not used without exclusion";
        EXPECT_EQ(lock.state().counters.requests, 0u);
        std::filesystem::remove_all(named.path());
    }
    {
        SCOPED_TRACE("root's shared directory, the attacker at it all the time");
        make_directory_of(named.path(), 0, 01777);
        ChildAsUser attacker(kAttacker, [&] { return meddle(named.path()); });
        expectExchangesNeverInterleave(lock);
    }
}

} // namespace
