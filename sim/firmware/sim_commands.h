// The commands of the resident program "entry.qxx": one lock command record
// in, a status word and reply data out. What each PIN level may do is in
// README.md.
#ifndef VELKOR_SIM_COMMANDS_H
#define VELKOR_SIM_COMMANDS_H

#include "firmware/sim_lock.h"
#include "firmware/sim_status.h"

namespace vksim {

struct CommandRecord {
    uint32_t entry_type = 0;
    uint8_t opcode = 0;
    uint8_t flag = 0;
    uint16_t data_length = 0;
    const uint8_t *payload = nullptr;
    size_t payload_size = 0; // equals data_length once the record is accepted
    Sender sender;           // who sent it
};

// Status words of the program, beyond those of sim_status.h.
constexpr uint16_t kProgramFlag = 0xA002;
constexpr uint16_t kProgramParam = 0xA004;
constexpr uint16_t kProgramWrongPin = 0xA006;
constexpr uint16_t kProgramPinBlocked = 0xA007;
constexpr uint16_t kProgramPrivilege = 0xA008;
constexpr uint16_t kProgramDataInfo = 0xA009;
constexpr uint16_t kProgramHashType = 0xA00A;
constexpr uint16_t kProgramAlgMode = 0xA00B;
constexpr uint16_t kProgramAlgType = 0xA00D;
constexpr uint16_t kProgramBitSize = 0xA00E;
constexpr uint16_t kProgramFileType = 0xA00F;
constexpr uint16_t kProgramStage = 0xA013;
constexpr uint16_t kProgramFilePrivilege = 0xA014;
constexpr uint16_t kProgramFileRange = 0xA015;
constexpr uint16_t kProgramKeyFile = 0xA016;
constexpr uint16_t kProgramNotVerified = 0xA017;
constexpr uint16_t kProgramInvalidSeed = 0xA018;
constexpr uint16_t kProgramSeedCheck = 0xA019;
constexpr uint16_t kProgramKeyType = 0xA022;

// The file system's own words: the program answers them in its reply block's
// code, without a reply record, and the host maps them as it maps the
// channel's words.
constexpr uint16_t kBlockNoSpace = 18;      // host: device space is insufficient
constexpr uint16_t kBlockFileNotFound = 20; // host: file not found
constexpr uint16_t kBlockFileExists = 23;   // host: file exists

// Whether a command's status goes into the reply block rather than a record.
inline bool is_block_word(uint16_t status) {
    return status != kStatusOk && status < kProgramEntryType;
}

// Verified PIN levels (the session's verified_pin).
constexpr uint8_t kLevelNone = 0;
constexpr uint8_t kLevelUser = 1;
constexpr uint8_t kLevelDeveloper = 2;

// Runs an accepted record (entry type and data length checked).
uint16_t run_command(Lock &lock, const CommandRecord &record, Bytes &reply);

// Whether the payload is exactly the confirmation word "velkor".
bool confirmed(const CommandRecord &record);

// The name in a zero-padded field of kMaxFileName bytes: its bytes up to the
// first zero; empty when there are none.
std::string name_in_field(const uint8_t *field);

// ---- PINs (sim_pin_commands.cpp) ----------------------------------------
uint16_t verify_pin(Lock &lock, const CommandRecord &record);
uint16_t change_pin(Lock &lock, const CommandRecord &record);
bool pin_blocked(const Pin &pin);

// ---- the device (sim_device_commands.cpp) -------------------------------
uint16_t device_switch(Lock &lock, const CommandRecord &record, Bytes &reply);
uint16_t device_info(const Lock &lock, const CommandRecord &record, Bytes &reply);
uint16_t device_status(const Lock &lock, const CommandRecord &record, Bytes &reply);
uint16_t factory_reset(Lock &lock, const CommandRecord &record);
uint16_t set_pid(Lock &lock, const CommandRecord &record);

// ---- files (sim_file_commands.cpp) --------------------------------------
uint16_t file_name_at(const Lock &lock, const CommandRecord &record, Bytes &reply);
uint16_t file_info(const Lock &lock, const CommandRecord &record, Bytes &reply);
uint16_t create_file(Lock &lock, const CommandRecord &record);
uint16_t delete_file(Lock &lock, const CommandRecord &record);
uint16_t read_file(const Lock &lock, const CommandRecord &record, Bytes &reply);
uint16_t write_file(Lock &lock, const CommandRecord &record);

// ---- key operations (sim_key_commands.cpp) ------------------------------
uint16_t symmetric_crypt(const Lock &lock, const CommandRecord &record, bool encrypt, Bytes &reply);
uint16_t rsa_crypt(const Lock &lock, const CommandRecord &record, bool encrypt, Bytes &reply);
uint16_t sign(const Lock &lock, const CommandRecord &record, Bytes &reply);
uint16_t verify(const Lock &lock, const CommandRecord &record);
uint16_t hmac(Lock &lock, const CommandRecord &record, Bytes &reply);
// Ends a staged HMAC, when the sessions it belonged to are gone.
void forget_staged_hmac(Lock &lock);

} // namespace vksim

#endif
