// Host-side cost of the device-access core: one login, and one execute of a
// 1900-byte record through entry.qxx. Each is measured on its own (the lock's
// part left out) and against a simulated lock, whose share is measured
// separately so that it can be subtracted.
#include "base/vk_status.h"
#include "core/dev.h"
#include "core/handles.h"
#include "core/r4_api.h"
#include "core/srp_client.h"
#include "firmware/sim_login.h"
#include "platform/platform.h"
#include "sim/sim_admin.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kPid = 0x71;
constexpr char kLoginValue[] = "27182818";
constexpr uint32_t kRecordSize = 1900;
const uint8_t kRoot[8] = {'r', 'o', 'o', 't', 0, 0, 0, 0};

// A lock command record that writes 1900 bytes' worth: entry type 30, then data.
std::vector<uint8_t> writeRecord() {
    std::vector<uint8_t> record(kRecordSize, 0x5A);
    record[0] = 30;
    record[1] = record[2] = record[3] = 0;
    record[4] = 0x34;
    record[5] = 0;
    record[6] = static_cast<uint8_t>(kRecordSize - 8);
    record[7] = static_cast<uint8_t>((kRecordSize - 8) >> 8);
    return record;
}

// One login's messages from the simulated lock's server code, run in process.
struct ServerMessages {
    std::vector<uint8_t> start; // salt, B
    std::vector<uint8_t> proof; // M2, sealed session key
};

ServerMessages serverMessages(vksim::LockState &server, core::SrpClient &client) {
    ServerMessages messages;
    std::vector<uint8_t> payload = {0, 1};
    payload.insert(payload.end(), client.clientPublic(), client.clientPublic() + core::kSrpFieldSize);
    vksim::login_step1(vksim::login_parts(server), payload.data(), payload.size(), messages.start);
    client.respond(messages.start.data(), messages.start.data() + core::kSrpSaltSize,
                   reinterpret_cast<const uint8_t *>(kLoginValue), 8);
    payload.assign(client.clientProof(), client.clientProof() + core::kSha1Size);
    payload.resize(payload.size() + 4, 0);
    vksim::login_step2(vksim::login_parts(server), payload.data(), payload.size(), messages.proof);
    return messages;
}

// The client's whole share of a login: a, A, x, u, S, K, M1, the check of
// M2 and the unwrapping of the key, against one set of the lock's messages.
void BM_LoginClientArithmetic(benchmark::State &state) {
    vksim::LockState server = vksim::factory_state(kPid, 3, vksim::kLinkUsb, vksim::Serial{});
    core::SrpClient first;
    first.begin();
    const ServerMessages messages = serverMessages(server, first);
    uint8_t key[core::kSessionKeySize];
    for (auto _ : state) {
        core::SrpClient client;
        client.begin();
        client.respond(messages.start.data(), messages.start.data() + core::kSrpSaltSize,
                       reinterpret_cast<const uint8_t *>(kLoginValue), 8);
        benchmark::DoNotOptimize(client.serverProofMatches(messages.proof.data()));
        client.unwrapSessionKey(messages.proof.data() + core::kSha1Size, key);
        benchmark::DoNotOptimize(key);
    }
}
BENCHMARK(BM_LoginClientArithmetic)->Unit(benchmark::kMicrosecond);

// The simulated lock's share of a login, without its files: both server steps.
void BM_LoginLockServerShare(benchmark::State &state) {
    vksim::LockState server = vksim::factory_state(kPid, 3, vksim::kLinkUsb, vksim::Serial{});
    core::SrpClient client;
    client.begin();
    std::vector<uint8_t> start_payload = {0, 1};
    start_payload.insert(start_payload.end(), client.clientPublic(),
                         client.clientPublic() + core::kSrpFieldSize);
    for (auto _ : state) {
        std::vector<uint8_t> start;
        vksim::login_step1(vksim::login_parts(server), start_payload.data(), start_payload.size(), start);
        state.PauseTiming();
        client.respond(start.data(), start.data() + core::kSrpSaltSize,
                       reinterpret_cast<const uint8_t *>(kLoginValue), 8);
        std::vector<uint8_t> proof_payload(client.clientProof(), client.clientProof() + core::kSha1Size);
        proof_payload.resize(proof_payload.size() + 4, 0);
        state.ResumeTiming();
        std::vector<uint8_t> proof;
        if (vksim::login_step2(vksim::login_parts(server), proof_payload.data(), proof_payload.size(),
                               proof) != 0) {
            return state.SkipWithError("the lock refused the login");
        }
    }
}
BENCHMARK(BM_LoginLockServerShare)->Unit(benchmark::kMicrosecond);

