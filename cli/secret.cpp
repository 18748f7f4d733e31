/*
 * Holds secrets in fixed, zeroed buffers and gets them from files, environment variables and the
 * terminal. Secret allocates capacity plus one byte and keeps every byte from its size through
 * that extra byte at zero, so text() stays terminated; clearing goes through explicit_bzero so it
 * is not optimised away. The readers size the buffer one byte above their limit and treat a fill
 * beyond the limit as too long. Prompting turns echo off through EchoOff, whose signal handlers
 * restore the terminal when the prompt is interrupted.
 */
#include "secret.h"

#include "failure.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

// The () zero-initialises all capacity + 1 bytes, e.g. Secret(8) allocates 9 zero bytes.
Secret::Secret(size_t capacity) : bytes_(new uint8_t[capacity + 1]()), capacity_(capacity) {}

Secret::~Secret() {
    wipe();
}

// The source is left with a null buffer and zero size and capacity, so its destructor's wipe does
// nothing.
Secret::Secret(Secret &&other) noexcept
    : bytes_(std::move(other.bytes_)), size_(other.size_), capacity_(other.capacity_) {
    other.size_ = 0;
    other.capacity_ = 0;
}

Secret &Secret::operator=(Secret &&other) noexcept {
    if (this != &other) {
        wipe();
        bytes_ = std::move(other.bytes_);
        size_ = other.size_;
        capacity_ = other.capacity_;
        other.size_ = 0;
        other.capacity_ = 0;
    }
    return *this;
}

void Secret::wipe() {
    if (bytes_ != nullptr) {
        explicit_bzero(bytes_.get(), capacity_ + 1);
    }
}

// Clamps to the capacity, then zeroes from the new size through the terminating byte: with
// capacity 10, resize(4) wipes bytes 4 to 10, seven bytes.
void Secret::resize(size_t size) {
    if (size > capacity_) {
        size = capacity_;
    }
    if (bytes_ != nullptr) {
        explicit_bzero(bytes_.get() + size, capacity_ + 1 - size);
    }
    size_ = size;
}

bool Secret::operator==(const Secret &other) const {
    // Two empty secrets compare equal without their buffers, which may be null, being read.
    return size_ == other.size_ && (size_ == 0 || std::memcmp(data(), other.data(), size_) == 0);
}

namespace {

// Reads until end of file or until `secret` is full.
bool readAll(int descriptor, Secret &secret) {
    size_t got = 0;
    // Stops on end of input, a full buffer, or a read error other than EINTR, which is retried;
    // partial reads accumulate in got.
    while (got < secret.capacity()) {
        const ssize_t n = ::read(descriptor, secret.data() + got, secret.capacity() - got);
        if (n == 0) {
            break;
        }
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        got += static_cast<size_t>(n);
    }
    secret.resize(got);
    return true;
}

void dropLineEnd(Secret &secret) {
    size_t size = secret.size();
    if (size > 0 && secret.data()[size - 1] == '\n') {
        --size;
        // A \r is removed only when it precedes the final \n, so "1234\r\n" and "1234\n" both give
        // "1234" while a lone trailing \r stays.
        if (size > 0 && secret.data()[size - 1] == '\r') {
            --size;
        }
    }
    secret.resize(size);
}

} // namespace

Secret readSecretFile(const std::string &path, size_t maxBytes) {
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) {
        throw Failure::usage("cannot read " + path + ": " + std::strerror(errno));
    }
    struct stat info {};
    const bool regular = ::fstat(descriptor, &info) == 0 && S_ISREG(info.st_mode);
    // One byte beyond the limit tells a file that is too large.
    const size_t capacity = regular && static_cast<size_t>(info.st_size) < maxBytes
                                ? static_cast<size_t>(info.st_size) + 1
                                : maxBytes + 1;
    // For a regular 20-byte file with maxBytes 64 this holds 21 bytes, enough for the read to
    // reach end of file; for a pipe, or a file of 64 bytes or more, it holds 65, and filling all
    // 65 means too large.
    Secret secret(capacity);
    const bool read = readAll(descriptor, secret);
    // errno is saved before close can change it.
    const int readError = errno;
    ::close(descriptor);
    if (!read) {
        throw Failure::usage("cannot read " + path + ": " + std::strerror(readError));
    }
    if (secret.size() > maxBytes) {
        throw Failure::usage(path + " holds more than " + std::to_string(maxBytes) + " bytes");
    }
    return secret;
}

Secret readLineFile(const std::string &path, size_t maxBytes) {
    // Two extra bytes leave room for "\r\n": with maxBytes 64, a 64-byte line plus "\r\n" passes,
    // while 65 bytes plus "\n" fails once the line end is dropped.
    Secret line = readSecretFile(path, maxBytes + 2);
    dropLineEnd(line);
    if (line.size() > maxBytes) {
        throw Failure::usage(path + " holds more than " + std::to_string(maxBytes) + " bytes");
    }
    return line;
}

Secret readPinFile(const std::string &path) {
    return readPinFileOf(path, kMaxPinBytes);
}

