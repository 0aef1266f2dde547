#include "meeting/store/MeetingSessionJournal.h"

#include "core/StoredJson.h"
#include "meeting/store/MeetingStoredDates.h"
#include "meeting/MeetingTestDates.h"
#include "support/PrintTo.h"
#include "voicetyping/MeetingLivePreviewEngine.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;
using Journal = MeetingSessionJournal;

namespace {

// A journal with every optional field set, as a committed meeting leaves it.
Journal fullJournal() {
    Journal journal;
    journal.sessionID = QUuid::createUuid();
    journal.messageID = QUuid::createUuid();
    journal.createdAt = meetingDate("2026-12-29T09:00:00Z");
    journal.updatedAt = meetingDate("2026-12-29T09:30:05Z");
    journal.appVersion = u"1.9"_s;
    journal.appBuild = u"190"_s;
    journal.sourceCommit = u"abc123"_s;
    journal.sourceTree = u"tree"_s;
    journal.trackedSourceDirty = false;
    journal.operatingSystemVersion = u"Debian 12"_s;
    journal.appName = u"Zoom"_s;
    journal.bundleIdentifier = u"us.zoom.xos"_s;
    journal.lifecycle = Journal::Lifecycle::messageCommitted;
    journal.transcriptionState = Journal::TranscriptionState::complete;
    journal.systemTrack.role = Journal::TrackRole::system;
    journal.systemTrack.relativePath = u"system.m4a"_s;
    journal.systemTrack.recoveryRelativePath = u"system-recovery.wav"_s;
    journal.systemTrack.state = Journal::TrackState::valid;
    journal.systemTrack.byteCount = 123456;
    journal.systemTrack.duration = 1800.5;
    MeetingTrackCaptureReceipt receipt = MeetingTrackCaptureReceipt::planned(u"Zoom"_s);
    receipt.transport.firstCallbackOffsetSeconds = 0.25;
    receipt.transport.callbackBufferCount = 9000;
    receipt.transport.normalizedSampleCount = 28808000;
    receipt.transport.writerDroppedBufferCount = 2;
    receipt.transport.gapIntervals = {{10.0, 10.5}};
    receipt.acoustic.peak = 0.75;
    receipt.acoustic.lastAudibleOffsetSeconds = 1799.0;
    receipt.file = MeetingTrackFileReceipt{MeetingTrackFileReceipt::WriterState::closed, 123456, 28808000, 16000.0,
                                           1800.5, MeetingTrackRecoverySource::primary};
    receipt.coverage = MeetingTrackCoverage::incomplete;
    receipt.systemFailure = MeetingSystemAudioFailureReceipt{MeetingSystemAudioFailureReceipt::Kind::sckError,
                                                             MeetingSystemAudioFailureReceipt::Stage::streamStopped,
                                                             u"sck"_s, -3805, true};
    receipt.firstFrameReceived = true;
    receipt.everAudible = true;
    MeetingSystemStreamInterruptionReceipt interruptions;
    interruptions.interruptions = 2;
    interruptions.recovered = 1;
    interruptions.gapSeconds = 3.5;
    interruptions.gaveUp = true;
    interruptions.gaveUpReason = u"attempts_exhausted"_s;
    receipt.systemStreamInterruptions = interruptions;
    journal.systemTrack.captureReceipt = receipt;
    journal.systemTrack.liveTranscriptionWindows = QList<Journal::LiveTranscriptionWindow>{
        {0, 480000, 16000, Journal::LiveTranscriptionWindow::Terminal::speech},
        {480000, 960000, 16000, Journal::LiveTranscriptionWindow::Terminal::failed}};
    Journal::TrackRecord microphone;
    microphone.role = Journal::TrackRole::microphone;
    microphone.relativePath = u"mic.wav"_s;
    microphone.state = Journal::TrackState::writing;
    MeetingTrackCaptureReceipt heard = MeetingTrackCaptureReceipt::planned(std::nullopt);
    MeetingMicrophoneRestartReceipt restart;
    restart.offsetSeconds = 61.5;
    restart.reason = MeetingMicrophoneRestartReason::deviceDied;
    restart.outcome = MeetingMicrophoneRestartOutcome::restarted;
    restart.attempts = 2;
    restart.elapsedSeconds = 1.25;
    heard.microphoneRestarts = QList<MeetingMicrophoneRestartReceipt>{restart};
    microphone.captureReceipt = heard;
    journal.microphoneTrack = microphone;
    journal.lastError = u"System M4A was incomplete; recovered from crash-safe PCM"_s;
    MeetingEchoSuppressionReceipt echo;
    echo.pass = MeetingEchoSuppressionPass::stop;
    echo.stats.micSegments = 4;
    echo.stats.droppedMatchedRatioMean = 0.5;
    echo.recordedAt = meetingDate("2026-12-29T09:31:00Z");
    journal.echoSuppression = echo;
    journal.stopTrigger = MeetingStopTrigger::appQuit;
    journal.timelineLead = Journal::TimelineLead{1600, 800, 16000, true, -800};
    journal.interruptedWhileRecording = false;
    return journal;
}

} // namespace

