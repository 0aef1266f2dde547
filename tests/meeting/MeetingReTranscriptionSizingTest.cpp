/*
 * Checks the numbers used when a recorded meeting is transcribed again: how long each track lasts,
 * how far the microphone is read beside the system track, and by how many seconds its times move.
 * Durations come from real fixture files, and the reading rule is tried as plain arithmetic. The
 * offset tests write a journal holding a lead, apply the lead, then read the journal back from
 * disk to see what was marked.
 */
#include "meeting/coordinator/MeetingTrackTranscription.h"
#include "meeting/store/MeetingReTranscriptionLead.h"

#include "core/LinuxFileOps.h"
#include "fakes/meeting/MeetingStoreOverFolder.h"
#include "fakes/meeting/MeetingTrackFixtures.h"
#include "library/media/MediaFileProbe.h"
#include "meeting/store/MeetingStoreFiles.h"
#include "platform/media/FfmpegMediaDecoder.h"
#include "support/LogCapture.h"
#include "support/RunTask.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <QDir>

#include <cmath>
#include <limits>

using namespace Qt::Literals::StringLiterals;

namespace retranscription_sizing_test {

// Created and updated times start out equal, so a later updatedAt can only come from the code
// under test. The session ID is new on each call.
MeetingSessionJournal journalWith(std::optional<MeetingSessionJournal::TimelineLead> lead) {
    MeetingSessionJournal journal;
    journal.sessionID = QUuid::createUuid();
    journal.createdAt = QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC);
    journal.updatedAt = journal.createdAt;
    journal.timelineLead = lead;
    return journal;
}

// System minus microphone samples, divided by the rate, is the microphone's delay in seconds:
// lead(32'000, 0, 16'000) means 2 s late, lead(0, 16'000, 16'000) 1 s early.
MeetingSessionJournal::TimelineLead lead(qint64 system, qint64 microphone, int rate, bool applied = false,
                                         std::optional<qint64> combined = std::nullopt) {
    MeetingSessionJournal::TimelineLead value;
    value.systemSamples = system;
    value.microphoneSamples = microphone;
    value.sampleRate = rate;
    value.appliedToManifest = applied;
    value.combinedMicrophoneOffsetSamples = combined;
    return value;
}

// The WAV holds 32,000 frames at 16,000 Hz, exactly 2 s; the compressed track gets a 0.1 s
// tolerance. A missing or cut-off file gives no value instead of 0, which keeps an unknown length
// apart from an empty track.
TEST(MeetingTrackDuration, FramesOverRateOrNone) {
    const auto wav = meetingTrackDuration(FfmpegMediaDecoder::shared(), MeetingTrackFixtures::shared().path(u"mic.wav"_s));
    ASSERT_TRUE(wav.has_value());
    EXPECT_DOUBLE_EQ(*wav, 2.0);
    const auto m4a =
        meetingTrackDuration(FfmpegMediaDecoder::shared(), MeetingTrackFixtures::shared().path(u"system.m4a"_s));
    ASSERT_TRUE(m4a.has_value());
    EXPECT_NEAR(*m4a, 2.0, 0.1);
    TempDir dir;
    EXPECT_FALSE(meetingTrackDuration(FfmpegMediaDecoder::shared(), dir.file(u"missing.wav"_s)));
    EXPECT_FALSE(
        meetingTrackDuration(FfmpegMediaDecoder::shared(), MeetingTrackFixtures::shared().path(u"truncated.m4a"_s)));
}

