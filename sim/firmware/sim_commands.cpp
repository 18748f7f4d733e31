/*
 * Dispatches an accepted command record of the resident program to its handler by opcode, and
 * supplies two helpers the handlers share. Each handler returns a status word and may write reply
 * data; an opcode with no case gives kProgramOpcode without touching the lock. The encrypt and
 * decrypt opcodes of each cipher share one handler, told the direction by comparing the opcode.
 */
#include "firmware/sim_commands.h"

#include "firmware/sim_status.h"

#include <cstring>

namespace vksim {

namespace {

// Wire values of record.opcode; each is routed to the handler of the same meaning in run_command.
enum Opcode : uint8_t {
    kDeviceSwitch = 0x11,
    kDeviceInfo = 0x12,
    kDeviceStatus = 0x13,
    kVerifyPin = 0x21,
    kChangePin = 0x22,
    kFactoryReset = 0x2E,
    kSetPid = 0x2F,
    kFileNameAt = 0x31,
    kCreateFile = 0x32,
    kReadFile = 0x33,
    kWriteFile = 0x34,
    kDeleteFile = 0x35,
    kFileInfo = 0x36,
    kSymmetricEncrypt = 0x51,
    kSymmetricDecrypt = 0x52,
    kRsaEncrypt = 0x53,
    kRsaDecrypt = 0x54,
    kSign = 0x55,
    kVerify = 0x56,
    kHmac = 0x57,
};

// Compared without its terminating zero, so the payload must be exactly six bytes.
const char kConfirmationWord[] = "velkor";

} // namespace

bool confirmed(const CommandRecord &record) {
    // The length is compared first, so memcmp never reads past a shorter payload.
    return record.payload_size == sizeof kConfirmationWord - 1 &&
           std::memcmp(record.payload, kConfirmationWord, record.payload_size) == 0;
}

std::string name_in_field(const uint8_t *field) {
    const auto *text = reinterpret_cast<const char *>(field);
    // strnlen stops at kMaxFileName, so a field with no zero yields all its bytes and the read
    // never runs past the field.
    return std::string(text, strnlen(text, kMaxFileName));
}

uint16_t run_command(Lock &lock, const CommandRecord &record, Bytes &reply) {
    switch (record.opcode) {
    case kDeviceSwitch:
        return device_switch(lock, record, reply);
    case kDeviceInfo:
        return device_info(lock, record, reply);
    case kDeviceStatus:
        return device_status(lock, record, reply);
    case kVerifyPin:
        return verify_pin(lock, record);
    case kChangePin:
        return change_pin(lock, record);
    case kFactoryReset:
        return factory_reset(lock, record);
    case kSetPid:
        return set_pid(lock, record);
    case kFileNameAt:
        return file_name_at(lock, record, reply);
    case kCreateFile:
        return create_file(lock, record);
    case kReadFile:
        return read_file(lock, record, reply);
    case kWriteFile:
        return write_file(lock, record);
    case kDeleteFile:
        return delete_file(lock, record);
    case kFileInfo:
        return file_info(lock, record, reply);
    case kSymmetricEncrypt:
    case kSymmetricDecrypt:
        // The bool is true only for the encrypt opcode; the same pattern serves the RSA pair
        // below.
        return symmetric_crypt(lock, record, record.opcode == kSymmetricEncrypt, reply);
    case kRsaEncrypt:
    case kRsaDecrypt:
        return rsa_crypt(lock, record, record.opcode == kRsaEncrypt, reply);
    case kSign:
        return sign(lock, record, reply);
    case kVerify:
        return verify(lock, record);
    case kHmac:
        return hmac(lock, record, reply);
    default:
        // An unknown opcode changes nothing on the lock and writes no reply.
        return kProgramOpcode;
    }
}

} // namespace vksim
