/*
 * Drives track transcription with real decoded audio or plain samples and a scripted transcriber,
 * so the checks concern windows, stop conditions, completeness and the text built from the
 * answers, not recognition. A fixture test takes its settings from parameters(), changes a field
 * or two and runs the task to its end. Meanwhile the transcriber notes each window's size and may
 * change the fixture's busy flag or clock between windows. A full window is 30 seconds at 16 kHz,
 * or 480,000 samples. The tests without the fixture check how a window's answer becomes segments
 * and how segments become the text of a note.
 */
#include "meeting/coordinator/MeetingTrackTranscription.h"

#include "fakes/core/FakeClock.h"
#include "fakes/meeting/MeetingTrackFixtures.h"
#include "meeting/coordinator/MeetingTrackWindowReader.h"
#include "platform/media/FfmpegMediaDecoder.h"
#include "support/LogCapture.h"
#include "support/RunTask.h"
#include "support/TempDir.h"

#include <QSet>

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <tuple>

using namespace Qt::Literals::StringLiterals;

namespace track_transcription_test {

using Outcome = MeetingChunkTranscriptionOutcome;

// Quiet 16 kHz wav tracks of 40 and 70 seconds, made once.
class LongTracks {
public:
    // The files are made on the first call and then shared by the whole run. Should the
    // constructor throw, the static stays unset and the next call tries again.
    static const LongTracks& shared() {
        static const LongTracks tracks;
        return tracks;
    }
    QString path(const QString& name) const { return m_dir.file(name); }

private:
    LongTracks() {
        for (const char* seconds : {"40", "70"}) {
            // The length is also the file name, so tests ask for 40.wav or 70.wav.
            const QString name = QString::fromLatin1(seconds) + u".wav"_s;
            if (!runTrackTool(u"sox"_s, {u"-n"_s, u"-r"_s, u"16000"_s, u"-c"_s, u"1"_s, u"-b"_s, u"16"_s,
                                         m_dir.file(name), u"synth"_s, QString::fromLatin1(seconds), u"sine"_s,
                                         u"300"_s, u"vol"_s, u"0.1"_s}))
                throw std::runtime_error("cannot make the long tracks");
        }
    }
    TempDir m_dir;
};

// Answers each window with the next scripted outcome (text "window N" once
// the script runs out) and keeps the sample counts it was given.
struct ScriptedTranscriber {
    QList<Outcome> script;
    std::vector<size_t> sampleCounts;
    // Runs inside a window's call, before its answer is returned, so whatever it changes is in
    // force when the next window is considered.
    std::function<void()> afterEach;

    // The returned function refers to this object, which must stay in place while a run lasts.
    MeetingWindowTranscriber function() {
        return [this](std::vector<float> samples) -> QCoro::Task<Outcome> {
            // The number of windows seen so far is the position in the script. Clearing
            // sampleCounts therefore also starts the script, and the numbering of the default
            // texts, again from the beginning.
            const size_t index = sampleCounts.size();
            sampleCounts.push_back(samples.size());
            if (afterEach)
                afterEach();
            if (index < static_cast<size_t>(script.size()))
                co_return script[static_cast<qsizetype>(index)];
            co_return Outcome::completed(u"window %1"_s.arg(index), std::nullopt);
        };
    }
};

std::unique_ptr<MeetingTrackWindowReader> openTrack(const QString& path) {
    auto reader = MeetingTrackWindowReader::open(FfmpegMediaDecoder::shared(), path);
    if (!reader)
        throw std::runtime_error("cannot open the track");
    return reader;
}

class MeetingTrackTranscriptionTest : public testing::Test {
protected:
    // Settings for a run without a deadline or stop token that does respect the lifecycle. Times
    // are seconds on the meeting's time line. The busy flag is read through the fixture at each
    // call, so a test can change it in the middle of a run.
    MeetingTrackTranscriptionParameters parameters(double expected, double start = 0, double lead = 0) {
        return {.transcriber = transcriber.function(),
                .speaker = SpeakerLabel::remote(),
                .expectedSeconds = expected,
                .startSeconds = start,
                .leadSeconds = lead,
                .ignoreLifecycle = false,
                .deadline = std::nullopt,
                .lifecycleBusy = [this] { return busy; },
                .clock = clock,
                .stopToken = std::nullopt};
    }

