// Threads sharing one lock's handle: a staged HMAC or a chained CBC message
// holds the handle from its first command to its last, so another thread's
// commands never fall between its stages or pieces (the lock keeps one
// staged HMAC at a time).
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

class KeyConcurrency : public SimLockTest {};

TEST_F(KeyConcurrency, StagesAndPiecesOfOneOperationAreNotCutInto) {
    addLock("a", 0x00C0C0A);
    edit("a", [](vksim::LockState &state) {
        state.fs.files.push_back(vksim::LockFileEntry{"hmac.qmh", vksim::kKeyFile, 0, 0, kHmacKey});
        state.fs.files.push_back(vksim::LockFileEntry{"aes.qms", vksim::kKeyFile, 0, 0, kAesKey});
    });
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
                    Bytes(out.begin(), out.begin() + length) != expectedHmac(data))
                    ++failures;
                length = static_cast<uint32_t>(out.size());
                if (vk_sym_encrypt(h, "aes.qms", VK_MODE_CBC, kIv, data.data(),
                                   static_cast<uint32_t>(data.size()), out.data(), &length) != 0 ||
                    Bytes(out.begin(), out.begin() + length) != expectedCbc(data))
                    ++failures;
            }
        });
    }
    for (std::thread &thread : threads)
        thread.join();
    EXPECT_EQ(failures, 0);
}

} // namespace
