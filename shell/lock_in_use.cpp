/*
 * Counts live LockInUse objects in one process-wide holder; a waiting callback runs from the
 * destructor that brings the count to zero, or at once when none is alive.
 */
#include "shell/lock_in_use.h"

namespace {

struct Holders {
    int count = 0;
    std::function<void()> waiting;
};

Holders &holders() {
    static Holders state;
    return state;
}

} // namespace

LockInUse::LockInUse() {
    ++holders().count;
}

LockInUse::~LockInUse() {
    Holders &state = holders();
    if (--state.count == 0 && state.waiting) {
        const std::function<void()> follow = std::move(state.waiting);
        state.waiting = nullptr;
        follow();
    }
}

void followWhenNoLockInUse(std::function<void()> follow) {
    Holders &state = holders();
    if (state.count > 0) {
        // Only one callback waits: a later call replaces an earlier one, which then never runs.
        state.waiting = std::move(follow);
        return;
    }
    follow();
}
