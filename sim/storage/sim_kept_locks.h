// Connections of locks this process closed, kept for its next open of the
// same lock: opening one (configuring it, reading the schema, preparing
// statements, and folding the WAL back into the file at the close) costs far
// more than a call on it. Each kept connection is handed to one opener at a
// time. No thread of its own watches them (a library's thread would be
// running whenever its program forks): a connection unused for the keeping
// time (5 s) is closed at the process's next open or close of a lock, the
// oldest when too many are kept, and all when the process exits. A child of a
// fork closes the ones it inherited before it opens a lock, so that it never
// works with what SQLite knew of its parent's locks.
#ifndef VELKOR_SIM_KEPT_LOCKS_H
#define VELKOR_SIM_KEPT_LOCKS_H

#include "storage/sim_store.h"

#include <chrono>
#include <memory>
#include <string>

namespace vksim {

// The kept connection of the lock file that the store name `stored` leads to
// as `file`, if there is one; kept connections of other files under that name
// (a lock removed and made again) are closed.
std::unique_ptr<OpenLock> take_kept_lock(const std::string &stored, const FileId &file);
void keep_lock(std::unique_ptr<OpenLock> lock);

// How long an unused connection is kept; tests shorten it. Connections kept
// longer are closed before it returns; with 0, none is kept.
void set_lock_keeping_time(std::chrono::milliseconds time);

} // namespace vksim

#endif
