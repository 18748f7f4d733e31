/*
 * Creates a lock's database schema and default rows, and checks that an opened database still
 * carries that same schema. create_lock_schema stamps the application id and format version, runs
 * the table definitions, then inserts one default row into each single-row table with the
 * transcript limit filled in. SchemaCheck::ensure compares the id, the version and the
 * sqlite_schema listing against a reference built once from the same definitions in an in-memory
 * database. It skips the comparison while SQLite's schema_version equals the one last checked, and
 * any mismatch throws DbError with DbFault::damaged.
 */
#include "storage/sim_schema.h"

#include "sim/sim_state.h"

#include <mutex>
#include <string>
#include <tuple>
#include <vector>

namespace vksim {

namespace {

// STRICT: a value of another type is refused when written. Values are still
// checked when read, since the file may come from anywhere.
const char kSchema[] = R"sql(
CREATE TABLE identity (
    id INTEGER PRIMARY KEY CHECK (id = 1),
    pid INTEGER NOT NULL,
    family INTEGER NOT NULL,
    links INTEGER NOT NULL,
    serial BLOB NOT NULL,
    production_date INTEGER NOT NULL,
    firmware_version INTEGER NOT NULL,
    login_value BLOB NOT NULL
) STRICT;
CREATE TABLE pins (
    id INTEGER PRIMARY KEY CHECK (id = 1),
    user_pin BLOB NOT NULL,
    user_retry_limit INTEGER NOT NULL,
    user_tries_left INTEGER NOT NULL,
    developer_pin BLOB NOT NULL,
    developer_retry_limit INTEGER NOT NULL,
    developer_tries_left INTEGER NOT NULL,
    developer_changed INTEGER NOT NULL
) STRICT;
CREATE TABLE program (
    id INTEGER PRIMARY KEY CHECK (id = 1),
    switch_value INTEGER NOT NULL
) STRICT;
CREATE TABLE filesystem (
    id INTEGER PRIMARY KEY CHECK (id = 1),
    capacity INTEGER NOT NULL
) STRICT;
CREATE TABLE files (
    slot INTEGER PRIMARY KEY,
    name BLOB NOT NULL UNIQUE,
    type INTEGER NOT NULL,
    access INTEGER NOT NULL,
    time INTEGER NOT NULL,
    size INTEGER NOT NULL
) STRICT;
CREATE TABLE file_contents (
    slot INTEGER PRIMARY KEY,
    data BLOB NOT NULL
) STRICT;
CREATE TABLE session (
    id INTEGER PRIMARY KEY CHECK (id = 1),
    logins INTEGER NOT NULL,
    key BLOB NOT NULL,
    verified_pin INTEGER NOT NULL
) STRICT;
CREATE TABLE pending_login (
    id INTEGER PRIMARY KEY CHECK (id = 1),
    active INTEGER NOT NULL,
    salt BLOB NOT NULL,
    secret BLOB NOT NULL,
    client_public BLOB NOT NULL,
    server_public BLOB NOT NULL
) STRICT;
CREATE TABLE hid_link (
    id INTEGER PRIMARY KEY CHECK (id = 1),
    phase INTEGER NOT NULL,
    rx_expected INTEGER NOT NULL,
    rx BLOB NOT NULL,
    tx BLOB NOT NULL,
    tx_read INTEGER NOT NULL
) STRICT;
CREATE TABLE hid_last_reply (
    id INTEGER PRIMARY KEY CHECK (id = 1),
    valid INTEGER NOT NULL,
    thread INTEGER NOT NULL,
    sequence INTEGER NOT NULL,
    request_digest BLOB NOT NULL,
    frame BLOB NOT NULL,
    request INTEGER NOT NULL,
    class INTEGER,
    code INTEGER,
    encrypted INTEGER NOT NULL,
    status INTEGER
) STRICT;
CREATE TABLE hmac_stage (
    id INTEGER PRIMARY KEY CHECK (id = 1),
    active INTEGER NOT NULL,
    sender_link INTEGER NOT NULL,
    sender INTEGER NOT NULL,
    key_name BLOB NOT NULL,
    length INTEGER NOT NULL
) STRICT;
CREATE TABLE hmac_pieces (
    piece INTEGER PRIMARY KEY,
    data BLOB NOT NULL
) STRICT;
CREATE TABLE faults (
    id INTEGER PRIMARY KEY CHECK (id = 1),
    drops INTEGER NOT NULL,
    corrupt INTEGER NOT NULL,
    status_word INTEGER NOT NULL,
    status_count INTEGER NOT NULL,
    vanish INTEGER NOT NULL,
    latency_ms INTEGER NOT NULL
) STRICT;
CREATE TABLE counters (
    id INTEGER PRIMARY KEY CHECK (id = 1),
    requests INTEGER NOT NULL,
    interleaved INTEGER NOT NULL,
    plug_generation INTEGER NOT NULL,
    transcript_bytes INTEGER NOT NULL,
    transcript_limit INTEGER NOT NULL
) STRICT;
CREATE TABLE transcript (
    entry INTEGER PRIMARY KEY,
    line TEXT NOT NULL
) STRICT;
)sql";

// The single-row tables start with defaults; the lock's values follow.
const char kDefaultRows[] = R"sql(
INSERT INTO identity VALUES (1, 0, 3, 1, zeroblob(16), 0, 0, x'');
INSERT INTO pins VALUES (1, x'', 0, 0, x'', 0, 0, 0);
INSERT INTO program VALUES (1, 0);
INSERT INTO filesystem VALUES (1, 0);
INSERT INTO session VALUES (1, 0, zeroblob(16), 0);
INSERT INTO pending_login VALUES (1, 0, zeroblob(10), zeroblob(32), zeroblob(128), zeroblob(128));
INSERT INTO hid_link VALUES (1, 0, 0, x'', x'', 0);
INSERT INTO hid_last_reply VALUES (1, 0, 0, 0, zeroblob(32), x'', 0, NULL, NULL, 0, NULL);
INSERT INTO hmac_stage VALUES (1, 0, 0, 0, x'', 0);
INSERT INTO faults VALUES (1, 0, 0, 0, 0, 0, 0);
INSERT INTO counters VALUES (1, 0, 0, 0, 0, %LIMIT%);
)sql";

