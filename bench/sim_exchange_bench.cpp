// What one exchange costs on the simulated lock's side: the calls a host's link
// makes for one 1900-byte execute, answered by the firmware through the lock
// file. Host benchmarks subtract this to see their own cost.
//
// The argument is how many bytes the lock's files hold: the whole state is
// read and written back on every call.
#include "host_link.h"
#include "sim_admin.h"
#include "sim_crypto.h"
#include "sim_port.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

using namespace vksim;

constexpr size_t kChunk = 1900;

// A write of 1900 bytes as the host sends it: encrypted (sixteen zero key bytes
// before any login), a parameter block for "root" around the command record.
Bytes execute_frame() {
    Bytes record;
    ByteWriter r(record);
    r.u32(30);
    r.u8(0x34);
    r.u8(0);
    r.u16(static_cast<uint16_t>(24 + kChunk));
    record.resize(record.size() + 24 + kChunk, 0x5A);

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

// A simulator directory with one lock on both links, its files filled to `bytes`.
class BenchLock {
public:
    explicit BenchLock(size_t bytes) {
        char pattern[] = "/tmp/velkor-sim-bench-XXXXXX";
        root_ = mkdtemp(pattern);
        setenv("VELKOR_SIM_DIR", root_.c_str(), 1);
        const SimDir dir(root_);
        NewLock lock;
        lock.name = "bench";
        lock.links = kLinkBoth;
        new_lock(dir, lock);
        edit_lock(dir, "bench", [bytes](LockState &state) {
            state.fs.files.push_back(LockFileEntry{"data", 0, 2, 0, Bytes(bytes, 0x11)});
            return AdminError();
        });
    }
    ~BenchLock() { std::filesystem::remove_all(root_); }

private:
    std::string root_;
};

void BM_UsbExchange(benchmark::State &state) {
    BenchLock lock(static_cast<size_t>(state.range(0)));
    sim_port *port = nullptr;
    if (sim_port_open("sim:usb:bench", &port) != SIM_OK)
        return state.SkipWithError("cannot open the lock");
    const Bytes request = execute_frame();
    Bytes reply(2084);
    for (auto _ : state) {
        uint32_t length = 0;
        if (sim_port_ioctl(port, 0x00220068, request.data(), static_cast<uint32_t>(request.size()),
                           reply.data(), static_cast<uint32_t>(reply.size()), &length) != SIM_OK)
            return state.SkipWithError("exchange failed");
        benchmark::DoNotOptimize(length);
    }
    sim_port_close(port);
}

void BM_HidExchange(benchmark::State &state) {
    BenchLock lock(static_cast<size_t>(state.range(0)));
    sim_port *port = nullptr;
    if (sim_port_open("sim:hid:bench", &port) != SIM_OK)
        return state.SkipWithError("cannot open the lock");
    HidHeader header;
    header.type = kFrameData;
    const Bytes request = execute_frame();
    const std::vector<Report> reports =
        split_into_reports(build_hid_frame(header, request.data(), request.size(), kDefaultCrc));
    Report reply{};
    for (auto _ : state) {
        for (const Report &report : reports)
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
    state.counters["reports"] = static_cast<double>(reports.size());
    sim_port_close(port);
}

BENCHMARK(BM_UsbExchange)->Arg(0)->Arg(64 * 1024)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HidExchange)->Arg(0)->Arg(64 * 1024)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
