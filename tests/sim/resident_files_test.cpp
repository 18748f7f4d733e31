// The resident program's file system, command by command on a lock's state:
// who may do what, the capacity, the ranges of reads and writes, and what a
// malformed command gets.
#include "memory_lock.h"

#include <gtest/gtest.h>

#include <ctime>
#include <string>

namespace vksim {
namespace {

using simtest::Answer;

// Runs one command on a lock holding `state`, and takes the state it leaves.
Answer run(LockState &state, uint8_t opcode, const Bytes &payload, uint8_t flag = 0) {
    // Each call loads the state into a fresh lock and copies back what the command left.
    // Successive calls on one state therefore chain like commands on one lock, session included.
    simtest::MemoryLock lock(state);
    const Answer answer = simtest::run_record(lock, opcode, payload, flag);
    state = lock.state();
    return answer;
}

void append16(Bytes &b, uint16_t v) {
    ByteWriter(b).u16(v);
}

// Pads the name with zeros to 16 bytes, or cuts a longer name to 16.
Bytes name_field(const std::string &name) {
    Bytes field(name.begin(), name.end());
    field.resize(16, 0);
    return field;
}

// A name shorter than 16 bytes gets a terminator; a 16-byte name is sent without one.
Bytes name_alone(const std::string &name) {
    Bytes bytes(name.begin(), name.end());
    if (bytes.size() < 16) {
        bytes.push_back(0);
    }
    return bytes;
}

// Makes 28 bytes: a 16-byte name, type, a zero, access, size and time. The time is the host's and
// becomes the file's time.
Bytes create(const std::string &name, uint8_t type, uint16_t access, uint32_t size, uint32_t time = 1000) {
    Bytes p = name_field(name);
    ByteWriter w(p);
    w.u8(type);
    w.u8(0);
    w.u16(access);
    w.u32(size);
    w.u32(time);
    return p;
}

// A 24-byte header (offset, length, a zero and the name) is followed by any data. The length is
// stated separately, so it can disagree with the data.
Bytes transfer(const std::string &name, uint32_t offset, uint16_t length, const Bytes &data = {}) {
    Bytes p;
    ByteWriter w(p);
    w.u32(offset);
    w.u16(length);
    w.u16(0);
    w.bytes(name_field(name));
    w.bytes(data);
    return p;
}

Bytes index(uint16_t i) {
    Bytes p;
    append16(p, i);
    return p;
}

class ResidentFiles : public ::testing::Test {
protected:
    // Five files with access 0, 1 and 2, a key file and a type-1 file. Their contents total 10 +
    // 10 + 10 + 16 + 10 = 56 bytes, which the capacity test relies on.
    void SetUp() override {
        state = factory_state(1, 3, kLinkHid, Serial{});
        state.fs.files.push_back(LockFileEntry{"none", kDataFile, 0, 5, Bytes(10, 1)});
        state.fs.files.push_back(LockFileEntry{"ro", kDataFile, 1, 5, Bytes(10, 2)});
        state.fs.files.push_back(LockFileEntry{"rw", kDataFile, 2, 5, Bytes(10, 3)});
        state.fs.files.push_back(LockFileEntry{"k.qms", kKeyFile, 0, 5, Bytes(16, 4)});
        state.fs.files.push_back(LockFileEntry{"prog", 1, 2, 5, Bytes(10, 5)});
    }
    LockState state;
};

TEST_F(ResidentFiles, WhatEachPinLevelMayDo) {
    const Bytes one(1, 0x77);
    const struct Case {
        const char *what;
        uint8_t opcode;
        Bytes payload;
        uint16_t none, user, developer;
    } cases[] = {
        {"name by index", 0x31, index(0), 0xA008, 0, 0},
        {"information", 0x36, name_alone("ro"), 0xA008, 0, 0},
        {"read, no access", 0x33, transfer("none", 0, 1), 0xA008, 0xA014, 0},
        {"read, read-only", 0x33, transfer("ro", 0, 1), 0xA008, 0, 0},
        {"read, key file", 0x33, transfer("k.qms", 0, 1), 0xA008, 0xA014, 0xA014},
        {"read, executable", 0x33, transfer("prog", 0, 1), 0xA008, 0xA014, 0xA014},
        {"write, read-only", 0x34, transfer("ro", 0, 1, one), 0xA008, 0xA014, 0},
        {"write, read-write", 0x34, transfer("rw", 0, 1, one), 0xA008, 0, 0},
        {"write, key file", 0x34, transfer("k.qms", 0, 1, one), 0xA008, 0xA014, 0},
        {"write, executable", 0x34, transfer("prog", 0, 1, one), 0xA008, 0xA014, 0xA014},
        {"create", 0x32, create("new", kDataFile, 2, 1), 0xA008, 0xA008, 0},
        {"delete", 0x35, name_alone("rw"), 0xA008, 0xA008, 0},
    };
    for (const Case &c : cases) {
        // The expected statuses are indexed by PIN level 0, 1 and 2. Each level runs on a copy, so
        // no case sees another's changes.
        const uint16_t expected[] = {c.none, c.user, c.developer};
        for (uint8_t level = 0; level <= 2; ++level) {
            SCOPED_TRACE(std::string(c.what) + ", level " + std::to_string(level));
            LockState copy = state;
            copy.session.verified_pin = level;
            EXPECT_EQ(run(copy, c.opcode, c.payload).status, expected[level]);
        }
    }
}

TEST_F(ResidentFiles, ListingInformationAndTheEndOfTheList) {
    state.session.verified_pin = kLevelUser;
    const Answer first = run(state, 0x31, index(0));
    EXPECT_EQ(first.status, 0);
    // A listing answers with the name and its terminator. With five files, index 5 is one past the
    // last.
    EXPECT_EQ(first.data, Bytes({'n', 'o', 'n', 'e', 0}));
    EXPECT_EQ(run(state, 0x31, index(5)).status, kBlockFileNotFound) << "past the last file";

    const Answer info = run(state, 0x36, name_alone("ro"));
    ASSERT_EQ(info.status, 0);
    // The record is 29 bytes. After a byte not checked here, type, access (u16), size and time
    // (u32 each) start at offsets 1, 2, 4 and 8. The name starts at 12 and takes 16 bytes plus a
    // terminator, so a 16-byte name still ends with a zero at 28.
    ASSERT_EQ(info.data.size(), 29u);
    EXPECT_EQ(info.data[1], kDataFile);
    EXPECT_EQ(get_u16(&info.data[2]), 1);
    EXPECT_EQ(get_u32(&info.data[4]), 10u);
    EXPECT_EQ(get_u32(&info.data[8]), 5u);
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(&info.data[12])), "ro");
    EXPECT_EQ(run(state, 0x36, name_alone("RO")).status, kBlockFileNotFound) << "names are compared exactly";