    FakeClock clock;
    ScriptedTranscriber transcriber;
    bool busy = false;
    LogCapture log;
};

TEST_F(MeetingTrackTranscriptionTest, StreamedTrackReadsThirtySecondWindowsUpToTheExpectedLength) {
    auto reader = openTrack(LongTracks::shared().path(u"70.wav"_s));
    const auto result = runTask(transcribeStreamedTrack(*reader, parameters(65)));
    EXPECT_TRUE(result.complete);
    // The file holds 70 seconds but only 65 are expected: two full windows and one of 5 seconds, 5
    // x 16,000 = 80,000 samples. The last 5 seconds of the file are not sent.
    EXPECT_EQ(transcriber.sampleCounts, (std::vector<size_t>{480'000, 480'000, 80'000}));
    ASSERT_EQ(result.segments.size(), 3);
    EXPECT_EQ(result.segments[1].text, u"window 1"_s);
    EXPECT_EQ(result.segments[1].startTime, 30);
    EXPECT_EQ(result.segments[1].endTime, 60);
    EXPECT_EQ(result.segments[2].startTime, 60);
    EXPECT_EQ(result.segments[2].endTime, 65);
    EXPECT_EQ(result.segments[2].speaker, SpeakerLabel::remote());
    EXPECT_NE(result.segments[0].id, result.segments[1].id);
}

TEST_F(MeetingTrackTranscriptionTest, StreamedAacTrackIsReadToItsEnd) {
    auto reader = openTrack(MeetingTrackFixtures::shared().path(u"system.m4a"_s));
    auto p = parameters(2);
    p.speaker = SpeakerLabel::me();
    const auto result = runTask(transcribeStreamedTrack(*reader, p));
    EXPECT_TRUE(result.complete);
    ASSERT_EQ(transcriber.sampleCounts.size(), 1u);
    // Lossy coding need not give back exactly 2 x 16,000 samples; the tolerance of 1,100 is about
    // 69 ms.
    EXPECT_NEAR(static_cast<double>(transcriber.sampleCounts[0]), 32'000, 1'100);
    ASSERT_EQ(result.segments.size(), 1);
    EXPECT_TRUE(result.segments[0].speaker.isMe());
}

// What the meeting expected of the track, in seconds, and whether the run should count as
// complete.
struct CoverageCase {
    const char* name;
    double expected;
    double lead;
    bool complete;
};

// GoogleTest finds this through the argument's namespace, so it has to stay beside CoverageCase.
// It makes a failing case show its name in place of raw bytes.
void PrintTo(const CoverageCase& c, std::ostream* os) {
    *os << c.name;
}

// A test fixture, unlike the global MeetingTrackCoverage used in receipts; the namespace keeps the
// two names apart.
class MeetingTrackCoverage : public MeetingTrackTranscriptionTest, public testing::WithParamInterface<CoverageCase> {};

// A 40 s track against what the meeting expected of it.
TEST_P(MeetingTrackCoverage, FortySecondTrack) {
    const CoverageCase& c = GetParam();
    auto reader = openTrack(LongTracks::shared().path(u"40.wav"_s));
    const auto result = runTask(transcribeStreamedTrack(*reader, parameters(c.expected, 0, c.lead)));
    EXPECT_EQ(result.complete, c.complete);
    // The audio that exists is transcribed in every case, as windows of 30 and 10 seconds. Falling
    // short changes the verdict, not the segments.
    EXPECT_EQ(result.segments.size(), 2);
    EXPECT_EQ(log.contains(u"[MeetingCoordinator] Streamed track ends at 40s of expected %1s — incomplete"_s.arg(
                  static_cast<int>(c.expected))),
              !c.complete);
}

// The track falls short by 20, 10, 20 and 25 seconds in turn. Without a lead, 10 is tolerated and
// 20 is not. A lead of 25 makes 20 acceptable, while a lead of 5 does not excuse 25. The cases
// bracket the limits and do not pin their exact values.
INSTANTIATE_TEST_SUITE_P(Cases, MeetingTrackCoverage,
                         testing::Values(CoverageCase{"SixtyExpected", 60, 0, false},
                                         CoverageCase{"FiftyExpected", 50, 0, true},
                                         CoverageCase{"LeadForgivesTenSeconds", 60, 25, true},
                                         CoverageCase{"LeadOfFiveNotEnough", 65, 5, false}));

TEST_F(MeetingTrackTranscriptionTest, PunctuationOnlyWindowGivesNoSegmentButStaysComplete) {
    auto reader = openTrack(LongTracks::shared().path(u"70.wav"_s));
    // Punctuation alone and no text at all both count as transcribed windows without speech, so
    // they cost a segment but not completeness. The third answer is trimmed.
    transcriber.script = {Outcome::completed(u" ... "_s, std::nullopt), Outcome::completed(std::nullopt, std::nullopt),
                          Outcome::completed(u"  Hello there \n"_s, std::nullopt)};
    const auto result = runTask(transcribeStreamedTrack(*reader, parameters(70)));
    EXPECT_TRUE(result.complete);
    ASSERT_EQ(result.segments.size(), 1);
    EXPECT_EQ(result.segments[0].text, u"Hello there"_s);
    // The time comes from the window's place in the track, not from the number of segments before
    // it.
    EXPECT_EQ(result.segments[0].startTime, 60);
}

TEST_F(MeetingTrackTranscriptionTest, FailedWindowStopsTheTrackKeepingEarlierSegments) {
    auto reader = openTrack(LongTracks::shared().path(u"70.wav"_s));
    transcriber.script = {Outcome::completed(u"first"_s, std::nullopt), Outcome::failed()};
    const auto result = runTask(transcribeStreamedTrack(*reader, parameters(70)));
    EXPECT_FALSE(result.complete);
    // The third window is never requested: a failure ends the run instead of leaving a hole in the
    // middle.
    EXPECT_EQ(transcriber.sampleCounts.size(), 2u);
    ASSERT_EQ(result.segments.size(), 1);
    EXPECT_EQ(result.segments[0].text, u"first"_s);
    EXPECT_TRUE(log.contains(u"[MeetingCoordinator] Streamed window at 30s failed"_s));
}

TEST_F(MeetingTrackTranscriptionTest, MeetingStartStopsBeforeTheNextWindowUnlessIgnored) {
    auto reader = openTrack(LongTracks::shared().path(u"70.wav"_s));
    // The flag goes up during the first window. That window's answer is still kept, and the run
    // ends before the second.
    transcriber.afterEach = [this] { busy = true; };
    const auto stopped = runTask(transcribeStreamedTrack(*reader, parameters(70)));
    EXPECT_FALSE(stopped.complete);
    EXPECT_EQ(stopped.segments.size(), 1);

    transcriber.sampleCounts.clear();
    auto ignoring = parameters(70);
    ignoring.ignoreLifecycle = true;
    // The busy flag is still up, so ignoreLifecycle alone makes the difference. The reader was
    // already used by the stopped run, yet all three windows come back: a run begins at its own
    // start time, not where the reader was left.
    const auto ignored = runTask(transcribeStreamedTrack(*reader, ignoring));
    EXPECT_TRUE(ignored.complete);
    EXPECT_EQ(ignored.segments.size(), 3);
}

TEST_F(MeetingTrackTranscriptionTest, DeadlineAndStopTokenEndTheRunIncomplete) {
    auto reader = openTrack(LongTracks::shared().path(u"70.wav"_s));
    auto late = parameters(70);
    // The first window starts 5 seconds before the deadline and moves the clock on by 10. It is
    // allowed to finish, and the late deadline is noticed before the second.
    late.deadline = clock.monotonicSeconds() + 5;
    transcriber.afterEach = [this] { clock.advance(10.0); };
    const auto pastDeadline = runTask(transcribeStreamedTrack(*reader, late));
    EXPECT_FALSE(pastDeadline.complete);
    EXPECT_EQ(transcriber.sampleCounts.size(), 1u);

    std::stop_source source;
    // Requested before the run begins, so not even one window is sent.
    source.request_stop();
    auto stopping = parameters(70);
    stopping.stopToken = source.get_token();
    transcriber.sampleCounts.clear();
    const auto stopped = runTask(transcribeStreamedTrack(*reader, stopping));
    EXPECT_FALSE(stopped.complete);
    EXPECT_TRUE(transcriber.sampleCounts.empty());
}

TEST_F(MeetingTrackTranscriptionTest, StartAtTheEndGoesStraightToTheCompletenessCheck) {
    auto reader = openTrack(LongTracks::shared().path(u"40.wav"_s));
    // Start and expected end are both 40, which leaves no window to read. The track reaches its
    // expected length, so the run is complete without a single answer.
    const auto result = runTask(transcribeStreamedTrack(*reader, parameters(40, 40)));
    EXPECT_TRUE(result.complete);
    EXPECT_TRUE(transcriber.sampleCounts.empty());
}

TEST_F(MeetingTrackTranscriptionTest, DecodedTrackChunksFromItsStartAndCutsAtTheExpectedLength) {
    const std::vector<float> samples(70 * 16'000, 0.01f);
    // The samples begin at 100 seconds on the meeting's time line and would reach 170. The
    // expected end of 165 leaves 65 seconds, or 1,040,000 of the 1,120,000 samples, in windows of
    // 30, 30 and 5 seconds.
    const auto result = runTask(transcribeDecodedTrack(samples, parameters(165, 100)));
    EXPECT_TRUE(result.complete);
    EXPECT_EQ(transcriber.sampleCounts, (std::vector<size_t>{480'000, 480'000, 80'000}));
    ASSERT_EQ(result.segments.size(), 3);
    EXPECT_EQ(result.segments[0].startTime, 100);
    EXPECT_EQ(result.segments[1].startTime, 130);
    EXPECT_EQ(result.segments[2].startTime, 160);
    EXPECT_EQ(result.segments[2].endTime, 165);
}

TEST_F(MeetingTrackTranscriptionTest, DecodedTrackFailureAndShortCoverage) {
    const std::vector<float> samples(70 * 16'000, 0.01f);
    transcriber.script = {Outcome::completed(u"first"_s, std::nullopt), Outcome::failed()};
    const auto failed = runTask(transcribeDecodedTrack(samples, parameters(70)));
    EXPECT_FALSE(failed.complete);
    EXPECT_EQ(failed.segments.size(), 1);
    // This message gives the place as a sample index; 480000 is the same point that the streamed
    // version calls 30s.
    EXPECT_TRUE(log.contains(u"[MeetingCoordinator] Archived track chunk at sample 480000 failed"_s));

    // Both must be cleared: with the script left in place, the new run would start at its first
    // entry and fail again at the second.
    transcriber.script.clear();
    transcriber.sampleCounts.clear();
    // Both windows, of 30 and 10 seconds, succeed here; the run is incomplete only because 20 of
    // the expected 60 seconds are not covered.
    const auto shortTrack = runTask(transcribeDecodedTrack(std::vector<float>(40 * 16'000), parameters(60)));
    EXPECT_FALSE(shortTrack.complete);
    EXPECT_EQ(transcriber.sampleCounts.size(), 2u);
    EXPECT_TRUE(log.contains(u"[MeetingCoordinator] Decoded track covers 40s of expected 60s — incomplete"_s));
}

TEST(MeetingWindowSegment, WordsFollowTheTrimmedTextIntoSentences) {
    const QString recognised = u"  Hello, world! "_s;
    // Each word gives its offset and length in the untrimmed text, then its start and end within
    // the window. Trimming removes two leading spaces, so the offsets 2 and 9 must become 0 and 7
    // for the words to match the trimmed text.
    const QList<MeetingTimedWord> words{{2, 6, 0.0, 0.4}, {9, 6, 0.5, 0.9}};
    const auto segment = meetingWindowSegment(Outcome::completed(recognised, words), SpeakerLabel::me(), 30, 60, 45);
    ASSERT_TRUE(segment.has_value());
    EXPECT_EQ(segment->text, u"Hello, world!"_s);
    // The window runs from 30 to 60, but the limit of 45 cuts the segment's end.
    EXPECT_EQ(segment->endTime, 45);
    ASSERT_TRUE(segment->sentences.has_value());
    ASSERT_EQ(segment->sentences->size(), 1);
    EXPECT_EQ(segment->sentences->first().text, u"Hello, world!"_s);
    EXPECT_DOUBLE_EQ(segment->sentences->first().startTime, 30.0);
    // Word times count from the window's start: 30 + 0.9.
    EXPECT_DOUBLE_EQ(segment->sentences->first().endTime, 30.9);
}

// A window's text becomes one line per timed sentence, each at the time it
// was said; two sides of a short meeting no longer both begin at 00:00.
TEST(MeetingWindowSegment, EachTimedSentenceOfAWindowBecomesALineAtItsOwnTime) {
    struct Case {
        const char* name;
        QString recognised;
        std::optional<QList<MeetingTimedWord>> words;
        // Start, end and text of each expected line, with times on the track's time line rather
        // than within the window.
        QList<std::tuple<double, double, QString>> lines;
    };
    // The window starts at 30, so words from 2.0 to 3.1 give a line from 32.0 to 33.1. In the
    // second row the silence from 1.8 to 4.0 splits the text. Without word times the whole text
    // becomes one line over the window, cut at 45, and text without letters gives no line.
    const Case cases[] = {
        {"two sentences",
         u"Good morning. Shall we start?"_s,
         QList<MeetingTimedWord>{{0, 4, 2.0, 2.4}, {5, 8, 2.5, 3.1}, {14, 5, 7.0, 7.3}, {20, 2, 7.4, 7.5},
                                 {23, 6, 7.6, 8.2}},
         {{32.0, 33.1, u"Good morning."_s}, {37.0, 38.2, u"Shall we start?"_s}}},
        // A pause of 0.6 s ends a sentence where the recogniser gives no
        // punctuation, as the system speech analyser does.
        {"a pause without punctuation",
         u"hello there how are you"_s,
         QList<MeetingTimedWord>{{0, 11, 1.0, 1.8}, {12, 11, 4.0, 5.0}},
         {{31.0, 31.8, u"hello there"_s}, {34.0, 35.0, u"how are you"_s}}},
        {"words not timed", u"no timing here"_s, std::nullopt, {{30.0, 45.0, u"no timing here"_s}}},
        {"no letters", u" ... "_s, std::nullopt, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QList<TranscriptSegment> lines =
            meetingWindowSegments(Outcome::completed(c.recognised, c.words), SpeakerLabel::remote(), 30, 60, 45);
        // Must stop the test on a mismatch, because the loop below uses the same index for both
        // lists.
        ASSERT_EQ(lines.size(), c.lines.size());
        QSet<QUuid> ids;
        for (qsizetype i = 0; i < lines.size(); ++i) {
            const auto& [start, end, text] = c.lines[i];
            EXPECT_DOUBLE_EQ(lines[i].startTime, start);
            EXPECT_DOUBLE_EQ(lines[i].endTime, end);
            EXPECT_EQ(lines[i].text, text);
            EXPECT_EQ(lines[i].speaker, SpeakerLabel::remote());
            ids.insert(lines[i].id);
            if (c.words) {
                ASSERT_TRUE(lines[i].sentences.has_value());
                // A line cut from timed words carries exactly one sentence, which repeats its own
                // text and times.
                EXPECT_EQ(*lines[i].sentences, (QList<MeetingTimedSentence>{{text, start, end}}));
            }
        }
        // Lines from the same window must not share an id; a repeated one would make the set
        // smaller than the list.
        EXPECT_EQ(ids.size(), lines.size());
    }
}

TranscriptSegment segmentAt(SpeakerLabel speaker, double start, double end, const QString& text) {
    return {QUuid::createUuid(), std::move(speaker), start, end, text, std::nullopt};
}

TEST(MeetingNoteTextTest, LabelledWithMicrophoneParagraphsWithout) {
    MeetingTranscript transcript;
    // Given out of order on purpose: the note sorts by start time. 3725.5 seconds is 1 hour, 2
    // minutes and 5.5 seconds, shown as 1:02:05 in the labels and as 01:02:05.500 in the
    // timestamped text.
    transcript.segments = {segmentAt(SpeakerLabel::me(), 3725.5, 3730, u"Later"_s),
                           segmentAt(SpeakerLabel::remote(), 1, 2, u"First"_s),
                           segmentAt(SpeakerLabel::remote(u"Ana"_s), 5, 6, u"(silence)"_s)};
    const MeetingNoteText labelled = meetingNoteText(transcript, true);
    EXPECT_TRUE(labelled.hasSpeech);
    // A remote speaker without a name reads as Others. The silence marker stays in the labelled
    // text but is left out of the timestamped and plain ones.
    EXPECT_EQ(labelled.text, u"[00:01] Others: First\n[00:05] Ana: (silence)\n[1:02:05] Me: Later"_s);
    EXPECT_EQ(labelled.timestampedText,
              u"[00:00:01.000 --> 00:00:02.000]  First\n[01:02:05.500 --> 01:02:10.000]  Later"_s);
    const MeetingNoteText plain = meetingNoteText(transcript, false);
    EXPECT_EQ(plain.text, u"First\n\nLater"_s);
    // The flag shapes only the main text; the timestamped text is the same either way.
    EXPECT_EQ(plain.timestampedText, labelled.timestampedText);
}

TEST(MeetingNoteTextTest, OnlySilenceReadsNoSpeechDetected) {
    MeetingTranscript transcript;
    // The silence marker and bare punctuation both fail to count as speech, even when a transcript
    // has segments.
    transcript.segments = {segmentAt(SpeakerLabel::remote(), 0, 1, u"(silence)"_s),
                           segmentAt(SpeakerLabel::me(), 1, 2, u" ... "_s)};
    for (const bool microphone : {true, false}) {
        const MeetingNoteText text = meetingNoteText(transcript, microphone);
        EXPECT_FALSE(text.hasSpeech);
        EXPECT_EQ(text.text, u"No speech detected"_s);
        // Absent rather than empty, and the placeholder sentence does not appear there either.
        EXPECT_FALSE(text.timestampedText.has_value());
    }
}

} // namespace track_transcription_test
