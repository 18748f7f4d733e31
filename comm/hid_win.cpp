// The HID link: a channel frame wrapped in a HID frame with its own check, cut
// into 256-byte feature reports.
#include "base/guarded.h"
#include "base/little_endian.h"
#include "base/vk_status.h"
#include "link_context.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace comm;

// Feature reports: report ID, count of HID frame bytes carried, those bytes.
constexpr uint32_t kReportSize = 256;
constexpr uint32_t kReportCarry = 254;
constexpr uint8_t kFirstReport = 1;
constexpr uint8_t kNextReport = 2;

// HID frame: length L, check mode, type, thread, sequence, status, data, check.
constexpr uint32_t kHidHeader = 12;
constexpr uint32_t kCheckSize = 2;
constexpr uint32_t kReceiveBuffer = 4096;
constexpr uint32_t kLargestSentFrame = kHidHeader + COMM_REQUEST_FRAME_SIZE + kCheckSize;
constexpr uint8_t kTypeData = 0x01;
constexpr uint8_t kTypeNegotiate = 0x04;
constexpr uint8_t kReplyBit = 0x80;
constexpr uint32_t kNegotiationData = 8;
constexpr uint32_t kChannelHeaderWord = 2;

// A lock that does not answer a negotiation in this many tries is used with
// word sums; the next exchange tries again.
constexpr int kNegotiationAttempts = 5;
// Bad checks and refusals are answered by sending again, but a lock that fails
// this often is not going to get the frame through.
constexpr unsigned kMaxDataSends = 16;
// A lock still computing refuses to hand over its reply for a while; one that
// has not handed over a whole frame in this time has lost it.
constexpr auto kReceiveDeadline = std::chrono::seconds(5);
// A login holds the device across two exchanges; others wait for it no longer
// than the platform's limit, which must leave it that time and some to spare.
static_assert(2 * kReceiveDeadline + std::chrono::seconds(3) <=
              std::chrono::milliseconds(PLAT_NAMED_WAIT_LIMIT_MS));
constexpr auto kPollPause = std::chrono::microseconds(500);
// Internal result of a receive whose check does not match: send again.
constexpr uint32_t kCheckMismatch = 0x1000;

constexpr uint16_t kLockVendor = 0x1BC0;
constexpr uint16_t kBridgeVendor = 0x0471;
constexpr uint16_t kBridgeProduct = 0x485E;
constexpr size_t kLargestHardwareIds = 64 * 1024;

// Numbers of HID frames, one per request of this process: a lock answers a
// number it has just answered from its stored reply, without running the
// request again, so a number is never given to a second request. The first
// comes from the clock, so that a process does not begin where an earlier one
// left off.
uint16_t nextSequence() {
    static std::atomic<uint16_t> next{
        static_cast<uint16_t>(std::chrono::steady_clock::now().time_since_epoch().count())};
    return next++;
}

struct HidReply {
    uint8_t type;
    uint16_t status;
    const uint8_t *data;
    uint32_t data_length;
};

// One exchange on an open HID link; the caller holds the communication mutex,
// which also guards the context's check mode.
//
// A reply whose check fails may answer a request the lock has run: the
// request goes again under the same number, so the lock answers it from its
// stored reply instead of running it twice. A reply that refuses the frame
// (or answers another one) says the request was not run: it goes again under
// a new number. Every other end of the exchange leaves its number used.
class HidLink {
public:
    explicit HidLink(PhyDevice &device) : device_(device), context_(*device.context) {}

    uint32_t exchange(const uint8_t *frame, uint32_t frame_length, uint8_t *reply,
                      uint32_t *reply_body_length) {
        if (context_.check_mode == kCheckWordSum) {
            negotiate();
        }
        uint16_t sequence = nextSequence();
        for (unsigned sends = 0; sends < kMaxDataSends; ++sends) {
            uint32_t status = send(kTypeData, sequence, frame, frame_length);
            if (status != VK_SUCCESS) {
                return status;
            }
            HidReply answer{};
            status = receive(&answer);
            if (status == kCheckMismatch) {
                continue;
            }
            if (status != VK_SUCCESS) {
                return status;
            }
            if (!isAnswer(answer, kTypeData)) {
                sequence = nextSequence();
                continue;
            }
            if (answer.data_length < kChannelHeaderWord || answer.data_length > COMM_REPLY_FRAME_SIZE) {
                return VK_ERROR_COMMUNICATION;
            }
            std::memcpy(reply, answer.data, answer.data_length);
            *reply_body_length = answer.data_length - kChannelHeaderWord;
            return VK_SUCCESS;
        }
        return VK_ERROR_COMMUNICATION;
    }

private:
    static bool isAnswer(const HidReply &answer, uint8_t request_type) {
        return answer.status == 0 && answer.type == (request_type | kReplyBit);
    }

