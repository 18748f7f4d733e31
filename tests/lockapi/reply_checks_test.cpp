// The lock API over a scripted core: a reply record that is short, long, or
// says another length than it holds never passes as a result.
#include "lockapi/vk_api.h"
#include "scripted_core.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// A reply record: echo, status 0, the data length it claims, the data.
Bytes record(const Bytes &data, size_t claimed) {
    // The first six header bytes stay zero, so the echo and status read as 0. The claimed length
    // goes in bytes 6 and 7, low byte first: e.g. a claim of 300 gives 0x2C then 0x01. Only the
    // low 16 bits of the claim are kept.
    Bytes reply(8 + data.size(), 0);
    reply[6] = static_cast<uint8_t>(claimed);
    reply[7] = static_cast<uint8_t>(claimed >> 8);
    std::copy(data.begin(), data.end(), reply.begin() + 8);
    return reply;
}

Bytes record(const Bytes &data) {
    return record(data, data.size());
}

class ReplyChecks : public ::testing::Test {
protected:
    void SetUp() override {
        // The script ignores the request and hands back whatever reply_ holds at the moment of the
        // call, always with core status 0. Every record therefore reaches the API's own reply
        // checks, and each case only has to set reply_ before its call.
        scripted::setScript([this](const Bytes &) { return scripted::Reply{0, reply_}; });
        handle_ = scripted::openLock();
        ASSERT_NE(handle_, 0u);
    }
    void TearDown() override {
        EXPECT_EQ(vk_close(handle_), 0u);
        // Cleared after the close, so no script outlives the fixture; a request made with no
        // script fails as a communication error.
        scripted::setScript(nullptr);
    }

    uint32_t handle_ = 0;
    Bytes reply_;
};

TEST_F(ReplyChecks, RepliesOfTheWrongSizeNeverPassAsResults) {
    uint8_t buffer[64] = {};
    st_vk_lock_file_info info{};
    uint32_t length = 0;
    const uint8_t block[16] = {};
    const struct Case {
        const char *what;
        Bytes reply;
        std::function<uint32_t()> call;
        uint32_t status;
    } cases[] = {
        {"read piece one byte short", record(Bytes(15)),
         [&] { return vk_read_file(handle_, "f", 0, 16, buffer); }, VK_ERROR_DATA_LENGTH},
        {"read piece one byte long", record(Bytes(17)),
         [&] { return vk_read_file(handle_, "f", 0, 16, buffer); }, VK_ERROR_INSUFFICIENT_BUFFER},
        {"read piece longer than its header says", record(Bytes(16), 15),
         [&] { return vk_read_file(handle_, "f", 0, 16, buffer); }, VK_ERROR_DATA_LENGTH},
        {"reply without a whole header", Bytes(7), [&] { return vk_read_file(handle_, "f", 0, 16, buffer); },
         VK_ERROR_RET_DATA_FORMAT},
        {"information record one byte short", record(Bytes(28)),
         [&] { return vk_get_file_info(handle_, "f", &info); }, VK_ERROR_RET_DATA_FORMAT},
        {"status block one byte short", record(Bytes(11)),
         [&] { return vk_get_device_status(handle_, buffer); }, VK_ERROR_RET_DATA_FORMAT},
        {"item of the all-items record one byte short", record(Bytes(3)),
         [&] {
             uint32_t capacity = 44;
             return vk_get_device_info(handle_, VK_INFO_ALL_ITEMS, buffer, &capacity);
         },
         VK_ERROR_RET_DATA_FORMAT},
        {"symmetric piece one byte short", record(Bytes(15)),
         [&] {
             length = 16;
             return vk_sym_encrypt(handle_, "k", VK_MODE_ECB, nullptr, block, 16, buffer, &length);
         },
         VK_ERROR_DATA_LENGTH},
    };
    // Each case installs its record and then makes its call. For example, record(Bytes(16), 15)
    // holds 16 data bytes under a header that claims 15, and Bytes(7) stops one byte short of the
    // 8-byte header.
    for (const Case &c : cases) {
        reply_ = c.reply;
        EXPECT_EQ(c.call(), c.status) << c.what;
    }
}

} // namespace
