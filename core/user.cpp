#include "user.h"

#include "base/guarded.h"
#include "base/little_endian.h"
#include "base/vk_status.h"
#include "core/dev_exclusive.h"
#include "handles.h"
#include "request.h"
#include "srp_client.h"
#include "trace.h"

#include <cstring>
#include <ctime>

namespace {

using namespace core;

constexpr uint8_t kClassLogin = 0x02;
constexpr uint8_t kLoginStart = 0x00;
constexpr uint8_t kLoginProof = 0x01;
constexpr uint8_t kClassLogout = 0x03;
constexpr uint8_t kLoginByte = 0x00;
constexpr uint8_t kLoginVersion = 0x01;
constexpr uint32_t kStartPayload = 2 + kSrpFieldSize;
constexpr uint32_t kProofPayload = kSha1Size + 4;
// Step 1 reply: salt, then B. Step 2 reply: the lock's proof, then the sealed key.
constexpr uint32_t kStartReply = kSrpSaltSize + kSrpFieldSize;
constexpr uint32_t kProofReply = kSha1Size + kSessionKeySize;

// Marks the object's one login as running; a second one waits for it.
class LoginTurn {
public:
    explicit LoginTurn(QXDevice &device) : device_(device) {
        std::unique_lock<std::mutex> state(device_.state_lock);
        device_.login_finished.wait(state, [this] { return device_.busy == 0; });
        device_.busy = 1;
        was_logged_in_ = device_.logged_in != 0;
    }
    ~LoginTurn() {
        {
            const std::lock_guard<std::mutex> state(device_.state_lock);
            device_.busy = 0;
        }
        device_.login_finished.notify_one();
    }
    LoginTurn(const LoginTurn &) = delete;
    LoginTurn &operator=(const LoginTurn &) = delete;

    bool wasLoggedIn() const { return was_logged_in_; }

private:
    QXDevice &device_;
    bool was_logged_in_ = false;
};

// Writer access to the device for the whole login: no command of this process
// runs, and no exchange of another process reaches the lock, until it ends.
class WriterAccess {
public:
    explicit WriterAccess(DevLocks &locks) : locks_(locks), status_(acquireWriter(locks)) {}
    ~WriterAccess() {
        if (status_ == VK_SUCCESS) {
            releaseWriter(locks_);
        }
    }
    WriterAccess(const WriterAccess &) = delete;
    WriterAccess &operator=(const WriterAccess &) = delete;

    uint32_t status() const { return status_; }

private:
    DevLocks &locks_;
    uint32_t status_;
};

// Sends one step of the exchange and checks its reply's status and size.
uint32_t loginStep(CommDevice &device, const RequestFrame &request, ReplyFrame &reply, uint32_t reply_data) {
    uint32_t status = dev_Transmit(&device, request.bytes, reply.bytes);
    if (status == VK_SUCCESS) {
        status = replyStatus(reply);
    }
    if (status == VK_SUCCESS && replyDataLength(reply) < reply_data) {
        status = VK_ERROR_COMMUNICATION_DATA_LENGTH;
    }
    return status;
}

// The two steps of the exchange, in the writer's section; on success
// `session_key` holds the key the lock handed out.
uint32_t exchangeKeys(CommDevice &device, const uint8_t *password, uint8_t session_key[kSessionKeySize]) {
    SrpClient client;
    uint32_t status = client.begin();
    if (status != VK_SUCCESS) {
        return status;
    }
    RequestFrame start;
    uint8_t *payload = startRequest(start, kClassLogin, kLoginStart, kStartPayload, false);
    payload[0] = kLoginByte;
    payload[1] = kLoginVersion;
    std::memcpy(payload + 2, client.clientPublic(), kSrpFieldSize);
    ReplyFrame reply;
    status = loginStep(device, start, reply, kStartReply);
    if (status != VK_SUCCESS) {
        return status;
    }
    status = client.respond(replyData(reply), replyData(reply) + kSrpSaltSize, password, kPasswordLength);
    if (status != VK_SUCCESS) {
        return status;
    }

    RequestFrame proof;
    payload = startRequest(proof, kClassLogin, kLoginProof, kProofPayload, false);
    std::memcpy(payload, client.clientProof(), kSha1Size);
    base::storeLe32(payload + kSha1Size, static_cast<uint32_t>(std::time(nullptr)));
    status = loginStep(device, proof, reply, kProofReply);
    if (status != VK_SUCCESS) {
        return status;
    }
    // A lock that does not know the password cannot prove it; its key is not taken.
    if (!client.serverProofMatches(replyData(reply))) {
        return VK_ERROR_KEYEXCHANGE_FAILED;
    }
    return client.unwrapSessionKey(replyData(reply) + kSha1Size, session_key);
}

} // namespace