    // Asks the lock for its CRC set. A lock that stays silent or has gone is
    // not asked again in this exchange: every try would wait out the deadline.
    void negotiate() {
        uint16_t sequence = nextSequence();
        for (int attempt = 0; attempt < kNegotiationAttempts; ++attempt) {
            if (send(kTypeNegotiate, sequence, nullptr, 0) != VK_SUCCESS) {
                return;
            }
            HidReply answer{};
            const uint32_t status = receive(&answer);
            if (status == kCheckMismatch) {
                continue;
            }
            if (status != VK_SUCCESS) {
                return;
            }
            if (isAnswer(answer, kTypeNegotiate) && answer.data_length == kNegotiationData) {
                const uint8_t *set = answer.data;
                device_.crc = CrcParams{base::loadLe16(set), base::loadLe16(set + 2), base::loadLe16(set + 4),
                                        set[6], set[7]};
                crc16_Prepare(&context_.crc, &device_.crc);
                context_.check_mode = kCheckCrc;
                return;
            }
            sequence = nextSequence();
        }
    }

    uint16_t check(const uint8_t *bytes, uint32_t length) const {
        return context_.check_mode == kCheckCrc ? crc16_Run(&context_.crc, bytes, length)
                                                : wordsum_Compute(bytes, length);
    }

    uint32_t send(uint8_t type, uint16_t sequence, const uint8_t *data, uint32_t length) {
        uint8_t frame[kLargestSentFrame]; // written up to its check; nothing past it is sent
        const uint32_t frame_length = kHidHeader + length;
        base::storeLe16(frame, frame_length);
        frame[2] = context_.check_mode;
        frame[3] = type;
        base::storeLe32(frame + 4, plat_thread_id());
        base::storeLe16(frame + 8, sequence);
        base::storeLe16(frame + 10, 0); // a request's status word
        if (length != 0) {
            std::memcpy(frame + kHidHeader, data, length);
        }
        base::storeLe16(frame + frame_length, check(frame, frame_length));

        const uint32_t total = frame_length + kCheckSize;
        for (uint32_t offset = 0; offset < total; offset += kReportCarry) {
            uint8_t report[kReportSize] = {};
            const uint32_t carried = std::min(kReportCarry, total - offset);
            report[0] = offset == 0 ? kFirstReport : kNextReport;
            report[1] = static_cast<uint8_t>(carried);
            std::memcpy(report + 2, frame + offset, carried);
            if (plat_hid_set_feature(context_.device, report, kReportSize) != PLAT_OK) {
                return VK_ERROR_COMMUNICATION;
            }
        }
        return VK_SUCCESS;
    }

    // Reads one report, asking again while the lock refuses it, up to the
    // deadline. A lock that has gone ends the receive at once.
    uint32_t pollReport(uint8_t id, uint8_t (&report)[kReportSize],
                        std::chrono::steady_clock::time_point deadline) {
        for (;;) {
            std::memset(report, 0, sizeof report);
            report[0] = id;
            const plat_status status = plat_hid_get_feature(context_.device, report, kReportSize);
            if (status == PLAT_OK) {
                return VK_SUCCESS;
            }
            if (status == PLAT_ERROR_DEVICE_NOT_CONNECTED) {
                return VK_ERROR_COMMUNICATION;
            }
            if (std::chrono::steady_clock::now() >= deadline) {
                return VK_ERROR_TIMEOUT;
            }
            std::this_thread::sleep_for(kPollPause);
        }
    }

