// Host-side cost of one channel exchange of a 1900-byte encrypted body, next
// to the cost of AES-128-ECB over the same bytes. The lock is a fake device
// that hands back reports prepared beforehand, so that only the host's work
// (padding, cryptography, framing, checks, copies) is measured.
#include "comm/comm_channel.h"
#include "comm/comm_link.h"
#include "fake_hid_lock.h"

#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

constexpr uint32_t kBody = 1900;
constexpr uint32_t kPadded = 1904;
const uint8_t kKey[16] = {0x2B, 0x7E, 0x15, 0x16, 0x28, 0xAE, 0xD2, 0xA6,
                          0xAB, 0xF7, 0x15, 0x88, 0x09, 0xCF, 0x4F, 0x3C};

void ecb(bool encrypt, uint8_t *data, size_t length) {
    EVP_CIPHER_CTX *context = EVP_CIPHER_CTX_new();
    int written = 0;
    EVP_CipherInit_ex(context, EVP_aes_128_ecb(), nullptr, kKey, nullptr, encrypt ? 1 : 0);
    EVP_CIPHER_CTX_set_padding(context, 0);
    EVP_CipherUpdate(context, data, &written, data, static_cast<int>(length));
    EVP_CIPHER_CTX_free(context);
}

// An execute request of kBody bytes, encrypted bit set.
std::array<uint8_t, COMM_REQUEST_FRAME_SIZE> request() {
    std::array<uint8_t, COMM_REQUEST_FRAME_SIZE> frame{};
    frame[0] = static_cast<uint8_t>(kBody);
    frame[1] = static_cast<uint8_t>(0x80 | (kBody >> 8));
    frame[4] = 0x37;
    for (uint32_t i = 6; i < 2 + kBody; ++i) {
        frame[i] = static_cast<uint8_t>(i);
    }
    return frame;
}

// The lock's reply: kBody bytes, padded and encrypted under the session key.
fake::Bytes encryptedReply() {
    fake::Bytes body(kPadded, 0x5A);
    body[0] = body[1] = body[2] = body[3] = 0;
    std::fill(body.begin() + kBody, body.end(), static_cast<uint8_t>(kPadded - kBody));
    ecb(true, body.data(), body.size());
    fake::Bytes frame(2 + body.size());
    frame[0] = static_cast<uint8_t>(kPadded);
    frame[1] = static_cast<uint8_t>(0x80 | (kPadded >> 8));
    std::copy(body.begin(), body.end(), frame.begin() + 2);
    return frame;
}

// Answers a negotiation with a CRC set and every data frame with the same
// prepared reply, without looking at what the host sent.
class ReplayHidLock : public fake::Device {
public:
    ReplayHidLock() {
        fake::HidFrame negotiation;
        negotiation.type = fake::kHidNegotiate | fake::kHidReply;
        negotiation.data = {0x05, 0x80, 0, 0, 0, 0, 1, 1};
        negotiation_ = fake::cutIntoReports(fake::encodeHidFrame(negotiation, crc_));
        fake::HidFrame data;
        data.check_mode = 4;
        data.type = fake::kHidData | fake::kHidReply;
        data.data = encryptedReply();
        data_ = fake::cutIntoReports(fake::encodeHidFrame(data, crc_));
    }

    plat_status setFeature(const uint8_t *report, uint32_t) override {
        if (report[0] == 1) {
            pending_ = report[2 + 3] == fake::kHidNegotiate ? &negotiation_ : &data_;
            next_ = 0;
        }
        return PLAT_OK;
    }

    plat_status getFeature(uint8_t *report, uint32_t length) override {
        if (pending_ == nullptr || next_ >= pending_->size()) {
            return PLAT_ERROR_GEN_FAILURE;
        }
        std::memcpy(report, (*pending_)[next_++].data(), length);
        return PLAT_OK;
    }

private:
    CrcParams crc_{0x8005, 0, 0, 1, 1};
    std::vector<fake::Report> negotiation_;
    std::vector<fake::Report> data_;
    const std::vector<fake::Report> *pending_ = nullptr;
    size_t next_ = 0;
};

class ReplayUsbLock : public fake::Device {
public:
    plat_status ioctl(uint32_t, const uint8_t *, uint32_t, uint8_t *output, uint32_t,
                      uint32_t *length) override {
        std::memcpy(output, reply_.data(), reply_.size());
        *length = static_cast<uint32_t>(reply_.size());
        return PLAT_OK;
    }

private:
    fake::Bytes reply_ = encryptedReply();
};

void transmitOver(benchmark::State &state, uint32_t type, std::shared_ptr<fake::Device> lock) {
    fake::reset();
    fake::attach("bench:lock", std::move(lock));
    auto device = std::make_unique<CommDevice>();
    if (phy_Init(&device->phy, type, "bench:lock") != 0 ||
        devlocks_Create(&device->locks, "bench:lock") != 0 || win_open(&device->phy) != 0) {
        state.SkipWithError("cannot open the fake lock");
        return;
    }
    dev_StoreSessionKey(device.get(), kKey);
    const auto frame = request();
    std::array<uint8_t, COMM_REPLY_FRAME_SIZE> reply{};
    if (dev_Transmit(device.get(), frame.data(), reply.data()) != 0) { // negotiates on HID
        state.SkipWithError("exchange failed");
    }
    for (auto _ : state) {
        const uint32_t status = dev_Transmit(device.get(), frame.data(), reply.data());
        benchmark::DoNotOptimize(status);
        benchmark::DoNotOptimize(reply.data());
        if (status != 0) {
            state.SkipWithError("exchange failed");
            break;
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 2 * kPadded);
    win_close(&device->phy);
    devlocks_Destroy(&device->locks);
}

// What any exchange must spend at least: the request's bytes encrypted and the
// reply's decrypted, each under a fresh key schedule, on a cipher fetched once
// and a context kept: AES-128-ECB and nothing else.
void BM_AesEcbSameBytes(benchmark::State &state) {
    EVP_CIPHER *cipher = EVP_CIPHER_fetch(nullptr, "AES-128-ECB", nullptr);
    EVP_CIPHER_CTX *context = EVP_CIPHER_CTX_new();
    std::vector<uint8_t> bytes(kPadded, 0x33);
    int written = 0;
    for (auto _ : state) {
        for (int encrypt : {1, 0}) {
            EVP_CipherInit_ex2(context, cipher, kKey, nullptr, encrypt, nullptr);
            EVP_CIPHER_CTX_set_padding(context, 0);
            EVP_CipherUpdate(context, bytes.data(), &written, bytes.data(), static_cast<int>(bytes.size()));
        }
        benchmark::DoNotOptimize(bytes.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 2 * kPadded);
    EVP_CIPHER_CTX_free(context);
    EVP_CIPHER_free(cipher);
}
BENCHMARK(BM_AesEcbSameBytes);

void BM_TransmitHid(benchmark::State &state) {
    transmitOver(state, PHY_TYPE_HID, std::make_shared<ReplayHidLock>());
}
BENCHMARK(BM_TransmitHid);

void BM_TransmitUsb(benchmark::State &state) {
    transmitOver(state, PHY_TYPE_USB, std::make_shared<ReplayUsbLock>());
}
BENCHMARK(BM_TransmitUsb);

} // namespace

BENCHMARK_MAIN();
