#include "shell/lock_list_hold.h"

#include <QCoreApplication>
#include <deque>

namespace {

struct Holders {
    int count = 0;
    std::deque<std::function<void()>> queued;
    std::function<void()> waiting;
    bool drainPosted = false;
};

Holders &holders() {
    static Holders state;
    return state;
}

// Runs what waited, each only while still no lock is in use: a piece of it may take one again.
void drain() {
    Holders &state = holders();
    state.drainPosted = false;
    while (state.count == 0 && !state.queued.empty()) {
        const std::function<void()> work = std::move(state.queued.front());
        state.queued.pop_front();
        work();
    }
    if (state.count == 0 && state.waiting) {
        const std::function<void()> follow = std::move(state.waiting);
        state.waiting = nullptr;
        follow();
    }
}

} // namespace

LockListHold::LockListHold() {
    ++holders().count;
}

LockListHold::~LockListHold() {
    Holders &state = holders();
    if (--state.count == 0 && (state.waiting || !state.queued.empty()) && !state.drainPosted) {
        // Not from here: the holder's caller may still be working on the entry.
        state.drainPosted = true;
        QMetaObject::invokeMethod(QCoreApplication::instance(), &drain, Qt::QueuedConnection);
    }
}

bool isLockListHeld() {
    return holders().count > 0;
}

void followWhenLockListFree(std::function<void()> follow) {
    Holders &state = holders();
    if (state.count > 0) {
        state.waiting = std::move(follow);
        return;
    }
    follow();
}

void runWhenLockListFree(std::function<void()> work) {
    Holders &state = holders();
    if (state.count > 0) {
        state.queued.push_back(std::move(work));
        return;
    }
    work();
}
