#ifndef VELKOR_LOCK_WORKER_H
#define VELKOR_LOCK_WORKER_H

#include <QThreadPool>
#include <functional>

// The queue of device work on one lock: each piece of work runs in turn, in the order posted, on a
// thread of the queue's own, so that a slow or silent lock holds up nothing but its own work. The
// thread ends when the queue has been idle for a while.
class LockWorker {
public:
    LockWorker();
    // Waits for the work posted: whatever it works on must outlive it.
    ~LockWorker();
    LockWorker(const LockWorker &) = delete;
    LockWorker &operator=(const LockWorker &) = delete;

    void post(std::function<void()> work);
    // Returns once everything posted so far has run.
    void waitForDone();
    // Whether nothing posted is waiting or running.
    bool isIdle() const;

private:
    QThreadPool pool_;
};

#endif
