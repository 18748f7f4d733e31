// One command record to the resident program, built from its parts.
#ifndef VELKOR_LOCKAPI_COMMAND_H
#define VELKOR_LOCKAPI_COMMAND_H

#include <cstdint>

namespace vk {

class HandleUse;

enum Opcode : uint8_t {
    kOpDeviceSwitch = 0x11,
    kOpDeviceInfo = 0x12,
    kOpDeviceStatus = 0x13,
    kOpVerifyPin = 0x21,
    kOpChangePin = 0x22,
    kOpFactoryReset = 0x2E,
    kOpSetPid = 0x2F,
    kOpFileNameAt = 0x31,
    kOpCreateFile = 0x32,
    kOpReadFile = 0x33,
    kOpWriteFile = 0x34,
    kOpDeleteFile = 0x35,
    kOpFileInfo = 0x36,
    kOpSymmetricEncrypt = 0x51,
    kOpSymmetricDecrypt = 0x52,
    kOpRsaEncrypt = 0x53,
    kOpRsaDecrypt = 0x54,
    kOpSign = 0x55,
    kOpVerify = 0x56,
    kOpHmac = 0x57,
};

// The payload of commands that only read, or that cannot be undone.
constexpr char kConfirmationWord[] = "velkor";
constexpr uint16_t kConfirmationWordLength = sizeof kConfirmationWord - 1;

// One command record to the resident program over a held handle, as
// vk_transact sends it. Operations of several commands send each of them
// over the one handle they hold, so a close meanwhile lets them finish.
uint32_t transact(const HandleUse &use, uint32_t entry_type, uint32_t header_word, const void *payload,
                  void *reply_header, void *reply_data, uint32_t reply_capacity);

// Sends the command and delivers up to `capacity` reply data bytes to
// `reply` (may be null); `reply_length` (may be null) receives the length of
// the reply data (0 when no whole reply came back).
uint32_t send_command(const HandleUse &use, uint8_t opcode, uint8_t flag, const void *payload,
                      uint16_t length, void *reply, uint32_t capacity, uint32_t *reply_length = nullptr);

// The same with the confirmation word as its payload.
uint32_t send_confirmed(const HandleUse &use, uint8_t opcode, uint8_t flag, void *reply, uint32_t capacity,
                        uint32_t *reply_length = nullptr);

} // namespace vk

#endif
