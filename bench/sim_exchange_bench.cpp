// What one exchange costs on the simulated lock's side, and that it does not
// grow with what the lock stores: the calls a host's link makes for one
// 1900-byte file write, answered by the firmware from the lock's database.
// Host benchmarks subtract this to see their own cost.
//
// The write lands in the middle of the lock's last file. The arguments are
// how many bytes the lock's files hold and in how many files; "empty" is a
// lock with one file just large enough for the write. The ...InTurn
// benchmarks write to all five locks of a link in turn and show each one's
// cost beside the empty lock's, as a multiple of it (x_...): measured in
// turn, the comparison holds while the machine's load changes. Costs there
// are the calling thread's processor time, which other programs on a busy
// machine inflate the least.
#include "firmware/sim_crypto.h"
#include "host_link.h"
#include "sim/sim_admin.h"
#include "sim/sim_port.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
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
                     for (size_t i = 0; i < files; ++i) {
                         state.fs.files.push_back(
                             LockFileEntry{"data" + std::to_string(i), 0, 2, 0, Bytes(each, 0x11)});
                     }
                     state.session.verified_pin = 2;
                     return AdminError();
                 }).empty();
    }
    ~BenchLock() {
        sim_port_close(port_);
        std::filesystem::remove_all(root_);
    }
    BenchLock(const BenchLock &) = delete;
    BenchLock &operator=(const BenchLock &) = delete;

    // The lock's port on `link` ("usb" or "hid"); null when it cannot be opened.
    sim_port *open(const std::string &link) {
        sim_use_directory(root_.c_str());
        if (ready_ && port_ == nullptr &&
            sim_port_open(("sim:" + link + ":bench").c_str(), &port_) != SIM_OK) {
            port_ = nullptr;
        }
        return port_;
    }
    const std::string &root() const { return root_; }
    Bytes request() const { return write_frame(last_file_, middle_); }

private:
    std::string root_;
    std::string last_file_;
    uint32_t middle_ = 0;
    bool ready_ = false;
    sim_port *port_ = nullptr;
};

double thread_seconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// Whether an encrypted reply to a write says the write was done: channel
// status 0 and a program reply record of status 0.
bool write_done(const uint8_t *frame, size_t size) {
    if (size < 2 + 16 || (get_u16(frame) & 0x8000) == 0) {
        return false;
    }
    Bytes body(frame + 2, frame + size);
    const uint8_t zero_key[16] = {};
    if (body.size() % 16 != 0 || !aes128_ecb_decrypt(zero_key, body.data(), body.size())) {
        return false;
    }
    // check word, status, then the reply block: code, count, field length, record (echo, status)
    return get_u16(body.data() + 2) == 0 && get_u16(body.data() + 4) == 0 && get_u16(body.data() + 14) == 0;
}

// The write as one I/O control.
class UsbWrite {
public:
    explicit UsbWrite(const Bytes &request) : request_(request), reply_(2084) {}
    // One exchange; false when the lock did not do the write.
    bool run(sim_port *port) {
        uint32_t length = 0;
        return sim_port_ioctl(port, 0x00220068, request_.data(), static_cast<uint32_t>(request_.size()),
                              reply_.data(), static_cast<uint32_t>(reply_.size()), &length) == SIM_OK &&
               write_done(reply_.data(), length);
    }

private:
    Bytes request_;
    Bytes reply_;
};

// The write as HID reports, under two sequence numbers taken in turn: a frame
// that repeats the one just answered would be answered from the stored reply,
// not run.
class HidWrite {
public:
    explicit HidWrite(const Bytes &request) {
        for (uint16_t sequence = 0; sequence < 2; ++sequence) {
            HidHeader header;
            header.type = kFrameData;
            header.sequence = sequence;
            reports_[sequence] =
                split_into_reports(build_hid_frame(header, request.data(), request.size(), kDefaultCrc));
        }
    }
    size_t reports() const { return reports_[0].size() + 1; }

    // One exchange; false when the lock did not do the write.
    bool run(sim_port *port) {
        for (const Report &report : reports_[turn_++ % 2]) {
            if (sim_port_set_feature(port, report.data(), kReportSize) != SIM_OK) {
                return false;
            }
        }
        size_t left = 0;
        uint8_t id = kFirstReport;
        frame_.clear();
        do {
            reply_[0] = id;
            if (sim_port_get_feature(port, reply_.data(), kReportSize) != SIM_OK) {
                return false;
            }
            if (id == kFirstReport) {
                left = get_u16(reply_.data() + 2) + kHidCheckSize;
            }
            left -= std::min<size_t>(left, reply_[1]);
            frame_.insert(frame_.end(), reply_.data() + 2, reply_.data() + 2 + reply_[1]);
            id = kNextReport;
        } while (left > 0);
        return frame_.size() >= kHidHeaderSize + kHidCheckSize &&
               write_done(frame_.data() + kHidHeaderSize, frame_.size() - kHidHeaderSize - kHidCheckSize);
    }

private:
    std::vector<Report> reports_[2];
    size_t turn_ = 0;
    Report reply_{};
    Bytes frame_;
};