Secret readPinFileOf(const std::string &path, size_t maxBytes) {
    Secret pin = readLineFile(path, std::min(maxBytes, kMaxPinBytes));
    struct stat info {};
    // Pipes and terminals are nobody else's to read.
    if (::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
        (info.st_mode & (S_IRGRP | S_IROTH)) != 0) {
        std::fprintf(stderr, "velkor-cli: warning: other users may read the PIN file %s (chmod go-r it)\n",
                     path.c_str());
    }
    return pin;
}

bool takeSecretVariable(const char *name, Secret &secret) {
    char *value = std::getenv(name);
    if (value == nullptr) {
        return false;
    }
    const size_t length = std::strlen(value);
    const bool fits = length <= kMaxPinBytes;
    if (fits) {
        // The copy is made only when the value fits; either way the value is wiped in place and
        // unset before a too-long value throws.
        secret = Secret(length);
        std::memcpy(secret.data(), value, length);
        secret.resize(length);
    }
    // The value stays in the process's environment block (and in /proc/PID/environ) until wiped.
    explicit_bzero(value, length);
    ::unsetenv(name);
    if (!fits) {
        throw Failure::usage(std::string(name) + " holds more than one PIN");
    }
    return true;
}

bool canPrompt() {
    const int terminal = ::open("/dev/tty", O_RDWR | O_CLOEXEC | O_NOCTTY);
    if (terminal < 0) {
        return false;
    }
    ::close(terminal);
    // Needs /dev/tty to open and stdin or stderr to be a terminal.
    return ::isatty(STDIN_FILENO) != 0 || ::isatty(STDERR_FILENO) != 0;
}

namespace {

// The terminal's settings while echo is off, for the signal handlers to put back.
int gPromptTerminal = -1;
struct termios gSavedTerminal;

// Puts back the saved settings, restores the signal's default disposition and raises it again, so
// the process gets that signal's usual effect with echo back on.
extern "C" void restoreTerminalAndDie(int signal) {
    ::tcsetattr(gPromptTerminal, TCSAFLUSH, &gSavedTerminal);
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

// Echo off for its lifetime, and back on even when the user interrupts.
class EchoOff {
public:
    explicit EchoOff(int terminal) : terminal_(terminal) {
        // If the settings cannot be read, nothing changes: no handlers are installed and active_
        // stays false.
        if (::tcgetattr(terminal, &gSavedTerminal) != 0) {
            return;
        }
        gPromptTerminal = terminal;
        for (const int signal : kSignals) {
            std::signal(signal, restoreTerminalAndDie);
        }
        struct termios quiet = gSavedTerminal;
        // Clearing ECHO hides the typed bytes; ECHONL still echoes the Enter so output continues
        // on the next line.
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        quiet.c_lflag |= ECHONL;
        active_ = ::tcsetattr(terminal, TCSAFLUSH, &quiet) == 0;
    }
    ~EchoOff() {
        if (active_) {
            ::tcsetattr(terminal_, TCSAFLUSH, &gSavedTerminal);
        }
        for (const int signal : kSignals) {
            std::signal(signal, SIG_DFL);
        }
        gPromptTerminal = -1;
    }
    EchoOff(const EchoOff &) = delete;
    EchoOff &operator=(const EchoOff &) = delete;

private:
    static constexpr int kSignals[] = {SIGINT, SIGTERM, SIGQUIT, SIGHUP, SIGTSTP};
    int terminal_;
    bool active_ = false;
};

} // namespace

Secret promptSecret(const std::string &prompt) {
    const int terminal = ::open("/dev/tty", O_RDWR | O_CLOEXEC | O_NOCTTY);
    if (terminal < 0) {
        throw Failure::usage("no terminal to ask for: " + prompt);
    }
    // One byte beyond kMaxPinBytes tells an overlong answer: bytes past capacity are read and
    // dropped up to the newline, leaving a size of 65 that is rejected below.
    Secret secret(kMaxPinBytes + 1);
    bool complete = false;
    {
        const EchoOff echoOff(terminal);
        if (::write(terminal, prompt.data(), prompt.size()) < 0) {
            ::close(terminal);
            throw Failure::usage("cannot ask on the terminal");
        }
        size_t got = 0;
        uint8_t c = 0;
        while (::read(terminal, &c, 1) == 1) {
            if (c == '\n') {
                complete = true;
                break;
            }
            if (got < secret.capacity()) {
                secret.data()[got++] = c;
            }
        }
        secret.resize(got);
    }
    ::close(terminal);
    // End of input before a newline counts as nothing entered, even when some bytes were typed.
    if (!complete) {
        throw Failure::usage("nothing entered for: " + prompt);
    }
    if (secret.size() > kMaxPinBytes) {
        throw Failure::usage("too long: the answer to " + prompt);
    }
    return secret;
}

bool askYes(const std::string &question) {
    const int terminal = ::open("/dev/tty", O_RDWR | O_CLOEXEC | O_NOCTTY);
    if (terminal < 0) {
        throw Failure::usage("no terminal to ask: " + question);
    }
    const std::string prompt = question + " [y/N] ";
    std::string answer;
    if (::write(terminal, prompt.data(), prompt.size()) >= 0) {
        char c = 0;
        // Reading stops at a newline, end of input or 16 characters; a failed write leaves the
        // answer empty, which counts as no.
        while (::read(terminal, &c, 1) == 1 && c != '\n' && answer.size() < 16) {
            answer += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
    }
    ::close(terminal);
    return answer == "y" || answer == "yes";
}
