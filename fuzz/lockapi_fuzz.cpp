/*
 * Keeps one lock handle over the scripted core for the whole process and feeds the core's replies
 * from the fuzzer's input. The handle is opened once, in a function-local static, with no script
 * set. After that, answerFrom installs a script that takes one reply from the input for each
 * request, in the order the requests are made.
 */
#include "lockapi_fuzz.h"

#include "base/vk_status.h"
#include "scripted_core.h"

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

constexpr uint32_t kLongestRecord = 2100;

// The markers' directory lives as long as the process.
class NamedDir {
public:
    NamedDir() {
        char pattern[] = "/tmp/velkor-fuzz-named-XXXXXX";
        if (::mkdtemp(pattern) == nullptr) {
            std::abort();
        }
        root_ = pattern;
    }
    ~NamedDir() {
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
    }
    NamedDir(const NamedDir &) = delete;
    NamedDir &operator=(const NamedDir &) = delete;

private:
    std::string root_;
};

} // namespace

uint32_t fuzzedLockHandle() {
    // Constructed before the handle, so it is destroyed after it at exit.
    static const NamedDir named;
    static const uint32_t handle = [] {
        scripted::setScript(nullptr);
        const uint32_t opened = scripted::openLock();
        if (opened == 0) {
            std::abort();
        }
        return opened;
    }();
    return handle;
}

void answerFrom(InputReader &input) {
    scripted::setScript([&input](const std::vector<uint8_t> &) {
        scripted::Reply reply;
        if (input.empty()) {
            reply.status = VK_ERROR_COMMUNICATION;
            return reply;
        }
        const bool fails = (input.byte() & 1) != 0;
        const uint16_t word = input.word();
        if (fails) {
            // A zero status word becomes a communication error, so a reply marked as failing never
            // passes as success.
            reply.status = word == 0 ? VK_ERROR_COMMUNICATION : word;
            return reply;
        }
        // The length word is reduced to 0..kLongestRecord (5000 gives 798), and the record then
        // shrinks to what the input still holds.
        reply.record.resize(word % (kLongestRecord + 1));
        reply.record.resize(input.take(reply.record.data(), reply.record.size()));
        return reply;
    });
}