    // Collects a HID frame into buffer_. Every count and length comes from the
    // device and is checked before it is used.
    uint32_t receive(HidReply *answer) {
        const auto deadline = std::chrono::steady_clock::now() + kReceiveDeadline;
        uint8_t report[kReportSize];
        uint32_t status = pollReport(kFirstReport, report, deadline);
        if (status != VK_SUCCESS) {
            return status;
        }
        const uint32_t first = report[1];
        const uint32_t frame_length = base::loadLe16(report + 2);
        const uint32_t total = frame_length + kCheckSize;
        if (first < kHidHeader || first > kReportCarry || frame_length < kHidHeader ||
            total > kReceiveBuffer) {
            return VK_ERROR_COMMUNICATION;
        }
        uint32_t received = std::min(first, total);
        std::memcpy(buffer_, report + 2, received);
        while (received < total) {
            status = pollReport(kNextReport, report, deadline);
            if (status != VK_SUCCESS) {
                return status;
            }
            const uint32_t carried = report[1];
            if (carried == 0 || carried > kReportCarry) {
                return VK_ERROR_COMMUNICATION;
            }
            const uint32_t taken = std::min(carried, total - received);
            std::memcpy(buffer_ + received, report + 2, taken);
            received += taken;
        }
        if (base::loadLe16(buffer_ + frame_length) != check(buffer_, frame_length)) {
            return kCheckMismatch;
        }
        answer->type = buffer_[3];
        answer->status = base::loadLe16(buffer_ + 10);
        answer->data = buffer_ + kHidHeader;
        answer->data_length = frame_length - kHidHeader;
        return VK_SUCCESS;
    }

    PhyDevice &device_;
    CommContext &context_;
    uint8_t buffer_[kReceiveBuffer];
};

// The hardware-ID multi-string of interface `index`, with two terminators
// added so that a string the platform left open still ends.
uint32_t readHardwareIds(plat_devset *set, uint32_t index, std::vector<char> *ids) {
    ids->assign(512, '\0');
    size_t needed = 0;
    plat_status status = plat_devset_hardware_ids(set, index, ids->data(), ids->size(), &needed);
    if (status == PLAT_ERROR_INSUFFICIENT_BUFFER && needed > ids->size() && needed <= kLargestHardwareIds) {
        ids->assign(needed, '\0');
        status = plat_devset_hardware_ids(set, index, ids->data(), ids->size(), &needed);
    }
    if (status != PLAT_OK) {
        return status == PLAT_ERROR_NOT_ENOUGH_MEMORY ? VK_ERROR_NOT_ENOUGH_MEMORY : VK_ERROR_COMMUNICATION;
    }
    ids->push_back('\0');
    ids->push_back('\0');
    return VK_SUCCESS;
}

// Whether one of the IDs names the lock product or the bridge chip that some
// locks sit behind; IDs come in either case.
bool namesLock(const std::vector<char> &ids, uint16_t product_id) {
    char lock[32];
    char bridge[48];
    std::snprintf(lock, sizeof lock, "vid_%04x&pid_%04x", kLockVendor, product_id);
    std::snprintf(bridge, sizeof bridge, "vid_%04x&pid_%04x&rev_0501&mi_00", kBridgeVendor, kBridgeProduct);
    for (const char *id = ids.data(); *id != '\0'; id += std::strlen(id) + 1) {
        std::string lowered(id);
        std::transform(lowered.begin(), lowered.end(), lowered.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        if (lowered.find(lock) != std::string::npos || lowered.find(bridge) != std::string::npos) {
            return true;
        }
    }
    return false;
}

} // namespace

extern "C" uint32_t hid_enum(PhyDeviceList *list, const plat_guid * /*interface_class*/, uint16_t product_id,
                             uint32_t *found) {
    if (list == nullptr || found == nullptr) {
        return VK_ERROR_INVALID_PARAMETER;
    }
    *found = 0;
    plat_guid hid_class;
    plat_hid_class(&hid_class);
    std::vector<char> ids;
    // The walk over the interfaces is C-style: nothing may be thrown through it.
    const InterfaceFilter is_lock = [&ids, product_id](plat_devset *set, uint32_t index, bool *keep) {
        return base::guarded(VK_ERROR_NOT_ENOUGH_MEMORY, [&] {
            const uint32_t status = readHardwareIds(set, index, &ids);
            *keep = status == VK_SUCCESS && namesLock(ids, product_id);
            return status;
        });
    };
    return enumerateInterfaces(&hid_class, PHY_TYPE_HID, is_lock, list, found);
}

extern "C" uint32_t hid_exchange(PhyDevice *device, uint32_t body_length, const uint8_t *frame,
                                 uint32_t *reply_body_length, uint8_t *reply, uint32_t /*crypt_flag*/) {
    if (device == nullptr || device->context == nullptr) {
        return VK_ERROR_INVALID_HANDLE;
    }
    if (frame == nullptr || reply == nullptr || reply_body_length == nullptr || body_length > COMM_MAX_BODY) {
        return VK_ERROR_INVALID_PARAMETER;
    }
    HidLink link(*device);
    return link.exchange(frame, body_length + kChannelHeaderWord, reply, reply_body_length);
}
