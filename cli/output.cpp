/*
 * Sends a command's results to stdout or to a file, and reads its inputs from a file or from
 * stdin. Output::report chooses the JSON document or the text, and puts the lock's serial first in
 * object documents once one is set. Output::bytes sends result bytes to a file, raw to stdout, or
 * as hex inside the document. Every stdout write goes through writeStdout, and every read goes
 * through readUpTo. Each failure becomes Failure::usage carrying the strerror text.
 */
#include "output.h"

#include "base/hex_digit.h"
#include "failure.h"
#include "text_formats.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

// Far more than any lock holds or any of its operations takes, and within 32-bit lengths.
constexpr size_t kMaxInputBytes = size_t(256) << 20;

// A write may take fewer bytes than asked, so the loop resumes after them. EINTR retries; any
// other error returns false with errno left for the caller.
bool writeAll(int descriptor, const uint8_t *data, size_t length) {
    while (length > 0) {
        const ssize_t n = ::write(descriptor, data, length);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        data += n;
        length -= static_cast<size_t>(n);
    }
    return true;
}

void writeStdout(const uint8_t *data, size_t length) {
    // Text already buffered by stdio must reach the descriptor before these raw bytes, or the two
    // would come out of order.
    std::fflush(stdout);
    if (!writeAll(STDOUT_FILENO, data, length)) {
        throw Failure::usage(std::string("cannot write to stdout: ") + std::strerror(errno));
    }
}

bool isStdio(const std::string &path) {
    return path.empty() || path == "-";
}

} // namespace

std::string jsonText(const nlohmann::ordered_json &document) {
    return document.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
}

void Output::report(const nlohmann::ordered_json &document, const std::string &text) const {
    nlohmann::ordered_json named = document;
    // Starting from {"serial"} and then merging the document makes "serial" the first key, since
    // ordered_json keeps insertion order.
    if (!serial_.empty() && named.is_object() && !named.contains("serial")) {
        named = {{"serial", serial_}};
        named.update(document);
    }
    // In text mode an empty text writes zero bytes, so nothing is shown.
    const std::string shown = json_ ? jsonText(named) : text;
    writeStdout(reinterpret_cast<const uint8_t *>(shown.data()), shown.size());
}

void Output::bytes(const std::vector<uint8_t> &data, const std::string &path,
                   nlohmann::ordered_json document) const {
    document["length"] = data.size();
    if (!isStdio(path)) {
        writeFileBytes(path, data.data(), data.size());
        document["output"] = path;
        // In text mode, output sent to a file leaves stdout silent.
        if (json_) {
            report(document, std::string());
        }
        return;
    }
    if (json_) {
        document["hex"] = base::hexText(data.data(), data.size());
        report(document, std::string());
    } else {
        writeStdout(data.data(), data.size());
    }
}

namespace {

// Up to maxBytes; with `refuseMore` a longer input is an error (EFBIG), else the rest is left.
std::vector<uint8_t> readUpTo(const std::string &path, size_t maxBytes, bool refuseMore) {
    const bool fromStdin = isStdio(path);
    const std::string name = fromStdin ? "stdin" : path;
    const int descriptor = fromStdin ? STDIN_FILENO : ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) {
        throw Failure::usage("cannot read " + name + ": " + std::strerror(errno));
    }
    std::vector<uint8_t> data;
    uint8_t block[65536];
    int error = 0;
    for (;;) {
        // With refuseMore, full blocks are read so that a byte past maxBytes is noticed. Otherwise
        // room shrinks to what is left: for maxBytes 100000, reads ask for 65536, then 34464, then
        // room 0 ends the loop without reading further.
        const size_t room = refuseMore ? sizeof block : std::min(sizeof block, maxBytes - data.size());
        const ssize_t n = room == 0 ? 0 : ::read(descriptor, block, room);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0 || data.size() + static_cast<size_t>(n) > maxBytes) {
            // A read error keeps its errno, a block that would pass maxBytes gives EFBIG (and is
            // dropped), and end of input gives 0.
            error = n < 0 ? errno : n > 0 ? EFBIG : 0;
            break;
        }
        data.insert(data.end(), block, block + n);
    }
    // Stdin is left open, since it is not this function's to close.
    if (!fromStdin) {
        ::close(descriptor);
    }
    if (error != 0) {
        throw Failure::usage("cannot read " + name + ": " + std::strerror(error));
    }
    return data;
}

} // namespace

std::vector<uint8_t> readInput(const std::string &path) {
    return readUpTo(path, kMaxInputBytes, true);
}

std::vector<uint8_t> readInputPrefix(const std::string &path, size_t maxBytes) {
    return readUpTo(path, maxBytes, false);
}

void writeFileBytes(const std::string &path, const uint8_t *data, size_t length) {
    const int descriptor = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (descriptor < 0) {
        throw Failure::usage("cannot write " + path + ": " + std::strerror(errno));
    }
    const bool written = writeAll(descriptor, data, length);
    // errno is saved before close can change it; a failed close reports its own errno, otherwise
    // the write's error is reported.
    const int error = errno;
    if (::close(descriptor) != 0 || !written) {
        throw Failure::usage("cannot write " + path + ": " + std::strerror(written ? errno : error));
    }
}
