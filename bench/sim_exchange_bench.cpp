// What one exchange costs on the simulated lock's side, and that it does not
// grow with what the lock stores: the calls a host's link makes for one
// 1900-byte file write, answered by the firmware from the lock's database.
// Host benchmarks subtract this to see their own cost.
//
// The write lands in the middle of the lock's last file. The arguments are
// how many bytes the lock's files hold and in how many files; "empty" is a
// lock with one file just large enough for the write. Each link's empty lock
// runs first, and every later lock shows its cost as a multiple of it
// (x_empty), measured in the same run.
#include "host_link.h"
#include "sim_admin.h"
#include "sim_crypto.h"
#include "sim_port.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

namespace {

using namespace vksim;

constexpr size_t kChunk = 1900;
constexpr uint32_t kCapacity = 4 * 1024 * 1024;

// A write of 1900 bytes at `offset` of `file`, as the host sends it: encrypted
// (sixteen zero key bytes before any login), a parameter block for "root"
// around the command record.
Bytes write_frame(const std::string &file, uint32_t offset) {
    Bytes record;
    ByteWriter r(record);
    r.u32(30);
    r.u8(0x34);
    r.u8(0);
    r.u16(static_cast<uint16_t>(24 + kChunk));
    r.u32(offset);
    r.u16(static_cast<uint16_t>(kChunk));
    r.u16(0);
    Bytes name(file.begin(), file.end());
    name.resize(16, 0);
    r.bytes(name);
    record.resize(record.size() + kChunk, 0x5A);

    Bytes body;
    ByteWriter w(body);
    w.u16(0);
    w.u8(0x37);
    w.u8(0);
    w.u32(0);
    const char program[16] = "entry.qxx";
    w.bytes(program, sizeof program);
    w.u16(0);
    w.u16(2);
    w.u16(8);
    const char target[8] = "root";
    w.bytes(target, sizeof target);
    w.u16(static_cast<uint16_t>(record.size()));
    w.bytes(record);
    const size_t pad = 16 - body.size() % 16;
    body.resize(body.size() + pad, 0);
    body.back() = static_cast<uint8_t>(pad);
    const uint8_t zero_key[16] = {};
    aes128_ecb_encrypt(zero_key, body.data(), body.size());

    Bytes frame;
    ByteWriter(frame).u16(static_cast<uint16_t>(0x8000 | body.size()));
    frame.insert(frame.end(), body.begin(), body.end());
    return frame;
}

// A simulator directory with one lock on both links, its files holding
// `bytes` in `files` files, the developer PIN verified.
class BenchLock {
public:
    BenchLock(size_t bytes, size_t files) {
        char pattern[] = "/tmp/velkor-sim-bench-XXXXXX";
        root_ = mkdtemp(pattern);
        setenv("VELKOR_SIM_DIR", root_.c_str(), 1);
        const SimDir dir(root_);
        NewLock lock;
        lock.name = "bench";
        lock.links = kLinkBoth;
        lock.capacity = kCapacity;
        const size_t each = std::max(bytes / files, kChunk);
        last_file_ = "data" + std::to_string(files - 1);
        middle_ = static_cast<uint32_t>((each - kChunk) / 2);
        ready_ = new_lock(dir, lock).empty() &&
                 edit_lock(dir, "bench", [&](LockState &state) {
                     for (size_t i = 0; i < files; ++i)
                         state.fs.files.push_back(
                             LockFileEntry{"data" + std::to_string(i), 0, 2, 0, Bytes(each, 0x11)});
                     state.session.verified_pin = 2;
                     return AdminError();
                 }).empty();
    }
    ~BenchLock() { std::filesystem::remove_all(root_); }
    BenchLock(const BenchLock &) = delete;
    BenchLock &operator=(const BenchLock &) = delete;

    bool ready() const { return ready_; }
    Bytes request() const { return write_frame(last_file_, middle_); }

private:
    std::string root_;
    std::string last_file_;
    uint32_t middle_ = 0;
    bool ready_ = false;
};

// Seconds per exchange of each link's empty lock, for the others to compare with.
std::map<std::string, double> empty_cost;

void report_against_empty(benchmark::State &state, const std::string &link, double seconds) {
    if (state.range(0) == 0)
        empty_cost[link] = seconds;
    else if (empty_cost.count(link) != 0)
        state.counters["x_empty"] = seconds / empty_cost[link];
}

double seconds_per_iteration(benchmark::State &state, std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() /
           static_cast<double>(state.iterations());
}

void BM_UsbWrite(benchmark::State &state) {
    BenchLock lock(static_cast<size_t>(state.range(0)), static_cast<size_t>(state.range(1)));
    sim_port *port = nullptr;
    if (!lock.ready() || sim_port_open("sim:usb:bench", &port) != SIM_OK)
        return state.SkipWithError("cannot set the lock up");
    const Bytes request = lock.request();
    Bytes reply(2084);
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        uint32_t length = 0;
        if (sim_port_ioctl(port, 0x00220068, request.data(), static_cast<uint32_t>(request.size()),
                           reply.data(), static_cast<uint32_t>(reply.size()), &length) != SIM_OK ||
            length < 6 || get_u16(reply.data() + 4) != 0)
            return state.SkipWithError("exchange failed");
    }
    report_against_empty(state, "usb", seconds_per_iteration(state, start));
    sim_port_close(port);
}

void BM_HidWrite(benchmark::State &state) {
    BenchLock lock(static_cast<size_t>(state.range(0)), static_cast<size_t>(state.range(1)));
    sim_port *port = nullptr;
    if (!lock.ready() || sim_port_open("sim:hid:bench", &port) != SIM_OK)
        return state.SkipWithError("cannot set the lock up");
    // Two sequence numbers in turn: a frame that repeats the one just answered
    // would be answered from the stored reply, not run.
    const Bytes request = lock.request();
    std::vector<Report> reports[2];
    for (uint16_t sequence = 0; sequence < 2; ++sequence) {
        HidHeader header;
        header.type = kFrameData;
        header.sequence = sequence;
        reports[sequence] =
            split_into_reports(build_hid_frame(header, request.data(), request.size(), kDefaultCrc));
    }
    Report reply{};
    size_t turn = 0;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        for (const Report &report : reports[turn++ % 2])
            if (sim_port_set_feature(port, report.data(), kReportSize) != SIM_OK)
                return state.SkipWithError("report refused");
        size_t left = 0;
        uint8_t id = kFirstReport;
        do {
            reply[0] = id;
            if (sim_port_get_feature(port, reply.data(), kReportSize) != SIM_OK)
                return state.SkipWithError("no reply");
            if (id == kFirstReport)
                left = get_u16(reply.data() + 2) + kHidCheckSize;
            left -= reply[1];
            id = kNextReport;
        } while (left > 0);
    }
    report_against_empty(state, "hid", seconds_per_iteration(state, start));
    state.counters["reports"] = static_cast<double>(reports[0].size() + 1);
    sim_port_close(port);
}

void stored_sizes(benchmark::internal::Benchmark *b) {
    b->ArgNames({"stored", "files"});
    b->Args({0, 1});
    for (const int64_t stored : {64 * 1024, 1024 * 1024})
        for (const int64_t files : {1, 16})
            b->Args({stored, files});
    b->Unit(benchmark::kMicrosecond)->UseRealTime();
}

BENCHMARK(BM_UsbWrite)->Apply(stored_sizes);
BENCHMARK(BM_HidWrite)->Apply(stored_sizes);

} // namespace

BENCHMARK_MAIN();
