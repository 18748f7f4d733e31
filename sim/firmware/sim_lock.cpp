#include "firmware/sim_lock.h"

#include <sqlite3.h>

namespace vksim {

namespace {

constexpr uint32_t kMinHidFrame = 14; // header and check
// Trimming the transcript drops at most this many of its oldest lines per
// new one, so that no call waits on it; the lines are short, so it keeps up.
constexpr uint32_t kMaxLinesDroppedPerAppend = 8;
constexpr size_t kMaxTranscriptLine = 64 * 1024;

void damaged_unless(bool condition) {
    if (!condition) {
        throw DbError(DbFault::damaged);
    }
}

// Runs an update of a single-row table: the row must be there.
void update_row(Database &db, Statement &update) {
    update.run();
    damaged_unless(db.changes() == 1);
}

template <size_t N> void read_array(const Statement &row, int column, std::array<uint8_t, N> &out) {
    row.blob_into(column, out.data(), N);
}

FileInfo file_info_of(const Statement &row) {
    FileInfo file;
    file.slot = row.integer(0, 1, INT64_MAX);
    file.name = row.blob_text(1, kMaxFileName);
    file.type = row.number<uint8_t>(2, kKeyFile);
    file.access = row.number<uint16_t>(3, 2);
    file.time = row.number<uint32_t>(4);
    file.size = row.number<uint32_t>(5, kMaxCapacity);
    // Every file has its contents, exactly as long as the file; a name is text without NUL.
    damaged_unless(!file.name.empty() && file.name.find('\0') == std::string::npos && !row.is_null(6) &&
                   row.integer(6, 0, kMaxCapacity) == file.size);
    return file;
}

constexpr char kFileColumns[] = "f.slot, f.name, f.type, f.access, f.time, f.size, length(c.data)";

} // namespace

bool operator==(const Capacity &a, const Capacity &b) {
    return a.bytes == b.bytes;
}

// ---- the parts, one row each ------------------------------------------------------

namespace parts {

void read(Database &db, Identity &value) {
    // Lengths are checked before a value is read, so that a file may not make it read a large one.
    InUse row(
        db.statement("SELECT pid, family, links, serial, production_date, firmware_version, login_value "
                     "FROM identity WHERE id = 1 AND length(serial) = 16 AND length(login_value) <= 32"));
    damaged_unless(row->step());
    value.pid = row->number<uint32_t>(0);
    value.family = row->number<uint8_t>(1, 3);
    value.links = static_cast<uint8_t>(row->integer(2, kLinkHid, kLinkBoth));
    read_array(*row, 3, value.serial);
    value.production_date = row->number<uint32_t>(4);
    value.firmware_version = row->number<uint32_t>(5);
    value.login_value = row->blob_text(6, kMaxLoginValue);
}

void write(Database &db, const Identity &value) {
    Statement &update =
        db.statement("UPDATE identity SET pid = ?1, family = ?2, links = ?3, serial = ?4, "
                     "production_date = ?5, firmware_version = ?6, login_value = ?7 WHERE id = 1");
    update.bind(1, value.pid)
        .bind(2, value.family)
        .bind(3, value.links)
        .bind(4, value.serial.data(), value.serial.size())
        .bind(5, value.production_date)
        .bind(6, value.firmware_version)
        .bind(7, value.login_value.data(), value.login_value.size());
    update_row(db, update);
}

void read(Database &db, Pins &value) {
    InUse row(db.statement("SELECT user_pin, user_retry_limit, user_tries_left, developer_pin, "
                           "developer_retry_limit, developer_tries_left, developer_changed FROM pins "
                           "WHERE id = 1 AND length(user_pin) <= 24 AND length(developer_pin) <= 24"));
    damaged_unless(row->step());
    value.user.value = row->blob_text(0, kMaxPinLength);
    value.user.retry_limit = row->number<uint16_t>(1);
    value.user.tries_left = row->number<uint16_t>(2);
    value.developer.value = row->blob_text(3, kMaxPinLength);
    value.developer.retry_limit = row->number<uint16_t>(4);
    value.developer.tries_left = row->number<uint16_t>(5);
    value.developer_changed = row->flag(6);
}

void write(Database &db, const Pins &value) {
    Statement &update =
        db.statement("UPDATE pins SET user_pin = ?1, user_retry_limit = ?2, user_tries_left = ?3, "
                     "developer_pin = ?4, developer_retry_limit = ?5, developer_tries_left = ?6, "
                     "developer_changed = ?7 WHERE id = 1");
    update.bind(1, value.user.value.data(), value.user.value.size())
        .bind(2, value.user.retry_limit)
        .bind(3, value.user.tries_left)
        .bind(4, value.developer.value.data(), value.developer.value.size())
        .bind(5, value.developer.retry_limit)
        .bind(6, value.developer.tries_left)
        .bind(7, value.developer_changed ? 1 : 0);
    update_row(db, update);
}

void read(Database &db, ProgramSwitch &value) {
    InUse row(db.statement("SELECT switch_value FROM program WHERE id = 1"));
    damaged_unless(row->step());
    value.value = row->number<uint8_t>(0);
}

void write(Database &db, const ProgramSwitch &value) {
    Statement &update = db.statement("UPDATE program SET switch_value = ?1 WHERE id = 1");
    update.bind(1, value.value);
    update_row(db, update);
}

void read(Database &db, Capacity &value) {
    InUse row(db.statement("SELECT capacity FROM filesystem WHERE id = 1"));
    damaged_unless(row->step());
    value.bytes = row->number<uint32_t>(0, kMaxCapacity);
}

void write(Database &db, const Capacity &value) {
    Statement &update = db.statement("UPDATE filesystem SET capacity = ?1 WHERE id = 1");
    update.bind(1, value.bytes);
    update_row(db, update);
}

void read(Database &db, Session &value) {
    InUse row(
        db.statement("SELECT logins, key, verified_pin FROM session WHERE id = 1 AND length(key) = 16"));
    damaged_unless(row->step());
    value.logins = row->number<uint32_t>(0);
    read_array(*row, 1, value.key);
    value.verified_pin = row->number<uint8_t>(2, 2);
}

void write(Database &db, const Session &value) {
    Statement &update =
        db.statement("UPDATE session SET logins = ?1, key = ?2, verified_pin = ?3 WHERE id = 1");
    update.bind(1, value.logins).bind(2, value.key.data(), value.key.size()).bind(3, value.verified_pin);
    update_row(db, update);
}

void read(Database &db, PendingLogin &value) {
    InUse row(db.statement("SELECT active, salt, secret, client_public, server_public FROM pending_login "
                           "WHERE id = 1 AND length(salt) = 10 AND length(secret) = 32 "
                           "AND length(client_public) = 128 AND length(server_public) = 128"));
    damaged_unless(row->step());
    value.active = row->flag(0);
    read_array(*row, 1, value.salt);
    read_array(*row, 2, value.secret);
    read_array(*row, 3, value.client_public);
    read_array(*row, 4, value.server_public);
}

void write(Database &db, const PendingLogin &value) {
    Statement &update = db.statement("UPDATE pending_login SET active = ?1, salt = ?2, secret = ?3, "
                                     "client_public = ?4, server_public = ?5 WHERE id = 1");
    update.bind(1, value.active ? 1 : 0)
        .bind(2, value.salt.data(), value.salt.size())
        .bind(3, value.secret.data(), value.secret.size())
        .bind(4, value.client_public.data(), value.client_public.size())
        .bind(5, value.server_public.data(), value.server_public.size());
    update_row(db, update);
}

void read(Database &db, HidLink &value) {
    InUse row(db.statement("SELECT phase, rx_expected, rx, tx, tx_read FROM hid_link "
                           "WHERE id = 1 AND length(rx) <= 4096 AND length(tx) <= 4096"));
    damaged_unless(row->step());
    value.phase = static_cast<HidLink::Phase>(row->number<uint8_t>(0, 3));
    value.rx_expected = row->number<uint32_t>(1, kMaxHidFrame);
    value.rx = row->blob(2, kMaxHidFrame);
    value.tx = row->blob(3, kMaxHidFrame);
    value.tx_read = row->number<uint32_t>(4, kMaxHidFrame);
    damaged_unless(value.rx.size() <= value.rx_expected && value.tx_read <= value.tx.size() &&
                   (value.phase != HidLink::Phase::receiving || value.rx_expected >= kMinHidFrame));
}

void write(Database &db, const HidLink &value) {
    Statement &update = db.statement(
        "UPDATE hid_link SET phase = ?1, rx_expected = ?2, rx = ?3, tx = ?4, tx_read = ?5 WHERE id = 1");
    update.bind(1, static_cast<int64_t>(value.phase))
        .bind(2, value.rx_expected)
        .bind(3, value.rx)
        .bind(4, value.tx)
        .bind(5, value.tx_read);
    update_row(db, update);
}

void read(Database &db, LastHidReply &value) {
    InUse row(db.statement("SELECT valid, thread, sequence, request_digest, frame, request, class, code, "
                           "encrypted, status FROM hid_last_reply "
                           "WHERE id = 1 AND length(request_digest) = 32 AND length(frame) <= 4096"));
    damaged_unless(row->step());
    value.valid = row->flag(0);
    value.thread = row->number<uint32_t>(1);
    value.sequence = row->number<uint16_t>(2);
    read_array(*row, 3, value.request_digest);
    value.frame = row->blob(4, kMaxHidFrame);
    value.request = static_cast<uint64_t>(row->integer(5, 0, INT64_MAX));
    damaged_unless(row->is_null(6) == row->is_null(7));
    value.command.reset();
    if (!row->is_null(6)) {
        value.command = std::array<uint8_t, 2>{row->number<uint8_t>(6), row->number<uint8_t>(7)};
    }
    value.encrypted = row->flag(8);
    value.status.reset();
    if (!row->is_null(9)) {
        value.status = row->number<uint16_t>(9);
    }
}

void write(Database &db, const LastHidReply &value) {
    Statement &update = db.statement(
        "UPDATE hid_last_reply SET valid = ?1, thread = ?2, sequence = ?3, request_digest = ?4, "
        "frame = ?5, request = ?6, class = ?7, code = ?8, encrypted = ?9, status = ?10 WHERE id = 1");
    update.bind(1, value.valid ? 1 : 0)
        .bind(2, value.thread)
        .bind(3, value.sequence)
        .bind(4, value.request_digest.data(), value.request_digest.size())
        .bind(5, value.frame)
        .bind(6, static_cast<int64_t>(std::min<uint64_t>(value.request, INT64_MAX)))
        .bind(9, value.encrypted ? 1 : 0);
    if (value.command) {
        update.bind(7, (*value.command)[0]).bind(8, (*value.command)[1]);
    } else {
        update.bind_null(7).bind_null(8);
    }
    if (value.status) {
        update.bind(10, *value.status);
    } else {
        update.bind_null(10);
    }
    update_row(db, update);
}

void read(Database &db, HmacStage &value) {
    InUse row(db.statement("SELECT active, sender_link, sender, key_name, length FROM hmac_stage "
                           "WHERE id = 1 AND length(key_name) <= 16"));
    damaged_unless(row->step());
    value.active = row->flag(0);
    value.sender.link = static_cast<LinkKind>(row->integer(1, 0, 1));
    value.sender.id = static_cast<uint64_t>(row->integer(2, 0, INT64_MAX));
    value.key_name = row->blob_text(3, kMaxFileName);
    value.length = row->number<uint32_t>(4, kMaxStagedMessage);
}

void write(Database &db, const HmacStage &value) {
    Statement &update = db.statement("UPDATE hmac_stage SET active = ?1, sender_link = ?2, sender = ?3, "
                                     "key_name = ?4, length = ?5 WHERE id = 1");
    update.bind(1, value.active ? 1 : 0)
        .bind(2, static_cast<int64_t>(value.sender.link))
        .bind(3, static_cast<int64_t>(value.sender.id & INT64_MAX))
        .bind(4, value.key_name.data(), value.key_name.size())
        .bind(5, value.length);
    update_row(db, update);
}

void read(Database &db, Faults &value) {
    InUse row(db.statement(
        "SELECT drops, corrupt, status_word, status_count, vanish, latency_ms FROM faults WHERE id = 1"));
    damaged_unless(row->step());
    value.drop = row->number<uint32_t>(0);
    value.corrupt = row->number<uint32_t>(1);
    value.status_word = row->number<uint16_t>(2);
    value.status_count = row->number<uint32_t>(3);
    value.vanish = row->flag(4);
    value.latency_ms = row->number<uint32_t>(5, 60000);
}

void write(Database &db, const Faults &value) {
    Statement &update = db.statement("UPDATE faults SET drops = ?1, corrupt = ?2, status_word = ?3, "
                                     "status_count = ?4, vanish = ?5, latency_ms = ?6 WHERE id = 1");
    update.bind(1, value.drop)
        .bind(2, value.corrupt)
        .bind(3, value.status_word)
        .bind(4, value.status_count)
        .bind(5, value.vanish ? 1 : 0)
        .bind(6, value.latency_ms);
    update_row(db, update);
}

void read(Database &db, Counters &value) {
    InUse row(
        db.statement("SELECT requests, interleaved, plug_generation, transcript_bytes, transcript_limit "
                     "FROM counters WHERE id = 1"));
    damaged_unless(row->step());
    value.requests = static_cast<uint64_t>(row->integer(0, 0, INT64_MAX));
    value.interleaved = static_cast<uint64_t>(row->integer(1, 0, INT64_MAX));
    value.plug_generation = row->number<uint32_t>(2);
    value.transcript_bytes = row->number<uint32_t>(3);
    value.transcript_limit = static_cast<uint32_t>(row->integer(4, kMinTranscriptLimit, INT32_MAX));
}

void write(Database &db, const Counters &value) {
    Statement &update =
        db.statement("UPDATE counters SET requests = ?1, interleaved = ?2, plug_generation = ?3, "
                     "transcript_bytes = ?4, transcript_limit = ?5 WHERE id = 1");
    update.bind(1, static_cast<int64_t>(std::min<uint64_t>(value.requests, INT64_MAX)))
        .bind(2, static_cast<int64_t>(std::min<uint64_t>(value.interleaved, INT64_MAX)))
        .bind(3, value.plug_generation)
        .bind(4, value.transcript_bytes)
        .bind(5, value.transcript_limit);
    update_row(db, update);
}

} // namespace parts

// ---- Lock ---------------------------------------------------------------------------

Lock::Lock(Database &db, SchemaCheck &schema) : db_(db) {
    schema.ensure(db);
}

void Lock::save() {
    identity_.save(db_);
    pins_.save(db_);
    switch_.save(db_);
    capacity_.save(db_);
    session_.save(db_);
    login_.save(db_);
    hid_.save(db_);
    last_reply_.save(db_);
    hmac_.save(db_);
    faults_.save(db_);
    counters_.save(db_);
}

std::optional<FileInfo> Lock::find_file(const std::string &name) const {
    static const std::string sql =
        std::string("SELECT ") + kFileColumns +
        " FROM files f LEFT JOIN file_contents c ON c.slot = f.slot WHERE f.name = ?1";
    InUse row(db_.statement(sql.c_str()));
    row->bind(1, name.data(), name.size());
    if (!row->step()) {
        return std::nullopt;
    }
    return file_info_of(*row);
}

std::optional<FileInfo> Lock::file_at(uint32_t index) const {
    static const std::string sql =
        std::string("SELECT ") + kFileColumns +
        " FROM files f LEFT JOIN file_contents c ON c.slot = f.slot ORDER BY f.slot LIMIT 1 OFFSET ?1";
    InUse row(db_.statement(sql.c_str()));
    row->bind(1, index);
    if (!row->step()) {
        return std::nullopt;
    }
    return file_info_of(*row);
}

uint32_t Lock::file_count() const {
    InUse row(db_.statement("SELECT count(*) FROM files"));
    damaged_unless(row->step());
    return static_cast<uint32_t>(row->integer(0, 0, kMaxFiles));
}

uint32_t Lock::used_capacity() const {
    InUse row(db_.statement("SELECT coalesce(sum(size), 0) FROM files"));
    damaged_unless(row->step());
    // Files never take more than the capacity, unless the lock was not made here.
    return static_cast<uint32_t>(row->integer(0, 0, capacity()));
}

void Lock::create_file(const std::string &name, uint8_t type, uint16_t access, uint32_t time, uint32_t size) {
    Statement &add =
        db_.statement("INSERT INTO files (name, type, access, time, size) VALUES (?1, ?2, ?3, ?4, ?5)");
    add.bind(1, name.data(), name.size()).bind(2, type).bind(3, access).bind(4, time).bind(5, size);
    add.run();
    Statement &contents = db_.statement("INSERT INTO file_contents (slot, data) VALUES (?1, zeroblob(?2))");
    contents.bind(1, db_.last_insert_rowid()).bind(2, size);
    contents.run();
}

void Lock::delete_file(const FileInfo &file) {
    // secure_delete overwrites the freed pages: a deleted key file leaves nothing.
    db_.statement("DELETE FROM file_contents WHERE slot = ?1").bind(1, file.slot).run();
    db_.statement("DELETE FROM files WHERE slot = ?1").bind(1, file.slot).run();
}

void Lock::delete_all_files() {
    db_.statement("DELETE FROM file_contents").run();
    db_.statement("DELETE FROM files").run();
}

namespace {

// Incremental blob I/O touches only the pages of the range, wherever in a
// large file it lies. The handle is closed at once: an open one would keep
// the transaction's snapshot alive.
class FileBlob {
public:
    FileBlob(Database &db, const FileInfo &file, bool write) {
        const int rc =
            sqlite3_blob_open(db.handle(), "main", "file_contents", "data", file.slot, write ? 1 : 0, &blob_);
        if (rc != SQLITE_OK) {
            sqlite3_blob_close(blob_);
            throw_db_error(rc == SQLITE_ERROR ? SQLITE_CORRUPT : rc);
        }
        damaged_unless(sqlite3_blob_bytes(blob_) == static_cast<int>(file.size));
    }
    ~FileBlob() { sqlite3_blob_close(blob_); }
    FileBlob(const FileBlob &) = delete;
    FileBlob &operator=(const FileBlob &) = delete;