namespace {

// A logout under the key the object holds; the reply's status mapped.
uint32_t sendLogout(CommDevice &device) {
    RequestFrame request;
    std::memcpy(startRequest(request, kClassLogout, 0, kMarkerSize, true), kMarker, kMarkerSize);
    ReplyFrame reply;
    const uint32_t status = exchangeFrame(device, request, reply);
    return status != VK_SUCCESS ? status : replyStatus(reply);
}

// Bound on the logins one lock counts (its count is a byte), and ours.
constexpr int kMostLeftoverLogins = 256;

// Ends every login the lock still counts, on an object without a session, for
// a lock no other program holds open: what is left is a session of a program
// that ended without logging out (killed, say), with whatever PIN it verified.
// A logout under no key is answered "no session" by a lock without one. Else
// logging in joins the session and gives its key, and logouts under that key
// end one login each until the lock, its last one ended, no longer reads them.
uint32_t endLeftoverSession(QXDevice &device, const uint8_t *password) {
    const uint32_t probe = sendLogout(device.comm);
    if (probe == VK_ERROR_NO_PRIVILEGE) {
        return VK_SUCCESS;
    }
    base::WipedBytes<kSessionKeySize> session_key;
    const uint32_t status = exchangeKeys(device.comm, password, session_key.bytes);
    if (status != VK_SUCCESS) {
        return status;
    }
    dev_StoreSessionKey(&device.comm, session_key.bytes);
    for (int logout = 0; logout <= kMostLeftoverLogins && sendLogout(device.comm) == VK_SUCCESS; ++logout) {
    }
    dev_ClearSessionKey(&device.comm);
    // Under no key, a lock whose session ended says so; anything else means it
    // is still there, and a login now would take its rights over.
    const uint32_t ended = sendLogout(device.comm);
    if (ended == VK_ERROR_NO_PRIVILEGE) {
        return VK_SUCCESS;
    }
    return ended != VK_SUCCESS ? ended : VK_ERROR_COMMUNICATION;
}

// The login itself, the writer's section held by the caller.
uint32_t loginHeld(QXDevice *device, const LoginTurn &turn, const uint8_t *password, uint32_t mode,
                   bool end_leftover) {
    // The session of an earlier login ends first: the lock counts every login,
    // and closing the handle ends only one, which would leave a session (and
    // its verified PIN) behind. A lock that has no session any more says so.
    if (turn.wasLoggedIn()) {
        const std::lock_guard<std::mutex> state(device->state_lock);
        const uint32_t ended = user_Logout(device);
        if (ended != VK_SUCCESS && ended != VK_ERROR_NO_PRIVILEGE) {
            return ended;
        }
    } else if (end_leftover) {
        if (const uint32_t status = endLeftoverSession(*device, password); status != VK_SUCCESS) {
            return status;
        }
    }
    base::WipedBytes<kSessionKeySize> session_key;
    const uint32_t status = exchangeKeys(device->comm, password, session_key.bytes);
    if (status != VK_SUCCESS) {
        return status;
    }
    dev_StoreSessionKey(&device->comm, session_key.bytes);
    const std::lock_guard<std::mutex> state(device->state_lock);
    device->logged_in = 1;
    device->login_mode = mode;
    return VK_SUCCESS;
}

} // namespace

