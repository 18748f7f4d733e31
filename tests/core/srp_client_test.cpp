// The login's key exchange, computed against the published test vector and
// against the simulated lock's own server code.
#include "base/vk_status.h"
#include "core/srp_client.h"
#include "firmware/sim_login.h"

#include <ctime>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using core::SrpClient;

// Reads two hex digits at a time; an odd last digit is ignored.
std::vector<uint8_t> fromHex(const std::string &hex) {
    std::vector<uint8_t> bytes;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) {
        bytes.push_back(static_cast<uint8_t>(std::stoul(hex.substr(i, 2), nullptr, 16)));
    }
    return bytes;
}

// Taken as N in the cases below; it is 128 bytes wide, the same width as the B values they pass
// in.
const std::vector<uint8_t> kModulus = fromHex("EEAF0AB9ADB38DD69C33F80AFA8FC5E860726187"
                                              "75FF3C0B9EA2314C9C256576D674DF7496EA81D3"
                                              "383B4813D692C6E0E0D5D8E250B98BE48E495C1D"
                                              "6089DAD15DC7D7B46154D6B6CE8EF4AD69B15D49"
                                              "82559B297BCF1885C529F566660E57EC68EDBC3C"
                                              "05726CC02FD4CBF4976EAA9AFD5138FE8376435B"
                                              "9FC61D2FC0EB06E3");
const uint8_t kLoginValue[] = {'2', '7', '1', '8', '2', '8', '1', '8'};

TEST(SrpClient, XMatchesTheRfc5054TestVector) {
    const std::vector<uint8_t> salt = fromHex("BEB25379D1A8581EB5A727673A2441EE");
    const std::string password = "password123";
    uint8_t x[20];
    core::srp_ComputeX("alice", reinterpret_cast<const uint8_t *>(password.data()), password.size(),
                       salt.data(), salt.size(), x);
    EXPECT_EQ(std::vector<uint8_t>(x, x + 20), fromHex("94B7555AABE9127CC58CCF4993DB6CF84D16C124"));
}

// One exchange with the simulated lock's login server, step by step.
class AgainstLockServer : public ::testing::Test {
protected:
    AgainstLockServer() : state_(vksim::factory_state(0x71, 3, vksim::kLinkHid, vksim::Serial{})) {}

    // Step 1 with the client's A; the lock's salt and B come back.
    std::vector<uint8_t> startWith(SrpClient &client) {
        // Two leading bytes, then the client's public value A, kSrpFieldSize bytes long.
        std::vector<uint8_t> payload = {0, 1};
        payload.insert(payload.end(), client.clientPublic(), client.clientPublic() + core::kSrpFieldSize);
        std::vector<uint8_t> reply;
        EXPECT_EQ(vksim::login_step1(vksim::login_parts(state_), payload.data(), payload.size(), reply), 0);
        return reply;
    }

    // Step 2 with the client's proof; the lock's status, and its proof and sealed key.
    uint16_t proveWith(SrpClient &client, std::vector<uint8_t> &reply) {
        std::vector<uint8_t> payload(client.clientProof(), client.clientProof() + 20);
        // The 20-byte client proof is followed by the current time as 4 bytes in this machine's
        // byte order.
        const uint32_t now = static_cast<uint32_t>(std::time(nullptr));
        payload.insert(payload.end(), reinterpret_cast<const uint8_t *>(&now),
                       reinterpret_cast<const uint8_t *>(&now) + 4);
        return vksim::login_step2(vksim::login_parts(state_), payload.data(), payload.size(), reply);
    }

    vksim::LockState state_;
};

TEST_F(AgainstLockServer, BothSidesAgreeOnTheKeysAndProofs) {
    SrpClient client;
    ASSERT_EQ(client.begin(), 0u);
    const std::vector<uint8_t> start = startWith(client);
    // 138 bytes are the 10-byte salt at offset 0 and the 128-byte B from offset 10, which is why
    // respond is given start.data() and start.data() + 10.
    ASSERT_EQ(start.size(), 138u);
    ASSERT_EQ(client.respond(start.data(), start.data() + 10, kLoginValue, 8), 0u);
    std::vector<uint8_t> reply;
    ASSERT_EQ(proveWith(client, reply), 0) << "the lock refused the client's proof";
    // 36 bytes are the lock's 20-byte proof followed by the 16-byte sealed key, which starts at
    // offset 20.
    ASSERT_EQ(reply.size(), 36u);
    EXPECT_TRUE(client.serverProofMatches(reply.data()));

    uint8_t key[16];
    ASSERT_EQ(client.unwrapSessionKey(reply.data() + 20, key), 0u);
    EXPECT_EQ(std::vector<uint8_t>(key, key + 16),
              std::vector<uint8_t>(state_.session.key.begin(), state_.session.key.end()));

    // Flipping the lowest bit of the proof's first byte or of its last byte must each make the
    // match fail.
    for (size_t i : {0u, 19u}) {
        std::vector<uint8_t> forged = reply;
        forged[i] ^= 0x01;
        EXPECT_FALSE(client.serverProofMatches(forged.data())) << "byte " << i;
    }
}

TEST_F(AgainstLockServer, TheLockRefusesAnotherPassword) {
    SrpClient client;
    ASSERT_EQ(client.begin(), 0u);
    const std::vector<uint8_t> start = startWith(client);
    // Only the last digit differs from the right login value, and step 2 answers with status 130.
    const uint8_t wrong[] = {'2', '7', '1', '8', '2', '8', '1', '9'};
    ASSERT_EQ(client.respond(start.data(), start.data() + 10, wrong, 8), 0u);
    std::vector<uint8_t> reply;
    EXPECT_EQ(proveWith(client, reply), 130);
}

TEST(SrpClient, RefusesAServerValueThatFixesTheSharedSecret) {
    std::vector<uint8_t> n_plus_one = kModulus;
    // The modulus ends in 0xE3, so adding or taking away 1 changes only the last byte, to 0xE4 or
    // 0xE2, with no carry or borrow.
    n_plus_one.back() += 1;
    std::vector<uint8_t> n_minus_one = kModulus;
    n_minus_one.back() -= 1;
    const std::vector<uint8_t> all_ones(128, 0xFF);
    const uint8_t salt[10] = {};
    struct Case {
        const char *what;
        std::vector<uint8_t> b;
        uint32_t status;
    };
    // The cases mark where refusal starts: N - 1 is accepted while N and N + 1 are refused, as are
    // 0 and a B of all 0xFF bytes, which lies above N.
    const Case cases[] = {
        {"B = 0", std::vector<uint8_t>(128, 0), VK_ERROR_KEYEXCHANGE_FAILED},
        {"B = N", kModulus, VK_ERROR_KEYEXCHANGE_FAILED},
        {"B = N + 1", n_plus_one, VK_ERROR_KEYEXCHANGE_FAILED},
        {"B above N", all_ones, VK_ERROR_KEYEXCHANGE_FAILED},
        {"B = N - 1", n_minus_one, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        SrpClient client;
        ASSERT_EQ(client.begin(), 0u);
        EXPECT_EQ(client.respond(salt, c.b.data(), kLoginValue, 8), c.status);
    }
}

} // namespace
