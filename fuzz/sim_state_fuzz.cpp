// The simulated lock reading a stored state it did not write: the input is
// taken as the lock's database, and the calls a host makes run on it, each
// in its own transaction. A database that is not a lock's must be refused as
// damaged; nothing may crash, read out of bounds or run away.
#include "firmware/sim_lock.h"
#include "links/sim_hid_frame.h"
#include "links/sim_hid_link.h"
#include "links/sim_usb_link.h"
#include "sim/sim_admin.h"

#include <cstdint>
#include <cstring>
#include <functional>
#include <new>
#include <vector>

namespace {

using namespace vksim;

// An information request, plaintext: header word, check word, class, item, marker.
Bytes info_request() {
    Bytes frame = {13, 0, 0, 0, 0x01, 0x41};
    const char marker[] = "QUILLMARK";
    frame.insert(frame.end(), marker, marker + 9);
    return frame;
}

// A command record the resident program runs, sent encrypted under the
// stored session key (zeros when there is none, as the database may say).
Bytes execute_request(uint8_t opcode, const Bytes &payload) {
    Bytes body = {0, 0, 0x37, 0, 0, 0, 0, 0};
    const char program[16] = "entry.qxx";
    body.insert(body.end(), program, program + 16);
    Bytes record;
    ByteWriter r(record);
    r.u32(30);
    r.u8(opcode);
    r.u8(0);
    r.u16(static_cast<uint16_t>(payload.size()));
    r.bytes(payload);
    ByteWriter w(body);
    w.u16(0);
    w.u16(2);
    w.u16(8);
    const char target[8] = "root";
    w.bytes(target, 8);
    w.u16(static_cast<uint16_t>(record.size()));
    w.bytes(record);
    const size_t pad = 16 - body.size() % 16;
    body.resize(body.size() + pad, 0);
    body.back() = static_cast<uint8_t>(pad);
    Bytes frame;
    ByteWriter(frame).u16(static_cast<uint16_t>(0x8000 | body.size()));
    frame.insert(frame.end(), body.begin(), body.end());
    return frame;
}

// offset 0, 16 bytes, of the file "f"
Bytes transfer(const Bytes &data) {
    Bytes payload = {0, 0, 0, 0, 16, 0, 0, 0, 'f'};
    payload.resize(24, 0);
    payload.insert(payload.end(), data.begin(), data.end());
    return payload;
}

void usb(Lock &lock, const Bytes &request) {
    DeviceEffects effects;
    uint8_t reply[2084];
    uint32_t length = 0;
    usb_ioctl(lock, Sender{LinkKind::usb, 1}, effects, kLockControlCode, request.data(),
              static_cast<uint32_t>(request.size()), reply, sizeof reply, &length);
    if (effects.transcript) {
        lock.append_transcript(transcript_line(*effects.transcript));
    }
}

void hid(Lock &lock, const Bytes &request) {
    HidHeader header;
    header.type = kFrameData;
    for (const Report &report :
         split_into_reports(build_hid_frame(header, request.data(), request.size(), kDefaultCrc))) {
        DeviceEffects effects;
        hid_set_feature(lock, effects, report.data(), kReportSize);
    }
    Report report{};
    report[0] = kFirstReport;
    hid_get_feature(lock, report.data(), kReportSize);
}

// A report that continues whatever frame the stored link holds.
void hid_next_report(Lock &lock) {
    Report report{};
    report[0] = kNextReport;
    report[1] = static_cast<uint8_t>(kReportData);
    DeviceEffects effects;
    hid_set_feature(lock, effects, report.data(), kReportSize);
    Report read{};
    read[0] = kNextReport;
    hid_get_feature(lock, read.data(), kReportSize);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    // A lock file is in WAL mode; a database in memory has no WAL, so the
    // image is read as the rollback-mode file it otherwise is.
    std::vector<uint8_t> image(data, data + size);
    if (image.size() >= 20 && image[18] == 2 && image[19] == 2) {
        image[18] = image[19] = 1;
    }
    std::unique_ptr<Database> db;
    try {
        db = Database::from_image(image.data(), image.size());
    } catch (const DbError &) {
        return 0;
    }
    SchemaCheck schema;
    const std::function<void(Lock &)> calls[] = {
        [](Lock &lock) {
            lock.check_whole();
            const LockState state = lock.snapshot();
            lock_json("fuzz", true, state);
        },
        [](Lock &lock) { hid_next_report(lock); },
        [](Lock &lock) { hid(lock, info_request()); },
        [](Lock &lock) { usb(lock, info_request()); },
        [](Lock &lock) { usb(lock, execute_request(0x33, transfer({}))); },
        [](Lock &lock) { usb(lock, execute_request(0x34, transfer(Bytes(16, 0x5A)))); },
        [](Lock &lock) {
            usb(lock, execute_request(0x31, {0, 0}));
        },
        [](Lock &lock) { lock.power_off(); },
        [](Lock &lock) { lock.transcript(); },
    };
    for (const auto &call : calls) {
        try {
            Transaction transaction(*db, true);
            Lock lock(*db, schema);
            call(lock);
            lock.save();
            transaction.commit();
        } catch (const DbError &) {
        } catch (const std::bad_alloc &) {
        }
    }
    return 0;
}
