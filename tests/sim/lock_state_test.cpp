// The lock's state in its database: what is written comes back, a call
// writes only the parts it changed, and rows no lock could hold are refused.
#include "memory_lock.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

namespace vksim {
namespace {

// Sets a value in every part that the round trip compares: files with and without contents, a link
// midway through a receive, an active login and a session. A dropped or defaulted field would then
// show. Every later test starts from this state, including the damage test, so each value here
// must itself pass check_whole.
LockState populated() {
    LockState s = factory_state(0xABCDEF01, 2, kLinkBoth, Serial{9, 8, 7, 6, 5, 4, 3, 2, 1});
    s.fs.files.push_back(LockFileEntry{"data1", 0, 2, 1234, Bytes{1, 2, 3}});
    s.fs.files.push_back(LockFileEntry{"key", 2, 0, 99, Bytes(40, 7)});
    // A name given as escaped bytes, with empty contents, so the round trip also covers a byte
    // name and a zero-length file.
    s.fs.files.push_back(LockFileEntry{"\xC3\x28\xFF", 0, 1, 5, Bytes()});
    s.pins.developer_changed = true;
    s.program.value = 0x5A;
    s.session = Session{2, SessionKey{1, 2, 3}, 1};
    s.login.active = true;
    s.login.salt[9] = 0x5A;
    s.hid.phase = HidLink::Phase::receiving;
    // 300 bytes received of 510 expected keeps the link inside the rules the damage test checks:
    // no more received than expected, and under 4 KiB.
    s.hid.rx = Bytes(300, 9);
    s.hid.rx_expected = 510;
    s.faults = Faults{3, 4, 0x91, 5, true, 20};
    s.counters = Counters{100, 7, 3, 0, 8192};
    return s;
}

// Comparing part by part names the part that did not survive the constructor's write and state()'s
// read.
TEST(LockStore, WhatIsWrittenComesBack) {
    const LockState written = populated();
    simtest::MemoryLock lock(written);
    const LockState back = lock.state();
    EXPECT_EQ(back.identity, written.identity);
    EXPECT_EQ(back.pins, written.pins);
    EXPECT_EQ(back.program, written.program);
    EXPECT_EQ(back.fs.capacity, written.fs.capacity);
    EXPECT_EQ(back.fs.files, written.fs.files);
    EXPECT_EQ(back.session, written.session);
    EXPECT_EQ(back.login, written.login);
    EXPECT_EQ(back.hid, written.hid);
    EXPECT_EQ(back.faults, written.faults);
    EXPECT_EQ(back.counters, written.counters);
}

// sqlite3_total_changes64 counts the rows inserted, updated or deleted on this connection since it
// opened. The difference across one call is therefore the number of rows that call wrote.
int64_t total_changes(Database &db) {
    return sqlite3_total_changes64(db.handle());
}

TEST(LockStore, ACallWritesOnlyWhatItChanged) {
    simtest::MemoryLock lock(populated());
    const int64_t before = total_changes(lock.db());
    // run saves after the call even here, so this checks that save writes nothing when nothing
    // changed.
    lock.run([](Lock &l) {
        // Read everything, change nothing.
        l.check_whole();
        l.snapshot();
        return 0;
    });
    EXPECT_EQ(total_changes(lock.db()), before);
    // Raising drop from 3 to 4 must change exactly one row. A save that rewrote whole tables would
    // show a larger count.
    lock.run([](Lock &l) { return ++l.faults().drop; });
    EXPECT_EQ(total_changes(lock.db()), before + 1) << "one row";
    EXPECT_EQ(lock.state().faults.drop, 4u);
}

TEST(LockStore, FilesAreReadAndWrittenPieceByPiece) {
    simtest::MemoryLock lock(populated());
    lock.run([](Lock &l) {
        l.create_file("big", kDataFile, 2, 7, 50000);
        const FileInfo big = *l.find_file("big");
        const Bytes piece = {0xAA, 0xBB, 0xCC};
        l.write_file(big, 40000, piece.data(), piece.size(), 8);
        return 0;
    });
    const LockFileEntry big = lock.state().fs.files.back();
    EXPECT_EQ(big.name, "big");
    // The time is 8, from the write rather than from creation.
    EXPECT_EQ(big.time, 8u);
    ASSERT_EQ(big.contents.size(), 50000u);
    // Bytes 39999 and 40003 stay zero: the three bytes land at offset 40000 and the rest of the
    // created contents stay zero-filled.
    EXPECT_EQ(Bytes(big.contents.begin() + 39999, big.contents.begin() + 40004),
              Bytes({0, 0xAA, 0xBB, 0xCC, 0}));
    const Bytes read = lock.run([](Lock &l) {
        Bytes out;
        // Reading 3 bytes from 40001 covers the last two written bytes and one untouched zero.
        l.read_file(*l.find_file("big"), 40001, 3, out);
        return out;
    });
    EXPECT_EQ(read, Bytes({0xBB, 0xCC, 0}));
}

TEST(LockStore, PowerLossForgetsSessionsAndLinkButNotFlash) {
    simtest::MemoryLock lock(populated());
    lock.run([](Lock &l) {
        l.hmac_stage() = HmacStage{true, Sender{LinkKind::usb, 1}, "k.qmh", 3};
        l.add_hmac_piece(reinterpret_cast<const uint8_t *>("abc"), 3);
        l.last_hid_reply().valid = true;
        l.power_off();
        return 0;
    });
    const LockState s = lock.state();
    EXPECT_EQ(s.session, Session());
    EXPECT_FALSE(s.login.active);
    EXPECT_EQ(s.hid, HidLink());
    EXPECT_EQ(s.fs.files.size(), 3u);
    EXPECT_EQ(s.pins, populated().pins);
    EXPECT_EQ(s.faults.drop, 3u);
    EXPECT_EQ(s.counters.requests, 100u);
    // A new run builds a new Lock from the database. The cleared HMAC stage, message and reply
    // must therefore have been stored, not just held by the earlier run's Lock.
    lock.run([](Lock &l) {
        EXPECT_FALSE(l.hmac_stage().active);
        EXPECT_TRUE(l.hmac_message().empty());
        EXPECT_FALSE(l.last_hid_reply().valid);
        return 0;
    });
}

TEST(LockStore, TheTranscriptKeepsItsLimitInBytes) {
    LockState state = populated();
    // 4096 bytes hold 40 lines of 101 bytes (99 x's, a digit and a newline). 40 × 101 = 4040 fits,
    // while a 41st line would make 4141, so the oldest lines go.
    state.counters.transcript_limit = 4096;
    simtest::MemoryLock lock(state);
    const std::string line(99, 'x'); // 100 bytes with its newline
    for (int i = 0; i < 200; ++i) {
        lock.run([&](Lock &l) {
            l.append_transcript(line + std::to_string(i % 10));
            return 0;
        });
    }
    const std::vector<std::string> lines = lock.run([](Lock &l) { return l.transcript(); });
    EXPECT_EQ(lines.size(), 40u);
    // The last of the 200 lines has i = 199, whose digit is 9.
    EXPECT_EQ(lines.back(), line + "9") << "the newest stay";
    EXPECT_EQ(lock.state().counters.transcript_bytes, 40u * 101);
}

struct BadRow {
    const char *what;
    const char *sql;
};

TEST(LockStore, RowsNoLockCouldHoldAreDamage) {
    // Each row breaks one rule. For example, populated()'s files hold 3 + 40 + 0 = 43 bytes of
    // contents, more than a capacity of 10.
    const BadRow cases[] = {
        {"family 4", "UPDATE identity SET family = 4"},
        {"no link", "UPDATE identity SET links = 0"},
        {"serial of 15 bytes", "UPDATE identity SET serial = zeroblob(15)"},
        {"PID past 32 bits", "UPDATE identity SET pid = 4294967296"},
        {"PIN of 25 bytes", "UPDATE pins SET user_pin = zeroblob(25)"},
        {"negative tries", "UPDATE pins SET user_tries_left = -1"},
        {"verified level 3", "UPDATE session SET verified_pin = 3"},
        {"session key of 8 bytes", "UPDATE session SET key = zeroblob(8)"},
        {"files beyond the capacity", "UPDATE filesystem SET capacity = 10"},
        {"file without contents", "DELETE FROM file_contents WHERE slot = 1"},
        {"contents without a file", "INSERT INTO file_contents VALUES (99, x'00')"},
        {"contents longer than the file", "UPDATE file_contents SET data = zeroblob(4) WHERE slot = 1"},
        {"file type 7", "UPDATE files SET type = 7 WHERE slot = 1"},
        {"empty file name", "UPDATE files SET name = x'' WHERE slot = 1"},
        {"unknown link phase", "UPDATE hid_link SET phase = 9"},
        {"more received than expected", "UPDATE hid_link SET rx_expected = 10"},
        {"receiving a frame shorter than its header", "UPDATE hid_link SET rx_expected = 5, rx = x''"},
        {"reply read past its end", "UPDATE hid_link SET tx = x'0102', tx_read = 3"},
        {"receive buffer past 4 KiB", "UPDATE hid_link SET rx = zeroblob(5000), rx_expected = 5000"},
        {"latency of a minute and more", "UPDATE faults SET latency_ms = 60001"},
        {"row gone", "DELETE FROM counters"},
        {"staged HMAC past 64 KiB", "INSERT INTO hmac_pieces (data) VALUES (zeroblob(70000))"},
    };
    // Each case starts from a fresh populated lock and changes one thing with raw SQL, outside
    // Lock. The only damage check_whole can find is the one under test.
    for (const BadRow &c : cases) {
        SCOPED_TRACE(c.what);
        simtest::MemoryLock lock(populated());
        ASSERT_EQ(sqlite3_exec(lock.db().handle(), c.sql, nullptr, nullptr, nullptr), SQLITE_OK)
            << sqlite3_errmsg(lock.db().handle());
        // If check_whole accepts the state, the case fails. The refusal must be a DbError whose
        // fault() is damaged.
        try {
            lock.run([](Lock &l) {
                l.check_whole();
                return 0;
            });
            ADD_FAILURE() << "taken as a lock";
        } catch (const DbError &error) {
            EXPECT_EQ(error.fault(), DbFault::damaged);
        }
    }
}

} // namespace
} // namespace vksim
