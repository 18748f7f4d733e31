// The one exchange every command of this layer goes through.
#include "base/guarded.h"
#include "base/little_endian.h"
#include "base/wipe.h"
#include "command.h"
#include "command_reply.h"
#include "handle_table.h"
#include "lockapi/vk_api.h"
#include "log.h"

#include <algorithm>
#include <vector>

namespace vk {

namespace {

constexpr size_t kRecordHeaderSize = 8;
// The core's whole request and reply are bounded by its 2048-byte parameter
// block, so no reply can bring more data than this.
constexpr uint32_t kMaxReplyData = 2048;
const char kRootTarget[8] = {'r', 'o', 'o', 't', 0, 0, 0, 0};

// Records carry PINs and seeds, replies may carry anything: both are wiped,
// as far as they were written.
class WipedBuffer {
public:
    explicit WipedBuffer(size_t size) : bytes_(size), written_(size) {}
    ~WipedBuffer() { base::wipe(bytes_.data(), written_); }
    WipedBuffer(const WipedBuffer &) = delete;
    WipedBuffer &operator=(const WipedBuffer &) = delete;

    uint8_t *data() { return bytes_.data(); }
    uint32_t size() const { return static_cast<uint32_t>(bytes_.size()); }
    // Only the first `length` bytes (at most all) were written.
    void written(uint32_t length) { written_ = std::min<size_t>(length, bytes_.size()); }

private:
    std::vector<uint8_t> bytes_;
    size_t written_;
};

} // namespace

uint32_t transact(const HandleUse &use, uint32_t entry_type, uint32_t header_word, const void *payload,
                  void *reply_header, void *reply_data, uint32_t reply_capacity) {
    const size_t data_length = header_word >> 16;
    WipedBuffer record(kRecordHeaderSize + data_length);
    base::storeLe32(record.data(), entry_type);
    base::storeLe32(record.data() + 4, header_word);
    if (data_length > 0) {
        std::copy_n(static_cast<const uint8_t *>(payload), data_length, record.data() + kRecordHeaderSize);
    }
    WipedBuffer reply(kReplyHeaderSize + std::min(reply_capacity, kMaxReplyData));

    const LogClock::time_point started = LogClock::now();
    uint32_t reply_length = 0;
    const uint32_t status = QXExecuteTarget(use.core(), kRootTarget, record.data(), record.size(),
                                            reply.data(), reply.size(), &reply_length);
    reply.written(status == VK_SUCCESS ? reply_length : 0);
    if (status != VK_SUCCESS) {
        log_exchange(use.handle(), entry_type, header_word, status, 0, started);
        return status;
    }
    const uint32_t taken = take_reply(reply.data(), std::min(reply_length, reply.size()), reply_header,
                                      reply_data, reply_capacity);
    // The data length the reply's header claims, as far as a header came.
    const uint32_t claimed = reply_length >= kReplyHeaderSize ? base::loadLe16(reply.data() + 6) : 0;
    log_exchange(use.handle(), entry_type, header_word, taken, claimed, started);
    return taken;
}

} // namespace vk

extern "C" uint32_t vk_transact(uint32_t handle, uint32_t entry_type, uint32_t header_word,
                                const void *payload, void *reply_header, void *reply_data,
                                uint32_t reply_capacity) {
    using namespace vk;
    // Without its payload a record would go out with bytes nobody chose.
    if (reply_header == nullptr || (payload == nullptr && (header_word >> 16) != 0)) {
        return VK_ERROR_PARAM;
    }
    return base::guarded(VK_ERROR_MALLOC_MEMORY, [&] {
        return with_handle(handle, [&](const HandleUse &use) {
            return transact(use, entry_type, header_word, payload, reply_header, reply_data, reply_capacity);
        });
    });
}
