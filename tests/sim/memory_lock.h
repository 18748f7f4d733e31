// A lock's database in memory, for tests of the firmware: every command runs
// on the tables and statements of a real lock file.
#ifndef VELKOR_TESTS_SIM_MEMORY_LOCK_H
#define VELKOR_TESTS_SIM_MEMORY_LOCK_H

#include "firmware/sim_commands.h"
#include "firmware/sim_lock.h"

#include <functional>
#include <memory>

namespace simtest {

class MemoryLock {
public:
    explicit MemoryLock(const vksim::LockState &state);

    // Runs `call` in one transaction, as a port call does, and commits.
    template <typename Call> auto run(Call &&call) {
        vksim::Transaction transaction(*db_, true);
        vksim::Lock lock(*db_, schema_);
        auto result = call(lock);
        lock.save();
        transaction.commit();
        return result;
    }
    void edit(const std::function<void(vksim::LockState &)> &change);
    vksim::LockState state();
    vksim::Database &db() { return *db_; }

private:
    std::unique_ptr<vksim::Database> db_;
    vksim::SchemaCheck schema_;
};

struct Answer {
    uint16_t status = 0xFFFF;
    vksim::Bytes data;
};

// One command record, as the resident program runs it once accepted.
Answer run_record(MemoryLock &lock, uint8_t opcode, const vksim::Bytes &payload, uint8_t flag = 0,
                  const vksim::Sender &sender = vksim::Sender());

} // namespace simtest

#endif
