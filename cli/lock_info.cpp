/*
 * Reads what a lock reports about itself, item by item through vk_get_device_info or from its
 * status block, and turns it into a summary, full details, JSON and aligned text. Every reader
 * returns 0 or the first failing status. The composite readers chain their item reads, so once one
 * read fails the rest are skipped and that status is returned. readItem checks each reply's length
 * against what the item needs, so the decoders after it only use bytes the lock actually sent.
 */
#include "lock_info.h"

#include "locks.h"
#include "text_formats.h"

#include <array>
#include <cstring>

namespace {

// One buffer large enough for the longest item. length is both the capacity passed to the lock and
// the length it reports back.
struct ItemReply {
    std::array<uint8_t, VK_INFO_TEXT_CAPACITY> bytes{};
    uint32_t length = 0;
};

// An item of at least minimumLength bytes; never more than was asked for is believed.
uint32_t readItem(uint32_t handle, uint8_t item, uint32_t capacity, uint32_t minimumLength,
                  ItemReply &reply) {
    // The lock is told the capacity, which must not exceed the array's size, and writes back the
    // length it filled.
    reply.length = capacity;
    if (const uint32_t status = vk_get_device_info(handle, item, reply.bytes.data(), &reply.length)) {
        return status;
    }
    // A reply shorter than minimumLength, or one claiming more than the capacity, is a format
    // error. For example, a 3-byte answer to a 4-byte item is refused.
    return reply.length < minimumLength || reply.length > capacity ? VK_ERROR_RET_DATA_FORMAT : 0;
}

uint32_t readU32Item(uint32_t handle, uint8_t item, uint32_t &value) {
    ItemReply reply;
    if (const uint32_t status = readItem(handle, item, 4, 4, reply)) {
        return status;
    }
    const uint8_t *b = reply.bytes.data();
    // The bytes are little-endian: 04 03 02 01 give 0x01020304.
    value = uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
    return 0;
}

uint32_t readByteItem(uint32_t handle, uint8_t item, uint8_t &value) {
    ItemReply reply;
    if (const uint32_t status = readItem(handle, item, 1, 1, reply)) {
        return status;
    }
    value = reply.bytes[0];
    return 0;
}

uint32_t readFirmware(uint32_t handle, std::string &firmware) {
    uint32_t version = 0;
    if (const uint32_t status = readU32Item(handle, VK_INFO_FIRMWARE_VERSION, version)) {
        return status;
    }
    firmware = std::to_string(version >> 24) + "." + std::to_string(version >> 16 & 0xFF) + "." +
               std::to_string(version >> 8 & 0xFF) + "." + std::to_string(version & 0xFF);
    return 0;
}

uint32_t readHousingNumber(uint32_t handle, std::string &housingNumber) {
    ItemReply reply;
    // The minimum is 0, so an empty reply gives an empty housing number rather than an error.
    if (const uint32_t status = readItem(handle, VK_INFO_HOUSING_NUMBER, VK_INFO_TEXT_CAPACITY, 0, reply)) {
        return status;
    }
    // Zero-terminated, but a lock's terminator is not counted on.
    const auto *text = reinterpret_cast<const char *>(reply.bytes.data());
    // strnlen stops at the first zero byte or at the reply's length, whichever comes first.
    housingNumber.assign(text, ::strnlen(text, reply.length));
    return 0;
}

using StatusBlock = std::array<uint8_t, VK_STATUS_BLOCK_SIZE>;

// The verified PIN level from the status block.
uint32_t readVerifiedPinLevel(uint32_t handle, uint8_t &level) {
    StatusBlock block{};
    if (const uint32_t status = vk_get_device_status(handle, block.data())) {
        return status;
    }
    level = vk_status_verified_pin(block.data());
    return 0;
}

std::optional<uint16_t> triesOf(uint16_t word) {
    // The no-limit word becomes no value. It is shown as "no limit" in text and as null in JSON.
    return word == VK_NO_RETRY_LIMIT ? std::nullopt : std::optional<uint16_t>(word);
}

std::string triesText(std::optional<uint16_t> left) {
    return left ? std::to_string(*left) : std::string("no limit");
}

const char *pinLevelName(uint8_t level) {
    // Only 1 and 2 have names here. Any other value, 0 included, reads as "none".
    switch (level) {
    case 1:
        return "user";
    case 2:
        return "developer";
    default:
        return "none";
    }
}

} // namespace

