// The HID link receiving from a lock that says anything at all: every report
// the host reads comes from the input, either raw or as a well-formed frame
// (valid check) around arbitrary header fields and data.
#include "base/vk_status.h"
#include "comm/checksum.h"
#include "comm/comm_link.h"
#include "fake_platform.h"
#include "input_reader.h"

#include <cstdlib>
#include <memory>
#include <vector>

namespace {

// Refusals cost the link a pause each; a few show the path.
constexpr int kMaxRefusals = 8;

class FuzzedHidLock : public fake::Device {
public:
    explicit FuzzedHidLock(InputReader &input) : input_(input) {}

    plat_status setFeature(const uint8_t *, uint32_t length) override {
        return length == 256 ? PLAT_OK : PLAT_ERROR_INVALID_PARAMETER;
    }

    plat_status getFeature(uint8_t *report, uint32_t length) override {
        if (length != 256) {
            std::abort();
        }
        if (pending_.empty() && !refill()) {
            return PLAT_ERROR_DEVICE_NOT_CONNECTED;
        }
        if (refuse_next_ && refusals_ < kMaxRefusals) {
            refuse_next_ = false;
            ++refusals_;
            return PLAT_ERROR_GEN_FAILURE;
        }
        std::memcpy(report + 1, pending_.data(), 255);
        pending_.erase(pending_.begin(), pending_.begin() + 255);
        return PLAT_OK;
    }

private:
    // Queues the next answer: one raw report, or a whole frame with a check
    // that matches (word sum, or the default CRC set) cut into reports.
    bool refill() {
        if (input_.empty()) {
            return false;
        }
        const uint8_t shape = input_.byte();
        refuse_next_ = (shape & 0x80) != 0;
        if ((shape & 1) == 0) {
            pending_.assign(255, 0);
            input_.take(pending_.data(), 255);
            return true;
        }
        std::vector<uint8_t> frame(12);
        input_.take(frame.data() + 2, 10);
        std::vector<uint8_t> data(input_.word() % 2200);
        data.resize(input_.take(data.data(), data.size()));
        frame.insert(frame.end(), data.begin(), data.end());
        frame[0] = static_cast<uint8_t>(frame.size());
        frame[1] = static_cast<uint8_t>(frame.size() >> 8);
        uint16_t check = wordsum_Compute(frame.data(), frame.size());
        if ((shape & 2) != 0) {
            CrcParams params;
            crc_DefaultParams(&params);
            Crc16Table table;
            crc16_Prepare(&table, &params);
            check = crc16_Run(&table, frame.data(), frame.size());
        }
        frame.push_back(static_cast<uint8_t>(check));
        frame.push_back(static_cast<uint8_t>(check >> 8));
        for (size_t offset = 0; offset < frame.size(); offset += 254) {
            const size_t carried = std::min<size_t>(254, frame.size() - offset);
            pending_.push_back(static_cast<uint8_t>(carried));
            pending_.insert(pending_.end(), frame.begin() + static_cast<long>(offset),
                            frame.begin() + static_cast<long>(offset + carried));
            pending_.resize(pending_.size() + 254 - carried, 0);
        }
        return true;
    }

    InputReader &input_;
    std::vector<uint8_t> pending_; // count byte, then 254 bytes, per report
    bool refuse_next_ = false;
    int refusals_ = 0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    InputReader input(data, size);
    fake::reset();
    fake::attach("fuzz:hid", std::make_shared<FuzzedHidLock>(input));
    PhyDevice device{};
    if (phy_Init(&device, PHY_TYPE_HID, "fuzz:hid") != VK_SUCCESS || win_open(&device) != VK_SUCCESS) {
        std::abort();
    }
    const uint8_t request[14] = {12, 0, 0, 0, 0x01, 65, 'Q', 'U', 'I', 'L', 'L', 'M', 'A', 'R'};
    while (!input.empty()) {
        uint8_t reply[COMM_REPLY_FRAME_SIZE];
        uint32_t reply_body = 0xFFFFFFFF;
        const uint32_t status = device.exchange(&device, 12, request, &reply_body, reply, 0);
        if (status == VK_SUCCESS && reply_body + 2 > COMM_REPLY_FRAME_SIZE) {
            std::abort(); // a reply that claims more than the buffer holds
        }
    }
    win_close(&device);
    return 0;
}
