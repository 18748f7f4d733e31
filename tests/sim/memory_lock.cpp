/*
 * Loads a given lock state into an in-memory database in one transaction. The harness then reads
 * that state back, edits it, or runs one command record on it, each step inside MemoryLock::run.
 */
#include "memory_lock.h"

namespace simtest {

using namespace vksim;

MemoryLock::MemoryLock(const LockState &state) : db_(Database::in_memory()) {
    Transaction transaction(*db_, true);
    initialise_lock(*db_, state);
    transaction.commit();
}

// Snapshot, change and assign happen in one run, so the edited state is saved and committed
// together.
void MemoryLock::edit(const std::function<void(LockState &)> &change) {
    run([&](Lock &lock) {
        LockState state = lock.snapshot();
        change(state);
        lock.assign(state);
        return 0;
    });
}

LockState MemoryLock::state() {
    return run([](Lock &lock) { return lock.snapshot(); });
}

Answer run_record(MemoryLock &lock, uint8_t opcode, const Bytes &payload, uint8_t flag,
                  const Sender &sender) {
    CommandRecord record{
        30, opcode, flag, static_cast<uint16_t>(payload.size()), payload.data(), payload.size(), sender};
    Answer answer;
    // The command fills answer.data, and its return value becomes the status.
    answer.status = lock.run([&](Lock &l) { return run_command(l, record, answer.data); });
    return answer;
}

} // namespace simtest
