#include "wrapper/lock_worker.h"

LockWorker::LockWorker() {
    // One thread: the lock's commands go out one after the other, in the order they were posted.
    pool_.setMaxThreadCount(1);
}

LockWorker::~LockWorker() {
    pool_.waitForDone();
}

void LockWorker::post(std::function<void()> work) {
    pool_.start(std::move(work));
}

void LockWorker::waitForDone() {
    pool_.waitForDone();
}

bool LockWorker::isIdle() const {
    return pool_.activeThreadCount() == 0;
}
