#ifndef VELKOR_LOCK_WORK_H
#define VELKOR_LOCK_WORK_H

#include <QString>
#include <atomic>
#include <cstdint>
#include <functional>
#include <type_traits>

class LockEntry;
class LockWorker;
class QObject;
class QWidget;

// What work running on a lock's worker shares with the window that waits for it: how far it has
// come, and whether the user asked it to stop (it stops between two exchanges, where it can).
class LockWorkProgress {
public:
    void setDone(uint32_t done) { done_.store(done); }
    uint32_t done() const { return done_.load(); }
    void requestStop() { stopRequested_.store(true); }
    bool stopRequested() const { return stopRequested_.load(); }

private:
    std::atomic<uint32_t> done_{0};
    std::atomic<bool> stopRequested_{false};
};

// Runs `work` on the worker and returns at once; once it is done, `then` runs on the thread of
// `receiver` (the window's), from its event loop, unless the receiver is gone by then. Whatever
// the work captured must outlive it.
void runOnWorker(LockWorker &worker, QObject *receiver, std::function<void()> work,
                 std::function<void()> then);

// How a wait shows itself once it has lasted a moment.
struct LockWaitDisplay {
    // The progress dialog's parent: it is window-modal on that window.
    QWidget *parent = nullptr;
    QString label;
    // The amount LockWorkProgress::setDone() counts up to; 0 when the work does not tell.
    uint32_t total = 0;
    // Whether the dialog offers to stop the work.
    bool cancellable = false;
};

// Runs the work on the lock's worker and returns once it is done. Meanwhile the window keeps
// painting and its timers run, but its input waits and the wait cursor shows; after half a second
// a window-modal progress dialog shows, with Cancel when the work is cancellable. The lock list
// is held meanwhile (LockListHold), so the entry outlives the work. Results come back through what
// the work captured.
void waitForLockWork(LockEntry &lock, const std::function<void(LockWorkProgress &)> &work,
                     const LockWaitDisplay &display = LockWaitDisplay());

// waitForLockWork() for a call whose result the caller goes on with.
template <typename Call> auto onLockWorker(LockEntry &lock, Call call) -> decltype(call()) {
    if constexpr (std::is_void_v<decltype(call())>) {
        waitForLockWork(lock, [&call](LockWorkProgress &) { call(); });
    } else {
        decltype(call()) result{};
        waitForLockWork(lock, [&call, &result](LockWorkProgress &) { result = call(); });
        return result;
    }
}

#endif