    state.fs.files.push_back(LockFileEntry{"sixteen-bytes-ab", kDataFile, 2, 0, {}});
    const Answer full = run(state, 0x36, name_alone("sixteen-bytes-ab"));
    ASSERT_EQ(full.status, 0);
    EXPECT_EQ(full.data[28], 0) << "the record closes a 16-byte name";
}

TEST_F(ResidentFiles, CreationReservesCapacityAndDeletionGivesItBack) {
    state.session.verified_pin = kLevelDeveloper;
    state.fs.capacity = 100; // 56 bytes in use
    const uint32_t now = static_cast<uint32_t>(std::time(nullptr));
    // 45 bytes would make 101, past 100, while 44 fill the capacity exactly.
    EXPECT_EQ(run(state, 0x32, create("big", kDataFile, 2, 45)).status, kBlockNoSpace);
    ASSERT_EQ(run(state, 0x32, create("fits", kKeyFile, 0, 44, now - 100)).status, 0);
    EXPECT_EQ(used_capacity(state.fs), 100u);
    EXPECT_EQ(state.fs.files.back().time, now - 100) << "the host's time";
    EXPECT_EQ(state.fs.files.back().contents, Bytes(44, 0));
    EXPECT_EQ(run(state, 0x32, create("fits", kDataFile, 2, 0)).status, kBlockFileExists);
    ASSERT_EQ(run(state, 0x35, name_alone("fits")).status, 0);
    // Deleting gives the 44 bytes back, leaving the fixture's 56.
    EXPECT_EQ(used_capacity(state.fs), 56u);
    EXPECT_EQ(run(state, 0x35, name_alone("fits")).status, kBlockFileNotFound);

    state.fs.capacity = 1 << 20;
    // With 256 files in a 1 MiB capacity, index 255 still lists, and the count, not the space,
    // refuses one more file.
    while (state.fs.files.size() < 256) {
        state.fs.files.push_back(LockFileEntry{"f" + std::to_string(state.fs.files.size()), 0, 2, 0, {}});
    }
    EXPECT_EQ(run(state, 0x31, index(255)).status, 0) << "a listing reaches past 64";
    EXPECT_EQ(run(state, 0x32, create("one-more", kDataFile, 2, 0)).status, kBlockNoSpace);
}

