// Forked children for the cross-process tests: the child runs a body and
// _exits with its result, never returning into the test framework; pipes
// let parent and child take turns.
#ifndef VELKOR_TESTS_PLATFORM_CHILD_PROCESS_H
#define VELKOR_TESTS_PLATFORM_CHILD_PROCESS_H

#include <csignal>
#include <cstdint>
#include <functional>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

// One-way signal between processes; create it before forking.
class Signal {
public:
    Signal() {
        if (::pipe(fds_) != 0) {
            fds_[0] = fds_[1] = -1;
        }
    }
    ~Signal() {
        ::close(fds_[0]);
        ::close(fds_[1]);
    }
    Signal(const Signal &) = delete;
    Signal &operator=(const Signal &) = delete;

    void raise() const { (void)!::write(fds_[1], "x", 1); }
    // False when nothing came within the time.
    bool wait(int timeout_ms = 10000) const {
        pollfd readable{fds_[0], POLLIN, 0};
        char byte = 0;
        return ::poll(&readable, 1, timeout_ms) == 1 && ::read(fds_[0], &byte, 1) == 1;
    }

private:
    int fds_[2];
};

// Numbers from one process to another (a status, say); create it before forking.
class ValuePipe {
public:
    ValuePipe() {
        if (::pipe(fds_) != 0) {
            fds_[0] = fds_[1] = -1;
        }
    }
    ~ValuePipe() {
        ::close(fds_[0]);
        ::close(fds_[1]);
    }
    ValuePipe(const ValuePipe &) = delete;
    ValuePipe &operator=(const ValuePipe &) = delete;

    void send(uint32_t value) const { (void)!::write(fds_[1], &value, sizeof value); }
    // False when nothing came within the time.
    bool receive(uint32_t &value, int timeout_ms = 10000) const {
        pollfd readable{fds_[0], POLLIN, 0};
        return ::poll(&readable, 1, timeout_ms) == 1 && ::read(fds_[0], &value, sizeof value) == sizeof value;
    }

private:
    int fds_[2];
};

class ChildProcess {
public:
    explicit ChildProcess(const std::function<int()> &body) : pid_(::fork()) {
        if (pid_ == 0) {
            ::_exit(body());
        }
    }
    ~ChildProcess() {
        if (pid_ > 0 && !reaped_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    ChildProcess(const ChildProcess &) = delete;
    ChildProcess &operator=(const ChildProcess &) = delete;

    bool started() const { return pid_ > 0; }
    void kill() const { ::kill(pid_, SIGKILL); }
    // The exit code, or -1 when the child did not exit normally.
    int wait() {
        int status = 0;
        reaped_ = ::waitpid(pid_, &status, 0) == pid_;
        return reaped_ && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    pid_t pid_;
    bool reaped_ = false;
};

#endif
