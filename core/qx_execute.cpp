// Requests to the lock's resident programs.
#include "base/guarded.h"
#include "base/little_endian.h"
#include "base/vk_status.h"
#include "handles.h"
#include "param_block.h"
#include "request.h"
#include "trace.h"

#include <cstring>
#include <ctime>

namespace {

using namespace core;

constexpr uint8_t kClassExecute = 0x37;
constexpr uint32_t kProgramNameSize = 16;
// Every execute payload starts with the 4-byte time and the 16-byte name field, so input begins at
// offset 20.
constexpr uint32_t kExecuteHead = 4 + kProgramNameSize; // time, program name
// This is the same 2048 bytes as the parameter block capacity, so any block built by executeTarget
// fits.
constexpr uint32_t kMaxInput = 2048;
constexpr char kEntryProgram[] = "entry.qxx";
// target8 is read as exactly eight bytes.
constexpr uint32_t kTargetSize = 8;

// Shared access to the device for one execution: it runs alongside the other
// executions of this process but never during a writer's section (a login, or
// another thread's exclusive use). Other processes are kept apart by the
// communication mutex of the exchange, which every writer holds throughout.
// Inside the calling thread's own exclusive use the device is held already.
class SharedAccess {
public:
    // The owner is read from the atomic exclusive_owner. A null lock_ makes status_ success
    // without any wait.
    explicit SharedAccess(QXDevice &device)
        : lock_(device.exclusive_owner.load() == std::this_thread::get_id() ? nullptr
                                                                            : device.comm.locks.in_process),
          status_(lock_ != nullptr ? inproc_Read(lock_, PLAT_INFINITE) : VK_SUCCESS) {}
    // Only what was acquired is released; with no lock_, or after a failed read, there is nothing
    // to release.
    ~SharedAccess() {
        if (lock_ != nullptr && status_ == VK_SUCCESS) {
            inproc_Release(lock_);
        }
    }
    SharedAccess(const SharedAccess &) = delete;
    SharedAccess &operator=(const SharedAccess &) = delete;
    uint32_t status() const { return status_; }

private:
    InProcRwLock *lock_;
    uint32_t status_;
};

uint32_t execute(CommDevice &device, const char *program, std::size_t program_length, const void *input,
                 uint32_t input_length, void *output, uint32_t output_capacity, uint32_t *output_length) {
    RequestFrame request;
    // Unlike information requests this one is encrypted, and its payload length covers the 20-byte
    // head plus the input.
    uint8_t *payload = startRequest(request, kClassExecute, 0, kExecuteHead + input_length, true);
    base::storeLe32(payload, static_cast<uint32_t>(std::time(nullptr)));
    // The name is copied without its terminator; executeProgram has already limited program_length
    // to 16.
    std::memcpy(payload + 4, program, program_length);
    if (input_length > 0) {
        std::memcpy(payload + kExecuteHead, input, input_length);
    }
    ReplyFrame reply;
    uint32_t status = exchangeFrame(device, request, reply);
    if (status == VK_SUCCESS) {
        status = replyStatus(reply);
    }
    if (status != VK_SUCCESS) {
        return status;
    }
    *output_length = replyDataLength(reply);
    if (*output_length > output_capacity) {
        return VK_ERROR_INSUFFICIENT_BUFFER;
    }
    std::memcpy(output, replyData(reply), *output_length);
    return VK_SUCCESS;
}

uint32_t executeProgram(R4HANDLE handle, const char *program, const void *input, uint32_t input_length,
                        void *output, uint32_t output_capacity, uint32_t *output_length) {
    CORE_TRACE_ENTER("QXExecute", {"handle", handle}, {"input_length", input_length},
                     {"output_capacity", output_capacity});
    if (program == nullptr) {
        CORE_TRACE_BAD_ARGUMENT("program");
        return VK_ERROR_INVALID_PARAMETER;
    }
    // strnlen reads at most 17 bytes, so an unterminated name is caught without scanning past it,
    // and a 17-character name gets VK_ERROR_BAD_FILENAME.
    const std::size_t program_length = strnlen(program, kProgramNameSize + 1);
    if (program_length > kProgramNameSize) {
        CORE_TRACE_BAD_ARGUMENT("program");
        return VK_ERROR_BAD_FILENAME;
    }
    // The arguments are checked before the handle lookup, so bad arguments fail without touching
    // the device.
    if (input_length > kMaxInput || (input == nullptr && input_length > 0) || output == nullptr ||
        output_length == nullptr) {
        CORE_TRACE_BAD_ARGUMENT("input, input_length, output or output_length");
        return VK_ERROR_INVALID_PARAMETER;
    }
    // A DeviceUse that tests false means the handle resolved to no device.
    const DeviceUse device = handles_Use(handle);
    if (!device) {
        return VK_ERROR_INVALID_HANDLE;
    }
    // Shared access is taken after the handle check and held until execute returns, across the
    // whole exchange.
    const SharedAccess shared(*device.get());
    if (shared.status() != VK_SUCCESS) {
        return shared.status();
    }
    return execute(device.get()->comm, program, program_length, input, input_length, output, output_capacity,
                   output_length);
}

uint32_t executeTarget(R4HANDLE handle, const void *target8, const void *record, uint32_t record_length,
                       void *output, uint32_t output_capacity, uint32_t *output_length) {
    CORE_TRACE_ENTER("QXExecuteTarget", {"handle", handle}, {"record_length", record_length},
                     {"output_capacity", output_capacity});
    if (target8 == nullptr || (record == nullptr && record_length > 0) || output == nullptr ||
        output_length == nullptr) {
        CORE_TRACE_BAD_ARGUMENT("target8, record, output or output_length");
        return VK_ERROR_INVALID_PARAMETER;
    }
    // The block has code 0 and two fields, the eight-byte target and then the record. For example,
    // a 100-byte record gives 4 + 10 + 102 = 116 bytes.
    ParamBlock block(0);
    // A record too large for the block fails with VK_ERROR_TOO_MUCH_DATA before any exchange.
    uint32_t status = block.append(target8, kTargetSize);
    if (status == VK_SUCCESS) {
        status = block.append(record, record_length);
    }
    if (status != VK_SUCCESS) {
        return status;
    }
    // The reply is itself a parameter block, held in a WipedBytes buffer of the block capacity.
    base::WipedBytes<kParamBlockCapacity> reply;
    uint32_t reply_length = 0;
    status = executeProgram(handle, kEntryProgram, block.data(), block.size(), reply.bytes,
                            sizeof reply.bytes, &reply_length);
    // Bytes are marked written only on success, because a too-small buffer sets reply_length while
    // copying nothing.
    reply.writtenUpTo(status == VK_SUCCESS ? reply_length : 0);
    if (status != VK_SUCCESS) {
        return status;
    }
    // The reply length bounds every field paramblock_Unpack reads before it maps the program's
    // status or copies field 0.
    return paramblock_Unpack(reply.bytes, reply_length, output, output_capacity, output_length);
}

} // namespace

extern "C" uint32_t QXExecute(R4HANDLE handle, const char *program, const void *input, uint32_t input_length,
                              void *output, uint32_t output_capacity, uint32_t *output_length) {
    return base::guarded(VK_ERROR_NOT_ENOUGH_MEMORY, [&] {
        return executeProgram(handle, program, input, input_length, output, output_capacity, output_length);
    });
}

extern "C" uint32_t QXExecuteTarget(R4HANDLE handle, const void *target8, const void *record,
                                    uint32_t record_length, void *output, uint32_t output_capacity,
                                    uint32_t *output_length) {
    return base::guarded(VK_ERROR_NOT_ENOUGH_MEMORY, [&] {
        return executeTarget(handle, target8, record, record_length, output, output_capacity, output_length);
    });
}
