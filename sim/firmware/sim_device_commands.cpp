// What the lock tells about itself, its switch, its PID and its factory reset.
#include "firmware/sim_commands.h"

#include "firmware/sim_crypto.h"
#include "firmware/sim_status.h"

#include <algorithm>

namespace vksim {

namespace {

// Flags of device_switch: 0 reads the switch, 1 sets it, anything else is kProgramFlag.
constexpr uint8_t kSwitchRead = 0;
constexpr uint8_t kSwitchSet = 1;
// A PID payload is four leading bytes the handler skips, then a seed of 4 to 32 bytes, so 8 to 36
// bytes in all.
constexpr size_t kSeedTimeSize = 4;
constexpr size_t kMinSeed = 4;
constexpr size_t kMaxSeed = 32;
constexpr uint8_t kUserLock = 0x00; // a control lock would have all of 0x5A set
// Bits of the one-byte answer of device_info flag 7.
constexpr uint8_t kUserPinChangedBit = 0x01;
constexpr uint8_t kDeveloperPinChangedBit = 0x02;

bool developer_verified(const Lock &lock) {
    return lock.session().verified_pin == kLevelDeveloper;
}

// "SIM" and the serial in hex, zero-terminated.
void put_housing_number(ByteWriter &w, const Serial &serial) {
    const std::string text = "SIM" + to_hex(serial.data(), serial.size());
    w.bytes(text.data(), text.size());
    w.u8(0);
}

uint32_t derive_pid(const uint8_t *seed, size_t size) {
    const Sha1Digest digest = sha1({{seed, size}});
    // The PID is the first four bytes of the seed's SHA-1, read by get_u32.
    return get_u32(digest.data());
}

} // namespace

// Reading needs only the confirmation word; setting needs a one-byte payload and a verified
// developer PIN. Both answer the switch value widened to four bytes, so a set echoes the new
// value.
uint16_t device_switch(Lock &lock, const CommandRecord &record, Bytes &reply) {
    if (record.flag == kSwitchRead) {
        if (!confirmed(record)) {
            return kProgramParam;
        }
    } else if (record.flag == kSwitchSet) {
        if (record.payload_size != 1) {
            return kProgramDataLength;
        }
        if (!developer_verified(lock)) {
            return kProgramPrivilege;
        }
        lock.program_switch().value = record.payload[0];
    } else {
        return kProgramFlag;
    }
    ByteWriter(reply).u32(lock.program_switch().value);
    return kStatusOk;
}

// The confirmation word is checked before the flag, so a wrong payload gives kProgramParam
// whatever the flag; the flag then picks the single fact answered.
uint16_t device_info(const Lock &lock, const CommandRecord &record, Bytes &reply) {
    if (!confirmed(record)) {
        return kProgramParam;
    }
    const Identity &id = lock.identity();
    ByteWriter w(reply);
    switch (record.flag) {
    case 0:
        w.u32(id.pid);
        break;
    case 1:
        w.bytes(id.serial.data(), id.serial.size());
        break;
    case 2:
        w.u32(id.production_date);
        break;
    case 3:
        w.u32(lock.capacity());
        break;
    case 4:
        // Free space: total capacity less what the files use.
        w.u32(lock.capacity() - lock.used_capacity());
        break;
    case 5: // read back to front as the parts of the version
        w.u32(id.firmware_version);
        break;
    case 6:
        put_housing_number(w, id.serial);
        break;
    case 7: {
        const Pins &pins = lock.pins();
        // The user PIN counts as changed when its value differs from the factory one; the
        // developer's has its own flag. E.g. only the user PIN changed gives 0x01, both give 0x03.
        w.u8(static_cast<uint8_t>((pins.user.value != factory_pins().user.value ? kUserPinChangedBit : 0) |
                                  (pins.developer_changed ? kDeveloperPinChangedBit : 0)));
        break;
    }
    case 8:
        w.u16(lock.pins().user.tries_left);
        w.u16(lock.pins().developer.tries_left);
        break;
    case 9:
        w.u8(kUserLock);
        break;
    default:
        return kProgramParam;
    }
    return kStatusOk;
}

// A twelve-byte answer: tries left then retry limits as 16-bit words, user before developer, then
// four bytes: logins, switch, verified level and a zero pad.
uint16_t device_status(const Lock &lock, const CommandRecord &record, Bytes &reply) {
    if (record.flag != 0) {
        return kProgramFlag;
    }
    if (!confirmed(record)) {
        return kProgramParam;
    }
    const Pins &pins = lock.pins();
    const Session &session = lock.session();
    ByteWriter w(reply);
    w.u16(pins.user.tries_left);
    w.u16(pins.developer.tries_left);
    w.u16(pins.user.retry_limit);
    w.u16(pins.developer.retry_limit);
    // The login count is capped to fit one byte; e.g. 300 logins report as 255.
    w.u8(static_cast<uint8_t>(std::min<uint32_t>(session.logins, 0xFF)));
    w.u8(lock.program_switch().value);
    w.u8(session.verified_pin);
    w.u8(0);
    return kStatusOk;
}

// Flag and confirmation word are checked before privilege, so a malformed request is refused
// first.
uint16_t factory_reset(Lock &lock, const CommandRecord &record) {
    if (record.flag != 0) {
        return kProgramFlag;
    }
    if (!confirmed(record)) {
        return kProgramParam;
    }
    // A blocked developer PIN can never be verified again: the reset is then
    // the one way back, at the price of everything on the lock.
    if (!developer_verified(lock) && !pin_blocked(lock.pins().developer)) {
        return kProgramPrivilege;
    }
    Pins &pins = lock.pins();
    // Secrets are wiped before the factory values are assigned over them.
    wipe_secrets(pins);
    pins = factory_pins();
    lock.delete_all_files(); // the store overwrites what they held
    lock.program_switch().value = 0;
    // The session drops to no verified PIN, so each later privileged command needs a new
    // verification.
    lock.session().verified_pin = kLevelNone;
    forget_staged_hmac(lock);
    return kStatusOk;
}

uint16_t set_pid(Lock &lock, const CommandRecord &record) {
    // Length is checked first: the four leading bytes plus a 4- to 32-byte seed.
    if (record.payload_size < kSeedTimeSize + kMinSeed || record.payload_size > kSeedTimeSize + kMaxSeed) {
        return kProgramInvalidSeed;
    }
    const uint8_t *seed = record.payload + kSeedTimeSize;
    const size_t seed_size = record.payload_size - kSeedTimeSize;
    // The flag must equal the XOR of all seed bytes; e.g. seed 01 02 03 04 needs flag 0x04.
    uint8_t check = 0;
    for (size_t i = 0; i < seed_size; ++i) {
        check ^= seed[i];
    }
    if (check != record.flag) {
        return kProgramSeedCheck;
    }
    // Privilege is checked after the seed's form and check byte, so those errors show even without
    // the developer PIN.
    if (!developer_verified(lock)) {
        return kProgramPrivilege;
    }
    lock.identity().pid = derive_pid(seed, seed_size);
    return kStatusOk;
}

} // namespace vksim
