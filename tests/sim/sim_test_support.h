// What the simulator's tests share: a private simulator directory per test,
// a lock reached through the platform seam as a host reaches it, and channel
// frames built here, independently of the lock's own code.
#ifndef VELKOR_TESTS_SIM_SUPPORT_H
#define VELKOR_TESTS_SIM_SUPPORT_H

#include "host_link.h"
#include "platform/platform.h"
#include "sim/sim_admin.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>

namespace simtest {

using vksim::Bytes;
using Key = std::array<uint8_t, 16>;
constexpr Key kZeroKey{};

// A fresh simulator directory for each test, with simulated locks turned on
// in it (and VELKOR_SIM_DIR naming it, for the programs a test starts),
// removed afterwards.
class SimDirTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    const vksim::SimDir &dir() const { return *dir_; }
    void make_lock(const std::string &name, uint32_t pid, uint8_t links);
    vksim::LockState state_of(const std::string &name);
    void edit(const std::string &name, const std::function<void(vksim::LockState &)> &change);
    std::string transcript(const std::string &name);

private:
    std::string root_;
    std::optional<vksim::SimDir> dir_;
};

// One opened device, as the platform seam gives it to the links.
class PlatformDevice final : public vksim::DeviceCalls {
public:
    explicit PlatformDevice(const std::string &path);
    ~PlatformDevice() override;
    PlatformDevice(const PlatformDevice &) = delete;
    PlatformDevice &operator=(const PlatformDevice &) = delete;

    plat_status open_status() const { return open_status_; }
    uint32_t ioctl(uint32_t code, const uint8_t *input, uint32_t input_length, uint8_t *output,
                   uint32_t capacity, uint32_t *output_length) override;
    uint32_t set_feature(const uint8_t *report, uint32_t length) override;
    uint32_t get_feature(uint8_t *report, uint32_t length) override;

private:
    plat_device *device_ = nullptr;
    plat_status open_status_;
};

std::string hid_path(const std::string &name);
std::string usb_path(const std::string &name);

// The bytes of a file; empty when it cannot be read.
std::string file_bytes(const std::string &path);

// Runs SQL on a lock's database as another program would: a connection of its
// own, without the simulator's checks (nor SQLite's defensive mode).
void run_sql(const std::string &database, const std::string &sql);

// A host on one link of a lock: whole channel frames in and out.
class Host {
public:
    explicit Host(const std::string &path);
    uint32_t exchange(const Bytes &request, Bytes &reply);
    PlatformDevice &device() { return device_; }
    vksim::HostHidLink &hid() { return hid_; }

private:
    PlatformDevice device_;
    vksim::HostHidLink hid_;
    bool usb_;
};

// ---- frames --------------------------------------------------------------

Bytes plain_frame(uint8_t cls, uint8_t code, const Bytes &payload);
// Padded as the host pads (zeros, then the padding length) and encrypted.
Bytes encrypted_frame(const Key &key, uint8_t cls, uint8_t code, const Bytes &payload);
Bytes info_request(uint8_t item);
Bytes logout_request(const Key &key);
Bytes command_record(uint8_t opcode, uint8_t flag, const Bytes &payload);
Bytes parameter_block(const std::string &target, const Bytes &record);
Bytes execute_request(const Key &key, const std::string &program, const Bytes &data);

// A reply frame opened: status word and payload, decrypted when it came encrypted.
struct Reply {
    bool encrypted = false;
    uint16_t status = 0xFFFF;
    Bytes payload;
};
::testing::AssertionResult open_reply(const Key &key, const Bytes &frame, Reply &reply);

// The program's reply record, out of an execute reply's parameter block.
struct ProgramReply {
    uint16_t block_code = 0xFFFF;
    uint16_t field_count = 0;
    uint16_t record_status = 0;
    uint16_t record_data_length = 0;
};
ProgramReply program_reply(const Bytes &payload);

// ---- the login, computed as a host computes it -----------------------------

class SrpClient {
public:
    explicit SrpClient(const std::string &password);
    ~SrpClient();
    SrpClient(const SrpClient &) = delete;
    SrpClient &operator=(const SrpClient &) = delete;

    Bytes step1_request() const;
    // From the step 1 reply's payload (salt, B) to the step 2 request.
    Bytes step2_request(const Bytes &step1_payload);
    // Checks the lock's proof M2 and decrypts the session key.
    ::testing::AssertionResult finish(const Bytes &step2_payload, Key &session_key) const;

private:
    struct Numbers;
    std::unique_ptr<Numbers> n_;
};

// N of the 1024-bit group, as 128 big-endian bytes, from OpenSSL's table.
Bytes srp_modulus();

// Logs in over `host`; the session key on success.
::testing::AssertionResult log_in(Host &host, const std::string &password, Key &session_key,
                                  uint16_t *refusal = nullptr);

} // namespace simtest

#endif
