// Where simulated locks live and how one lock file is held.
//
//   $VELKOR_SIM_DIR/NAME.vklock              a plugged lock
//   $VELKOR_SIM_DIR/drawer/NAME.vklock       an unplugged lock
//   $VELKOR_SIM_DIR/transcripts/NAME.jsonl   its transcript, plugged or not
//
// Plugging and unplugging rename the file, so its inode and any flock on it
// survive; state is always written in place under an exclusive flock.
#ifndef VELKOR_SIM_STORE_H
#define VELKOR_SIM_STORE_H

#include "sim_port.h"
#include "sim_state.h"

#include <optional>
#include <string>
#include <vector>

namespace vksim {

constexpr const char *kLockFileExtension = SIM_LOCK_FILE_SUFFIX;
constexpr size_t kMaxLockName = 64;

// 1 to 64 of A-Z a-z 0-9 . _ -, starting with a letter or digit, no "..".
bool valid_lock_name(const std::string &name);

class SimDir {
public:
    explicit SimDir(std::string root) : root_(std::move(root)) {}
    // From VELKOR_SIM_DIR; nothing when the variable is unset or empty.
    static std::optional<SimDir> from_environment();

    const std::string &root() const { return root_; }
    std::string plugged_path(const std::string &name) const;
    std::string drawer_path(const std::string &name) const;
    std::string transcript_path(const std::string &name) const;
    std::string drawer() const { return root_ + "/drawer"; }

    // Creates the directory and its subdirectories when missing.
    bool ensure_layout(std::string &error) const;
    // Names of the plugged (or unplugged) locks, sorted.
    std::vector<std::string> names(bool plugged) const;

private:
    std::string root_;
};

// An open file descriptor, closed on destruction.
class UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : fd_(fd) {}
    UniqueFd(UniqueFd &&other) noexcept : fd_(other.release()) {}
    UniqueFd &operator=(UniqueFd &&other) noexcept;
    UniqueFd(const UniqueFd &) = delete;
    UniqueFd &operator=(const UniqueFd &) = delete;
    ~UniqueFd();

    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    int release();

private:
    int fd_ = -1;
};

// flock held for the guard's lifetime.
class FileLock {
public:
    FileLock(int fd, bool exclusive);
    ~FileLock();
    FileLock(const FileLock &) = delete;
    FileLock &operator=(const FileLock &) = delete;
    bool held() const { return held_; }

private:
    int fd_;
    bool held_;
};

// Whole-file helpers that retry interrupted calls; false (with errno) on failure.
bool write_all(int fd, const void *data, size_t size);
bool read_whole_file(const std::string &path, std::string &text);

// Whether `path` currently names the file open as `fd`.
bool same_file(int fd, const std::string &path);

// Read and write the whole state of an open lock file (caller holds the flock).
bool read_state(int fd, LockState &state);
bool write_state(int fd, const LockState &state);

// A lock file found by name and held under an exclusive flock, wherever it is.
struct HeldLock {
    UniqueFd fd;
    std::optional<FileLock> lock;
    bool plugged = false;
};

enum class StoreError { none, not_found, exists, io };

// Finds NAME (plugged or in the drawer), opens and flocks it, and makes sure
// it is still where it was found once the flock is held.
StoreError hold_lock(const SimDir &dir, const std::string &name, HeldLock &held);

StoreError create_lock_file(const SimDir &dir, const std::string &name, const LockState &state);
// Moves a lock between the directory and the drawer.
StoreError move_lock(const SimDir &dir, const std::string &name, bool plug);
StoreError remove_lock(const SimDir &dir, const std::string &name, bool plugged);

} // namespace vksim

#endif