template <typename Write> void write_exchanges(benchmark::State &state, const std::string &link) {
    BenchLock lock(static_cast<size_t>(state.range(0)), static_cast<size_t>(state.range(1)));
    sim_port *port = lock.open(link);
    if (port == nullptr) {
        return state.SkipWithError("cannot set the lock up");
    }
    Write write(lock.request());
    for (auto _ : state) {
        if (!write.run(port)) {
            return state.SkipWithError("the write failed");
        }
    }
}

void BM_UsbWrite(benchmark::State &state) {
    write_exchanges<UsbWrite>(state, "usb");
}
void BM_HidWrite(benchmark::State &state) {
    write_exchanges<HidWrite>(state, "hid");
}

// The five locks of one link written in turn, each one's processor time kept apart.
template <typename Write> void write_in_turn(benchmark::State &state, const std::string &link) {
    static const struct {
        const char *name;
        size_t bytes;
        size_t files;
    } kLocks[] = {{"empty", 0, 1},
                  {"64KiB_1", 64 * 1024, 1},
                  {"64KiB_16", 64 * 1024, 16},
                  {"1MiB_1", 1024 * 1024, 1},
                  {"1MiB_16", 1024 * 1024, 16}};
    std::vector<std::unique_ptr<BenchLock>> locks;
    std::vector<sim_port *> ports;
    std::vector<Write> writes;
    for (const auto &layout : kLocks) {
        locks.push_back(std::make_unique<BenchLock>(layout.bytes, layout.files));
        ports.push_back(locks.back()->open(link));
        writes.emplace_back(locks.back()->request());
        if (ports.back() == nullptr) {
            return state.SkipWithError("cannot set the locks up");
        }
    }
    std::vector<double> spent(locks.size(), 0.0);
    for (auto _ : state) {
        for (size_t i = 0; i < locks.size(); ++i) {
            const double start = thread_seconds();
            if (!writes[i].run(ports[i])) {
                return state.SkipWithError("the write failed");
            }
            spent[i] += thread_seconds() - start;
        }
    }
    for (size_t i = 0; i < locks.size(); ++i) {
        const std::string name = kLocks[i].name;
        state.counters[name + "_us"] = spent[i] * 1e6 / static_cast<double>(state.iterations());
        if (i > 0) {
            state.counters["x_" + name] = spent[i] / spent[0];
        }
    }
}

void BM_UsbWriteInTurn(benchmark::State &state) {
    write_in_turn<UsbWrite>(state, "usb");
}
void BM_HidWriteInTurn(benchmark::State &state) {
    write_in_turn<HidWrite>(state, "hid");
}

// The same on the lock's 1 ms bus (latency 1): what one report costs, in
// milliseconds of real time, against the millisecond the model promises.
void BM_HidWriteAt1ms(benchmark::State &state) {
    BenchLock lock(0, 1);
    // The latency is set before the port opens: the lock's set-up runs at full speed.
    sim_port *port = nullptr;
    if (edit_lock(SimDir(lock.root()), "bench", [](LockState &s) {
            s.faults.latency_ms = 1;
            return AdminError();
        }).empty()) {
        port = lock.open("hid");
    }
    if (port == nullptr) {
        return state.SkipWithError("cannot set the lock up");
    }
    HidWrite write(lock.request());
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        if (!write.run(port)) {
            return state.SkipWithError("the write failed");
        }
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.counters["ms_per_report"] =
        seconds * 1000.0 / (static_cast<double>(state.iterations()) * static_cast<double>(write.reports()));
}

void stored_sizes(benchmark::internal::Benchmark *b) {
    b->ArgNames({"stored", "files"});
    b->Args({0, 1});
    for (const int64_t stored : {64 * 1024, 1024 * 1024}) {
        for (const int64_t files : {1, 16}) {
            b->Args({stored, files});
        }
    }
    b->Unit(benchmark::kMicrosecond);
}

BENCHMARK(BM_UsbWrite)->Apply(stored_sizes);
BENCHMARK(BM_HidWrite)->Apply(stored_sizes);
BENCHMARK(BM_UsbWriteInTurn)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HidWriteInTurn)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HidWriteAt1ms)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

} // namespace

BENCHMARK_MAIN();