uint32_t readLockSummary(uint32_t handle, LockSummary &summary) {
    uint8_t flags = 0;
    // Each read runs only while status is still 0, so the first failure is returned and later
    // fields keep whatever they held.
    uint32_t status = readFirmware(handle, summary.firmware);
    status = status ? status : readU32Item(handle, VK_INFO_TOTAL_CAPACITY, summary.totalBytes);
    status = status ? status : readU32Item(handle, VK_INFO_FREE_CAPACITY, summary.freeBytes);
    status = status ? status : readByteItem(handle, VK_INFO_PIN_FLAGS, flags);
    // This is set even after a failed read. flags then stays 0, so the flag reads false.
    summary.developerPinChanged = (flags & VK_PIN_FLAG_DEVELOPER_CHANGED) != 0;
    return status;
}

uint32_t readPid(uint32_t handle, uint32_t &pid) {
    return readU32Item(handle, VK_INFO_PID, pid);
}

uint32_t readTriesLeft(uint32_t handle, PinTries &tries) {
    ItemReply reply;
    if (const uint32_t status = readItem(handle, VK_INFO_TRIES_LEFT, 4, 4, reply)) {
        return status;
    }
    // Both PINs' counts are taken from the same 4-byte reply.
    tries.user = triesOf(vk_pin_word(reply.bytes.data(), VK_PIN_USER));
    tries.developer = triesOf(vk_pin_word(reply.bytes.data(), VK_PIN_DEVELOPER));
    return 0;
}

uint32_t readRetryLimit(uint32_t handle, PinType type, std::optional<uint16_t> &limit) {
    // The limit is read from the status block rather than an info item. The block holds both the
    // retry limits and the tries left, so each can be checked against the other.
    StatusBlock block{};
    if (const uint32_t status = vk_get_device_status(handle, block.data())) {
        return status;
    }
    const uint8_t pinType = type == PinType::user ? VK_PIN_USER : VK_PIN_DEVELOPER;
    const uint16_t word = vk_pin_word(block.data() + VK_STATUS_RETRY_LIMITS, pinType);
    const uint16_t tries = vk_pin_word(block.data() + VK_STATUS_TRIES_LEFT, pinType);
    // A limit the lock could not have set, or fewer tries than left, is not a limit.
    if (word == VK_NO_RETRY_LIMIT) {
        // Both words at the no-limit value give 0. A no-limit word with a counted number of tries
        // gives no value.
        limit = tries == VK_NO_RETRY_LIMIT ? std::optional<uint16_t>(0) : std::nullopt;
    } else {
        // A limit of 5 with 3 tries left is kept. A limit of 5 with 7 tries left, a limit of 0, or
        // one above VK_MAX_RETRY_LIMIT all give no value.
        limit = word >= 1 && word <= VK_MAX_RETRY_LIMIT && tries <= word ? std::optional(word) : std::nullopt;
    }
    return 0;
}

uint32_t readPinsChanged(uint32_t handle, bool &userPinChanged, bool &developerPinChanged) {
    uint8_t flags = 0;
    // Both outputs are set even on failure. flags is then still 0, so both read false.
    const uint32_t status = readByteItem(handle, VK_INFO_PIN_FLAGS, flags);
    userPinChanged = (flags & VK_PIN_FLAG_USER) != 0;
    developerPinChanged = (flags & VK_PIN_FLAG_DEVELOPER_CHANGED) != 0;
    return status;
}

