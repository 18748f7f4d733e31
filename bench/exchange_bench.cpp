// Host cost of one 1900-byte exchange through every layer (lock command API,
// core, transports, platform and its machine-wide locks), on each link, beside
// bare AES-128 over the bytes that exchange encrypts and decrypts, measured in
// the same run.
//
// The exchange is a 1900-byte file write. The simulated lock answers it once;
// from then on the port calls (wrapped by the linker) hand that recorded reply
// back at once, so only the host's work is timed. The counters give, per
// exchange and in CPU microseconds: `host_us` (the row's own CPU time),
// `aes128_us` (the cipher alone over the same bytes) and their ratio.
#include "lockapi/vk_api.h"
#include "sim/sim_admin.h"
#include "sim/sim_port.h"

#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kPid = 0x00E8C4A;
constexpr uint32_t kPiece = 1900;
constexpr char kFileName[] = "bench.dat";
constexpr char kDeveloperPin[] = "314159265358979323846264";
// Where a HID report carries the channel frame's header word: report ID,
// count, then the HID frame's 12-byte header.
constexpr size_t kHidChannelHeader = 2 + 12;

using Report = std::array<uint8_t, 256>;

// What the port does with the host's calls.
enum class PortMode { pass, record, replay };

struct Port {
    PortMode mode = PortMode::pass;
    std::vector<uint8_t> usb_reply;
    std::vector<Report> hid_reply;
    size_t hid_next = 0;
    uint32_t request_body = 0; // channel body bytes of the recorded request, encrypted by the host
    uint32_t reply_body = 0;   // and of its reply, decrypted by the host
};
Port port;

uint32_t channelBody(const uint8_t *header_word) {
    return static_cast<uint32_t>(header_word[0] | (header_word[1] & 0x7F) << 8);
}

} // namespace

extern "C" {
uint32_t __real_sim_port_ioctl(sim_port *p, uint32_t code, const void *input, uint32_t input_length,
                               void *output, uint32_t capacity, uint32_t *output_length);
uint32_t __real_sim_port_set_feature(sim_port *p, const void *report, uint32_t length);
uint32_t __real_sim_port_get_feature(sim_port *p, void *report, uint32_t length);

uint32_t __wrap_sim_port_ioctl(sim_port *p, uint32_t code, const void *input, uint32_t input_length,
                               void *output, uint32_t capacity, uint32_t *output_length) {
    if (port.mode == PortMode::replay) {
        std::memcpy(output, port.usb_reply.data(), port.usb_reply.size());
        *output_length = static_cast<uint32_t>(port.usb_reply.size());
        return SIM_OK;
    }
    const uint32_t status =
        __real_sim_port_ioctl(p, code, input, input_length, output, capacity, output_length);
    if (port.mode == PortMode::record && status == SIM_OK) {
        const auto *bytes = static_cast<const uint8_t *>(output);
        port.usb_reply.assign(bytes, bytes + *output_length);
        port.request_body = channelBody(static_cast<const uint8_t *>(input));
        port.reply_body = channelBody(bytes);
    }
    return status;
}

uint32_t __wrap_sim_port_set_feature(sim_port *p, const void *report, uint32_t length) {
    if (port.mode == PortMode::replay) {
        if (static_cast<const uint8_t *>(report)[0] == 1) {
            port.hid_next = 0;
        }
        return SIM_OK;
    }
    const auto *bytes = static_cast<const uint8_t *>(report);
    if (port.mode == PortMode::record && bytes[0] == 1) {
        port.hid_reply.clear();
        port.request_body = channelBody(bytes + kHidChannelHeader);
    }
    return __real_sim_port_set_feature(p, report, length);
}

uint32_t __wrap_sim_port_get_feature(sim_port *p, void *report, uint32_t length) {
    if (port.mode == PortMode::replay) {
        if (port.hid_next >= port.hid_reply.size()) {
            return SIM_ERROR_GEN_FAILURE;
        }
        std::memcpy(report, port.hid_reply[port.hid_next++].data(), length);
        return SIM_OK;
    }
    const uint32_t status = __real_sim_port_get_feature(p, report, length);
    if (port.mode == PortMode::record && status == SIM_OK) {
        Report copy{};
        std::memcpy(copy.data(), report, std::min<size_t>(length, copy.size()));
        if (port.hid_reply.empty()) {
            port.reply_body = channelBody(copy.data() + kHidChannelHeader);
        }
        port.hid_reply.push_back(copy);
    }
    return status;
}
}