// A simulator directory with one lock on both links.
class BenchLock {
public:
    BenchLock() {
        char pattern[] = "/tmp/velkor-core-bench-XXXXXX";
        root_ = ::mkdtemp(pattern);
        plat_use_simulated_locks((root_ + "/sim").c_str());
        const vksim::SimDir dir(root_ + "/sim");
        std::string error;
        dir.ensure_layout(error);
        vksim::NewLock lock;
        lock.name = "bench";
        lock.pid = kPid;
        lock.links = vksim::kLinkBoth;
        vksim::new_lock(dir, lock);
    }
    ~BenchLock() { std::filesystem::remove_all(root_); }

    // Opens one link of the lock; 0 when it cannot.
    static R4HANDLE open(const char *path) {
        DevInfo record{};
        std::strcpy(record.path, path);
        record.link_kind = std::strncmp(path, "sim:usb:", 8) == 0 ? 3 : 1;
        R4HANDLE handle = 0;
        return R4OpenVelkorByDevInfo(&record, kPid, &handle) == 0 ? handle : 0;
    }

private:
    std::string root_;
};

// A whole login against the simulated lock over its USB link.
void BM_QXLoginSimulatedUsb(benchmark::State &state) {
    BenchLock lock;
    const R4HANDLE handle = BenchLock::open("sim:usb:bench");
    if (handle == 0) {
        return state.SkipWithError("cannot open the lock");
    }
    for (auto _ : state) {
        if (QXLogin(handle, kLoginValue, 8, 0) != 0) {
            return state.SkipWithError("login failed");
        }
    }
    R4Close(handle);
}
BENCHMARK(BM_QXLoginSimulatedUsb)->Unit(benchmark::kMicrosecond);

// A lock that answers at once with a reply prepared beforehand (a reply block
// carrying an 8-byte reply record, in the clear), so that only the host's work
// is measured: parameter block, frame, encryption of the request, the device's
// locks, the reply's checks and copies.
uint32_t answerAtOnce(PhyDevice *, uint32_t, const uint8_t *, uint32_t *reply_body_length, uint8_t *reply,
                      uint32_t) {
    static const uint8_t kReply[] = {18, 0, 0, 0, 0, 0, // header word, check, status
                                     0,  0, 1, 0, 8, 0, // block: code, count, field length
                                     30, 0, 0, 0, 0, 0, 0, 0};
    std::memcpy(reply, kReply, sizeof kReply);
    *reply_body_length = sizeof kReply - 2;
    return 0;
}

uint32_t nothingToDo(PhyDevice *) {
    return 0;
}

void BM_QXExecuteTarget1900HostOnly(benchmark::State &state) {
    BenchLock lock;
    PhyDevice phy{};
    phy_Init(&phy, PHY_TYPE_USB, "bench:host-only");
    phy.open = nothingToDo;
    phy.close = nothingToDo;
    phy.exchange = answerAtOnce;
    QXDevice *device = nullptr;
    R4HANDLE handle = 0;
    if (dev_New(&phy, &device) != 0 || core::handles_Register(device, &handle) != 0) {
        return state.SkipWithError("cannot set the device up");
    }
    const std::vector<uint8_t> record = writeRecord();
    uint8_t reply[64];
    for (auto _ : state) {
        uint32_t length = 0;
        if (QXExecuteTarget(handle, kRoot, record.data(), kRecordSize, reply, sizeof reply, &length) != 0) {
            return state.SkipWithError("execute failed");
        }
    }
    R4Close(handle);
}
BENCHMARK(BM_QXExecuteTarget1900HostOnly)->Unit(benchmark::kMicrosecond);

// The same against the simulated lock, logged in, over each link.
void BM_QXExecuteTarget1900Simulated(benchmark::State &state, const char *path) {
    BenchLock lock;
    const R4HANDLE handle = BenchLock::open(path);
    if (handle == 0 || QXLogin(handle, kLoginValue, 8, 0) != 0) {
        return state.SkipWithError("cannot open and log in");
    }
    const std::vector<uint8_t> record = writeRecord();
    uint8_t reply[64];
    for (auto _ : state) {
        uint32_t length = 0;
        if (const uint32_t status =
                QXExecuteTarget(handle, kRoot, record.data(), kRecordSize, reply, sizeof reply, &length);
            status != 0) {
            return state.SkipWithError(("execute failed with status " + std::to_string(status)).c_str());
        }
    }
    R4Close(handle);
}
BENCHMARK_CAPTURE(BM_QXExecuteTarget1900Simulated, usb, "sim:usb:bench")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_QXExecuteTarget1900Simulated, hid, "sim:hid:bench")->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
