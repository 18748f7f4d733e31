// The HID link against a fake HID lock that reassembles every frame the host
// sends and answers with reports the test shapes.
#include "base/vk_status.h"
#include "comm/comm_link.h"
#include "fake_hid_lock.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>

namespace {

using fake::Bytes;
using fake::HidFrame;
using fake::HidLock;
using fake::Report;

// A channel frame of `length` bytes: header word, then a recognisable body.
Bytes channelFrame(size_t length) {
    // Bytes 0 and 1 hold the body length, the frame length minus 2, little-endian: a 20-byte frame
    // starts 18, 0, and exchange passes that 18 as the body length.
    Bytes frame(length);
    frame[0] = static_cast<uint8_t>(length - 2);
    frame[1] = static_cast<uint8_t>((length - 2) >> 8);
    for (size_t i = 2; i < length; ++i) {
        frame[i] = static_cast<uint8_t>(i * 7);
    }
    return frame;
}

bool isNegotiation(const HidFrame &frame) {
    return frame.type == fake::kHidNegotiate;
}

class HidLink : public ::testing::Test {
protected:
    // Runs again for each case of a table: a new lock, a new link.
    void SetUp() override {
        // Table tests call SetUp again inside their loops, so the previous case's open device is
        // closed before a new lock and link replace it.
        win_close(&device_);
        fake::reset();
        lock_ = std::make_shared<HidLock>();
        fake::attach("fake:hid", lock_);
        ASSERT_EQ(phy_Init(&device_, PHY_TYPE_HID, "fake:hid"), VK_SUCCESS);
        ASSERT_EQ(win_open(&device_), VK_SUCCESS);
    }
    void TearDown() override { win_close(&device_); }

    uint32_t exchange(const Bytes &frame) {
        // The reply buffer is zeroed at full size each time, so bytes a reply did not write
        // compare as zero; reply_body_ receives the reply's body length.
        reply_.assign(COMM_REPLY_FRAME_SIZE, 0);
        reply_body_ = 0;
        return device_.exchange(&device_, static_cast<uint32_t>(frame.size() - 2), frame.data(), &reply_body_,
                                reply_.data(), 0);
    }

    // Answers data frames with `data_reply`, negotiations as a good lock does.
    void answerDataWith(std::function<std::vector<Report>(HidLock &, const HidFrame &)> data_reply) {
        // Negotiations keep the correct answer, so only the handling of data frames varies.
        lock_->responder = [data_reply](HidLock &lock, const HidFrame &request) {
            return isNegotiation(request) ? fake::cutIntoReports(lock.answer(request))
                                          : data_reply(lock, request);
        };
    }

    size_t negotiations() const {
        return static_cast<size_t>(
            std::count_if(lock_->requests.begin(), lock_->requests.end(), isNegotiation));
    }

