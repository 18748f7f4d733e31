#include "storage/sim_db.h"

#include "sim/sim_state.h"

#include <cstring>
#include <mutex>
#include <sqlite3.h>
#include <thread>

namespace vksim {

namespace {

// Waits for another connection start short, since transactions take tens of
// microseconds, and grow to a millisecond.
constexpr auto kFirstPause = std::chrono::microseconds(20);
constexpr auto kLongestPause = std::chrono::microseconds(1000);
// Room for a row's other columns beside the largest file.
constexpr uint32_t kLengthMargin = 64 * 1024;
// Checkpoints sync the disk, which can take milliseconds: one every 4000 WAL
// pages (16 MiB) keeps them rare against the millisecond of a report; the WAL
// keeps that size between them instead of growing and shrinking.
constexpr int kCheckpointPages = 4000;
constexpr int64_t kWalSizeLimit = 16 * 1024 * 1024;

// SQLite takes a null pointer as NULL, not as an empty blob.
const uint8_t kNoBytes[1] = {0};

DbFault fault_of(int code) {
    switch (code & 0xFF) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return DbFault::busy;
    case SQLITE_IOERR:
    case SQLITE_FULL:
    case SQLITE_CANTOPEN:
    case SQLITE_READONLY:
    case SQLITE_PERM:
    case SQLITE_NOMEM:
    case SQLITE_NOLFS:
    case SQLITE_PROTOCOL:
        return DbFault::io;
    default:
        return DbFault::damaged;
    }
}

void check(int code) {
    if (code != SQLITE_OK) {
        throw_db_error(code);
    }
}

} // namespace

const char *DbError::what() const noexcept {
    switch (fault_) {
    case DbFault::damaged:
        return "damaged";
    case DbFault::busy:
        return "busy";
    case DbFault::io:
        break;
    }
    return "input/output error";
}

void throw_db_error(int code) {
    throw DbError(fault_of(code));
}

// ---- Statement ---------------------------------------------------------------

Statement::Statement(sqlite3 *db, const char *sql) : db_(db) {
    check(sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &stmt_, nullptr));
    if (stmt_ == nullptr) {
        throw DbError(DbFault::damaged);
    }
}

Statement::~Statement() {
    sqlite3_finalize(stmt_);
}

Statement &Statement::bind(int index, int64_t value) {
    check(sqlite3_bind_int64(stmt_, index, value));
    return *this;
}

Statement &Statement::bind(int index, const void *data, size_t size) {
    check(sqlite3_bind_blob64(stmt_, index, size == 0 ? kNoBytes : data, size, SQLITE_STATIC));
    return *this;
}

Statement &Statement::bind_text(int index, const std::string &text) {
    check(sqlite3_bind_text64(stmt_, index, text.data(), text.size(), SQLITE_STATIC, SQLITE_UTF8));
    return *this;
}

Statement &Statement::bind_null(int index) {
    check(sqlite3_bind_null(stmt_, index));
    return *this;
}

bool Statement::step() {
    const int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) {
        return true;
    }
    if (rc == SQLITE_DONE) {
        return false;
    }
    sqlite3_reset(stmt_);
    throw_db_error(rc);
}

void Statement::run() {
    InUse use(*this);
    if (step()) {
        throw DbError(DbFault::damaged); // a change that answers rows is not ours
    }
}

void Statement::reset() {
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
}

bool Statement::is_null(int column) const {
    return sqlite3_column_type(stmt_, column) == SQLITE_NULL;
}

int64_t Statement::integer(int column, int64_t min, int64_t max) const {
    if (sqlite3_column_type(stmt_, column) != SQLITE_INTEGER) {
        throw DbError(DbFault::damaged);
    }
    const int64_t value = sqlite3_column_int64(stmt_, column);
    if (value < min || value > max) {
        throw DbError(DbFault::damaged);
    }
    return value;
}

