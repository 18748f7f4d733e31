// The whole state of one simulated lock: what it keeps in flash (identity, PINs,
// files), what it loses when unplugged (session, link buffers), and what the
// simulator adds around it (injected faults, counters).
#ifndef VELKOR_SIM_STATE_H
#define VELKOR_SIM_STATE_H

#include "sim_bytes.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace vksim {

constexpr uint8_t kLinkHid = 1;
constexpr uint8_t kLinkUsb = 2;
constexpr uint8_t kLinkBoth = kLinkHid | kLinkUsb;

using Serial = std::array<uint8_t, 16>;
using SessionKey = std::array<uint8_t, 16>;

constexpr size_t kSrpFieldSize = 128; // big integers of the login exchange
constexpr size_t kSaltSize = 10;
constexpr size_t kSrpSecretSize = 32;
constexpr size_t kMaxLoginValue = 32;
constexpr size_t kMaxPinLength = 24;
constexpr size_t kMaxFileName = 16;
constexpr size_t kMaxHidFrame = 4096; // the lock's receive and transmit buffers

struct Identity {
    uint32_t pid = 0;
    uint8_t family = 3; // 0 to 3
    uint8_t links = kLinkHid;
    Serial serial{};
    uint32_t production_date = 0; // seconds since 1970
    uint32_t firmware_version = 0;
    std::string login_value; // the 8-byte password of the login exchange
};

struct Pin {
    std::string value;
    uint16_t retry_limit = 0; // 0xFFFF: unlimited
    uint16_t tries_left = 0;
};

struct Pins {
    Pin user;
    Pin developer;
    bool developer_changed = false; // set once the factory developer PIN was replaced
};

// File types; 1 is an executable file.
constexpr uint8_t kDataFile = 0;
constexpr uint8_t kKeyFile = 2;

struct LockFileEntry {
    std::string name; // 1 to 16 bytes
    uint8_t type = kDataFile;
    uint16_t access = 0; // user access: 0 none, 1 read-only, 2 read-write
    uint32_t time = 0;
    Bytes contents; // its size is the file's size
};

struct FileSystem {
    uint32_t capacity = 0;
    std::vector<LockFileEntry> files;
};

// Lost with power.
struct Session {
    uint32_t logins = 0;      // sessions open; the key is shared by all of them
    SessionKey key{};         // zero while no session exists
    uint8_t verified_pin = 0; // 0 none, 1 user, 2 developer
    // Between login step 1 and step 2.
    bool login_pending = false;
    std::array<uint8_t, kSaltSize> salt{};
    std::array<uint8_t, kSrpSecretSize> secret{}; // the lock's private value b
    std::array<uint8_t, kSrpFieldSize> client_public{};
    std::array<uint8_t, kSrpFieldSize> server_public{};
};

// The HID link's device side: one receive and one transmit buffer. Lost with power.
struct HidLink {
    enum class Phase : uint8_t { idle, receiving, replying, dropped };
    Phase phase = Phase::idle;
    uint32_t rx_expected = 0; // bytes of the frame being received, check included
    Bytes rx;
    Bytes tx;
    uint32_t tx_read = 0; // bytes of tx already handed out
};

struct Faults {
    uint32_t drop = 0;
    uint32_t corrupt = 0;
    uint16_t status_word = 0;
    uint32_t status_count = 0;
    bool vanish = false;
    uint32_t latency_ms = 0;
};

struct Counters {
    uint64_t requests = 0;        // request frames received; the transcript's seq
    uint64_t interleaved = 0;     // reports and reads refused because frames interleaved
    uint32_t plug_generation = 0; // goes up at every plug; handles of an earlier one are dead
    uint32_t transcript_lines = 0;
};

// A section of a newer format that this program does not know; kept as it was.
struct RawSection {
    uint16_t tag = 0;
    Bytes body;
};

struct LockState {
    LockState() = default;
    LockState(const LockState &) = default;
    LockState(LockState &&) = default;
    LockState &operator=(const LockState &) = default;
    LockState &operator=(LockState &&) = default;
    ~LockState(); // wipes the secrets it holds

    Identity identity;
    Pins pins;
    FileSystem fs;
    Session session;
    HidLink hid;
    Faults faults;
    Counters counters;
    std::vector<RawSection> unknown_sections;
};

// The PINs a lock leaves the factory with, and gets back at a factory reset.
Pins factory_pins();

// A lock as it leaves the factory.
LockState factory_state(uint32_t pid, uint8_t family, uint8_t links, const Serial &serial);

// What a lock loses when it is unplugged: sessions, the pending login, link buffers.
void power_off(LockState &state);

uint32_t used_capacity(const FileSystem &fs);

// The resident program keeps data of its own in sections of the lock file
// that the store carries along unread (unknown_sections).
constexpr uint16_t kHmacSection = 0x0101; // a staged HMAC; lost with power

// The body of the program's section `tag`, or nullptr.
const Bytes *resident_section(const LockState &state, uint16_t tag);
void set_resident_section(LockState &state, uint16_t tag, Bytes body);
void drop_resident_section(LockState &state, uint16_t tag);

} // namespace vksim

#endif