uint32_t readLockDetails(uint32_t handle, LockDetails &details) {
    uint8_t kind = 0;
    uint32_t status = readLockSummary(handle, details.summary);
    status = status ? status : readU32Item(handle, VK_INFO_PRODUCTION_TIME, details.productionTime);
    status = status ? status : readHousingNumber(handle, details.housingNumber);
    status = status ? status : readByteItem(handle, VK_INFO_LOCK_KIND, kind);
    // This overwrites the developer flag that readLockSummary already set, from a fresh read of
    // the same flags byte.
    status = status ? status
                    : readPinsChanged(handle, details.userPinChanged, details.summary.developerPinChanged);
    status = status ? status : readVerifiedPinLevel(handle, details.verifiedPinLevel);
    status = status ? status : readTriesLeft(handle, details.triesLeft);
    // This is computed even when a read failed, from kind as it then stands: 0 if the kind read
    // never succeeded.
    details.userLock = !vk_is_control_lock(kind);
    return status;
}

nlohmann::ordered_json summaryJson(const st_vk_lock_desc &lock, const LockSummary &summary) {
    nlohmann::ordered_json json = lockIdentity(lock);
    // readLockSummary and readLockDetails leave summary.pid as it was, so this shows whatever
    // value it holds at this point.
    json["pid"] = pidText(summary.pid);
    json["firmware"] = summary.firmware;
    json["total_bytes"] = summary.totalBytes;
    json["free_bytes"] = summary.freeBytes;
    json["developer_pin_changed"] = summary.developerPinChanged;
    return json;
}

nlohmann::ordered_json detailsJson(const st_vk_lock_desc &lock, const LockDetails &details) {
    // The details extend the summary's JSON, so their keys follow the summary's keys in output
    // order.
    nlohmann::ordered_json json = summaryJson(lock, details.summary);
    json["production_time"] = utcTimeText(details.productionTime);
    json["housing_number"] = details.housingNumber;
    json["kind"] = details.userLock ? "user" : "control";
    json["user_pin_changed"] = details.userPinChanged;
    json["verified_pin"] = pinLevelName(details.verifiedPinLevel);
    // null: the PIN has no retry limit.
    const auto tries = [](std::optional<uint16_t> left) {
        // A default-constructed ordered_json is null, which stands for no retry limit.
        return left ? nlohmann::ordered_json(*left) : nlohmann::ordered_json();
    };
    json["user_pin_tries_left"] = tries(details.triesLeft.user);
    json["developer_pin_tries_left"] = tries(details.triesLeft.developer);
    return json;
}

std::string detailsText(const st_vk_lock_desc &lock, const LockDetails &details) {
    const LockSummary &summary = details.summary;
    const auto yesNo = [](bool value) { return value ? "yes" : "no"; };
    // Each label is padded to 23 characters, so every value starts in column 24.
    return "serial                 " + serialOf(lock) + "\n" + "pid                    " +
           pidText(summary.pid) + "\n" + "link                   " + linkName(lock.link_kind) + "\n" +
           "path                   " + pathOf(lock) + "\n" + "simulated              " +
           yesNo(simulated(lock)) + "\n" + "kind                   " +
           (details.userLock ? "user" : "control") + "\n" + "firmware               " + summary.firmware +
           "\n" + "production time        " + utcTimeText(details.productionTime) + "\n" +
           "housing number         " + details.housingNumber + "\n" + "total bytes            " +
           std::to_string(summary.totalBytes) + "\n" + "free bytes             " +
           std::to_string(summary.freeBytes) + "\n" + "user PIN changed       " +
           yesNo(details.userPinChanged) + "\n" + "developer PIN changed  " +
           yesNo(summary.developerPinChanged) + "\n" + "user tries left        " +
           triesText(details.triesLeft.user) + "\n" + "developer tries left   " +
           triesText(details.triesLeft.developer) + "\n" + "verified PIN           " +
           pinLevelName(details.verifiedPinLevel) + "\n";
}
