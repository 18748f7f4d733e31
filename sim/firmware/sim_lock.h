// The lock as one call into its firmware sees it: the rows of its database,
// each part read when first used and written back by save() when it changed,
// and the files read and written piece by piece, so that what a call costs
// does not grow with what the lock stores. A Lock lives inside one
// transaction; every value read is checked, and one that no lock could hold
// throws DbError(damaged).
#ifndef VELKOR_SIM_LOCK_H
#define VELKOR_SIM_LOCK_H

#include "sim/sim_state.h"
#include "storage/sim_db.h"
#include "storage/sim_schema.h"

#include <optional>
#include <string>
#include <vector>

namespace vksim {

// The file system's capacity, a part of its own.
struct Capacity {
    uint32_t bytes = 0;
};
bool operator==(const Capacity &a, const Capacity &b);

// What the file table says about one file; its contents are read apart.
struct FileInfo {
    int64_t slot = 0; // creation order
    std::string name;
    uint8_t type = kDataFile;
    uint16_t access = 0;
    uint32_t time = 0;
    uint32_t size = 0;
};

// Each part's row, read and written (sim_lock.cpp).
namespace parts {
void read(Database &db, Identity &value);
void write(Database &db, const Identity &value);
void read(Database &db, Pins &value);
void write(Database &db, const Pins &value);
void read(Database &db, ProgramSwitch &value);
void write(Database &db, const ProgramSwitch &value);
void read(Database &db, Capacity &value);
void write(Database &db, const Capacity &value);
void read(Database &db, Session &value);
void write(Database &db, const Session &value);
void read(Database &db, PendingLogin &value);
void write(Database &db, const PendingLogin &value);
void read(Database &db, HidLink &value);
void write(Database &db, const HidLink &value);
void read(Database &db, LastHidReply &value);
void write(Database &db, const LastHidReply &value);
void read(Database &db, HmacStage &value);
void write(Database &db, const HmacStage &value);
void read(Database &db, Faults &value);
void write(Database &db, const Faults &value);
void read(Database &db, Counters &value);
void write(Database &db, const Counters &value);
} // namespace parts

// One part of the state: its row as read, and as the call left it.
template <typename T> class Part {
public:
    Part() = default;
    ~Part() {
        wipe_secrets(value_);
        wipe_secrets(original_);
    }
    Part(const Part &) = delete;
    Part &operator=(const Part &) = delete;

    T &get(Database &db) {
        if (!loaded_) {
            parts::read(db, value_);
            original_ = value_;
            loaded_ = true;
        }
        return value_;
    }
    void save(Database &db) {
        if (loaded_ && value_ != original_) {
            parts::write(db, value_);
            original_ = value_;
        }
    }

private:
    bool loaded_ = false;
    T value_{};
    T original_{};
};

class Lock {
public:
    // Within a transaction on `db`; the schema is checked first.
    Lock(Database &db, SchemaCheck &schema);
    Lock(const Lock &) = delete;
    Lock &operator=(const Lock &) = delete;

    Identity &identity() { return identity_.get(db_); }
    const Identity &identity() const { return identity_.get(db_); }
    Pins &pins() { return pins_.get(db_); }
    const Pins &pins() const { return pins_.get(db_); }
    ProgramSwitch &program_switch() { return switch_.get(db_); }
    const ProgramSwitch &program_switch() const { return switch_.get(db_); }
    uint32_t &capacity() { return capacity_.get(db_).bytes; }
    uint32_t capacity() const { return capacity_.get(db_).bytes; }
    Session &session() { return session_.get(db_); }
    const Session &session() const { return session_.get(db_); }
    PendingLogin &pending_login() { return login_.get(db_); }
    HidLink &hid() { return hid_.get(db_); }
    LastHidReply &last_hid_reply() { return last_reply_.get(db_); }
    HmacStage &hmac_stage() { return hmac_.get(db_); }
    Faults &faults() { return faults_.get(db_); }
    Counters &counters() { return counters_.get(db_); }

    // ---- files, in creation order ----
    std::optional<FileInfo> find_file(const std::string &name) const;
    std::optional<FileInfo> file_at(uint32_t index) const;
    uint32_t file_count() const;
    uint32_t used_capacity() const;
    // A file of `size` zero bytes, after the others.
    void create_file(const std::string &name, uint8_t type, uint16_t access, uint32_t time, uint32_t size);
    void delete_file(const FileInfo &file);
    void delete_all_files();
    // Ranges are the caller's to check against the file's size.
    void read_file(const FileInfo &file, uint32_t offset, size_t length, Bytes &out) const;
    void write_file(const FileInfo &file, uint32_t offset, const uint8_t *data, size_t length, uint32_t time);
    Bytes file_contents(const FileInfo &file) const;

    // ---- the pieces of a staged HMAC's message ----
    void add_hmac_piece(const uint8_t *data, size_t size);
    Bytes hmac_message() const;
    void drop_hmac_pieces();

    // ---- the transcript: one JSON line per request, the oldest dropped past its limit ----
    void append_transcript(const std::string &line);
    // Drops the oldest lines, at most `max_lines` of them, while the transcript is over its limit.
    void trim_transcript(uint32_t max_lines);
    std::vector<std::string> transcript() const;
    void clear_transcript();

    // What the lock loses when its power goes: sessions, the pending login,
    // link buffers, the staged HMAC, the last HID reply.
    void power_off();

    // Checks every row the lock holds, for a lock that is about to be listed or opened.
    void check_whole() const;

    // The whole state, files and their contents included; and back, writing
    // only the parts that differ.
    LockState snapshot() const;
    void assign(const LockState &state);

    // Writes back the parts the call changed; the caller commits.
    void save();

private:
    std::vector<LockFileEntry> all_files() const;

    Database &db_;
    mutable Part<Identity> identity_;
    mutable Part<Pins> pins_;
    mutable Part<ProgramSwitch> switch_;
    mutable Part<Capacity> capacity_;
    mutable Part<Session> session_;
    mutable Part<PendingLogin> login_;
    mutable Part<HidLink> hid_;
    mutable Part<LastHidReply> last_reply_;
    mutable Part<HmacStage> hmac_;
    mutable Part<Faults> faults_;
    mutable Part<Counters> counters_;
};

// Makes the tables of a new lock in an empty database and writes `state` into them.
void initialise_lock(Database &db, const LockState &state);

} // namespace vksim

#endif