struct ReadCase {
    const char* name;
    std::optional<MeetingSessionJournal> journal;
    std::optional<double> microphoneSeconds;
    double expected;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// ReadCase; otherwise a failure prints the parameter's raw bytes.
void PrintTo(const ReadCase& c, std::ostream* os) {
    *os << c.name;
}

class MicrophoneReadDuration : public testing::TestWithParam<ReadCase> {};

// A 100 s system track against the microphone file and the journal's lead.
TEST_P(MicrophoneReadDuration, ReadsAsFarAsTheMicrophoneReaches) {
    const ReadCase& c = GetParam();
    EXPECT_DOUBLE_EQ(microphoneReadDuration(100, c.microphoneSeconds, c.journal), c.expected);
}

// The result is the larger of 100 and the microphone's length plus its late start, which counts
// for 0 to 10 s. So 98 + 5 gives 103, 98 + 25 is held to 98 + 10 = 108, an early microphone of 104
// s stays at 104, and 50 + 1 falls back to 100. The first rows use a 120 s microphone, so a read
// extended without a usable lead would show up as 120.
INSTANTIATE_TEST_SUITE_P(
    Cases, MicrophoneReadDuration,
    testing::Values(
        ReadCase{"NoJournal", std::nullopt, 120, 100},
        ReadCase{"NoLead", journalWith(std::nullopt), 120, 100},
        ReadCase{"NoRate", journalWith(lead(16'000, 0, 0)), 120, 100},
        ReadCase{"NoSamples", journalWith(lead(0, 0, 16'000)), 120, 100},
        ReadCase{"NoMicrophoneLength", journalWith(lead(16'000, 0, 16'000)), std::nullopt, 100},
        ReadCase{"MicrophoneLengthNotFinite", journalWith(lead(16'000, 0, 16'000)),
                 std::numeric_limits<double>::infinity(), 100},
        ReadCase{"MicrophoneEmpty", journalWith(lead(16'000, 0, 16'000)), 0, 100},
        ReadCase{"LateMicrophoneReadsFurther", journalWith(lead(5 * 16'000, 0, 16'000)), 98, 103},
        ReadCase{"LateStartCountsAtMostTenSeconds", journalWith(lead(25 * 16'000, 0, 16'000)), 98, 108},
        ReadCase{"EarlyMicrophoneAddsNothing", journalWith(lead(0, 5 * 16'000, 16'000)), 104, 104},
        ReadCase{"NeverShorterThanTheSystemTrack", journalWith(lead(16'000, 0, 16'000)), 50, 100}));

struct LeadCase {
    const char* name;
    std::optional<MeetingSessionJournal::TimelineLead> lead;
    // With false the lead is still marked applied, but no combined offset is recorded.
    bool microphone;
    double offset;
    // What the journal holds afterwards; none: unchanged (or no lead).
    std::optional<MeetingSessionJournal::TimelineLead> after;
};

void PrintTo(const LeadCase& c, std::ostream* os) {
    *os << c.name;
}

class TimelineLeadForReTranscription : public testing::TestWithParam<LeadCase> {
protected:
    // Declaration order matters: the store's initialiser takes the path of meetings and the
    // address of generations, and folder is built from meetings. Members are destroyed in reverse,
    // so the store goes before both.
    TempDir meetings;
    MeetingPathGenerations generations;
    MeetingTranscriptStorage store{meetingStoreOverFolder(meetings.path(), LinuxFileOps::shared(), &generations)};
    QString folder = meetings.file(u"session"_s);
    QDateTime now = QDateTime::fromSecsSinceEpoch(1'700'000'500, Qt::UTC);
};

TEST_P(TimelineLeadForReTranscription, GivesTheOffsetAndMarksItApplied) {
    const LeadCase& c = GetParam();
    ASSERT_TRUE(QDir().mkpath(folder));
    const MeetingSessionJournal before = journalWith(c.lead);
    store.writeSessionJournal(before, folder);
    EXPECT_DOUBLE_EQ(applyTimelineLeadForReTranscription(store, LinuxFileOps::shared(), folder, c.microphone, now),
                     c.offset);
    const MeetingSessionJournal written = readMeetingSessionJournal(folder, LinuxFileOps::shared());
    if (c.after) {
        EXPECT_EQ(written.timelineLead, c.after);
        EXPECT_EQ(written.updatedAt, now);
    } else {
        // Comparing the whole journal means that even a changed updatedAt fails a row that expects
        // no write.
        EXPECT_EQ(written, before);
    }
}

// A recorded combined offset wins: 8,000 / 16,000 = 0.5 s, although the lead alone would give 2 s;
// with rate 0 it gives 0. Failing that, an applied lead becomes the offset, 2 s or -1 s, and its
// samples are recorded. An unapplied lead gives 0 and records 0, so that a second run finds that 0
// instead of taking the lead, by then marked applied, for a 2 s shift.
INSTANTIATE_TEST_SUITE_P(
    Cases, TimelineLeadForReTranscription,
    testing::Values(
        LeadCase{"NoLead", std::nullopt, true, 0, std::nullopt},
        LeadCase{"RecordedOffsetWins", lead(32'000, 0, 16'000, true, 8'000), true, 0.5, std::nullopt},
        LeadCase{"RecordedOffsetWithoutRate", lead(32'000, 0, 0, true, 8'000), true, 0, std::nullopt},
        LeadCase{"AppliedLeadIsTheOffset", lead(32'000, 0, 16'000, true), true, 2, lead(32'000, 0, 16'000, true, 32'000)},
        LeadCase{"AppliedEarlyMicrophone", lead(0, 16'000, 16'000, true), true, -1,
                 lead(0, 16'000, 16'000, true, -16'000)},
        LeadCase{"UnappliedLeadMovesNothing", lead(32'000, 0, 16'000, false), true, 0,
                 lead(32'000, 0, 16'000, true, 0)},
        LeadCase{"WithoutMicrophoneOnlyMarked", lead(32'000, 0, 16'000, false), false, 0,
                 lead(32'000, 0, 16'000, true)}));

TEST(TimelineLeadForReTranscriptionFaults, UnreadableJournalGivesZeroAndAFailedWriteIsLogged) {
    TempDir meetings;
    MeetingPathGenerations generations;
    MeetingTranscriptStorage store(meetingStoreOverFolder(meetings.path(), LinuxFileOps::shared(), &generations));
    const QString folder = meetings.file(u"session"_s);
    ASSERT_TRUE(QDir().mkpath(folder));
    const QDateTime now = QDateTime::fromSecsSinceEpoch(1'700'000'500, Qt::UTC);
    // The folder exists but holds no journal yet, and the call answers 0 instead of throwing.
    EXPECT_EQ(applyTimelineLeadForReTranscription(store, LinuxFileOps::shared(), folder, true, now), 0);

    // A store whose writes fail: the offset still comes back.
    class FailingStore final : public MeetingSessionStore {
    public:
        // The inner store is held by reference and must outlive this object; it does, being
        // declared earlier in the test.
        explicit FailingStore(MeetingSessionStore& inner) : m_inner(inner) {}
        std::optional<QString> createSessionFolder(const QString&, const QDateTime&, const std::optional<QUuid>&) override {
            return std::nullopt;
        }
        void saveManifest(const MeetingTranscript&, const QString&) override {}
        void keepUnsavedLinesInReserve(const MeetingTranscript&, const QString&) override {}
        MeetingTranscript loadManifest(const QString& f, const QUuid& id) override { return m_inner.loadManifest(f, id); }
        std::int64_t nextPathGeneration(const QString& f) override { return m_inner.nextPathGeneration(f); }
        // The mark is journaled through this call, so the failure is raised here. The logged line
        // ends with the text of this error.
        bool performIfCurrentPathGeneration(const MeetingSessionJournal&, const QString&, std::int64_t) override {
            throw MeetingStoreError(MeetingStoreError::Kind::writeFailed, u"disk full"_s);
        }
        void writeSessionJournal(const MeetingSessionJournal&, const QString&) override {}
        void insertActiveCaptureSession(const QUuid&) override {}
        void removeActiveCaptureSession(const QUuid&) override {}
        bool isActiveCaptureSession(const QUuid&) const override { return false; }
        void insertWriterPendingSession(const QUuid&) override {}
        void removeWriterPendingSession(const QUuid&) override {}
        bool isWriterPendingSession(const QUuid&) const override { return false; }
        PendingMicrophoneReattachResult reattachPendingMicrophoneTrack(const QString&) override {
            return PendingMicrophoneReattachResult::notPending;
        }

    private:
        MeetingSessionStore& m_inner;
    } failing(store);
    // Written through the working store, so the lead can be read and only the marking fails:
    // 32,000 / 16,000 = 2 s still comes back.
    store.writeSessionJournal(journalWith(lead(32'000, 0, 16'000, true)), folder);
    LogCapture log;
    EXPECT_EQ(applyTimelineLeadForReTranscription(failing, LinuxFileOps::shared(), folder, true, now), 2);
    EXPECT_EQ(log.count(u"[MeetingCoordinator] Re-transcribe: timeline mark not journaled: disk full"_s), 1)
        << log.lines().join(u'\n').toStdString();
}

// The 32,000 frames at 16,000 Hz are the same 2 s that meetingTrackDuration finds for this file. A
// path without a file gives no value.
TEST(InspectTrackDetached, InspectsOffTheCallerAndGivesNoneForNoAudio) {
    const MediaFileProbe probe(FfmpegMediaDecoder::shared());
    const auto wav = runTask(inspectTrackDetached(MeetingTrackFixtures::shared().path(u"mic.wav"_s),
                                                  LinuxFileOps::shared(), probe));
    ASSERT_TRUE(wav.has_value());
    EXPECT_EQ(wav->sampleRate, 16'000);
    EXPECT_EQ(wav->frameCount, 32'000);
    TempDir dir;
    EXPECT_FALSE(runTask(inspectTrackDetached(dir.file(u"none.wav"_s), LinuxFileOps::shared(), probe)).has_value());
}

} // namespace retranscription_sizing_test
