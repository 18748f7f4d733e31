// dev_Transmit over the USB link to a fake lock that sees every request frame.
#include "base/vk_status.h"
#include "comm/comm_channel.h"
#include "comm/comm_link.h"
#include "fake_platform.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <array>
#include <functional>
#include <memory>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;
using Key = std::array<uint8_t, 16>;

// The key requests are encrypted under when no session key is stored; after dev_ClearSessionKey
// the channel falls back to it.
const Key kZeroKey{};
// Installed with dev_StoreSessionKey in SessionKeyIsStoredMaskedAndUsed; its bytes matter only in
// that they differ from kZeroKey.
const Key kSessionKey{0x2B, 0x7E, 0x15, 0x16, 0x28, 0xAE, 0xD2, 0xA6,
                      0xAB, 0xF7, 0x15, 0x88, 0x09, 0xCF, 0x4F, 0x3C};

// Little-endian: the bytes {0x10, 0x80} give 0x8010.
uint16_t le16(const uint8_t *p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

// AES-128-ECB straight from OpenSSL, as the lock would compute it.
Bytes ecb(const Key &key, Bytes data, bool encrypt) {
    EVP_CIPHER_CTX *context = EVP_CIPHER_CTX_new();
    int written = 0;
    EVP_CipherInit_ex(context, EVP_aes_128_ecb(), nullptr, key.data(), nullptr, encrypt ? 1 : 0);
    // With padding off, the input must already be whole 16-byte blocks; it is transformed in place
    // and keeps its length, so the callers add any padding.
    EVP_CIPHER_CTX_set_padding(context, 0);
    EVP_CipherUpdate(context, data.data(), &written, data.data(), static_cast<int>(data.size()));
    EVP_CIPHER_CTX_free(context);
    return data;
}

// A frame: header word, then the body.
Bytes frame(uint16_t header, const Bytes &body) {
    // The header goes low byte first; its top bit marks an encrypted body and its low bits give
    // the body length, so 0x800D is a 13-byte body to encrypt.
    Bytes out{static_cast<uint8_t>(header), static_cast<uint8_t>(header >> 8)};
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

// A reply body: check 0, status word, payload.
Bytes replyBody(uint16_t status, const Bytes &payload = {}) {
    // Status 0x0091 gives {0, 0, 0x91, 0x00}.
    Bytes body{0, 0, static_cast<uint8_t>(status), static_cast<uint8_t>(status >> 8)};
    body.insert(body.end(), payload.begin(), payload.end());
    return body;
}

// An encrypted reply whose plaintext body (padding included) is `padded`.
Bytes encryptedReply(const Key &key, const Bytes &padded) {
    // Sixteen padded bytes give the header 0x8010.
    return frame(static_cast<uint16_t>(0x8000 | padded.size()), ecb(key, padded, true));
}

// Thirteen bytes with the encryption bit set, so the channel must pad it before sending; most
// tests use it as an ordinary request.
Bytes logoutRequest() {
    const Bytes body{0, 0, 0x03, 0x00, 'Q', 'U', 'I', 'L', 'L', 'M', 'A', 'R', 'K'};
    return frame(0x800D, body);
}

// Stands in for the USB driver: each ioctl is recorded with its code, output capacity and input
// bytes, then either fails with failure or writes the respond() reply.
class UsbLock : public fake::Device {
public:
    plat_status ioctl(uint32_t code, const uint8_t *input, uint32_t input_length, uint8_t *output,
                      uint32_t output_capacity, uint32_t *output_length) override {
        codes.push_back(code);
        capacity = output_capacity;
        requests.emplace_back(input, input + input_length);
        if (failure != PLAT_OK) {
            return failure;
        }
        const Bytes reply = respond(requests.back());
        // The copy is cut at the caller's capacity, while the reported length can still say more,
        // which lets a test mimic a driver that over-reports.
        std::copy_n(reply.begin(), std::min<size_t>(reply.size(), output_capacity), output);
        *output_length = claimed_length != 0 ? claimed_length : static_cast<uint32_t>(reply.size());
        return PLAT_OK;
    }

    // By default every request gets a plain reply, header 4 and status 0.
    std::function<Bytes(const Bytes &request)> respond = [](const Bytes &) { return frame(4, replyBody(0)); };
    plat_status failure = PLAT_OK;
    uint32_t claimed_length = 0; // a driver that lies about what it returned
    std::vector<Bytes> requests;
    std::vector<uint32_t> codes;
    uint32_t capacity = 0;
};

class Channel : public ::testing::Test {
protected:
    // The lock is attached under "fake:usb" after fake::reset(), and phy_Init and win_open then
    // open that path through the fake platform.
    void SetUp() override {
        fake::reset();
        fake::attach("fake:usb", lock_);
        ASSERT_EQ(phy_Init(&device_.phy, PHY_TYPE_USB, "fake:usb"), VK_SUCCESS);
        ASSERT_EQ(win_open(&device_.phy), VK_SUCCESS);
    }
    void TearDown() override { win_close(&device_.phy); }

    uint32_t transmit(const Bytes &request) {
        // dev_Transmit takes a buffer of the full request frame size, so the request is copied
        // into a zeroed buffer of exactly that size.
        Bytes buffer(COMM_REQUEST_FRAME_SIZE, 0);
        std::copy(request.begin(), request.end(), buffer.begin());
        return dev_Transmit(&device_, buffer.data(), reply_.data());
    }

    // The body of the last request, decrypted under `key`.
    Bytes sentBody(const Key &key) const {
        const Bytes &sent = lock_->requests.back();
        // Skips the two header bytes; this only works for encrypted requests, whose body is whole
        // blocks.
        return ecb(key, Bytes(sent.begin() + 2, sent.end()), false);
    }

    // Shared with the fake platform, which holds it from the attach in SetUp.
    std::shared_ptr<UsbLock> lock_ = std::make_shared<UsbLock>();
    CommDevice device_{};
    std::array<uint8_t, COMM_REPLY_FRAME_SIZE> reply_{};
};

TEST_F(Channel, ThirteenByteBodyIsPaddedToOneBlockUnderTheZeroKey) {
    const Bytes request = logoutRequest();
    ASSERT_EQ(transmit(request), VK_SUCCESS);
    const Bytes &sent = lock_->requests.back();
    // Two header bytes plus one 16-byte block: 13 body bytes, then 3 bytes of padding.
    ASSERT_EQ(sent.size(), 18u);
    EXPECT_EQ(le16(sent.data()), 0x8010);
    const Bytes body = sentBody(kZeroKey);
    EXPECT_EQ(Bytes(body.begin(), body.begin() + 13), Bytes(request.begin() + 2, request.end()));
    EXPECT_EQ(body[13], 0);
    EXPECT_EQ(body[14], 0);
    // The padding is zeros with the count in the last byte: 13 + 3 = 16.
    EXPECT_EQ(body[15], 3);
    EXPECT_EQ(lock_->codes.back(), 0x00220068u);
    // The capacity offered is 2084; the 2085 case in ReplyLengthsAreCheckedAgainstWhatArrived is
    // one more than that.
    EXPECT_EQ(lock_->capacity, 2084u);
}

TEST_F(Channel, SixteenByteBodyGainsAFullBlock) {
    // A body that already fills a block still gets padding, so the length cannot be ambiguous: 16
    // + 16 = 32, header 0x8020.
    const Bytes body{0, 0, 0x37, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    ASSERT_EQ(transmit(frame(0x8010, body)), VK_SUCCESS);
    EXPECT_EQ(le16(lock_->requests.back().data()), 0x8020);
    const Bytes sent = sentBody(kZeroKey);
    EXPECT_EQ(Bytes(sent.begin(), sent.begin() + 16), body);
    EXPECT_EQ(Bytes(sent.begin() + 16, sent.end() - 1), Bytes(15, 0));
    EXPECT_EQ(sent.back(), 0x10);
}

TEST_F(Channel, PlainRequestGoesOutAsGiven) {
    // Header 13 lacks the encryption bit, so the frame goes out byte for byte.
    const Bytes request = frame(13, {0, 0, 0x01, 65, 'Q', 'U', 'I', 'L', 'L', 'M', 'A', 'R', 'K'});
    ASSERT_EQ(transmit(request), VK_SUCCESS);
    EXPECT_EQ(lock_->requests.back(), request);
}

TEST_F(Channel, SessionKeyIsStoredMaskedAndUsed) {
    dev_StoreSessionKey(&device_, kSessionKey.data());
    bool masked = false;
    for (size_t i = 0; i < 16; ++i) {
        // Each key byte is stored as a pair of bytes whose XOR gives it back.
        EXPECT_EQ(device_.key_store[2 * i] ^ device_.key_store[2 * i + 1], kSessionKey[i]);
        // At least one stored byte must differ from the key, or the key would be stored in the
        // clear.
        masked = masked || device_.key_store[2 * i] != kSessionKey[i];
    }
    EXPECT_TRUE(masked);
    ASSERT_EQ(transmit(logoutRequest()), VK_SUCCESS);
    EXPECT_EQ(sentBody(kSessionKey).back(), 3);

    // An encrypted reply under the session key opens too.
    lock_->respond = [](const Bytes &) {
        // The last four bytes are padding of value 4, which leaves 16 - 4 = 12 bytes, hence the
        // header 0x800C.
        return encryptedReply(kSessionKey, {0, 0, 0, 0, 9, 9, 9, 9, 9, 9, 9, 9, 4, 4, 4, 4});
    };
    ASSERT_EQ(transmit(logoutRequest()), VK_SUCCESS);
    EXPECT_EQ(le16(reply_.data()), 0x800C);

    dev_ClearSessionKey(&device_);
    // Clearing zeroes all 32 stored bytes, and the next request is encrypted under kZeroKey again.
    EXPECT_EQ(Bytes(device_.key_store, device_.key_store + 32), Bytes(32, 0));
    lock_->respond = [](const Bytes &) { return frame(4, replyBody(0)); };
    ASSERT_EQ(transmit(logoutRequest()), VK_SUCCESS);
    EXPECT_EQ(sentBody(kZeroKey).back(), 3);
}

struct PaddingCase {
    const char *name;
    Bytes padded; // plaintext body of the reply, whole blocks
    uint32_t status;
    // After a rejected reply this keeps the padded length, 0x8010 or larger.
    uint16_t header; // of the reply as returned
};

TEST_F(Channel, EncryptedReplyIsUnpaddedOnlyWhenThePaddingChecks) {
    // A reply's padding is valid only when its last n bytes all equal n and at least the four
    // bytes of check and status remain: 16 - 13 = 3 is too few, and 0 or 0xFF are out of range;
    // every failure gives status 0x70.
    const PaddingCase cases[] = {
        {"five bytes of 0x05", {0, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 5, 5, 5, 5, 5}, VK_SUCCESS, 0x800B},
        {"one of the five differs", {0, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 5, 5, 4, 5, 5}, 0x70, 0x8010},
        {"a whole block of padding",
         {0,  0,  0,  0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12,
          16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16},
         VK_SUCCESS,
         0x8010},
        {"padding byte 0", {0, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 0}, 0x70, 0x8010},
        {"padding reaching into the status word", Bytes(16, 13), 0x70, 0x8010},
        {"padding longer than the body", {0, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 0xFF}, 0x70, 0x8010},
        // Not a request to send again: the lock may have run the request.
        {"resend status under padding that does not check",
         {0, 0, 0x91, 0, 1, 2, 3, 4, 5, 6, 7, 5, 5, 4, 5, 5},
         0x70,
         0x8010},
    };
    for (const PaddingCase &c : cases) {
        lock_->requests.clear();
        lock_->respond = [&c](const Bytes &) { return encryptedReply(kZeroKey, c.padded); };
        EXPECT_EQ(transmit(logoutRequest()), c.status) << c.name;
        EXPECT_EQ(lock_->requests.size(), 1u) << c.name;
        EXPECT_EQ(le16(reply_.data()), c.header) << c.name;
        // Even a rejected reply leaves its decrypted block in reply_ after the header.
        EXPECT_EQ(Bytes(reply_.begin() + 2, reply_.begin() + 2 + static_cast<long>(c.padded.size())),
                  c.padded)
            << c.name;
    }
}

TEST_F(Channel, ReplyLengthsAreCheckedAgainstWhatArrived) {
    struct LengthCase {
        const char *name;
        Bytes reply;
        uint32_t claimed; // 0: what the reply holds
        uint32_t status;
    };
    // A header length beyond the bytes received, a body too short for the status word, a missing
    // header and a driver length beyond its own buffer are all communication errors; an encrypted
    // body that is not whole blocks is a crypto error; bytes past the frame are ignored.
    const LengthCase cases[] = {
        {"header claims more than arrived", frame(40, replyBody(0, {1, 2})), 0, VK_ERROR_COMMUNICATION},
        {"no status word", frame(3, {0, 0, 0}), 0, VK_ERROR_COMMUNICATION},
        {"no header word", {0x04}, 0, VK_ERROR_COMMUNICATION},
        {"driver claims more than its buffer", frame(4, replyBody(0)), 2085, VK_ERROR_COMMUNICATION},
        {"encrypted body of partial blocks", frame(0x8014, Bytes(20, 0)), 0, VK_ERROR_COMMUNICATION_CRYPT},
        {"trailing bytes past the frame", frame(4, replyBody(0, {7, 7, 7})), 0, VK_SUCCESS},
    };
    for (const LengthCase &c : cases) {
        lock_->respond = [&c](const Bytes &) { return c.reply; };
        // Set in every case, since the value would otherwise carry over from the case before.
        lock_->claimed_length = c.claimed;
        EXPECT_EQ(transmit(logoutRequest()), c.status) << c.name;
    }
}

TEST_F(Channel, ResendAskedByTheLockRepeatsTheSameRequest) {
    int answered = 0;
    lock_->respond = [&answered](const Bytes &) {
        switch (answered++) {
        case 0:
            return frame(4, replyBody(0x0091));
        // Twelve bytes of padding leave exactly the four bytes of check and status, and that
        // status asks for a resend.
        case 1: // also when the request for a resend comes encrypted
            return encryptedReply(kZeroKey,
                                  {0, 0, 0x91, 0x00, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12});
        default:
            return frame(6, replyBody(0, {0xAA, 0xBB}));
        }
    };
    ASSERT_EQ(transmit(logoutRequest()), VK_SUCCESS);
    ASSERT_EQ(lock_->requests.size(), 3u);
    // A resend repeats the frame byte for byte, including the encrypted body under the same key.
    EXPECT_EQ(lock_->requests[0], lock_->requests[2]);
    EXPECT_EQ(lock_->requests[1], lock_->requests[2]);
    // Header 6 followed by its six body bytes, eight bytes in all.
    EXPECT_EQ(Bytes(reply_.begin(), reply_.begin() + 8), frame(6, replyBody(0, {0xAA, 0xBB})));
}

TEST_F(Channel, LockThatAlwaysAsksForAResendTimesOut) {
    lock_->respond = [](const Bytes &) { return frame(4, replyBody(0x0091)); };
    EXPECT_EQ(transmit(logoutRequest()), VK_ERROR_TIMEOUT);
    // The channel gives up after 32 attempts, each one an actual send.
    EXPECT_EQ(lock_->requests.size(), 32u);
}

TEST_F(Channel, RequestsThatDoNotFitAreRefusedBeforeSending) {
    // The largest body a request may carry is 2096 bytes (0x0830), 2098 bytes with the header.
    Bytes largest_plain(2 + 2096, 0);
    largest_plain[0] = 0x30; // 2096
    largest_plain[1] = 0x08;
    Bytes largest_encrypted = largest_plain;
    // A 2095-byte body needs one byte of padding, which again makes 2096.
    largest_encrypted[0] = 0x2F; // 2095, padded to 2096
    largest_encrypted[1] = 0x88;
    EXPECT_EQ(transmit(largest_plain), VK_SUCCESS);
    EXPECT_EQ(lock_->requests.back().size(), 2098u);
    EXPECT_EQ(transmit(largest_encrypted), VK_SUCCESS);
    EXPECT_EQ(lock_->requests.back().size(), 2098u);
    const size_t sent = lock_->requests.size();

    Bytes encrypted_too_long = largest_plain;
    // A 2096-byte body would grow to 2112 with its full block of padding, so it is refused.
    encrypted_too_long[1] = 0x88; // 2096 + 16 bytes of padding
    EXPECT_EQ(transmit(encrypted_too_long), VK_ERROR_INVALID_PARAMETER);
    // 0x0831 is 2097, one byte over the limit even unencrypted.
    EXPECT_EQ(transmit(frame(0x0831, Bytes(2096, 0))), VK_ERROR_INVALID_PARAMETER);
    // A three-byte body has no room for the check and the status word.
    EXPECT_EQ(transmit(frame(3, {0, 0, 1})), VK_ERROR_INVALID_PARAMETER);
    EXPECT_EQ(dev_Transmit(nullptr, largest_plain.data(), reply_.data()), VK_ERROR_INVALID_PARAMETER);
    EXPECT_EQ(dev_Transmit(&device_, nullptr, reply_.data()), VK_ERROR_INVALID_PARAMETER);
    EXPECT_EQ(dev_Transmit(&device_, largest_plain.data(), nullptr), VK_ERROR_INVALID_PARAMETER);
    // None of the refused calls reached the driver.
    EXPECT_EQ(lock_->requests.size(), sent);
}

TEST_F(Channel, LinkFailuresComeBackUnchanged) {
    lock_->failure = PLAT_ERROR_GEN_FAILURE;
    // A failure from the platform layer comes back as VK_ERROR_COMMUNICATION.
    EXPECT_EQ(transmit(logoutRequest()), VK_ERROR_COMMUNICATION);
    win_close(&device_.phy);
    // Once the link is closed, dev_Transmit reports an invalid handle.
    EXPECT_EQ(transmit(logoutRequest()), VK_ERROR_INVALID_HANDLE);
}

} // namespace
