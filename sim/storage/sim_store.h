// Where simulated locks live, and how one is opened.
//
//   DIR/NAME.vklock          a plugged lock
//   DIR/drawer/NAME.vklock   an unplugged lock
//   DIR/.store/NAME.vklock   the same file, under the name SQLite opens it by
//
// A lock is one SQLite database in WAL mode. SQLite finds a database's WAL and
// shared-memory files by the name it opened the database under, and every
// connection, in every process, must find the same ones, also while a plug or
// unplug renames the lock. So SQLite always opens a lock by its store name,
// which never moves, and plugging and unplugging rename the visible name. Both
// are links to one file. A visible name whose store name is missing or leads
// to another file was not made here: that lock is damaged.
#ifndef VELKOR_SIM_STORE_H
#define VELKOR_SIM_STORE_H

#include "sim/sim_dir.h"
#include "sim/sim_port.h"
#include "sim/sim_state.h"
#include "storage/sim_db.h"
#include "storage/sim_schema.h"

#include <memory>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace vksim {

constexpr const char *kLockFileExtension = SIM_LOCK_FILE_SUFFIX;
constexpr size_t kMaxLockName = 64;

// 1 to 64 of A-Z a-z 0-9 . _ -, starting with a letter or digit, no "..".
bool valid_lock_name(const std::string &name);

// Which file a name leads to.
struct FileId {
    dev_t device = 0;
    ino_t inode = 0;
};
bool operator==(const FileId &a, const FileId &b);

// The file `path` names, when it is a regular file (symbolic links are not
// followed; nothing is opened, so a FIFO cannot block).
std::optional<FileId> regular_file(const std::string &path);

// `untrusted`: the simulator directory or the lock file belongs to another
// user, or others may write to it.
enum class StoreError { none, not_found, exists, damaged, busy, io, untrusted };

StoreError store_error_of(const DbError &error);

// A lock's database, open by its store name.
class OpenLock {
public:
    // Finds NAME, plugged or not, and opens its database. `damaged` when its
    // names do not lead to one regular file, the file is not a lock's, or
    // SQLite's files beside it are not regular files of their own; `untrusted`
    // when the directory or the file is not this user's (or root's) alone.
    // A connection this process kept from an earlier close of the same lock is
    // taken when it still leads to the lock's file.
    static StoreError open(const SimDir &dir, const std::string &name, std::unique_ptr<OpenLock> &opened);
    // Done with `lock`: its connection is kept for this process's next open of
    // the same lock (see sim_kept_locks.h).
    static void close(std::unique_ptr<OpenLock> lock);
    // Leaves the WAL and shared-memory files alone when the store name no
    // longer leads to this lock's file: they may be another lock's by now.
    ~OpenLock();
    OpenLock(const OpenLock &) = delete;
    OpenLock &operator=(const OpenLock &) = delete;

    Database &db() { return *db_; }
    SchemaCheck &schema() { return schema_; }
    // Whether the lock was plugged in when found.
    bool found_plugged() const { return plugged_; }
    // Whether the plugged name leads to this lock now.
    bool plugged_now(const SimDir &dir, const std::string &name) const;
    // The store name it was opened by.
    const std::string &stored() const { return stored_; }
    // Whether this connection is still of `file`, under the name it was opened by.
    bool leads_to(const FileId &file) const;

private:
    OpenLock(std::unique_ptr<Database> db, std::string stored, const FileId &file, bool plugged)
        : db_(std::move(db)), stored_(std::move(stored)), file_(file), plugged_(plugged) {}

    std::unique_ptr<Database> db_;
    SchemaCheck schema_;
    std::string stored_;
    FileId file_;
    bool plugged_;
};

// Makes a new lock, plugged in: written whole under a hidden name and linked
// into place, so that it arrives complete.
StoreError create_lock_file(const SimDir &dir, const std::string &name, const LockState &state);
// Moves a lock's visible name between the directory and the drawer.
StoreError move_lock(const SimDir &dir, const std::string &name, bool plug);
// Removes a lock, damaged or not.
StoreError remove_lock(const SimDir &dir, const std::string &name);

} // namespace vksim

#endif
