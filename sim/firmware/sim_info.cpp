/*
 * Answers the channel's information requests. Each must carry exactly the marker text; an item
 * number then selects a fixed-layout block built from the lock's identity, its capacity, the
 * session and the host clock. Item numbers with no case give kStatusBadParameter, except 28 to 34,
 * which resize the reply to sixteen zero-filled bytes.
 */
#include "firmware/sim_info.h"

#include "firmware/sim_status.h"

#include <cstdio>
#include <cstring>
#include <ctime>

namespace vksim {

namespace {

const char kMarker[] = "QUILLMARK";
// Compared without its terminating zero.
constexpr size_t kMarkerSize = sizeof kMarker - 1;
constexpr size_t kProductNameSize = 16;
constexpr uint16_t kProductBlockSize = 24;
constexpr size_t kReservedItemSize = 16;

void put_product_name(ByteWriter &w, uint8_t family) {
    // One byte beyond the field for snprintf's terminator; the field written is 16 bytes,
    // zero-padded, and longer text is cut. E.g. family 3 gives thirteen characters and three
    // zeros.
    char name[kProductNameSize + 1] = {};
    std::snprintf(name, sizeof name, "VELKOR SIM F%u", family);
    w.bytes(name, kProductNameSize);
}

} // namespace

uint16_t check_marker(const uint8_t *payload, size_t size) {
    // A wrong length is a data-length status and wrong content a parameter status; length first,
    // so memcmp stays inside the payload.
    if (size != kMarkerSize) {
        return kStatusBadDataLength;
    }
    return std::memcmp(payload, kMarker, kMarkerSize) == 0 ? kStatusOk : kStatusBadParameter;
}

uint16_t answer_info(const Lock &lock, uint8_t item, const uint8_t *payload, size_t size, Bytes &out) {
    if (const uint16_t status = check_marker(payload, size)) {
        return status;
    }

    const Identity &id = lock.identity();
    ByteWriter w(out);
    switch (item) {
    // Sixteen bytes: PID, firmware version, family, links, two zero bytes and capacity.
    case 0: // device block: the PID leads, the host keeps those four bytes
        w.u32(id.pid);
        w.u32(id.firmware_version);
        w.u8(id.family);
        w.u8(id.links);
        w.u16(0);
        w.u32(lock.capacity());
        break;
    case 1:
        put_product_name(w, id.family);
        break;
    case 2:
        w.u32(id.firmware_version);
        break;
    case 3:
        w.bytes(id.serial.data(), id.serial.size());
        break;
    case 7: // the clock
        // Host seconds as a 64-bit value.
        w.u64(static_cast<uint64_t>(std::time(nullptr)));
        break;
    case 8:
        w.u32(lock.capacity());
        break;
    case 9:
        w.u32(lock.capacity() - lock.used_capacity());
        break;
    case 10:
        w.u32(lock.session().logins);
        break;
    case 11:
        w.u32(id.production_date);
        break;
    case 65: // product block: its own length first, the PID at offset 20
        // 2 + 2 + 16 + 4 = 24 bytes, matching kProductBlockSize, so the PID lands at offset 20.
        w.u16(kProductBlockSize);
        w.u16(id.family);
        put_product_name(w, id.family);
        w.u32(id.pid);
        break;
    default:
        if (item >= 28 && item <= 34) {
            out.resize(kReservedItemSize, 0);
            break;
        }
        return kStatusBadParameter;
    }
    return kStatusOk;
}

} // namespace vksim