    std::shared_ptr<HidLock> lock_;
    PhyDevice device_{};
    Bytes reply_;
    uint32_t reply_body_ = 0;
};

// The first exchange sends a negotiation in check mode 0 with no data. It then sends the data
// frame in mode 4 under the announced CRC, with the next sequence number and the caller's thread
// id. The second exchange reuses the negotiated CRC.
TEST_F(HidLink, NegotiatesTheCrcThenCarriesFramesUnderIt) {
    const Bytes frame = channelFrame(20);
    ASSERT_EQ(exchange(frame), VK_SUCCESS);
    ASSERT_EQ(lock_->requests.size(), 2u);
    const HidFrame &negotiation = lock_->requests[0];
    EXPECT_EQ(negotiation.type, fake::kHidNegotiate);
    EXPECT_EQ(negotiation.check_mode, 0);
    EXPECT_TRUE(negotiation.data.empty());
    const HidFrame &data = lock_->requests[1];
    EXPECT_EQ(data.type, fake::kHidData);
    EXPECT_EQ(data.check_mode, 4);
    EXPECT_EQ(data.sequence, static_cast<uint16_t>(negotiation.sequence + 1)) << "each request a number";
    const uint16_t data_sequence = data.sequence; // the frames move as more arrive
    EXPECT_EQ(data.thread, plat_thread_id());
    EXPECT_EQ(data.data, frame);
    EXPECT_EQ(lock_->bad_checks, 0u);
    EXPECT_EQ(device_.crc.polynomial, lock_->announced.polynomial);
    EXPECT_EQ(device_.crc.reflect_input, lock_->announced.reflect_input);

    EXPECT_EQ(Bytes(reply_.begin(), reply_.begin() + 20), frame);
    // 18 is the body length of the echoed 20-byte frame.
    EXPECT_EQ(reply_body_, 18u);

    ASSERT_EQ(exchange(frame), VK_SUCCESS);
    EXPECT_EQ(lock_->requests.size(), 3u); // no second negotiation
    EXPECT_EQ(lock_->requests[2].sequence, static_cast<uint16_t>(data_sequence + 1));
    EXPECT_EQ(lock_->bad_checks, 0u);
}

// A request adds 14 bytes to the channel frame, 12 of header and 2 of check. So 240 gives 254
// bytes, one full report; 241 gives 255, one byte more; and 2098 gives 2112, eight full reports
// with 80 left over.
TEST_F(HidLink, FramesAreCutInto254ByteReports) {
    struct CutCase {
        size_t channel_frame;
        std::vector<uint8_t> counts;
    };
    const CutCase cases[] = {
        {240, {254}},
        {241, {254, 1}},
        {2098, {254, 254, 254, 254, 254, 254, 254, 254, 80}},
    };
    // This first exchange also negotiates, so the set reports recorded in the cases belong to data
    // frames only.
    ASSERT_EQ(exchange(channelFrame(6)), VK_SUCCESS); // negotiated from here on
    for (const CutCase &c : cases) {
        lock_->set_reports.clear();
        ASSERT_EQ(exchange(channelFrame(c.channel_frame)), VK_SUCCESS) << c.channel_frame;
        ASSERT_EQ(lock_->set_reports.size(), c.counts.size()) << c.channel_frame;
        for (size_t i = 0; i < c.counts.size(); ++i) {
            EXPECT_EQ(lock_->set_reports[i][0], i == 0 ? 1 : 2) << c.channel_frame;
            EXPECT_EQ(lock_->set_reports[i][1], c.counts[i]) << c.channel_frame;
        }
        EXPECT_EQ(lock_->requests.back().data, channelFrame(c.channel_frame));
        EXPECT_EQ(Bytes(reply_.begin(), reply_.begin() + static_cast<long>(c.channel_frame)),
                  channelFrame(c.channel_frame));
    }
}

// Three refusals: a nonzero status, a 7-byte parameter set, and an answer of the data type. Each
// exchange makes five negotiation attempts and then carries the frame under word sums; the next
// exchange negotiates again.
TEST_F(HidLink, RefusedNegotiationFallsBackToWordSumsAndIsTriedAgain) {
    const std::function<Bytes(HidLock &, const HidFrame &)> refusals[] = {
        [](HidLock &lock, const HidFrame &request) { return lock.reply(request, 1, Bytes(8, 0)); },
        [](HidLock &lock, const HidFrame &request) { return lock.reply(request, 0, Bytes(7, 0)); },
        [](HidLock &lock, const HidFrame &request) {
            HidFrame wrong_type = request;
            wrong_type.type = fake::kHidData;
            return lock.reply(wrong_type, 0, Bytes(8, 0));
        },
    };
    for (const auto &refuse : refusals) {
        // Each case gets its own lock and link; the fixture's SetUp and TearDown still run once
        // around the whole loop.
        SetUp();
        lock_->responder = [refuse](HidLock &lock, const HidFrame &request) {
            return fake::cutIntoReports(isNegotiation(request) ? refuse(lock, request)
                                                               : lock.answer(request));
        };
        ASSERT_EQ(exchange(channelFrame(30)), VK_SUCCESS);
        EXPECT_EQ(negotiations(), 5u);
        EXPECT_EQ(lock_->requests.back().check_mode, 0);
        EXPECT_EQ(lock_->bad_checks, 0u);
        ASSERT_EQ(exchange(channelFrame(30)), VK_SUCCESS);
        EXPECT_EQ(negotiations(), 10u);
        // A refused frame was not run: the next one, even of the same kind, has a number of its own.
        std::set<uint16_t> numbers;
        for (const HidFrame &request : lock_->requests) {
            numbers.insert(request.sequence);
        }
        EXPECT_EQ(numbers.size(), lock_->requests.size());
        TearDown();
    }
}

// Flipping the last byte, the check's high byte, spoils only the first negotiation reply. The
// retry carries the same sequence number, and the frame then goes in mode 4.
TEST_F(HidLink, NegotiationReplyWithABadCheckIsAskedForAgain) {
    int negotiation_replies = 0;
    lock_->responder = [&negotiation_replies](HidLock &lock, const HidFrame &request) {
        Bytes answer = lock.answer(request);
        if (isNegotiation(request) && negotiation_replies++ == 0) {
            answer.back() ^= 0x01;
        }
        return fake::cutIntoReports(answer);
    };
    ASSERT_EQ(exchange(channelFrame(30)), VK_SUCCESS);
    EXPECT_EQ(negotiations(), 2u);
    EXPECT_EQ(lock_->requests[1].sequence, lock_->requests[0].sequence) << "asked again under its number";
    EXPECT_EQ(lock_->requests.back().check_mode, 4);
}

// A reply whose check fails may answer a request the lock has run: it goes
// again under the same number, which the lock answers from its stored reply
// instead of running the request twice. A refusal, or an answer to another
// frame, says the request was not run: it goes again under a new number.
TEST_F(HidLink, FaultyRepliesAreAnsweredBySendingAgain) {
    struct FaultCase {
        const char *name;
        std::function<Bytes(HidLock &, const HidFrame &)> reply;
        bool same_number;
    };
    const FaultCase cases[] = {
        {"check that does not match",
         [](HidLock &lock, const HidFrame &request) {
             Bytes answer = lock.answer(request);
             // Byte 20 lies in the data of the echoed 40-byte frame, so the header fields stay
             // right and only the check fails.
             answer[20] ^= 0x40;
             return answer;
         },
         true},
        {"refused",
         [](HidLock &lock, const HidFrame &request) { return lock.reply(request, 0x0003, request.data); },
         false},
        {"answer of another type",
         [](HidLock &lock, const HidFrame &request) {
             HidFrame wrong_type = request;
             wrong_type.type = fake::kHidNegotiate;
             return lock.reply(wrong_type, 0, request.data);
         },
         false},
    };
    for (const FaultCase &c : cases) {
        SetUp();
        int data_replies = 0;
        answerDataWith([&c, &data_replies](HidLock &lock, const HidFrame &request) {
            // The first two data replies are faulty and the third is good, which makes three sends
            // of the frame.
            return fake::cutIntoReports(data_replies++ < 2 ? c.reply(lock, request) : lock.answer(request));
        });
        const Bytes frame = channelFrame(40);
        ASSERT_EQ(exchange(frame), VK_SUCCESS) << c.name;
        ASSERT_EQ(lock_->requests.size(), 4u) << c.name; // negotiation, then the same data frame three times
        EXPECT_EQ(lock_->requests[1].data, frame) << c.name;
        EXPECT_EQ(lock_->requests[3].data, frame) << c.name;
        for (const size_t again : {size_t{2}, size_t{3}}) {
            EXPECT_EQ(lock_->requests[again].sequence == lock_->requests[again - 1].sequence, c.same_number)
                << c.name << ", send " << again;
        }
        EXPECT_EQ(Bytes(reply_.begin(), reply_.begin() + 40), frame) << c.name;
        TearDown();
    }
}

// A request whose exchange failed may have been run; the next request never
// takes its number, or the lock would answer it with the failed one's reply.
TEST_F(HidLink, AnExchangeThatFailedLeavesItsNumberBehind) {
    // Negotiates first, so the failures below hit data frames.
    ASSERT_EQ(exchange(channelFrame(40)), VK_SUCCESS);
    const std::function<void()> failures[] = {
        [this] { lock_->get_failures = {PLAT_ERROR_DEVICE_NOT_CONNECTED}; },
        [this] {
            // Every data reply now carries a bad check, so even the sends under the same number
            // fail.
            answerDataWith([](HidLock &lock, const HidFrame &request) {
                Bytes answer = lock.answer(request);
                answer.back() ^= 0x01;
                return fake::cutIntoReports(answer);
            });
        },
    };
    for (const auto &fail : failures) {
        fail();
        EXPECT_EQ(exchange(channelFrame(40)), VK_ERROR_COMMUNICATION);
        const uint16_t failed = lock_->requests.back().sequence;
        // Restores good answers; the next exchange must then use a new number.
        answerDataWith([](HidLock &lock, const HidFrame &request) {
            return fake::cutIntoReports(lock.answer(request));
        });
        ASSERT_EQ(exchange(channelFrame(40)), VK_SUCCESS);
        EXPECT_NE(lock_->requests.back().sequence, failed);
    }
}

// Refused every time, a data frame goes out 16 times after the single negotiation, and the
// exchange then fails.
TEST_F(HidLink, LockThatNeverAnswersWellEndsTheExchange) {
    answerDataWith([](HidLock &lock, const HidFrame &request) {
        return fake::cutIntoReports(lock.reply(request, 0x0001, request.data));
    });
    EXPECT_EQ(exchange(channelFrame(40)), VK_ERROR_COMMUNICATION);
    EXPECT_EQ(lock_->requests.size(), 1u + 16u);
}

TEST_F(HidLink, RepliesThatDoNotAddUpAreRefused) {
    // A report with its ID and count, plus a frame-length field in bytes 2 and 3; the rest is
    // zero.
    const auto report = [](uint8_t id, uint8_t count, uint16_t frame_length) {
        Report r{};
        r[0] = id;
        r[1] = count;
        r[2] = static_cast<uint8_t>(frame_length);
        r[3] = static_cast<uint8_t>(frame_length >> 8);
        return r;
    };
    const auto withData = [](size_t length) {
        return [length](HidLock &lock, const HidFrame &request) {
            return fake::cutIntoReports(lock.reply(request, 0, Bytes(length, 0x5A)));
        };
    };
    struct ShapeCase {
        const char *name;
        std::function<std::vector<Report>(HidLock &, const HidFrame &)> reply;
    };
    // Each shape is wrong in one way: a first count under 12, counts over 254, a frame length
    // under the header or over the receive buffer, an empty continuation, or a reply body that is
    // too short for the 2-byte header word or one byte over the reply buffer.
    const ShapeCase cases[] = {
        {"first report shorter than a header",
         [&](HidLock &, const HidFrame &) { return std::vector<Report>{report(1, 11, 14)}; }},
        {"report count above 254",
         [&](HidLock &, const HidFrame &) { return std::vector<Report>{report(1, 255, 14)}; }},
        {"frame length below 12",
         [&](HidLock &, const HidFrame &) { return std::vector<Report>{report(1, 12, 11)}; }},
        {"frame longer than the receive buffer",
         [&](HidLock &, const HidFrame &) { return std::vector<Report>{report(1, 254, 4095)}; }},
        {"empty further report",
         [&](HidLock &, const HidFrame &) {
             return std::vector<Report>{report(1, 254, 600), report(2, 0, 0)};
         }},
        {"further report count above 254",
         [&](HidLock &, const HidFrame &) {
             return std::vector<Report>{report(1, 254, 600), report(2, 255, 0)};
         }},
        {"no room for a header word", withData(1)},
        {"more than a reply buffer holds", withData(COMM_REPLY_FRAME_SIZE + 1)},
    };
    for (const ShapeCase &c : cases) {
        SetUp();
        answerDataWith(c.reply);
        EXPECT_EQ(exchange(channelFrame(40)), VK_ERROR_COMMUNICATION) << c.name;
        EXPECT_EQ(lock_->requests.size(), 2u) << c.name; // refused, not sent again
        TearDown();
    }

    SetUp();
    answerDataWith(withData(COMM_REPLY_FRAME_SIZE)); // the largest that fits
    EXPECT_EQ(exchange(channelFrame(40)), VK_SUCCESS);
    // The body length leaves out the 2-byte header word.
    EXPECT_EQ(reply_body_, COMM_REPLY_FRAME_SIZE - 2u);
}

TEST_F(HidLink, BusyLockIsPolledUntilItHandsOverItsReports) {
    ASSERT_EQ(exchange(channelFrame(40)), VK_SUCCESS);
    // Two general failures and one wrong-function answer to a get are taken as a busy lock and
    // polled past; the 300-byte frame then comes back as two reports.
    lock_->get_failures = {PLAT_ERROR_GEN_FAILURE, PLAT_ERROR_GEN_FAILURE, PLAT_ERROR_INVALID_FUNCTION};
    ASSERT_EQ(exchange(channelFrame(300)), VK_SUCCESS);
    EXPECT_EQ(Bytes(reply_.begin(), reply_.begin() + 300), channelFrame(300));
}

TEST_F(HidLink, LockThatHasGoneEndsTheExchangeAtOnce) {
    ASSERT_EQ(exchange(channelFrame(40)), VK_SUCCESS);
    lock_->get_failures = {PLAT_ERROR_DEVICE_NOT_CONNECTED};
    EXPECT_EQ(exchange(channelFrame(40)), VK_ERROR_COMMUNICATION);

    // Also in the middle of a frame, and while negotiating.
    answerDataWith([](HidLock &lock, const HidFrame &request) {
        auto reports = fake::cutIntoReports(lock.answer(request));
        // Only the first of the three reports of the 614-byte reply is queued, so the gets that
        // follow meet the gone status.
        reports.resize(1);
        return reports;
    });
    lock_->idle_status = PLAT_ERROR_DEVICE_NOT_CONNECTED;
    EXPECT_EQ(exchange(channelFrame(600)), VK_ERROR_COMMUNICATION);

    SetUp();
    // A lock that gives no reports and has gone ends even the negotiation after one attempt
    // instead of five.
    lock_->responder = [](HidLock &, const HidFrame &) { return std::vector<Report>{}; };
    lock_->idle_status = PLAT_ERROR_DEVICE_NOT_CONNECTED;
    EXPECT_EQ(exchange(channelFrame(40)), VK_ERROR_COMMUNICATION);
    EXPECT_EQ(negotiations(), 1u);
}

TEST_F(HidLink, LockThatKeepsTheRestOfItsReplyTimesOut) {
    // With the default idle status, the host keeps polling for the missing reports until its time
    // runs out, and it does not send the frame again.
    answerDataWith([](HidLock &lock, const HidFrame &request) {
        auto reports = fake::cutIntoReports(lock.answer(request));
        reports.resize(1);
        return reports;
    });
    EXPECT_EQ(exchange(channelFrame(600)), VK_ERROR_TIMEOUT);
    EXPECT_EQ(lock_->requests.size(), 2u);
}

} // namespace
