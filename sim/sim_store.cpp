#include "sim_store.h"

#include "sim_state_codec.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vksim {

namespace {

constexpr off_t kMaxStateFile = 16 * 1024 * 1024;

bool ends_with(const std::string &text, const std::string &suffix) {
    return text.size() >= suffix.size() &&
           text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

bool make_dir(const std::string &path, std::string &error) {
    if (mkdir(path.c_str(), 0777) == 0 || errno == EEXIST)
        return true;
    error = "cannot create " + path;
    return false;
}

StoreError rename_no_replace(const std::string &from, const std::string &to) {
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return StoreError::none;
    if (errno == ENOENT)
        return StoreError::not_found;
    return errno == EEXIST ? StoreError::exists : StoreError::io;
}

} // namespace

bool valid_lock_name(const std::string &name) {
    if (name.empty() || name.size() > kMaxLockName || name.find("..") != std::string::npos)
        return false;
    const auto allowed = [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
               c == '_' || c == '-';
    };
    const char first = name[0];
    return std::all_of(name.begin(), name.end(), allowed) && first != '.' && first != '_' && first != '-';
}

std::optional<SimDir> SimDir::from_environment() {
    const char *root = std::getenv("VELKOR_SIM_DIR");
    if (root == nullptr || *root == '\0')
        return std::nullopt;
    return SimDir(root);
}

std::string SimDir::plugged_path(const std::string &name) const {
    return root_ + "/" + name + kLockFileExtension;
}
std::string SimDir::drawer_path(const std::string &name) const {
    return drawer() + "/" + name + kLockFileExtension;
}
std::string SimDir::transcript_path(const std::string &name) const {
    return root_ + "/transcripts/" + name + ".jsonl";
}

bool SimDir::ensure_layout(std::string &error) const {
    return make_dir(root_, error) && make_dir(drawer(), error) && make_dir(root_ + "/transcripts", error);
}

std::vector<std::string> SimDir::names(bool plugged) const {
    std::vector<std::string> names;
    DIR *d = opendir((plugged ? root_ : drawer()).c_str());
    if (d == nullptr)
        return names;
    const std::string extension = kLockFileExtension;
    while (const dirent *entry = readdir(d)) {
        const std::string file = entry->d_name;
        if (!ends_with(file, extension))
            continue;
        const std::string name = file.substr(0, file.size() - extension.size());
        if (valid_lock_name(name))
            names.push_back(name);
    }
    closedir(d);
    std::sort(names.begin(), names.end());
    return names;
}

UniqueFd &UniqueFd::operator=(UniqueFd &&other) noexcept {
    if (this != &other) {
        if (fd_ >= 0)
            close(fd_);
        fd_ = other.release();
    }
    return *this;
}

UniqueFd::~UniqueFd() {
    if (fd_ >= 0)
        close(fd_);
}

int UniqueFd::release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
}

FileLock::FileLock(int fd, bool exclusive) : fd_(fd) {
    int rc;
    do {
        rc = flock(fd_, exclusive ? LOCK_EX : LOCK_SH);
    } while (rc != 0 && errno == EINTR);
    held_ = rc == 0;
}

FileLock::~FileLock() {
    if (held_)
        flock(fd_, LOCK_UN);
}

bool write_all(int fd, const void *data, size_t size) {
    const auto *p = static_cast<const uint8_t *>(data);
    while (size > 0) {
        const ssize_t n = write(fd, p, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

bool read_whole_file(const std::string &path, std::string &text) {
    UniqueFd fd(open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd.valid())
        return false;
    char buffer[65536];
    for (;;) {
        const ssize_t n = read(fd.get(), buffer, sizeof buffer);
        if (n == 0)
            return true;
        if (n < 0 && errno != EINTR)
            return false;
        if (n > 0)
            text.append(buffer, static_cast<size_t>(n));
    }
}

bool same_file(int fd, const std::string &path) {
    struct stat open_file {};
    struct stat named {};
    return fstat(fd, &open_file) == 0 && stat(path.c_str(), &named) == 0 &&
           open_file.st_dev == named.st_dev && open_file.st_ino == named.st_ino;
}

bool read_state(int fd, LockState &state) {
    struct stat st {};
    if (fstat(fd, &st) != 0 || st.st_size > kMaxStateFile)
        return false;
    Bytes data(static_cast<size_t>(st.st_size));
    size_t done = 0;
    while (done < data.size()) {
        const ssize_t n = pread(fd, data.data() + done, data.size() - done, static_cast<off_t>(done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += static_cast<size_t>(n);
    }
    const bool ok = done == data.size() && decode_state(data.data(), data.size(), state);
    wipe(data);
    return ok;
}

bool write_state(int fd, const LockState &state) {
    Bytes data = encode_state(state);
    const bool ok = lseek(fd, 0, SEEK_SET) == 0 && write_all(fd, data.data(), data.size()) &&
                    ftruncate(fd, static_cast<off_t>(data.size())) == 0;
    wipe(data);
    return ok;
}

StoreError hold_lock(const SimDir &dir, const std::string &name, HeldLock &held) {
    // A plug or unplug may move the file between open and flock; look again then.
    for (int attempt = 0; attempt < 8; ++attempt) {
        bool plugged = true;
        std::string path = dir.plugged_path(name);
        UniqueFd fd(open(path.c_str(), O_RDWR | O_CLOEXEC));
        if (!fd.valid() && errno == ENOENT) {
            plugged = false;
            path = dir.drawer_path(name);
            fd = UniqueFd(open(path.c_str(), O_RDWR | O_CLOEXEC));
        }
        if (!fd.valid())
            return errno == ENOENT ? StoreError::not_found : StoreError::io;
        held.lock.reset();
        held.fd = std::move(fd);
        held.lock.emplace(held.fd.get(), true);
        if (!held.lock->held())
            return StoreError::io;
        if (same_file(held.fd.get(), path)) {
            held.plugged = plugged;
            return StoreError::none;
        }
    }
    held.lock.reset();
    return StoreError::io;
}

StoreError create_lock_file(const SimDir &dir, const std::string &name, const LockState &state) {
    std::string error;
    if (!dir.ensure_layout(error))
        return StoreError::io;
    struct stat st {};
    if (stat(dir.plugged_path(name).c_str(), &st) == 0 || stat(dir.drawer_path(name).c_str(), &st) == 0)
        return StoreError::exists;
    // Written whole under a hidden name first, so the lock arrives complete.
    const std::string temp = dir.drawer() + "/." + name + ".new." + std::to_string(getpid());
    StoreError result = StoreError::io;
    {
        UniqueFd fd(open(temp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
        if (!fd.valid())
            return StoreError::io;
        if (write_state(fd.get(), state))
            result = rename_no_replace(temp, dir.plugged_path(name));
    }
    if (result != StoreError::none)
        unlink(temp.c_str());
    return result;
}

StoreError move_lock(const SimDir &dir, const std::string &name, bool plug) {
    return plug ? rename_no_replace(dir.drawer_path(name), dir.plugged_path(name))
                : rename_no_replace(dir.plugged_path(name), dir.drawer_path(name));
}

StoreError remove_lock(const SimDir &dir, const std::string &name, bool plugged) {
    const std::string path = plugged ? dir.plugged_path(name) : dir.drawer_path(name);
    if (unlink(path.c_str()) != 0)
        return errno == ENOENT ? StoreError::not_found : StoreError::io;
    unlink(dir.transcript_path(name).c_str());
    return StoreError::none;
}

} // namespace vksim