TEST(MeetingSessionJournal, roundTripsEveryFieldThroughItsStoredForm) {
    const Journal journal = fullJournal();
    EXPECT_EQ(Journal::decoded(journal.encoded()), journal);

    Journal bare;
    bare.sessionID = QUuid::createUuid();
    bare.messageID = QUuid::createUuid();
    bare.createdAt = meetingDate("2026-01-01T00:00:00Z");
    bare.updatedAt = bare.createdAt;
    bare.systemTrack.relativePath = u"system.m4a"_s;
    EXPECT_EQ(Journal::decoded(bare.encoded()), bare);
}

TEST(MeetingSessionJournal, writesTheKeysAndRawTextsTheRecoveryReads) {
    const QJsonObject object = fullJournal().toJson();
    EXPECT_EQ(object.value(u"version"_s).toInt(), 4);
    EXPECT_EQ(object.value(u"lifecycle"_s).toString(), u"messageCommitted"_s);
    EXPECT_EQ(object.value(u"stopTrigger"_s).toString(), u"app_quit"_s);
    EXPECT_EQ(object.value(u"createdAt"_s).toString(), u"2026-12-29T09:00:00Z"_s);
    // Identifiers upper case, as every other stored file has them.
    EXPECT_EQ(object.value(u"sessionID"_s).toString(), object.value(u"sessionID"_s).toString().toUpper());
    const QJsonObject lead = object.value(u"timelineLead"_s).toObject();
    EXPECT_EQ(lead.value(u"combinedMicrophoneOffsetSamples"_s).toInteger(), -800);
    const QJsonObject system = object.value(u"systemTrack"_s).toObject();
    EXPECT_EQ(system.value(u"captureReceipt"_s).toObject().value(u"coverage"_s).toString(), u"incomplete"_s);
    EXPECT_EQ(system.value(u"liveTranscriptionWindows"_s).toArray().at(1).toObject().value(u"terminal"_s).toString(),
              u"failed"_s);
    // Absent optionals are left out rather than written as null.
    const QJsonObject microphone = object.value(u"microphoneTrack"_s).toObject();
    EXPECT_FALSE(microphone.contains(u"byteCount"_s));
    EXPECT_FALSE(microphone.contains(u"recoveryRelativePath"_s));
}

TEST(MeetingSessionJournal, ignoresUnknownKeysAndReadsNullAsAbsent) {
    QJsonObject object = fullJournal().toJson();
    object.insert(u"futureField"_s, u"kept out"_s);
    object.insert(u"lastError"_s, QJsonValue::Null);
    object.remove(u"timelineLead"_s);
    const Journal read = Journal::fromJson(object);
    EXPECT_EQ(read.lastError, std::nullopt);
    EXPECT_EQ(read.timelineLead, std::nullopt);
    EXPECT_EQ(read.stopTrigger, MeetingStopTrigger::appQuit);
}

TEST(MeetingSessionJournal, refusesRecordsItCannotTrust) {
    struct Case {
        const char* name;
        std::function<void(QJsonObject&)> damage;
    };
    const Case cases[] = {
        {"no session id", [](QJsonObject& o) { o.remove(u"sessionID"_s); }},
        {"no lifecycle", [](QJsonObject& o) { o.remove(u"lifecycle"_s); }},
        {"unknown lifecycle", [](QJsonObject& o) { o.insert(u"lifecycle"_s, u"Recording"_s); }},
        {"unknown stop trigger", [](QJsonObject& o) { o.insert(u"stopTrigger"_s, u"button"_s); }},
        {"no system track", [](QJsonObject& o) { o.remove(u"systemTrack"_s); }},
        {"date as a number", [](QJsonObject& o) { o.insert(u"updatedAt"_s, 788000000.0); }},
        {"date without zone", [](QJsonObject& o) { o.insert(u"updatedAt"_s, u"2026-12-29T09:30:05"_s); }},
        {"fractional version", [](QJsonObject& o) { o.insert(u"version"_s, 4.5); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QJsonObject object = fullJournal().toJson();
        c.damage(object);
        EXPECT_THROW(Journal::fromJson(object), StoredJsonError);
    }
    EXPECT_THROW(Journal::decoded("{\"version\": 4,"), StoredJsonError);
}

TEST(MeetingSessionJournal, readsDatesStrictlyInAnyZone) {
    EXPECT_EQ(MeetingStoredDates::parse(u"2026-12-29T10:00:00+01:00"), meetingDate("2026-12-29T09:00:00Z"));
    for (const QStringView text : {u"2026-12-29T09:00:00.250Z", u"2026-02-30T00:00:00Z", u"2026-12-29 09:00:00Z", u"2026-12-29T25:00:00Z", u""}) {
        SCOPED_TRACE(text.toString().toStdString());
        EXPECT_EQ(MeetingStoredDates::parse(text), std::nullopt);
    }
}

TEST(MeetingSessionJournal, buildsTheTimelineLeadFromTheArchiveLead) {
    const Journal::TimelineLead lead = Journal::TimelineLead::fromArchiveLead(
        {{MeetingAudioStream::system, 4800}, {MeetingAudioStream::microphone, -5}}, 16000);
    EXPECT_EQ(lead, (Journal::TimelineLead{4800, 0, 16000, false, std::nullopt}));
    EXPECT_EQ(Journal::TimelineLead::fromArchiveLead({}, 16000).systemSamples, 0);
}
