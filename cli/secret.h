#ifndef VELKOR_CLI_SECRET_H
#define VELKOR_CLI_SECRET_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

// Bytes that must not outlive their use: PINs, the login value, seeds, key-file contents. Held in
// one allocation that never grows (so no copy is left behind), always followed by a zero byte so
// the lock API can take PINs as strings, and wiped when dropped.
class Secret {
public:
    Secret() = default;
    explicit Secret(size_t capacity);
    ~Secret();
    Secret(Secret &&other) noexcept;
    Secret &operator=(Secret &&other) noexcept;
    Secret(const Secret &) = delete;
    Secret &operator=(const Secret &) = delete;

    const uint8_t *data() const { return bytes_.get(); }
    uint8_t *data() { return bytes_.get(); }
    const char *text() const { return reinterpret_cast<const char *>(bytes_.get()); }
    size_t size() const { return size_; }
    size_t capacity() const { return capacity_; }
    bool empty() const { return size_ == 0; }
    // Within the capacity; the bytes past the new size are wiped.
    void resize(size_t size);
    bool operator==(const Secret &other) const;
    bool operator!=(const Secret &other) const { return !(*this == other); }

private:
    void wipe();

    std::unique_ptr<uint8_t[]> bytes_;
    size_t size_ = 0;
    size_t capacity_ = 0;
};

// The most bytes a PIN file, variable or prompt may hold; PINs have 8 or 24 characters.
constexpr size_t kMaxPinBytes = 64;

// A whole file, at most maxBytes (else Failure::usage). Works for pipes such as <(...) too.
Secret readSecretFile(const std::string &path, size_t maxBytes);

// A file of one line, as PINs, seeds and login values are kept: its bytes without the line end
// ("\n" or "\r\n") at their end; at most maxBytes besides it.
Secret readLineFile(const std::string &path, size_t maxBytes);

// A PIN file: readLineFile with at most kMaxPinBytes. Warns on stderr when other users may read
// the file (the file is read all the same: the PIN has been exposed already).
Secret readPinFile(const std::string &path);
// readPinFile's form for callers that give the limit; maxBytes is at most kMaxPinBytes.
Secret readPinFileOf(const std::string &path, size_t maxBytes);

// The variable's value, which is then wiped from the environment; nothing when unset.
bool takeSecretVariable(const char *name, Secret &secret);

// Whether the program can ask on a terminal (it has one to talk to).
bool canPrompt();

// Asks on the terminal without echo; Failure::usage without a terminal.
Secret promptSecret(const std::string &prompt);

// Asks a question on the terminal (with echo); true for "y" or "yes" in any case, false for anything
// else, end of input included. Failure::usage without a terminal.
bool askYes(const std::string &question);

#endif
