// The lock file's layout: what is written comes back, and what is damaged is refused.
#include "sim_state_codec.h"

#include <gtest/gtest.h>

#include <utility>

namespace vksim {
namespace {

LockState populated() {
    LockState s = factory_state(0xABCDEF01, 2, kLinkBoth, Serial{9, 8, 7, 6, 5, 4, 3, 2, 1});
    s.fs.files.push_back(LockFileEntry{"data1", 0, 2, 1234, Bytes{1, 2, 3}});
    s.fs.files.push_back(LockFileEntry{"key", 2, 0, 99, Bytes(40, 7)});
    s.pins.developer_changed = true;
    s.session.logins = 2;
    s.session.key = SessionKey{1, 2, 3};
    s.session.login_pending = true;
    s.session.salt[9] = 0x5A;
    s.hid.phase = HidLink::Phase::receiving;
    s.hid.rx = Bytes(300, 9);
    s.hid.rx_expected = 510;
    s.faults = Faults{3, 4, 0x91, 5, true, 20};
    s.counters = Counters{100, 7, 3, 50};
    return s;
}

using Sections = std::vector<std::pair<uint16_t, Bytes>>;

Sections sections_of(const Bytes &file) {
    Sections sections;
    ByteReader r(file.data() + kStateHeaderSize, file.size() - kStateHeaderSize);
    while (r.left() > 0) {
        const uint16_t tag = r.u16();
        sections.emplace_back(tag, r.bytes(r.u32()));
    }
    return sections;
}

Bytes file_with_body(const Bytes &body) {
    Bytes file = {'V', 'K', 'S', 'I', 'M', 'L', 'C', 'K'};
    ByteWriter w(file);
    w.u32(kStateFormatVersion);
    w.u32(static_cast<uint32_t>(body.size()));
    for (const uint64_t sum : fletcher4(body.data(), body.size()))
        w.u64(sum);
    w.bytes(body);
    return file;
}

Bytes file_of(const Sections &sections) {
    Bytes body;
    ByteWriter w(body);
    for (const auto &[tag, bytes] : sections) {
        w.u16(tag);
        w.u32(static_cast<uint32_t>(bytes.size()));
        w.bytes(bytes);
    }
    return file_with_body(body);
}

bool decodes(const Bytes &file) {
    LockState state;
    return decode_state(file.data(), file.size(), state);
}

TEST(LockStateCodec, WhatIsWrittenComesBack) {
    const Bytes file = encode_state(populated());
    LockState back;
    ASSERT_TRUE(decode_state(file.data(), file.size(), back));
    EXPECT_EQ(encode_state(back), file);
    EXPECT_EQ(back.identity.pid, 0xABCDEF01u);
    EXPECT_EQ(back.identity.links, kLinkBoth);
    EXPECT_EQ(back.identity.login_value, "27182818");
    EXPECT_EQ(back.fs.files.at(1).contents, Bytes(40, 7));
    EXPECT_TRUE(back.pins.developer_changed);
    EXPECT_EQ(back.session.key, (SessionKey{1, 2, 3}));
    EXPECT_EQ(back.session.salt[9], 0x5A);
    EXPECT_EQ(back.hid.phase, HidLink::Phase::receiving);
    EXPECT_EQ(back.hid.rx, Bytes(300, 9));
    EXPECT_EQ(back.faults.latency_ms, 20u);
    EXPECT_EQ(back.counters.interleaved, 7u);
}

TEST(LockStateCodec, SectionsOfANewerProgramAreKept) {
    Sections sections = sections_of(encode_state(populated()));
    sections.emplace_back(99, Bytes{0xDE, 0xAD});
    const Bytes file = file_of(sections);
    LockState state;
    ASSERT_TRUE(decode_state(file.data(), file.size(), state));
    ASSERT_EQ(state.unknown_sections.size(), 1u);
    EXPECT_EQ(state.unknown_sections[0].tag, 99);
    EXPECT_EQ(encode_state(state), file);
}

TEST(LockStateCodec, BytesAfterTheBodyAreIgnored) {
    Bytes file = encode_state(populated());
    file.insert(file.end(), 100, 0xEE);
    EXPECT_TRUE(decodes(file));
}

struct Damage {
    const char *what;
    std::function<Bytes(Bytes)> damage;
};

// Mutates one section (found by tag) of a good file and seals the file again.
std::function<Bytes(Bytes)> in_section(uint16_t tag, std::function<void(Bytes &)> change) {
    return [tag, change](Bytes file) {
        Sections sections = sections_of(file);
        for (auto &[t, bytes] : sections)
            if (t == tag)
                change(bytes);
        return file_of(sections);
    };
}

TEST(LockStateCodec, DamagedFilesAreRefused) {
    const Damage cases[] = {
        {"empty file", [](Bytes) { return Bytes(); }},
        {"header cut short", [](Bytes f) { return Bytes(f.begin(), f.begin() + kStateHeaderSize - 1); }},
        {"other magic", [](Bytes f) { return f[0] = 'X', f; }},
        {"newer format", [](Bytes f) { return f[8] = 2, f; }},
        {"body cut short", [](Bytes f) { return f.pop_back(), f; }},
        {"body byte flipped", [](Bytes f) { return f[kStateHeaderSize + 20] ^= 1, f; }},
        {"body words swapped",
         [](Bytes f) {
             std::swap_ranges(f.begin() + kStateHeaderSize + 8, f.begin() + kStateHeaderSize + 12,
                              f.begin() + kStateHeaderSize + 12);
             return f;
         }},
        {"section longer than the body",
         [](Bytes f) {
             Bytes body(f.begin() + kStateHeaderSize, f.end());
             body[2] = static_cast<uint8_t>(body[2] + 1); // the first section's length
             return file_with_body(body);
         }},
        {"identity missing",
         [](Bytes f) {
             Sections s = sections_of(f);
             s.erase(s.begin());
             return file_of(s);
         }},
        {"section twice",
         [](Bytes f) {
             Sections s = sections_of(f);
             s.push_back(s.front());
             return file_of(s);
         }},
        {"family 4", in_section(1, [](Bytes &b) { b[4] = 4; })},
        {"no link", in_section(1, [](Bytes &b) { b[5] = 0; })},
        {"byte left over in a section", in_section(1, [](Bytes &b) { b.push_back(0); })},
        {"files beyond capacity", in_section(3, [](Bytes &b) { b[0] = b[1] = b[2] = b[3] = 0; })},
        {"file size beyond the section", in_section(3, [](Bytes &b) { b[b.size() - 41] = 0xFF; })},
        {"more received than expected", in_section(5, [](Bytes &b) { b[1] = b[2] = 0; })},
        {"unknown link phase", in_section(5, [](Bytes &b) { b[0] = 9; })},
    };
    const Bytes good = encode_state(populated());
    ASSERT_TRUE(decodes(good));
    for (const Damage &c : cases)
        EXPECT_FALSE(decodes(c.damage(good))) << c.what;
}

TEST(LockState, PowerLossForgetsSessionsAndLinkButNotFlash) {
    LockState s = populated();
    power_off(s);
    EXPECT_EQ(s.session.logins, 0u);
    EXPECT_EQ(s.session.key, SessionKey{});
    EXPECT_FALSE(s.session.login_pending);
    EXPECT_EQ(s.hid.phase, HidLink::Phase::idle);
    EXPECT_TRUE(s.hid.rx.empty());
    EXPECT_EQ(s.fs.files.size(), 2u);
    EXPECT_EQ(s.faults.drop, 3u);
    EXPECT_EQ(s.counters.requests, 100u);
}

} // namespace
} // namespace vksim
