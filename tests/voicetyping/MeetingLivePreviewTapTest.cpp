/*
 * Checks the buffer that carries meeting audio, one track per stream, from the capturing side to a
 * reader, and then the objects that pass on a preview's rows and tail lines. Samples go in through
 * append and come out through drain, which empties a track and returns the position of its first
 * sample. That position counts everything appended since the last reset, stored or not, so a
 * reader can see a gap. The tap tests fill tracks with positions(), whose values equal their
 * places, and compare both start and samples with a running count.
 */
#include "voicetyping/MeetingLivePreviewTap.h"

#include "voicetyping/MeetingLivePreviewFeed.h"

#include "support/PrintTo.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

using namespace Qt::Literals::StringLiterals;

namespace MeetingLivePreviewTapTest {

constexpr MeetingAudioStream kSystem = MeetingAudioStream::system;
constexpr MeetingAudioStream kMicrophone = MeetingAudioStream::microphone;

// Samples whose values are their positions (exact in a float up to 2^24),
// so a drained stretch shows where it came from.
std::vector<float> positions(qint64 from, qint64 count) {
    std::vector<float> samples(static_cast<std::size_t>(count));
    for (qint64 i = 0; i < count; ++i)
        samples[static_cast<std::size_t>(i)] = static_cast<float>(from + i);
    return samples;
}

// The tap as a started preview has it.
std::unique_ptr<MeetingLivePreviewTap> acceptingTap(qint64 capacity) {
    auto tap = std::make_unique<MeetingLivePreviewTap>(capacity);
    // A newly built tap counts samples without storing them, so a test that wants samples back
    // needs this reset first; its argument turns storing on.
    tap->reset(true);
    return tap;
}


TEST(MeetingLivePreviewTap, holdsAtLeastOneSecondPerTrack) {
    // A capacity under 16,000 samples is raised to 16,000, so 8,000 and 0 both end there, while a
    // larger one is kept as given.
    EXPECT_EQ(MeetingLivePreviewTap(8000).capacitySamples(), 16000);
    EXPECT_EQ(MeetingLivePreviewTap(0).capacitySamples(), 16000);
    EXPECT_EQ(MeetingLivePreviewTap(960000).capacitySamples(), 960000);
}

TEST(MeetingLivePreviewTap, countsButStoresNothingUntilItAccepts) {
    MeetingLivePreviewTap tap(16000);
    tap.append(positions(0, 500), kSystem);
    // The 500 samples are gone but still move the position on, so the drain answers start 500 with
    // no samples, and the other track stays at 0.
    EXPECT_EQ(tap.drain(kSystem), (MeetingLivePreviewTap::Drained {500, {}}));
    EXPECT_EQ(tap.drain(kMicrophone), (MeetingLivePreviewTap::Drained {0, {}}));
    // An empty buffer adds nothing to the count: the next start is still 500.
    tap.append({}, kSystem);
    EXPECT_EQ(tap.drain(kSystem).start, 500);
}

// Whatever the ring drops, the drained start and the samples' own
// positions agree, and only the newest samples are kept.
TEST(MeetingLivePreviewTap, drainsTheNewestSamplesWithTheirStartPosition) {
    struct Case {
        const char* name;
        std::vector<qint64> buffers;
        qint64 expectedStart;
        qint64 expectedCount;
    };
    // The expected start is the total appended less what the ring holds, or 0 if everything fits.
    // Two buffers of 10,000 make 20,000, so 20,000 - 16,000 = 4,000 is the oldest position left;
    // 100 buffers of 333 make 33,300, which leaves 17,300 as the start.
    const Case cases[] = {
        {"fits", {3000, 4000}, 0, 7000},
        {"exactly full", {16000}, 0, 16000},
        {"two buffers overflow", {10000, 10000}, 4000, 16000},
        {"one buffer above the ring", {20000}, 4000, 16000},
        {"many small buffers", std::vector<qint64>(100, 333), 33300 - 16000, 16000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::unique_ptr<MeetingLivePreviewTap> owned = acceptingTap(16000);
        MeetingLivePreviewTap& tap = *owned;
        qint64 appended = 0;
        for (const qint64 n : c.buffers) {
            // Starting each buffer at the running total keeps a sample's value equal to its
            // position on the track, which the comparison after the drain relies on.
            tap.append(positions(appended, n), kMicrophone);
            appended += n;
        }
        const MeetingLivePreviewTap::Drained drained = tap.drain(kMicrophone);
        EXPECT_EQ(drained.start, c.expectedStart);
        EXPECT_EQ(drained.samples, positions(c.expectedStart, c.expectedCount));
        // Overflowing one track must leave the other at position 0 and empty.
        EXPECT_EQ(tap.drain(kSystem), (MeetingLivePreviewTap::Drained {0, {}}));
    }
}

TEST(MeetingLivePreviewTap, continuesAcrossTheRingsEndBetweenDrains) {
    const std::unique_ptr<MeetingLivePreviewTap> owned = acceptingTap(16000);
    MeetingLivePreviewTap& tap = *owned;
    qint64 appended = 0;
    qint64 expectedNext = 0;
    // 7,000 a round against a 16,000 ring: the write and read points wrap
    // again and again.
    for (int round = 0; round < 10; ++round) {
        // The third round covers positions 14,000 to 20,999 and so is the first to cross the
        // ring's end at 16,000.
        tap.append(positions(appended, 7000), kSystem);
        appended += 7000;
        const MeetingLivePreviewTap::Drained drained = tap.drain(kSystem);
        // Later rounds build on this one, so the first mismatch ends the test instead of repeating
        // itself in the rounds after it.
        ASSERT_EQ(drained.start, expectedNext);
        ASSERT_EQ(drained.samples, positions(expectedNext, 7000));
        expectedNext += 7000;
    }
}

TEST(MeetingLivePreviewTap, drainsNothingTwiceAndKeepsTheStart) {
    const std::unique_ptr<MeetingLivePreviewTap> owned = acceptingTap(16000);
    MeetingLivePreviewTap& tap = *owned;
    tap.append(positions(0, 1200), kSystem);
    EXPECT_EQ(tap.drain(kSystem).samples.size(), 1200u);
    // With nothing new to give, the start is the position the next sample will have, 1,200, and
    // not 0.
    EXPECT_EQ(tap.drain(kSystem), (MeetingLivePreviewTap::Drained {1200, {}}));
}

TEST(MeetingLivePreviewTap, resetStartsPositionsAgainAtZero) {
    const std::unique_ptr<MeetingLivePreviewTap> owned = acceptingTap(16000);
    MeetingLivePreviewTap& tap = *owned;
    tap.append(positions(0, 5000), kSystem);
    tap.append(positions(0, 700), kMicrophone);
    // Both tracks still hold undrained samples here; the reset must drop them as well as set the
    // positions back.
    tap.reset(true);
    EXPECT_EQ(tap.drain(kSystem), (MeetingLivePreviewTap::Drained {0, {}}));
    tap.append(positions(0, 300), kSystem);
    EXPECT_EQ(tap.drain(kSystem), (MeetingLivePreviewTap::Drained {0, positions(0, 300)}));
    EXPECT_EQ(tap.drain(kMicrophone), (MeetingLivePreviewTap::Drained {0, {}}));

    // This reset zeroes the count but leaves storing off, so the 300 samples that follow show up
    // as a start of 300 with nothing in it.
    tap.reset(false);
    tap.append(positions(0, 300), kSystem);
    EXPECT_EQ(tap.drain(kSystem), (MeetingLivePreviewTap::Drained {300, {}}));
}

// A reader that expected position 2,000 next sees a start of 5,500 after a
// stop: 3,500 samples were thrown away or never stored.
TEST(MeetingLivePreviewTap, showsWhatAStopLostAsAJumpInTheStart) {
    const std::unique_ptr<MeetingLivePreviewTap> owned = acceptingTap(16000);
    MeetingLivePreviewTap& tap = *owned;
    tap.append(positions(0, 2000), kMicrophone);
    ASSERT_EQ(tap.drain(kMicrophone).samples.size(), 2000u);
    tap.append(positions(2000, 1000), kMicrophone);
    tap.append(positions(0, 400), kSystem);

    // At this point 1,000 microphone samples and 400 system samples are stored but not drained,
    // and the stop discards both.
    tap.stopAccepting();
    tap.append(positions(3000, 2500), kMicrophone);
    // The system track lost its 400 samples yet keeps their count, so a reader sees how far it has
    // moved.
    EXPECT_EQ(tap.drain(kSystem), (MeetingLivePreviewTap::Drained {400, {}}));
    tap.resumeAccepting();
    tap.append(positions(5500, 800), kMicrophone);

    // Positions run on through the stop: 2,000 drained, 1,000 discarded and 2,500 not stored make
    // 5,500, where the first sample after resuming lands.
    EXPECT_EQ(tap.drain(kMicrophone), (MeetingLivePreviewTap::Drained {5500, positions(5500, 800)}));
}

// The two capture threads append to their own tracks while the GUI thread
// drains: every sample arrives once, in order, at its position.
TEST(MeetingLivePreviewTap, keepsEverySampleInOrderWhileTwoThreadsAppend) {
    constexpr qint64 kBuffer = 480;
    constexpr qint64 kBuffers = 1000;
    constexpr qint64 kTotal = kBuffer * kBuffers;
    // Room for everything, so nothing may be lost however the threads run.
    const std::unique_ptr<MeetingLivePreviewTap> owned = acceptingTap(kTotal);
    MeetingLivePreviewTap& tap = *owned;

    // Each capture thread takes itself off this count after its last append, which tells the
    // draining loop when to stop.
    std::atomic<int> running = 2;
    const auto capture = [&tap, &running](MeetingAudioStream stream) {
        for (qint64 b = 0; b < kBuffers; ++b) {
            const std::vector<float> buffer = positions(b * kBuffer, kBuffer);
            tap.append(buffer, stream);
        }
        running.fetch_sub(1);
    };
    std::thread system(capture, kSystem);
    std::thread microphone(capture, kMicrophone);

    std::array<qint64, 2> next {0, 0};
    std::array<qint64, 2> drains {0, 0};
    bool ordered = true;
    const auto drainBoth = [&] {
        for (const MeetingAudioStream stream : {kSystem, kMicrophone}) {
            const std::size_t index = stream == kSystem ? 0 : 1;
            const MeetingLivePreviewTap::Drained drained = tap.drain(stream);
            // The flag gathers the result of every comparison, so one failure is reported at the
            // end instead of up to 960,000 of them. It is touched by the draining thread alone and
            // needs no lock.
            ordered = ordered && drained.start == next[index];
            for (std::size_t i = 0; i < drained.samples.size(); ++i)
                ordered = ordered && drained.samples[i] == static_cast<float>(next[index] + static_cast<qint64>(i));
            // The next drain has to start where this one ended: after two buffers of 480 that is
            // position 960.
            next[index] += static_cast<qint64>(drained.samples.size());
            drains[index] += drained.samples.empty() ? 0 : 1;
        }
    };
    while (running.load() > 0)
        drainBoth();
    system.join();
    microphone.join();
    // A thread can append its last buffers after the loop has drained that track but before the
    // count reads 0, so one more drain after the joins collects the rest.
    drainBoth();

    EXPECT_TRUE(ordered);
    EXPECT_EQ(next[0], kTotal);
    EXPECT_EQ(next[1], kTotal);
    // How the drains divide the samples depends on thread timing; all that is certain is that one
    // or more of them found some on each track.
    EXPECT_GE(drains[0], 1);
    EXPECT_GE(drains[1], 1);
}

TEST(MeetingLivePreviewFeed, copiesNothingUntilGivenAFunctionThenWhatItAnswers) {
    MeetingLivePreviewFeed feed;
    EXPECT_EQ(feed.copyText(), QString());

    feed.setCopyText([] { return u"[00:01] Me: hello"_s; });
    EXPECT_EQ(feed.copyText(), u"[00:01] Me: hello"_s);
}

TEST(MeetingLivePreviewFeed, publishesEveryRowsItIsGiven) {
    MeetingLivePreviewFeed feed;
    QSignalSpy changed(&feed, &MeetingLivePreviewFeed::rowsChanged);
    MeetingLivePreviewBoard board;
    board.appendRow(u"Hello."_s, kSystem, MeetingLivePreviewBoard::Origin::preview, 1.0);

    // Setting equal rows twice must signal twice: the feed does not compare them with what it
    // already holds, unlike the tail in the next test.
    feed.setRows(board.rows());
    feed.setRows(board.rows());
    EXPECT_EQ(changed.count(), 2);
    EXPECT_EQ(feed.rows(), board.rows());
}

TEST(MeetingLivePreviewTail, notifiesOnlyWhenLinesOrReadingChange) {
    MeetingLivePreviewTail tail;
    EXPECT_TRUE(tail.isReading());
    EXPECT_TRUE(tail.lines().empty());
    QSignalSpy lines(&tail, &MeetingLivePreviewTail::linesChanged);
    QSignalSpy reading(&tail, &MeetingLivePreviewTail::isReadingChanged);

    const std::vector<MeetingLivePreviewBoard::TailLine> one {{kMicrophone, 2.0, u"ink"_s, u"grey"_s, true}};
    // The tail starts empty, so setting no lines is no change. The first real line signals, its
    // repeat does not, and the altered gray text signals again, which makes two.
    tail.setLines({});
    tail.setLines(one);
    tail.setLines(one);
    std::vector<MeetingLivePreviewBoard::TailLine> changedGray = one;
    changedGray[0].gray = u"grey more"_s;
    tail.setLines(changedGray);
    EXPECT_EQ(lines.count(), 2);
    EXPECT_EQ(tail.lines(), changedGray);

    // Reading is on from the start, so the first call changes nothing; off, off again and on then
    // give two signals.
    tail.setReading(true);
    tail.setReading(false);
    tail.setReading(false);
    tail.setReading(true);
    EXPECT_EQ(reading.count(), 2);
    EXPECT_TRUE(tail.isReading());
}

} // namespace MeetingLivePreviewTapTest
