// The log hook: what a program is told of the exchanges with its locks, and
// what it is never told.
#include "sim_lock_fixture.h"

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <thread>

namespace {

// State shared between the hook and the test through the hook's context pointer; the mutex guards
// all of it because the library may call the hook from any thread that is talking to a lock.
struct Heard {
    std::mutex mutex;
    std::vector<std::pair<uint32_t, std::string>> lines;
    // How many calls to keep are inside it right now; overlapped becomes true if one call enters
    // while another is still inside, and nothing ever clears it.
    int running = 0;
    bool overlapped = false;
    uint32_t reset_status = 0; // what setting the hook from inside it answered
};

// Records the line under the mutex, then yields with the mutex released before counting itself
// out. Counting in and out under a single lock would hide any overlap. The yield widens the window
// in which a second call would find running at 2.
extern "C" void keep(uint32_t level, const char *line, void *context) {
    auto *heard = static_cast<Heard *>(context);
    {
        const std::lock_guard<std::mutex> lock(heard->mutex);
        // For example, running goes from 0 to 1 with no overlap. If another call sits between its
        // two locked sections, running goes from 1 to 2 and overlapped stays true for the rest of
        // the test.
        heard->overlapped |= ++heard->running > 1;
        heard->lines.emplace_back(level, line);
    }
    std::this_thread::yield();
    const std::lock_guard<std::mutex> lock(heard->mutex);
    --heard->running;
}

// Tries to clear the hook while the library is calling it, and keeps the answer for the test to
// check.
extern "C" void reset_from_inside(uint32_t, const char *, void *context) {
    static_cast<Heard *>(context)->reset_status = vk_set_log_handler(nullptr, nullptr);
}

class LogHook : public SimLockTest {
protected:
    void SetUp() override {
        SimLockTest::SetUp();
        addLock("a", 0x1234);
        ASSERT_EQ(vk_set_log_handler(keep, &heard_), 0u);
    }
    void TearDown() override {
        // Clearing the hook before the fixture and heard_ are destroyed means the library is not
        // left holding a context that points at a dead object.
        vk_set_log_handler(nullptr, nullptr);
        SimLockTest::TearDown();
    }

    // Reads heard_.lines without the mutex, so each test calls it only after the logging calls
    // have returned or their threads have been joined.
    std::vector<std::string> linesOf(uint32_t level) {
        std::vector<std::string> lines;
        for (const auto &[lineLevel, line] : heard_.lines) {
            if (lineLevel == level) {
                lines.push_back(line);
            }
        }
        return lines;
    }

    Heard heard_;
};

// Turns each byte into two lowercase hex digits, so "12" becomes "3132"; digits holds two
// characters plus the terminator that snprintf writes.
std::string hexOf(const std::string &text) {
    std::string hex;
    char digits[3];
    for (const char c : text) {
        std::snprintf(digits, sizeof digits, "%02x", static_cast<unsigned char>(c));
        hex += digits;
    }
    return hex;
}

TEST_F(LogHook, TellsEachExchangeWithItsStatusAndNoPin) {
    const uint32_t h = open("a");
    ASSERT_EQ(vk_verify_pin(h, VK_PIN_DEVELOPER, kDeveloperPin), 0u);
    ASSERT_EQ(vk_verify_pin(h, VK_PIN_USER, "99999999"), static_cast<uint32_t>(VK_ERROR_PIN));
    uint8_t status[12];
    ASSERT_EQ(vk_get_device_status(h, status), 0u);

    const std::vector<std::string> exchanges = linesOf(VK_LOG_EXCHANGE);
    // Three exchange lines: two PIN checks and one status read, so the open is not counted as an
    // exchange.
    ASSERT_EQ(exchanges.size(), 3u);
    EXPECT_NE(exchanges[0].find("verify PIN 0x21"), std::string::npos) << exchanges[0];
    EXPECT_NE(exchanges[0].find("0x0000 VK_SUCCESS"), std::string::npos) << exchanges[0];
    EXPECT_NE(exchanges[1].find("VK_ERROR_PIN"), std::string::npos) << exchanges[1];
    EXPECT_NE(exchanges[2].find("device status 0x13"), std::string::npos) << exchanges[2];
    EXPECT_NE(exchanges[2].find("12 bytes back"), std::string::npos) << exchanges[2];
    for (const std::string &line : exchanges) {
        EXPECT_NE(line.find(" ms"), std::string::npos) << line;
        EXPECT_EQ(line.find('\n'), std::string::npos) << line;
    }
    // The open is told at the detail level, with its path.
    const std::vector<std::string> details = linesOf(VK_LOG_DETAIL);
    ASSERT_FALSE(details.empty());
    EXPECT_NE(details.back().find("open sim:hid:a shared: 0x0000 VK_SUCCESS"), std::string::npos);

    // Every line at every level is searched for both PINs, in plain text and as the first 8 hex
    // digits (4 bytes) of their hex form.
    for (const auto &[level, line] : heard_.lines) {
        for (const std::string &pin : {std::string(kDeveloperPin), std::string("99999999")}) {
            EXPECT_EQ(line.find(pin), std::string::npos) << line;
            EXPECT_EQ(line.find(hexOf(pin).substr(0, 8)), std::string::npos) << line;
        }
    }
}

TEST_F(LogHook, CallsNeverOverlapAndStopOnceTakenAway) {
    // Two locks: exchanges on one handle do not overlap anyway.
    addLock("b", 0x1234);
    const uint32_t handles[] = {open("a"), open("b")};
    const uint32_t h = handles[0];
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // Threads 0 and 2 use lock a and threads 1 and 3 use lock b, so 4 threads × 20 reads gives
        // the 80 lines expected below.
        threads.emplace_back([h = handles[t % 2]] {
            uint8_t status[12];
            for (int i = 0; i < 20; ++i) {
                EXPECT_EQ(vk_get_device_status(h, status), 0u);
            }
        });
    }
    for (std::thread &thread : threads) {
        thread.join();
    }
    EXPECT_EQ(linesOf(VK_LOG_EXCHANGE).size(), 80u);
    EXPECT_FALSE(heard_.overlapped);

    ASSERT_EQ(vk_set_log_handler(nullptr, nullptr), 0u);
    // With the hook cleared, the library no longer touches heard_, so the vector can be read here
    // directly.
    const size_t before = heard_.lines.size();
    uint8_t status[12];
    ASSERT_EQ(vk_get_device_status(h, status), 0u);
    EXPECT_EQ(heard_.lines.size(), before);
}

TEST_F(LogHook, AHookCannotReplaceItselfFromInside) {
    const uint32_t h = open("a");
    // Replaces keep for this test; the status read below is what makes the library call it.
    ASSERT_EQ(vk_set_log_handler(reset_from_inside, &heard_), 0u);
    uint8_t status[12];
    ASSERT_EQ(vk_get_device_status(h, status), 0u);
    EXPECT_EQ(heard_.reset_status, static_cast<uint32_t>(VK_ERROR_PARAM));
}

} // namespace
