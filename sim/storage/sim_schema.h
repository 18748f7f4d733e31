// The tables of a lock's database. Each part of the lock's state is a row of
// its own, and each file two (its description, its contents), so that a call
// into the lock reads and writes only what it touches.
#ifndef VELKOR_SIM_SCHEMA_H
#define VELKOR_SIM_SCHEMA_H

#include "storage/sim_db.h"

namespace vksim {

// "VKSL": tells a lock's database from any other SQLite file.
constexpr int32_t kLockApplicationId = 0x564B534C;
constexpr int32_t kLockFormatVersion = 1;

// Creates the tables, with one row of defaults in each single-row table, in
// an empty database.
void create_lock_schema(Database &db);

// Makes sure the database holds exactly the tables a lock has, as this
// program creates them; anything else throws DbError(damaged). Checked again
// only when the schema changed since the last check on this connection.
class SchemaCheck {
public:
    void ensure(Database &db);

private:
    int64_t checked_version_ = -1;
};

} // namespace vksim

#endif