    void read(uint32_t offset, uint8_t *out, size_t length) {
        check(sqlite3_blob_read(blob_, out, static_cast<int>(length), static_cast<int>(offset)));
    }
    void write(uint32_t offset, const uint8_t *data, size_t length) {
        check(sqlite3_blob_write(blob_, data, static_cast<int>(length), static_cast<int>(offset)));
    }

private:
    static void check(int rc) {
        if (rc != SQLITE_OK) {
            throw_db_error(rc);
        }
    }
    sqlite3_blob *blob_ = nullptr;
};

void check_range(const FileInfo &file, uint32_t offset, size_t length) {
    damaged_unless(static_cast<uint64_t>(offset) + length <= file.size && length <= INT32_MAX);
}

} // namespace

void Lock::read_file(const FileInfo &file, uint32_t offset, size_t length, Bytes &out) const {
    check_range(file, offset, length);
    out.resize(length);
    if (length != 0) {
        FileBlob(db_, file, false).read(offset, out.data(), length);
    }
}

void Lock::write_file(const FileInfo &file, uint32_t offset, const uint8_t *data, size_t length,
                      uint32_t time) {
    check_range(file, offset, length);
    if (length != 0) {
        FileBlob(db_, file, true).write(offset, data, length);
    }
    // The time lives in the file's description, apart from its contents, so
    // that stamping it does not rewrite them.
    db_.statement("UPDATE files SET time = ?1 WHERE slot = ?2").bind(1, time).bind(2, file.slot).run();
}

Bytes Lock::file_contents(const FileInfo &file) const {
    Bytes contents;
    read_file(file, 0, file.size, contents);
    return contents;
}

void Lock::add_hmac_piece(const uint8_t *data, size_t size) {
    db_.statement("INSERT INTO hmac_pieces (data) VALUES (?1)").bind(1, data, size).run();
}

Bytes Lock::hmac_message() const {
    Bytes message;
    InUse rows(db_.statement("SELECT data FROM hmac_pieces ORDER BY piece"));
    while (rows->step()) {
        const Bytes piece = rows->blob(0, kMaxStagedMessage - message.size());
        message.insert(message.end(), piece.begin(), piece.end());
    }
    return message;
}

void Lock::drop_hmac_pieces() {
    db_.statement("DELETE FROM hmac_pieces").run();
}

void Lock::append_transcript(const std::string &line) {
    db_.statement("INSERT INTO transcript (line) VALUES (?1)").bind_text(1, line).run();
    Counters &count = counters();
    count.transcript_bytes = static_cast<uint32_t>(
        std::min<uint64_t>(uint64_t{count.transcript_bytes} + line.size() + 1, UINT32_MAX));
    trim_transcript(kMaxLinesDroppedPerAppend);
}

void Lock::trim_transcript(uint32_t max_lines) {
    Counters &count = counters();
    Statement &drop_oldest = db_.statement(
        "DELETE FROM transcript WHERE entry = (SELECT min(entry) FROM transcript) RETURNING length(line)");
    for (uint32_t dropped = 0; dropped < max_lines && count.transcript_bytes > count.transcript_limit;
         ++dropped) {
        InUse oldest(drop_oldest);
        if (!oldest->step()) {
            count.transcript_bytes = 0; // nothing left to drop
            return;
        }
        const uint64_t size = static_cast<uint64_t>(oldest->integer(0, 0, INT32_MAX)) + 1;
        count.transcript_bytes -= static_cast<uint32_t>(std::min<uint64_t>(size, count.transcript_bytes));
    }
}

std::vector<std::string> Lock::transcript() const {
    std::vector<std::string> lines;
    InUse rows(db_.statement("SELECT length(line) <= 65536, CASE WHEN length(line) <= 65536 THEN line END "
                             "FROM transcript ORDER BY entry"));
    while (rows->step()) {
        damaged_unless(rows->flag(0));
        lines.push_back(rows->text(1, kMaxTranscriptLine));
    }
    return lines;
}

void Lock::clear_transcript() {
    db_.statement("DELETE FROM transcript").run();
    counters().transcript_bytes = 0;
}

void Lock::power_off() {
    session() = Session();
    pending_login() = PendingLogin();
    hid() = HidLink();
    last_hid_reply() = LastHidReply();
    hmac_stage() = HmacStage();
    drop_hmac_pieces();
}

void Lock::check_whole() const {
    identity();
    // No lock has a developer PIN of nothing, nor more tries left than its limit.
    const Pins &stored = pins();
    damaged_unless(!stored.developer.value.empty() && stored.user.tries_left <= stored.user.retry_limit &&
                   stored.developer.tries_left <= stored.developer.retry_limit);
    program_switch();
    const uint32_t bytes = capacity();
    session_.get(db_);
    login_.get(db_);
    hid_.get(db_);
    last_reply_.get(db_);
    hmac_.get(db_);
    faults_.get(db_);
    counters_.get(db_);
    // Every file described has contents of its size and a name of 1 to 16
    // bytes without NUL; no contents without a file; all within the capacity.
    InUse files(db_.statement(
        "SELECT count(*), coalesce(sum(f.size), 0), "
        "count(*) FILTER (WHERE typeof(f.name) != 'blob' OR length(f.name) NOT BETWEEN 1 AND 16 "
        "OR instr(f.name, x'00') > 0 "
        "OR f.type NOT BETWEEN 0 AND 2 OR f.access NOT BETWEEN 0 AND 2 OR f.time NOT BETWEEN 0 AND "
        "4294967295 "
        "OR f.size NOT BETWEEN 0 AND 4294967295 OR c.slot IS NULL OR typeof(c.data) != 'blob' "
        "OR length(c.data) != f.size), "
        "(SELECT count(*) FROM file_contents WHERE slot NOT IN (SELECT slot FROM files)), "
        "(SELECT coalesce(sum(length(data)), 0) FROM hmac_pieces) "
        "FROM files f LEFT JOIN file_contents c ON c.slot = f.slot"));
    damaged_unless(files->step());
    files->integer(0, 0, kMaxFiles);
    files->integer(1, 0, bytes);
    files->integer(2, 0, 0);
    files->integer(3, 0, 0);
    files->integer(4, 0, kMaxStagedMessage);
}

std::vector<LockFileEntry> Lock::all_files() const {
    std::vector<LockFileEntry> files;
    InUse rows(
        db_.statement("SELECT f.slot, f.name, f.type, f.access, f.time, f.size, length(c.data), c.data "
                      "FROM files f LEFT JOIN file_contents c ON c.slot = f.slot ORDER BY f.slot"));
    uint64_t used = 0;
    while (rows->step()) {
        damaged_unless(files.size() < kMaxFiles);
        const FileInfo info = file_info_of(*rows);
        used += info.size;
        damaged_unless(used <= capacity());
        files.push_back(
            LockFileEntry{info.name, info.type, info.access, info.time, rows->blob(7, info.size)});
    }
    return files;
}

LockState Lock::snapshot() const {
    LockState state;
    state.identity = identity();
    state.pins = pins();
    state.program = program_switch();
    state.fs.capacity = capacity();
    state.fs.files = all_files();
    state.session = session_.get(db_);
    state.login = login_.get(db_);
    state.hid = hid_.get(db_);
    state.faults = faults_.get(db_);
    state.counters = counters_.get(db_);
    return state;
}

void Lock::assign(const LockState &state) {
    identity() = state.identity;
    pins() = state.pins;
    program_switch() = state.program;
    capacity() = state.fs.capacity;
    session() = state.session;
    pending_login() = state.login;
    hid() = state.hid;
    faults() = state.faults;
    counters() = state.counters;
    if (all_files() == state.fs.files) {
        return;
    }
    delete_all_files();
    for (const LockFileEntry &file : state.fs.files) {
        create_file(file.name, file.type, file.access, file.time,
                    static_cast<uint32_t>(file.contents.size()));
        if (!file.contents.empty()) {
            write_file(*find_file(file.name), 0, file.contents.data(), file.contents.size(), file.time);
        }
    }
}

void initialise_lock(Database &db, const LockState &state) {
    create_lock_schema(db);
    SchemaCheck schema;
    Lock lock(db, schema);
    lock.assign(state);
    lock.save();
}

} // namespace vksim