const void *Statement::column_bytes(int column, int type, size_t &size) const {
    if (sqlite3_column_type(stmt_, column) != type) {
        throw DbError(DbFault::damaged);
    }
    const void *data = type == SQLITE_BLOB ? sqlite3_column_blob(stmt_, column)
                                           : static_cast<const void *>(sqlite3_column_text(stmt_, column));
    const int length = sqlite3_column_bytes(stmt_, column);
    if (length < 0 || (data == nullptr && length != 0)) {
        throw DbError(sqlite3_errcode(db_) == SQLITE_NOMEM ? DbFault::io : DbFault::damaged);
    }
    size = static_cast<size_t>(length);
    return data;
}

Bytes Statement::blob(int column, size_t max_size) const {
    size_t size = 0;
    const auto *data = static_cast<const uint8_t *>(column_bytes(column, SQLITE_BLOB, size));
    if (size > max_size) {
        throw DbError(DbFault::damaged);
    }
    return Bytes(data, data + size);
}

void Statement::blob_into(int column, uint8_t *out, size_t size) const {
    size_t length = 0;
    const void *data = column_bytes(column, SQLITE_BLOB, length);
    if (length != size) {
        throw DbError(DbFault::damaged);
    }
    if (size != 0) {
        std::memcpy(out, data, size);
    }
}

std::string Statement::text(int column, size_t max_size) const {
    size_t size = 0;
    const auto *data = static_cast<const char *>(column_bytes(column, SQLITE_TEXT, size));
    if (size > max_size) {
        throw DbError(DbFault::damaged);
    }
    return std::string(data, size);
}

std::string Statement::blob_text(int column, size_t max_size) const {
    size_t size = 0;
    const auto *data = static_cast<const char *>(column_bytes(column, SQLITE_BLOB, size));
    if (size > max_size) {
        throw DbError(DbFault::damaged);
    }
    return std::string(data, size);
}

// ---- Database ----------------------------------------------------------------

Database::Database(sqlite3 *db) : db_(db) {}

Database::~Database() {
    statements_.clear();
    sqlite3_close(db_);
}

namespace {

// Counting every allocation takes one mutex for the whole process, which the
// threads of a program working on many locks then queue on. The count is
// only for sqlite3_memory_used(), which nothing here asks; the setting can be
// made only before SQLite starts (else SQLite refuses it, and counts on).
void stop_counting_allocations() {
    static std::once_flag once;
    std::call_once(once, [] { sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0); });
}

sqlite3 *open_handle(const char *path, int flags) {
    stop_counting_allocations();
    sqlite3 *db = nullptr;
    const int rc = sqlite3_open_v2(path, &db, flags | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_EXRESCODE, nullptr);
    if (rc != SQLITE_OK) {
        sqlite3_close(db);
        throw_db_error(rc);
    }
    return db;
}

} // namespace

void Database::configure() {
    // Opening may meet another connection that is checkpointing or ending the
    // WAL: it waits as a transaction would, not fail at the first look.
    wait_deadline_ = std::chrono::steady_clock::now() + wait_limit_;
    sqlite3_busy_handler(db_, &Database::on_busy, this);
    // Lock files come from anywhere: nothing in them may run code of its own,
    // and damaged pages are caught as early as SQLite can.
    int previous = 0;
    sqlite3_db_config(db_, SQLITE_DBCONFIG_DEFENSIVE, 1, &previous);
    sqlite3_db_config(db_, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, &previous);
    sqlite3_db_config(db_, SQLITE_DBCONFIG_ENABLE_TRIGGER, 0, &previous);
    sqlite3_db_config(db_, SQLITE_DBCONFIG_ENABLE_VIEW, 0, &previous);
    exec("PRAGMA cell_size_check = ON");
    // No value a lock holds is larger than a file of the largest capacity;
    // a file whose rows say otherwise must not make SQLite allocate more.
    sqlite3_limit(db_, SQLITE_LIMIT_LENGTH, static_cast<int>(kMaxCapacity + kLengthMargin));
    // Deleted files, PINs and transcript lines leave zeros, not their bytes.
    exec("PRAGMA secure_delete = ON");
    // With WAL, NORMAL makes every commit atomic and survives a killed process;
    // a power loss may undo the commits since the last checkpoint but never
    // tears one. FULL would sync each commit, far beyond a report's millisecond.
    exec("PRAGMA synchronous = NORMAL");
    const std::string wal = "PRAGMA journal_size_limit = " + std::to_string(kWalSizeLimit) +
                            "; PRAGMA wal_autocheckpoint = " + std::to_string(kCheckpointPages);
    exec(wal.c_str());
}