TEST_F(ResidentFiles, ReadsAndWritesStayWithinTheFile) {
    state.session.verified_pin = kLevelUser;
    const Bytes data = {9, 8, 7};
    // Writing 3 bytes at offset 7 fills bytes 7 to 9 of the 10-byte file. Reading 4 bytes from 6
    // then gets one original byte (3) followed by the written ones.
    ASSERT_EQ(run(state, 0x34, transfer("rw", 7, 3, data)).status, 0);
    const uint32_t now = static_cast<uint32_t>(std::time(nullptr));
    // The write carries no time, so the lock stamps the file with its own clock. The 5 seconds
    // allow for a slow run.
    EXPECT_NEAR(state.fs.files[2].time, now, 5) << "the lock stamps its own clock";
    const Answer read = run(state, 0x33, transfer("rw", 6, 4));
    EXPECT_EQ(read.status, 0);
    EXPECT_EQ(read.data, Bytes({3, 9, 8, 7}));
    // 8 + 3 = 11 passes the end at 10, and the file is not grown. An offset of 0xFFFFFFFF plus 2
    // would wrap in 32 bits, yet it gets the same status.
    EXPECT_EQ(run(state, 0x34, transfer("rw", 8, 3, data)).status, 0xA015) << "a file keeps its size";
    EXPECT_EQ(run(state, 0x33, transfer("rw", 0xFFFFFFFF, 2)).status, 0xA015);
    EXPECT_EQ(run(state, 0x33, transfer("gone", 0, 1)).status, kBlockFileNotFound);
    EXPECT_EQ(state.fs.files[2].contents.size(), 10u);
}

// Each case breaks one payload rule. A 27-byte creation is one short of the 28 bytes create()
// makes, a 17-byte name carries no zero, and reads of 0 and of 1901 bytes are refused.
TEST_F(ResidentFiles, MalformedCommandsAreRefused) {
    state.session.verified_pin = kLevelDeveloper;
    // States 3 bytes but carries only 2.
    Bytes short_write = transfer("rw", 0, 3, {1, 2});
    const struct Case {
        const char *what;
        uint8_t opcode;
        Bytes payload;
        uint8_t flag;
        uint16_t status;
    } cases[] = {
        {"flag on a listing", 0x31, index(0), 1, 0xA002},
        {"index of 3 bytes", 0x31, Bytes{0, 0, 0}, 0, 0xA005},
        {"name of 18 bytes", 0x36, Bytes(18, 'a'), 0, 0xA005},
        {"name of 17 without terminator", 0x35, Bytes(17, 'a'), 0, 0xA004},
        {"empty name", 0x36, Bytes{0}, 0, 0xA004},
        {"creation, 27 bytes", 0x32, Bytes(27, 'a'), 0, 0xA005},
        {"creation, no name", 0x32, create("", kDataFile, 2, 1), 0, 0xA004},
        {"creation, executable", 0x32, create("x", 1, 2, 1), 0, 0xA00F},
        {"creation, type 3", 0x32, create("x", 3, 2, 1), 0, 0xA00F},
        {"creation, access 3", 0x32, create("x", kDataFile, 3, 1), 0, 0xA004},
        {"read of 0", 0x33, transfer("rw", 0, 0), 0, 0xA005},
        {"read of 1901", 0x33, transfer("rw", 0, 1901), 0, 0xA005},
        {"read with data", 0x33, transfer("rw", 0, 1, {1}), 0, 0xA005},
        {"write shorter than it says", 0x34, short_write, 0, 0xA005},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(run(state, c.opcode, c.payload, c.flag).status, c.status);
    }
    // None of the refused creations added a file.
    EXPECT_EQ(state.fs.files.size(), 5u);
}

} // namespace
} // namespace vksim