using SchemaRow = std::tuple<std::string, std::string, std::string, std::string>;
using SchemaRows = std::vector<SchemaRow>;

// Rows come sorted by name, so two listings of the same schema compare equal element by element.
// Each text column is bounded (16, 64, 64 and 4096 bytes), and a 65th row counts as damaged, so a
// file from anywhere cannot make the list grow without end. coalesce turns a NULL sql (as SQLite
// stores for an automatic index such as the one UNIQUE makes) into an empty string, since text()
// would refuse a NULL as damaged.
SchemaRows schema_rows(Database &db) {
    SchemaRows rows;
    InUse query(
        db.statement("SELECT type, name, tbl_name, coalesce(sql, '') FROM sqlite_schema ORDER BY name"));
    while (query->step()) {
        rows.emplace_back(query->text(0, 16), query->text(1, 64), query->text(2, 64), query->text(3, 4096));
        if (rows.size() > 64) {
            throw DbError(DbFault::damaged);
        }
    }
    return rows;
}

// The schema as SQLite stores it after our statements, made once in memory:
// the comparison then needs no second copy of the table definitions.
const SchemaRows &expected_schema() {
    static SchemaRows rows;
    static std::once_flag made;
    // call_once builds the reference once per process even when several threads check locks at the
    // same moment, and later callers then read rows without a lock of their own.
    std::call_once(made, [] {
        std::unique_ptr<Database> db = Database::in_memory();
        db->exec(kSchema);
        rows = schema_rows(*db);
    });
    return rows;
}

int64_t pragma_value(Database &db, const char *sql) {
    InUse query(db.statement(sql));
    if (!query->step()) {
        throw DbError(DbFault::damaged);
    }
    return query->integer(0, INT32_MIN, INT32_MAX);
}

} // namespace

void create_lock_schema(Database &db) {
    const std::string identify = "PRAGMA application_id = " + std::to_string(kLockApplicationId) +
                                 "; PRAGMA user_version = " + std::to_string(kLockFormatVersion) + ";";
    // Runs first, so that these two values are in place before any table exists; ensure refuses a
    // file whose values differ from these constants.
    db.exec(identify.c_str());
    db.exec(kSchema);
    std::string defaults = kDefaultRows;
    // Replaces exactly the 7 characters of "%LIMIT%"; with a limit of 5000, say, the counters row
    // would end in "0, 0, 0, 0, 5000)".
    defaults.replace(defaults.find("%LIMIT%"), 7, std::to_string(kDefaultTranscriptLimit));
    db.exec(defaults.c_str());
}

void SchemaCheck::ensure(Database &db) {
    // SQLite changes schema_version whenever the schema changes, also through another connection,
    // so an unchanged value means the last full comparison still holds.
    const int64_t version = pragma_value(db, "PRAGMA schema_version");
    if (version == checked_version_) {
        return;
    }
    if (pragma_value(db, "PRAGMA application_id") != kLockApplicationId ||
        pragma_value(db, "PRAGMA user_version") != kLockFormatVersion ||
        schema_rows(db) != expected_schema()) {
        throw DbError(DbFault::damaged);
    }
    // Recorded only after every check has passed, so a failed check is repeated in full on the
    // next call.
    checked_version_ = version;
}

} // namespace vksim
