// dev_Transmit over the USB link to a lock whose replies come from the input:
// raw, or with a body encrypted under the session key so that decryption
// yields the input's bytes and the padding check sees them.
#include "base/vk_status.h"
#include "comm/comm_channel.h"
#include "comm/comm_link.h"
#include "fake_platform.h"
#include "input_reader.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <openssl/evp.h>
#include <vector>

namespace {

uint8_t g_key[16];

void encryptInPlace(uint8_t *data, size_t length) {
    EVP_CIPHER_CTX *context = EVP_CIPHER_CTX_new();
    int written = 0;
    EVP_EncryptInit_ex(context, EVP_aes_128_ecb(), nullptr, g_key, nullptr);
    EVP_CIPHER_CTX_set_padding(context, 0);
    EVP_EncryptUpdate(context, data, &written, data, static_cast<int>(length));
    EVP_CIPHER_CTX_free(context);
}

class FuzzedUsbLock : public fake::Device {
public:
    explicit FuzzedUsbLock(InputReader &input) : input_(input) {}

    plat_status ioctl(uint32_t, const uint8_t *, uint32_t, uint8_t *output, uint32_t output_capacity,
                      uint32_t *output_length) override {
        if (input_.empty()) {
            return PLAT_ERROR_GEN_FAILURE;
        }
        const uint8_t shape = input_.byte();
        std::vector<uint8_t> reply(input_.word() % (output_capacity + 1));
        reply.resize(input_.take(reply.data(), reply.size()));
        if ((shape & 1) != 0 && reply.size() >= 18) {
            // Whole blocks after the header word, encrypted as the lock would.
            const size_t body = (reply.size() - 2) / 16 * 16;
            reply.resize(body + 2);
            encryptInPlace(reply.data() + 2, body);
            reply[0] = static_cast<uint8_t>(body);
            reply[1] = static_cast<uint8_t>(0x80 | (body >> 8));
        }
        std::copy(reply.begin(), reply.end(), output);
        *output_length = static_cast<uint32_t>(reply.size());
        return PLAT_OK;
    }

private:
    InputReader &input_;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    InputReader input(data, size);
    fake::reset();
    fake::attach("fuzz:usb", std::make_shared<FuzzedUsbLock>(input));
    CommDevice device{};
    if (phy_Init(&device.phy, PHY_TYPE_USB, "fuzz:usb") != VK_SUCCESS ||
        win_open(&device.phy) != VK_SUCCESS) {
        std::abort();
    }
    input.take(g_key, sizeof g_key);
    dev_StoreSessionKey(&device, g_key);

    uint8_t request[COMM_REQUEST_FRAME_SIZE] = {0x0D, 0x80, 0,   0,   0x03, 0x00, 'Q', 'U',
                                                'I',  'L',  'L', 'M', 'A',  'R',  'K'};
    while (!input.empty()) {
        uint8_t reply[COMM_REPLY_FRAME_SIZE];
        const uint32_t status = dev_Transmit(&device, request, reply);
        const uint32_t length = (reply[0] | static_cast<uint32_t>(reply[1]) << 8) & COMM_HEADER_LENGTH_MASK;
        if (status == VK_SUCCESS && (length < 4 || length + 2 > COMM_REPLY_FRAME_SIZE)) {
            std::abort(); // a successful reply always holds its check and status words
        }
    }
    win_close(&device.phy);
    return 0;
}