uint32_t user_Login(QXDevice *device, const uint8_t *password, uint32_t mode) {
    CORE_TRACE_ENTER("user_Login", {"device", device != nullptr}, {"mode", mode});
    if (device == nullptr || password == nullptr) {
        CORE_TRACE_BAD_ARGUMENT("device or password");
        return VK_ERROR_INVALID_PARAMETER;
    }
    const LoginTurn turn(*device);
    // Its writer's section would wait for the exclusive use it is part of.
    if (device->exclusive_owner.load() == std::this_thread::get_id()) {
        return VK_ERROR_ALREADY_TEMP_EXCLUSIVELY_USING;
    }
    const WriterAccess writer(device->comm.locks);
    if (writer.status() != VK_SUCCESS) {
        return writer.status();
    }
    return loginHeld(device, turn, password, mode, false);
}

uint32_t user_Logout(QXDevice *device) {
    CORE_TRACE_ENTER("user_Logout", {"device", device != nullptr});
    if (device == nullptr) {
        CORE_TRACE_BAD_ARGUMENT("device");
        return VK_ERROR_INVALID_PARAMETER;
    }
    if (device->login_mode == kNoLogin) {
        return VK_ERROR_NO_PRIVILEGE;
    }
    RequestFrame request;
    std::memcpy(startRequest(request, kClassLogout, 0, kMarkerSize, true), kMarker, kMarkerSize);
    ReplyFrame reply;
    uint32_t status = exchangeFrame(device->comm, request, reply);
    if (status == VK_SUCCESS) {
        status = replyStatus(reply);
    }
    if (status != VK_SUCCESS) {
        return status;
    }
    dev_ClearSessionKey(&device->comm);
    device->login_mode = kNoLogin;
    device->logged_in = 0;
    return VK_SUCCESS;
}

namespace {

uint32_t logIn(R4HANDLE handle, const void *password, uint32_t password_length, uint32_t mode) {
    CORE_TRACE_ENTER("QXLogin", {"handle", handle}, {"password_length", password_length}, {"mode", mode});
    if (password == nullptr || mode == kNoLogin) {
        CORE_TRACE_BAD_ARGUMENT("password or mode");
        return VK_ERROR_INVALID_PARAMETER;
    }
    if (password_length != kPasswordLength) {
        CORE_TRACE_BAD_ARGUMENT("password_length");
        return VK_ERROR_WRONG_PASSWORD_LENGTH;
    }
    const DeviceUse device = handles_Use(handle);
    if (!device) {
        return VK_ERROR_INVALID_HANDLE;
    }
    return user_Login(device.get(), static_cast<const uint8_t *>(password), mode);
}

uint32_t logInExclusively(R4HANDLE handle, const void *password, uint32_t password_length, uint32_t mode,
                          bool alone) {
    CORE_TRACE_ENTER("dev_LoginInExclusiveUse", {"handle", handle}, {"password_length", password_length},
                     {"mode", mode}, {"alone", alone});
    if (password == nullptr || mode == kNoLogin || password_length != kPasswordLength) {
        CORE_TRACE_BAD_ARGUMENT("password, password_length or mode");
        return VK_ERROR_INVALID_PARAMETER;
    }
    const DeviceUse device = handles_Use(handle);
    if (!device) {
        return VK_ERROR_INVALID_HANDLE;
    }
    QXDevice &held = *device.get();
    if (held.exclusive_owner.load() != std::this_thread::get_id()) {
        return VK_ERROR_NOT_TEMP_EXCLUSIVELY_USING;
    }
    const LoginTurn turn(held);
    return loginHeld(&held, turn, static_cast<const uint8_t *>(password), mode, alone);
}

} // namespace

extern "C" uint32_t dev_LoginInExclusiveUse(R4HANDLE handle, const void *password, uint32_t password_length,
                                            uint32_t mode, uint32_t alone) {
    return base::guarded(VK_ERROR_NOT_ENOUGH_MEMORY, [&] {
        return logInExclusively(handle, password, password_length, mode, alone != 0);
    });
}

extern "C" uint32_t QXLogin(R4HANDLE handle, const void *password, uint32_t password_length, uint32_t mode) {
    return base::guarded(VK_ERROR_NOT_ENOUGH_MEMORY,
                         [&] { return logIn(handle, password, password_length, mode); });
}
