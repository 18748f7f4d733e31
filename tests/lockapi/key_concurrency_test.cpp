// Threads sharing one lock's handle: a staged HMAC or a chained CBC message
// holds the handle from its first command to its last, so another thread's
// commands never fall between its stages or pieces (the lock keeps one
// staged HMAC at a time). Processes each with their own handle: no stage of
// one comes between the stages of another's HMAC.
#include "child_process.h"
#include "sim_lock_fixture.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <atomic>
#include <memory>
#include <thread>

namespace {

using vksim::Bytes;

const Bytes kHmacKey(20, 0x5C);
const Bytes kAesKey(16, 0x36);
const uint8_t kIv[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};

Bytes expectedHmac(const Bytes &data) {
    Bytes out(32);
    HMAC(EVP_sha256(), kHmacKey.data(), static_cast<int>(kHmacKey.size()), data.data(), data.size(),
         out.data(), nullptr);
    return out;
}

Bytes expectedCbc(const Bytes &data) {
    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(),
                                                                        EVP_CIPHER_CTX_free);
    Bytes out(data.size());
    int length = 0;
    EVP_EncryptInit_ex(ctx.get(), EVP_aes_128_cbc(), nullptr, kAesKey.data(), kIv);
    EVP_CIPHER_CTX_set_padding(ctx.get(), 0);
    EVP_EncryptUpdate(ctx.get(), out.data(), &length, data.data(), static_cast<int>(data.size()));
    return out;
}

class KeyConcurrency : public SimLockTest {
protected:
    void addKeys() {
        edit("a", [](vksim::LockState &state) {
            state.fs.files.push_back(vksim::LockFileEntry{"hmac.qmh", vksim::kKeyFile, 0, 0, kHmacKey});
            state.fs.files.push_back(vksim::LockFileEntry{"aes.qms", vksim::kKeyFile, 0, 0, kAesKey});
        });
    }
};

TEST_F(KeyConcurrency, StagesAndPiecesOfOneOperationAreNotCutInto) {
    addLock("a", 0x00C0C0A);
    addKeys();
    const uint32_t h = openAsDeveloper("a");
    constexpr int kThreads = 3;
    constexpr int kRounds = 4;
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < kRounds; ++round) {
                const Bytes data(static_cast<size_t>(4000 - 16 * t),
                                 static_cast<uint8_t>(16 * t + round)); // three stages of data
                Bytes out(4000);
                uint32_t length = static_cast<uint32_t>(out.size());
                if (vk_hmac(h, "hmac.qmh", data.data(), static_cast<uint32_t>(data.size()), out.data(),
                            &length) != 0 ||
                    Bytes(out.begin(), out.begin() + length) != expectedHmac(data)) {
                    ++failures;
                }
                length = static_cast<uint32_t>(out.size());
                if (vk_sym_encrypt(h, "aes.qms", VK_MODE_CBC, kIv, data.data(),
                                   static_cast<uint32_t>(data.size()), out.data(), &length) != 0 ||
                    Bytes(out.begin(), out.begin() + length) != expectedCbc(data)) {
                    ++failures;
                }
            }
        });
    }
    for (std::thread &thread : threads) {
        thread.join();
    }
    EXPECT_EQ(failures, 0);
}

// The HMACs that come back wrong or fail out of `rounds` 20,000-byte ones (eleven
// stages of data each), with data of this process's own.
int wrongHmacs(uint32_t handle, uint8_t seed, int rounds) {
    int wrong = 0;
    for (int round = 0; round < rounds; ++round) {
        const Bytes data(20000, static_cast<uint8_t>(seed + round));
        Bytes out(64);
        uint32_t length = static_cast<uint32_t>(out.size());
        if (vk_hmac(handle, "hmac.qmh", data.data(), static_cast<uint32_t>(data.size()), out.data(),
                    &length) != 0 ||
            Bytes(out.begin(), out.begin() + length) != expectedHmac(data)) {
            ++wrong;
        }
    }
    return wrong;
}

TEST_F(KeyConcurrency, LongHmacsOfTwoProcessesComeBackRight) {
    constexpr int kRounds = 8;
    addLock("a", 0x00C0C0A, vksim::kLinkUsb);
    addKeys();
    const st_vk_lock_desc desc = descriptorOf("a");
    edit("a", [](vksim::LockState &state) { state.faults.latency_ms = 1; }); // widens every window
    Signal go;
    ChildProcess other([&] {
        uint32_t handle = 0;
        if (vk_open(&desc, VK_OPEN_SHARED, &handle) != 0 ||
            vk_verify_pin(handle, VK_PIN_USER, kUserPin) != 0) {
            return 100;
        }
        go.wait();
        const int wrong = wrongHmacs(handle, 0x80, kRounds);
        vk_close(handle);
        return wrong;
    });
    const uint32_t handle = open("a");
    ASSERT_EQ(vk_verify_pin(handle, VK_PIN_USER, kUserPin), 0u);
    go.raise();
    EXPECT_EQ(wrongHmacs(handle, 0x10, kRounds), 0);
    EXPECT_EQ(other.wait(), 0) << "HMACs of the other process that came back wrong or failed";
}

} // namespace