std::unique_ptr<Database> Database::open(const std::string &path) {
    std::unique_ptr<Database> db(
        new Database(open_handle(path.c_str(), SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOFOLLOW)));
    db->configure();
    // Every lock file is in WAL mode from its creation; one that is not was
    // made by something else.
    InUse mode(db->statement("PRAGMA journal_mode"));
    if (!mode->step() || mode->text(0, 16) != "wal") {
        throw DbError(DbFault::damaged);
    }
    return db;
}

std::unique_ptr<Database> Database::create(const std::string &path) {
    std::unique_ptr<Database> db(
        new Database(open_handle(path.c_str(), SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOFOLLOW)));
    db->configure();
    db->exec("PRAGMA journal_mode = WAL");
    return db;
}

std::unique_ptr<Database> Database::in_memory() {
    std::unique_ptr<Database> db(new Database(
        open_handle(":memory:", SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_MEMORY)));
    db->configure();
    return db;
}

std::unique_ptr<Database> Database::from_image(const uint8_t *data, size_t size) {
    std::unique_ptr<Database> db = in_memory();
    auto *copy = static_cast<unsigned char *>(sqlite3_malloc64(size == 0 ? 1 : size));
    if (copy == nullptr) {
        throw DbError(DbFault::io);
    }
    if (size != 0) {
        std::memcpy(copy, data, size);
    }
    check(sqlite3_deserialize(db->db_, "main", copy, static_cast<sqlite3_int64>(size),
                              static_cast<sqlite3_int64>(size),
                              SQLITE_DESERIALIZE_FREEONCLOSE | SQLITE_DESERIALIZE_RESIZEABLE));
    return db;
}

Statement &Database::statement(const char *sql) {
    std::unique_ptr<Statement> &slot = statements_[sql];
    if (!slot) {
        slot = std::make_unique<Statement>(db_, sql);
    }
    return *slot;
}

void Database::exec(const char *sql) {
    check(sqlite3_exec(db_, sql, nullptr, nullptr, nullptr));
}

int64_t Database::last_insert_rowid() const {
    return sqlite3_last_insert_rowid(db_);
}

int Database::changes() const {
    return sqlite3_changes(db_);
}

int Database::on_busy(void *self, int attempts) {
    const auto *db = static_cast<const Database *>(self);
    const auto now = std::chrono::steady_clock::now();
    if (now >= db->wait_deadline_) {
        return 0;
    }
    auto pause = kFirstPause * (1 << std::min(attempts, 6));
    pause = std::min<decltype(pause)>(pause, kLongestPause);
    std::this_thread::sleep_for(
        std::min<std::chrono::steady_clock::duration>(pause, db->wait_deadline_ - now));
    return 1;
}

void Database::begin(bool write) {
    wait_deadline_ = std::chrono::steady_clock::now() + wait_limit_;
    statement(write ? "BEGIN IMMEDIATE" : "BEGIN").run();
}

void Database::commit() {
    try {
        statement("COMMIT").run();
    } catch (const DbError &) {
        rollback();
        throw;
    }
}

void Database::rollback() noexcept {
    if (sqlite3_get_autocommit(db_) == 0) {
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    }
}

bool Database::moved() const {
    int moved = 1;
    return sqlite3_file_control(db_, "main", SQLITE_FCNTL_HAS_MOVED, &moved) != SQLITE_OK || moved != 0;
}

void Database::leave_companion_files() noexcept {
    int keep = 1;
    sqlite3_file_control(db_, "main", SQLITE_FCNTL_PERSIST_WAL, &keep);
}

} // namespace vksim
