/*
 * Turns a LockState into the lock file's bytes and back. encode_state writes each known part of
 * the state as a tagged, length-prefixed section, adds the unknown sections it carries, then puts
 * the magic, format version, body length and a Fletcher-4 checksum of the body in front.
 * decode_state checks that header and the checksum before reading any section. Each section is
 * then handed to get_section, which dispatches to one decoder per tag and insists that decoder
 * consume the section exactly. The result is built in a fresh LockState and only moved into the
 * caller's state once the whole file has passed.
 */
#include "sim_state_codec.h"

#include <algorithm>
#include <cstring>
#include <set>

namespace vksim {

namespace {

const char kMagic[8] = {'V', 'K', 'S', 'I', 'M', 'L', 'C', 'K'};

enum SectionTag : uint16_t {
    kIdentity = 1,
    kPins = 2,
    kFileSystem = 3,
    kSession = 4,
    kHidLink = 5,
    kFaults = 6,
    kCounters = 7,
};

void put_text(ByteWriter &w, const std::string &text) {
    w.u8(static_cast<uint8_t>(text.size()));
    w.bytes(text.data(), text.size());
}

// The length byte is read and its bytes taken before the limit is checked, so an over-long text
// still moves the reader past itself before the whole decode fails.
bool get_text(ByteReader &r, size_t max, std::string &text) {
    const size_t n = r.u8();
    const uint8_t *p = r.take(n);
    if (p == nullptr || n > max)
        return false;
    text.assign(reinterpret_cast<const char *>(p), n);
    return true;
}

void put_blob(ByteWriter &w, const Bytes &blob) {
    w.u16(static_cast<uint16_t>(blob.size()));
    w.bytes(blob);
}

// The limit is checked before anything is read, so a huge length from a damaged file never sizes
// an allocation.
bool get_blob(ByteReader &r, size_t max, Bytes &blob) {
    const size_t n = r.u16();
    if (n > max)
        return false;
    blob = r.bytes(n);
    return r.ok();
}

template <size_t N> bool get_array(ByteReader &r, std::array<uint8_t, N> &out) {
    return r.copy(out.data(), N);
}

// ---- sections --------------------------------------------------------------

void put_identity(ByteWriter &w, const Identity &id) {
    w.u32(id.pid);
    w.u8(id.family);
    w.u8(id.links);
    w.bytes(id.serial.data(), id.serial.size());
    w.u32(id.production_date);
    w.u32(id.firmware_version);
    put_text(w, id.login_value);
}

// Fails for a family above 3, or for link bits that are zero or outside kLinkBoth: links 3 passes,
// 0 and 4 fail.
bool get_identity(ByteReader &r, Identity &id) {
    id.pid = r.u32();
    id.family = r.u8();
    id.links = r.u8();
    get_array(r, id.serial);
    id.production_date = r.u32();
    id.firmware_version = r.u32();
    return get_text(r, kMaxLoginValue, id.login_value) && id.family <= 3 && id.links >= kLinkHid &&
           id.links <= kLinkBoth;
}

void put_pin(ByteWriter &w, const Pin &pin) {
    put_text(w, pin.value);
    w.u16(pin.retry_limit);
    w.u16(pin.tries_left);
}

bool get_pin(ByteReader &r, Pin &pin) {
    if (!get_text(r, kMaxPinLength, pin.value))
        return false;
    pin.retry_limit = r.u16();
    pin.tries_left = r.u16();
    return true;
}

void put_pins(ByteWriter &w, const Pins &pins) {
    put_pin(w, pins.user);
    put_pin(w, pins.developer);
    w.u8(pins.developer_changed ? 1 : 0);
}

bool get_pins(ByteReader &r, Pins &pins) {
    if (!get_pin(r, pins.user) || !get_pin(r, pins.developer))
        return false;
    pins.developer_changed = r.u8() != 0;
    return true;
}

void put_file_system(ByteWriter &w, const FileSystem &fs) {
    w.u32(fs.capacity);
    w.u16(static_cast<uint16_t>(fs.files.size()));
    for (const LockFileEntry &file : fs.files) {
        put_text(w, file.name);
        w.u8(file.type);
        w.u16(file.access);
        w.u32(file.time);
        w.u32(static_cast<uint32_t>(file.contents.size()));
        w.bytes(file.contents);
    }
}

// Files are rebuilt from an empty list, and the sum of their sizes must fit the capacity. The sum
// is kept in 64 bits so that up to 65535 sizes of up to 4 GiB each cannot wrap it.
bool get_file_system(ByteReader &r, FileSystem &fs) {
    fs.capacity = r.u32();
    const size_t count = r.u16();
    fs.files.clear();
    uint64_t used = 0;
    for (size_t i = 0; i < count && r.ok(); ++i) {
        LockFileEntry file;
        // An empty name or one over 16 bytes makes the section invalid.
        if (!get_text(r, kMaxFileName, file.name) || file.name.empty())
            return false;
        file.type = r.u8();
        file.access = r.u16();
        file.time = r.u32();
        const uint32_t size = r.u32();
        // Compared with the bytes left before any are copied, so a damaged size fails at once
        // instead of allocating for data that is not there.
        if (size > r.left())
            return false;
        file.contents = r.bytes(size);
        used += size;
        fs.files.push_back(std::move(file));
    }
    return r.ok() && used <= fs.capacity;
}

void put_session(ByteWriter &w, const Session &s) {
    w.u32(s.logins);
    w.bytes(s.key.data(), s.key.size());
    w.u8(s.verified_pin);
    w.u8(s.login_pending ? 1 : 0);
    w.bytes(s.salt.data(), s.salt.size());
    w.bytes(s.secret.data(), s.secret.size());
    w.bytes(s.client_public.data(), s.client_public.size());
    w.bytes(s.server_public.data(), s.server_public.size());
}

bool get_session(ByteReader &r, Session &s) {
    s.logins = r.u32();
    get_array(r, s.key);
    s.verified_pin = r.u8();
    s.login_pending = r.u8() != 0;
    get_array(r, s.salt);
    get_array(r, s.secret);
    get_array(r, s.client_public);
    get_array(r, s.server_public);
    return r.ok();
}

void put_hid_link(ByteWriter &w, const HidLink &link) {
    w.u8(static_cast<uint8_t>(link.phase));
    w.u32(link.rx_expected);
    put_blob(w, link.rx);
    put_blob(w, link.tx);
    w.u32(link.tx_read);
}

// The phase byte is cast before it is range-checked; an out-of-range value fails the return, and
// decode_state then discards the whole decoded state. Beyond that it enforces rx.size() <=
// rx_expected <= 4096 and tx_read <= tx.size().
bool get_hid_link(ByteReader &r, HidLink &link) {
    const uint8_t phase = r.u8();
    link.rx_expected = r.u32();
    if (!get_blob(r, kMaxHidFrame, link.rx) || !get_blob(r, kMaxHidFrame, link.tx))
        return false;
    link.tx_read = r.u32();
    link.phase = static_cast<HidLink::Phase>(phase);
    return phase <= static_cast<uint8_t>(HidLink::Phase::dropped) && link.rx_expected <= kMaxHidFrame &&
           link.rx.size() <= link.rx_expected && link.tx_read <= link.tx.size();
}

void put_faults(ByteWriter &w, const Faults &f) {
    w.u32(f.drop);
    w.u32(f.corrupt);
    w.u16(f.status_word);
    w.u32(f.status_count);
    w.u8(f.vanish ? 1 : 0);
    w.u32(f.latency_ms);
}

bool get_faults(ByteReader &r, Faults &f) {
    f.drop = r.u32();
    f.corrupt = r.u32();
    f.status_word = r.u16();
    f.status_count = r.u32();
    f.vanish = r.u8() != 0;
    f.latency_ms = r.u32();
    return r.ok();
}

void put_counters(ByteWriter &w, const Counters &c) {
    w.u64(c.requests);
    w.u64(c.interleaved);
    w.u32(c.plug_generation);
    w.u32(c.transcript_lines);
}

bool get_counters(ByteReader &r, Counters &c) {
    c.requests = r.u64();
    c.interleaved = r.u64();
    c.plug_generation = r.u32();
    c.transcript_lines = r.u32();
    return r.ok();
}

// The section is written into its own buffer first, because its length has to go in front of it;
// only then are tag, u32 length and body appended to the file body.
template <typename Put> void put_section(Bytes &body, uint16_t tag, Put put) {
    Bytes section;
    ByteWriter sw(section);
    put(sw);
    ByteWriter w(body);
    w.u16(tag);
    w.u32(static_cast<uint32_t>(section.size()));
    w.bytes(section);
}

// Decodes one known section; a section must be consumed exactly.
bool get_section(uint16_t tag, const uint8_t *data, size_t size, LockState &state) {
    ByteReader r(data, size);
    bool ok = false;
    switch (tag) {
    case kIdentity:
        ok = get_identity(r, state.identity);
        break;
    case kPins:
        ok = get_pins(r, state.pins);
        break;
    case kFileSystem:
        ok = get_file_system(r, state.fs);
        break;
    case kSession:
        ok = get_session(r, state.session);
        break;
    case kHidLink:
        ok = get_hid_link(r, state.hid);
        break;
    case kFaults:
        ok = get_faults(r, state.faults);
        break;
    case kCounters:
        ok = get_counters(r, state.counters);
        break;
    default:
        state.unknown_sections.push_back(RawSection{tag, Bytes(data, data + size)});
        return true;
    }
    return ok && r.at_end();
}

} // namespace

// A size that is not a multiple of 4 gets one last word padded with zeros. For the bytes 01 00 00
// 00 02 00, whole is 4: the first word 1 gives a=b=c=d=1, and the padded word 2 gives a=3, b=4,
// c=5, d=6.
std::array<uint64_t, 4> fletcher4(const uint8_t *data, size_t size) {
    uint64_t a = 0, b = 0, c = 0, d = 0;
    const auto add = [&](uint32_t word) {
        a += word;
        b += a;
        c += b;
        d += c;
    };
    const size_t whole = size & ~size_t{3};
    for (size_t i = 0; i < whole; i += 4)
        add(get_u32(data + i));
    if (whole < size) {
        uint8_t last[4] = {};
        std::memcpy(last, data + whole, size - whole);
        add(get_u32(last));
    }
    return {a, b, c, d};
}

// Known sections always come first, in tag order 1 to 7.
Bytes encode_state(const LockState &state) {
    Bytes body;
    put_section(body, kIdentity, [&](ByteWriter &w) { put_identity(w, state.identity); });
    put_section(body, kPins, [&](ByteWriter &w) { put_pins(w, state.pins); });
    put_section(body, kFileSystem, [&](ByteWriter &w) { put_file_system(w, state.fs); });
    put_section(body, kSession, [&](ByteWriter &w) { put_session(w, state.session); });
    put_section(body, kHidLink, [&](ByteWriter &w) { put_hid_link(w, state.hid); });
    put_section(body, kFaults, [&](ByteWriter &w) { put_faults(w, state.faults); });
    put_section(body, kCounters, [&](ByteWriter &w) { put_counters(w, state.counters); });
    for (const RawSection &raw : state.unknown_sections)
        put_section(body, raw.tag, [&](ByteWriter &w) { w.bytes(raw.body); });

    Bytes file;
    file.reserve(kStateHeaderSize + body.size());
    ByteWriter w(file);
    w.bytes(kMagic, sizeof kMagic);
    w.u32(kStateFormatVersion);
    w.u32(static_cast<uint32_t>(body.size()));
    // Header layout: 8 magic bytes, u32 version, u32 body length and four u64 sums make the 48
    // bytes of kStateHeaderSize.
    for (const uint64_t sum : fletcher4(body.data(), body.size()))
        w.u64(sum);
    w.bytes(body);
    // The body holds PINs and session secrets. It is passed to wipe once it has been copied into
    // the file, so that only the returned copy keeps them.
    wipe(body);
    return file;
}

bool decode_state(const uint8_t *data, size_t size, LockState &state) {
    ByteReader header(data, size);
    const uint8_t *magic = header.take(sizeof kMagic);
    const uint32_t version = header.u32();
    const uint32_t body_length = header.u32();
    std::array<uint64_t, 4> checksum{};
    for (uint64_t &sum : checksum)
        sum = header.u64();
    // The header reads exactly 48 bytes, so the body starts at offset 48. Comparing body_length
    // only with what is left means trailing bytes after the body are allowed.
    if (magic == nullptr || std::memcmp(magic, kMagic, sizeof kMagic) != 0 ||
        version != kStateFormatVersion || body_length > header.left())
        return false;
    const uint8_t *body = data + kStateHeaderSize;
    if (fletcher4(body, body_length) != checksum)
        return false;

    // Sections that are missing keep the defaults of a new LockState. On any failure the caller's
    // state is left untouched.
    LockState decoded;
    std::set<uint16_t> seen;
    ByteReader sections(body, body_length);
    while (sections.left() > 0) {
        const uint16_t tag = sections.u16();
        const uint32_t length = sections.u32();
        const uint8_t *section = sections.take(length);
        // Each tag may appear once, unknown tags included; a second section with the same tag
        // fails the decode.
        if (section == nullptr || !seen.insert(tag).second || !get_section(tag, section, length, decoded))
            return false;
    }
    // A file whose sections parse but which has no identity section is rejected.
    if (!sections.ok() || seen.count(kIdentity) == 0)
        return false;
    state = std::move(decoded);
    return true;
}

} // namespace vksim