namespace {

// A simulator directory of its own with one lock on both links, opened over
// `path` with the developer PIN verified and holding a file to write.
class BenchLock {
public:
    explicit BenchLock(const std::string &path) {
        char pattern[] = "/tmp/velkor-exchange-bench-XXXXXX";
        root_ = ::mkdtemp(pattern);
        vk_use_simulated_locks((root_ + "/sim").c_str());
        const vksim::SimDir dir(root_ + "/sim");
        std::string error;
        dir.ensure_layout(error);
        vksim::NewLock lock;
        lock.name = "bench";
        lock.pid = kPid;
        lock.links = vksim::kLinkBoth;
        if (!vksim::new_lock(dir, lock).empty()) {
            return;
        }
        std::vector<st_vk_lock_desc> descs(4);
        uint32_t count = 0;
        if (vk_enum_locks(descs.data(), 4, &count) != 0) {
            return;
        }
        for (uint32_t i = 0; i < count; ++i) {
            if (path == descs[i].path && vk_open(&descs[i], VK_OPEN_EXCLUSIVE, &handle_) != 0) {
                handle_ = 0;
            }
        }
        st_vk_lock_file_info info{};
        std::strcpy(info.name, kFileName);
        info.type = VK_FILE_DATA;
        info.access = VK_ACCESS_READ_WRITE;
        info.size = kPiece;
        ready_ = handle_ != 0 && vk_verify_pin(handle_, VK_PIN_DEVELOPER, kDeveloperPin) == 0 &&
                 vk_create_file(handle_, &info) == 0;
    }
    ~BenchLock() {
        port.mode = PortMode::pass;
        if (handle_ != 0) {
            vk_close(handle_);
        }
        std::filesystem::remove_all(root_);
    }
    BenchLock(const BenchLock &) = delete;
    BenchLock &operator=(const BenchLock &) = delete;

    bool ready() const { return ready_; }
    uint32_t handle() const { return handle_; }

private:
    std::string root_;
    uint32_t handle_ = 0;
    bool ready_ = false;
};

double threadCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// CPU seconds of `rounds` times: the request's body encrypted and the reply's
// decrypted with AES-128-ECB, a context kept per direction and keyed anew
// each time, as little as any exchange under a session key must spend.
double aesSeconds(uint32_t request_body, uint32_t reply_body, int64_t rounds) {
    static const uint8_t kKey[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    EVP_CIPHER *cipher = EVP_CIPHER_fetch(nullptr, "AES-128-ECB", nullptr);
    EVP_CIPHER_CTX *contexts[2] = {EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_new()};
    for (int encrypt : {0, 1}) {
        EVP_CipherInit_ex2(contexts[encrypt], cipher, kKey, nullptr, encrypt, nullptr);
        EVP_CIPHER_CTX_set_padding(contexts[encrypt], 0);
    }
    std::vector<uint8_t> request(request_body, 0x33), reply(reply_body, 0x44);
    int written = 0;
    const double start = threadCpuSeconds();
    for (int64_t i = 0; i < rounds; ++i) {
        EVP_CipherInit_ex2(contexts[1], nullptr, kKey, nullptr, 1, nullptr);
        EVP_CipherUpdate(contexts[1], request.data(), &written, request.data(),
                         static_cast<int>(request.size()));
        EVP_CipherInit_ex2(contexts[0], nullptr, kKey, nullptr, 0, nullptr);
        EVP_CipherUpdate(contexts[0], reply.data(), &written, reply.data(), static_cast<int>(reply.size()));
        benchmark::DoNotOptimize(request.data());
        benchmark::DoNotOptimize(reply.data());
    }
    const double spent = threadCpuSeconds() - start;
    for (EVP_CIPHER_CTX *context : contexts) {
        EVP_CIPHER_CTX_free(context);
    }
    EVP_CIPHER_free(cipher);
    return spent;
}

void BM_Exchange1900AllLayers(benchmark::State &state, const char *path) {
    BenchLock lock(path);
    if (!lock.ready()) {
        return state.SkipWithError("cannot set the lock up");
    }
    const std::vector<uint8_t> data(kPiece, 0x5A);
    port.mode = PortMode::record;
    if (vk_write_file(lock.handle(), kFileName, 0, kPiece, data.data()) != 0) {
        return state.SkipWithError("the lock refused the write");
    }
    port.mode = PortMode::replay;
    const double start = threadCpuSeconds();
    for (auto _ : state) {
        if (const uint32_t status = vk_write_file(lock.handle(), kFileName, 0, kPiece, data.data())) {
            return state.SkipWithError(("status " + std::to_string(status)).c_str());
        }
    }
    const double rounds = static_cast<double>(state.iterations());
    const double host = (threadCpuSeconds() - start) / rounds;
    const double aes = aesSeconds(port.request_body, port.reply_body, state.iterations()) / rounds;
    state.counters["host_us"] = host * 1e6;
    state.counters["aes128_us"] = aes * 1e6;
    state.counters["host_per_aes128"] = host / aes;
}
BENCHMARK_CAPTURE(BM_Exchange1900AllLayers, usb, "sim:usb:bench")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Exchange1900AllLayers, hid, "sim:hid:bench")->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
