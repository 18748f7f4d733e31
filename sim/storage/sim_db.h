// One SQLite connection to a lock's database, with the statements it runs
// prepared once and kept for the life of the connection. Failures are thrown
// as DbError inside the simulator and caught where a call into the lock ends,
// so that the firmware reads as if its memory never failed.
#ifndef VELKOR_SIM_DB_H
#define VELKOR_SIM_DB_H

#include "sim/sim_bytes.h"

#include <chrono>
#include <exception>
#include <limits>
#include <memory>
#include <string>
#include <unordered_map>

struct sqlite3;
struct sqlite3_stmt;

namespace vksim {

// What went wrong with a lock's database.
enum class DbFault : uint8_t {
    damaged, // not a lock's database, or holding what no lock holds
    busy,    // another connection kept it for longer than a call may wait
    io,      // the system refused to read or write it
};

class DbError : public std::exception {
public:
    explicit DbError(DbFault fault) : fault_(fault) {}
    DbFault fault() const { return fault_; }
    const char *what() const noexcept override;

private:
    DbFault fault_;
};

// Throws the fault a SQLite result code stands for.
[[noreturn]] void throw_db_error(int code);

// A prepared statement. Columns are read with their range: a value of another
// type, or out of range, is a damaged lock.
class Statement {
public:
    Statement(sqlite3 *db, const char *sql);
    ~Statement();
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;

    Statement &bind(int index, int64_t value);
    Statement &bind(int index, const void *data, size_t size); // a blob, also when empty
    Statement &bind(int index, const Bytes &blob) { return bind(index, blob.data(), blob.size()); }
    Statement &bind_text(int index, const std::string &text);
    Statement &bind_null(int index);

    // True while a row is there.
    bool step();
    // Runs a statement that returns no rows.
    void run();
    void reset();

    bool is_null(int column) const;
    int64_t integer(int column, int64_t min, int64_t max) const;
    template <typename T> T number(int column, T max = std::numeric_limits<T>::max()) const {
        return static_cast<T>(integer(column, 0, static_cast<int64_t>(max)));
    }
    bool flag(int column) const { return integer(column, 0, 1) != 0; }
    // A blob of at most `max_size` bytes.
    Bytes blob(int column, size_t max_size) const;
    // A blob of exactly N bytes, into `out`.
    void blob_into(int column, uint8_t *out, size_t size) const;
    std::string text(int column, size_t max_size) const;
    // A blob read as a byte string (names, PINs).
    std::string blob_text(int column, size_t max_size) const;

private:
    const void *column_bytes(int column, int type, size_t &size) const;

    sqlite3 *db_;
    sqlite3_stmt *stmt_ = nullptr;
};

// A statement in use; reset when it goes, so that no statement stays active
// (and keeps a read open) past its use.
class InUse {
public:
    explicit InUse(Statement &statement) : statement_(statement) {}
    ~InUse() { statement_.reset(); }
    InUse(const InUse &) = delete;
    InUse &operator=(const InUse &) = delete;
    Statement *operator->() const { return &statement_; }
    Statement &operator*() const { return statement_; }

private:
    Statement &statement_;
};

class Database {
public:
    // An existing lock file: read and write, never created, no symbolic link.
    static std::unique_ptr<Database> open(const std::string &path);
    // A new, empty file (it must exist, empty, with the permissions it is to keep).
    static std::unique_ptr<Database> create(const std::string &path);
    // In memory: empty, or a copy of a database file's bytes.
    static std::unique_ptr<Database> in_memory();
    static std::unique_ptr<Database> from_image(const uint8_t *data, size_t size);
    ~Database();
    Database(const Database &) = delete;
    Database &operator=(const Database &) = delete;

    sqlite3 *handle() const { return db_; }
    Statement &statement(const char *sql); // keyed by the text's address: pass literals
    void exec(const char *sql);
    int64_t last_insert_rowid() const;
    int changes() const;

    // How long a transaction may wait for other connections.
    void set_wait_limit(std::chrono::milliseconds limit) { wait_limit_ = limit; }
    void begin(bool write);
    void commit();
    void rollback() noexcept;

    // Whether the file is no longer at the name it was opened by.
    bool moved() const;

    // Before closing a connection whose file lost its name: the WAL and
    // shared-memory files beside that name may belong to another lock by now,
    // so the close must leave them alone.
    void leave_companion_files() noexcept;

private:
    explicit Database(sqlite3 *db);
    static int on_busy(void *self, int attempts);
    void configure();

    sqlite3 *db_;
    std::unordered_map<const char *, std::unique_ptr<Statement>> statements_;
    std::chrono::milliseconds wait_limit_{2000};
    std::chrono::steady_clock::time_point wait_deadline_{};
};

// A transaction, rolled back unless committed.
class Transaction {
public:
    Transaction(Database &db, bool write) : db_(db) { db_.begin(write); }
    ~Transaction() {
        if (open_) {
            db_.rollback();
        }
    }
    Transaction(const Transaction &) = delete;
    Transaction &operator=(const Transaction &) = delete;
    void commit() {
        db_.commit();
        open_ = false;
    }

private:
    Database &db_;
    bool open_ = true;
};

} // namespace vksim

#endif
