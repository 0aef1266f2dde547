/*
 * Checks the session journal in memory, as an object, as JSON and as bytes, without touching the
 * disk. Most tests start from a fully populated journal, change one thing in the object or its
 * JSON, and then expect an equal journal, a known difference or a StoredJsonError. Together they
 * fix the stored format: key names and order, which keys may be absent, how unknown keys and texts
 * are treated, and which numbers and dates are refused. The path helpers let a test edit a nested
 * JSON member without rebuilding the tree by hand.
 */
#include "meeting/store/MeetingSessionJournal.h"

#include "core/StoredJson.h"
#include "meeting/store/MeetingStoredDates.h"
#include "meeting/MeetingTestDates.h"
#include "support/PrintTo.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>

#include <cmath>
#include <functional>
#include <limits>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;
using Journal = MeetingSessionJournal;

namespace {

// A journal with every optional field set, as a committed meeting leaves it.
Journal fullJournal() {
    // The ids are random on each call, so a test that compares journals must keep one instance.
    // The version and the manifest and markdown paths are not set here and keep their defaults,
    // which the key test below checks as 4, manifest.json and transcript.md.
    Journal journal;
    journal.sessionID = QUuid::createUuid();
    journal.messageID = QUuid::createUuid();
    journal.createdAt = meetingDate("2026-12-29T09:00:00Z");
    journal.updatedAt = meetingDate("2026-12-29T09:30:05Z");
    journal.appVersion = u"1.9"_s;
    journal.appBuild = u"190"_s;
    journal.sourceCommit = u"abc123"_s;
    journal.sourceTree = u"tree"_s;
    // A stored false must stay distinct from an absent flag, so this and interruptedWhileRecording
    // are set to false rather than left out.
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
    // The numbers agree with each other: 28808000 samples at 16000 per second last 1800.5 seconds.
    // The fractions used in this journal, such as 0.25, 0.5 and 0.75, are exact in binary, so the
    // equality checks need no tolerance.
    journal.systemTrack.duration = 1800.5;
    MeetingTrackCaptureReceipt receipt = MeetingTrackCaptureReceipt::planned(u"Zoom"_s);
    receipt.transport.firstCallbackOffsetSeconds = 0.25;
    receipt.transport.callbackBufferCount = 9000;
    receipt.transport.normalizedSampleCount = 28808000;
    receipt.transport.writerDroppedBufferCount = 2;
    receipt.transport.gapIntervals = {{10.0, 10.5}};
    receipt.acoustic.peak = 0.75;
    receipt.acoustic.lastAudibleOffsetSeconds = 1799.0;
    receipt.file = MeetingTrackFileReceipt{MeetingTrackWriterState::finished, 123456, 28808000, 16000.0,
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
    // The windows meet without a gap or overlap: 480000 samples at a rate of 16000 are 30 seconds,
    // so the first covers 0 to 30 and the second 30 to 60. They end differently because later
    // tests look up the second one by its failed terminal.
    journal.systemTrack.liveTranscriptionWindows = QList<Journal::LiveTranscriptionWindow>{
        {0, 480000, 16000, Journal::LiveTranscriptionWindow::Terminal::speech},
        {480000, 960000, 16000, Journal::LiveTranscriptionWindow::Terminal::failed}};
    // The microphone track has no byte count, recovery path or file receipt. The key test relies
    // on this to see that absent values are left out, and the comparison test to tell an absent
    // byte count from zero.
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
    // The last number is 800 - 1600 = -800, so the round trip also covers a negative sample
    // offset.
    journal.timelineLead = Journal::TimelineLead{1600, 800, 16000, true, -800};
    journal.interruptedWhileRecording = false;
    return journal;
}

// The journal as the coordinator first writes it, before capture starts.
Journal initialJournal() {
    Journal journal;
    journal.sessionID = QUuid::createUuid();
    journal.messageID = QUuid::createUuid();
    journal.createdAt = meetingDate("2026-01-01T00:00:00Z");
    // Both dates are equal because nothing has been updated yet.
    journal.updatedAt = journal.createdAt;
    journal.appName = u"Meeting"_s;
    // The four empty initialisers leave the remaining optional members of the track unset, which
    // makes this the sparse counterpart to the full journal in the round trip.
    journal.systemTrack = {Journal::TrackRole::system, u"system.m4a"_s, u"system-recovery.wav"_s,
                           Journal::TrackState::planned, {}, {}, {}, {}};
    return journal;
}

// Follows the keys from the root downwards. A key that is missing or does not hold an object gives
// an empty object instead of an error, and an empty path gives the root itself.
QJsonObject objectAt(const QJsonObject& root, const QStringList& path) {
    QJsonObject object = root;
    for (const QString& key : path)
        object = object.value(key).toObject();
    return object;
}

// Sets `value` at `path` (a list of keys, the last one the member), or
// removes the member when `value` is undefined.
void setAt(QJsonObject& root, const QStringList& path, const QJsonValue& value) {
    // The path must hold at least one key, because front() is not valid on an empty list. A single
    // key is the end of the recursion, where the member is set or removed.
    if (path.size() == 1) {
        if (value.isUndefined())
            root.remove(path.front());
        else
            root.insert(path.front(), value);
        return;
    }
    // QJsonObject hands out its members by value, so the edit is made on a copy and has to be
    // inserted again below, or it would be lost. For systemTrack and role, the inner call changes
    // role in the copy and this call puts the whole track back. A missing parent becomes a new
    // object on the way.
    QJsonObject child = root.value(path.front()).toObject();
    setAt(child, path.mid(1), value);
    root.insert(path.front(), child);
}

} // namespace

TEST(MeetingSessionJournal, roundTripsEveryFieldThroughItsStoredForm) {
    // The sparse journal is included because absent optionals take another path through both
    // writer and reader than set ones.
    for (const Journal& journal : {fullJournal(), initialJournal()}) {
        const QByteArray bytes = journal.encoded();
        const Journal read = Journal::decoded(bytes);
        EXPECT_EQ(read, journal);
        // Equal objects alone would not show that the output is stable. Encoding the journal that
        // was read must also give the same bytes, so rewriting an unchanged file does not alter
        // it.
        EXPECT_EQ(read.encoded(), bytes);
    }
}

TEST(MeetingSessionJournal, writesTheKeysAndRawTextsTheRecoveryReads) {
    // The expected texts are spelled out instead of taken from the enums, so renaming an
    // enumerator cannot silently change files already on disk. The stored text may differ from the
    // enumerator: appQuit is written as app_quit, while messageCommitted keeps its spelling.
    const QJsonObject object = fullJournal().toJson();
    EXPECT_EQ(object.value(u"version"_s).toInt(), 4);
    EXPECT_EQ(object.value(u"lifecycle"_s).toString(), u"messageCommitted"_s);
    EXPECT_EQ(object.value(u"transcriptionState"_s).toString(), u"complete"_s);
    EXPECT_EQ(object.value(u"stopTrigger"_s).toString(), u"app_quit"_s);
    EXPECT_EQ(object.value(u"createdAt"_s).toString(), u"2026-12-29T09:00:00Z"_s);
    EXPECT_EQ(object.value(u"manifestRelativePath"_s).toString(), u"manifest.json"_s);
    EXPECT_EQ(object.value(u"markdownRelativePath"_s).toString(), u"transcript.md"_s);
    // Identifiers upper case, as every other stored file has them.
    EXPECT_EQ(object.value(u"sessionID"_s).toString(), object.value(u"sessionID"_s).toString().toUpper());
    const QJsonObject lead = object.value(u"timelineLead"_s).toObject();
    EXPECT_EQ(lead.value(u"combinedMicrophoneOffsetSamples"_s).toInteger(), -800);
    // Comparing with a JSON value also fails for a missing key or for a number or text in place of
    // the flag.
    EXPECT_EQ(lead.value(u"appliedToManifest"_s), QJsonValue(true));
    const QJsonObject system = object.value(u"systemTrack"_s).toObject();
    EXPECT_EQ(system.value(u"role"_s).toString(), u"system"_s);
    EXPECT_EQ(system.value(u"state"_s).toString(), u"valid"_s);
    EXPECT_EQ(system.value(u"recoveryRelativePath"_s).toString(), u"system-recovery.wav"_s);
    const QJsonObject receipt = system.value(u"captureReceipt"_s).toObject();
    EXPECT_EQ(receipt.value(u"coverage"_s).toString(), u"incomplete"_s);
    EXPECT_EQ(receipt.value(u"file"_s).toObject().value(u"writerState"_s).toString(), u"finished"_s);
    EXPECT_EQ(receipt.value(u"file"_s).toObject().value(u"recoverySource"_s).toString(), u"primary"_s);
    EXPECT_EQ(system.value(u"liveTranscriptionWindows"_s).toArray().at(1).toObject().value(u"terminal"_s).toString(),
              u"failed"_s);
    // Absent optionals are left out rather than written as null.
    const QJsonObject microphone = object.value(u"microphoneTrack"_s).toObject();
    EXPECT_EQ(microphone.value(u"role"_s).toString(), u"microphone"_s);
    EXPECT_FALSE(microphone.contains(u"byteCount"_s));
    EXPECT_FALSE(microphone.contains(u"recoveryRelativePath"_s));
    EXPECT_FALSE(microphone.value(u"captureReceipt"_s).toObject().contains(u"file"_s));
}

TEST(MeetingSessionJournal, writesItsKeysSortedAtEveryLevelAndIndented) {
    const QString text = QString::fromUtf8(fullJournal().encoded());
    // Members of one object share their indentation and follow each other
    // with nothing opened between them; within such a run the keys ascend.
    const QRegularExpression member(uR"re(^( *)"([^"]+)":)re"_s);
    // Holds the last key seen at each indentation width, which stands in for the nesting level
    // while the text is read line by line.
    QHash<int, QString> lastAtDepth;
    int checked = 0;
    for (const QString& line : text.split(u'\n')) {
        // The encoder leaves no trailing spaces, so the characters removed by trimming are the
        // indentation, for example 4 for a member of the root.
        const int depth = int(line.size() - line.trimmed().size());
        if (line.endsWith(u'{') || line.endsWith(u'[')) {
            // A new object or array starts a new run, so keys remembered from deeper levels are
            // dropped. Otherwise the first key inside one object would be compared with the last
            // key of an earlier sibling at the same width. keys() returns a separate list, which
            // makes removing entries during the loop valid.
            for (const int deeper : lastAtDepth.keys()) {
                if (deeper > depth)
                    lastAtDepth.remove(deeper);
            }
        }
        const QRegularExpressionMatch match = member.match(line);
        if (!match.hasMatch())
            continue;
        const QString key = match.captured(2);
        if (lastAtDepth.contains(depth)) {
            EXPECT_LT(lastAtDepth.value(depth), key) << key.toStdString();
            ++checked;
        }
        lastAtDepth.insert(depth, key);
    }
    // Without a lower bound the test would also pass if the pattern matched nothing and no pair of
    // keys was ever compared.
    EXPECT_GT(checked, 20);
    EXPECT_TRUE(text.startsWith(u"{\n    \"appBuild\": \"190\","_s));
}

TEST(MeetingSessionJournal, readsWithoutItsOptionalKeysAndRewritesWithoutThem) {
    const QStringList optionalKeys = {u"appVersion"_s, u"appBuild"_s, u"sourceCommit"_s, u"sourceTree"_s,
                                      u"trackedSourceDirty"_s, u"operatingSystemVersion"_s, u"bundleIdentifier"_s,
                                      u"microphoneTrack"_s, u"lastError"_s, u"echoSuppression"_s, u"stopTrigger"_s,
                                      u"timelineLead"_s, u"interruptedWhileRecording"_s};
    // Null and missing are two ways to say that an optional has no value, and the reader must
    // treat them alike. Each round starts from a full journal, so the keys were present before
    // they were cleared.
    for (const bool asNull : {false, true}) {
        SCOPED_TRACE(asNull ? "null" : "missing");
        QJsonObject object = fullJournal().toJson();
        for (const QString& key : optionalKeys)
            setAt(object, {key}, asNull ? QJsonValue(QJsonValue::Null) : QJsonValue(QJsonValue::Undefined));
        for (const QString& key : {u"recoveryRelativePath"_s, u"byteCount"_s, u"duration"_s, u"captureReceipt"_s,
                                   u"liveTranscriptionWindows"_s})
            setAt(object, {u"systemTrack"_s, key},
                  asNull ? QJsonValue(QJsonValue::Null) : QJsonValue(QJsonValue::Undefined));
        const Journal read = Journal::fromJson(object);
        EXPECT_EQ(read.appVersion, std::nullopt);
        EXPECT_EQ(read.trackedSourceDirty, std::nullopt);
        EXPECT_EQ(read.operatingSystemVersion, std::nullopt);
        EXPECT_EQ(read.bundleIdentifier, std::nullopt);
        EXPECT_EQ(read.microphoneTrack, std::nullopt);
        EXPECT_EQ(read.echoSuppression, std::nullopt);
        EXPECT_EQ(read.stopTrigger, std::nullopt);
        EXPECT_EQ(read.timelineLead, std::nullopt);
        EXPECT_EQ(read.systemTrack.captureReceipt, std::nullopt);
        EXPECT_EQ(read.systemTrack.liveTranscriptionWindows, std::nullopt);
        EXPECT_EQ(read.appName, u"Zoom"_s);

        // A key that was read as null is not written back as null: after either round the
        // rewritten object lacks it.
        const QJsonObject rewritten = read.toJson();
        for (const QString& key : optionalKeys)
            EXPECT_FALSE(rewritten.contains(key)) << key.toStdString();
        // QJsonObject returns its keys sorted, so this list is in alphabetical order. Comparing
        // the whole list shows that just the three required track keys remain, with no stray one.
        EXPECT_EQ(rewritten.value(u"systemTrack"_s).toObject().keys(),
                  (QStringList{u"relativePath"_s, u"role"_s, u"state"_s}));
    }
}

TEST(MeetingSessionJournal, ignoresUnknownKeysAtEveryLevel) {
    const Journal journal = fullJournal();
    QJsonObject object = journal.toJson();
    // Unknown keys are placed at the root, in a track, in the lead and in a nested receipt, since
    // each of these objects is read separately. Equality with the original shows that they are
    // dropped and do not disturb their neighbours.
    setAt(object, {u"futureField"_s}, u"kept out"_s);
    setAt(object, {u"systemTrack"_s, u"futureTrackField"_s}, 3);
    setAt(object, {u"timelineLead"_s, u"futureLeadField"_s}, true);
    setAt(object, {u"microphoneTrack"_s, u"captureReceipt"_s, u"futureReceiptField"_s}, u"x"_s);
    EXPECT_EQ(Journal::fromJson(object), journal);
}

TEST(MeetingSessionJournal, refusesJournalsItCannotTrust) {
    struct Case {
        const char* name;
        QStringList path;
        QJsonValue value;  // undefined removes the key
    };
    // The two values drive setAt differently: undefined removes the member, while null stays in
    // the object as a value. A required key is refused in both forms, unlike an optional one.
    const QJsonValue missing(QJsonValue::Undefined);
    const QJsonValue null(QJsonValue::Null);
    const QStringList system = {u"systemTrack"_s};
    const QStringList receipt = {u"systemTrack"_s, u"captureReceipt"_s};
    const QStringList windows = {u"systemTrack"_s, u"liveTranscriptionWindows"_s};
    // A path made of keys cannot reach into an array, so the damaged window lists are built here
    // and put in place whole. The elements are copies as well, hence the replace calls.
    QJsonArray windowWithoutRate = objectAt(fullJournal().toJson(), system).value(u"liveTranscriptionWindows"_s).toArray();
    QJsonObject first = windowWithoutRate.at(0).toObject();
    first.remove(u"sampleRate"_s);
    windowWithoutRate.replace(0, first);
    QJsonArray windowWithUnknownTerminal = objectAt(fullJournal().toJson(), system).value(u"liveTranscriptionWindows"_s).toArray();
    QJsonObject second = windowWithUnknownTerminal.at(1).toObject();
    second.insert(u"terminal"_s, u"silence"_s);
    windowWithUnknownTerminal.replace(1, second);
    // Enumerated texts must match exactly, including case, and an enumerator name such as builtIn
    // does not pass for its stored text built_in. Optional parts are checked too once they are
    // present: a lead or receipt that lacks a required member refuses the whole journal instead of
    // being read as absent. The large version is about 4.6e18, a whole number far beyond a 32-bit
    // integer, so it must be refused and not wrapped or cut.
    const Case cases[] = {
        {"no version", {u"version"_s}, missing},
        {"no session id", {u"sessionID"_s}, missing},
        {"no message id", {u"messageID"_s}, missing},
        {"no creation date", {u"createdAt"_s}, missing},
        {"no update date", {u"updatedAt"_s}, missing},
        {"no app name", {u"appName"_s}, missing},
        {"no lifecycle", {u"lifecycle"_s}, missing},
        {"no transcription state", {u"transcriptionState"_s}, missing},
        {"no system track", {u"systemTrack"_s}, missing},
        {"no manifest path", {u"manifestRelativePath"_s}, missing},
        {"no markdown path", {u"markdownRelativePath"_s}, missing},
        {"a required key null", {u"appName"_s}, null},
        {"lifecycle stopped", {u"lifecycle"_s}, u"stopped"_s},
        {"lifecycle paused", {u"lifecycle"_s}, u"paused"_s},
        {"lifecycle in another case", {u"lifecycle"_s}, u"Recording"_s},
        {"unknown transcription state", {u"transcriptionState"_s}, u"done"_s},
        {"unknown track role", {u"systemTrack"_s, u"role"_s}, u"mic"_s},
        {"unknown microphone track state", {u"microphoneTrack"_s, u"state"_s}, u"broken"_s},
        {"track without a path", {u"systemTrack"_s, u"relativePath"_s}, missing},
        {"track without a state", {u"microphoneTrack"_s, u"state"_s}, missing},
        {"system track not an object", {u"systemTrack"_s}, u"system.m4a"_s},
        {"window without a sample rate", windows, windowWithoutRate},
        {"window with an unknown terminal", windows, windowWithUnknownTerminal},
        {"windows not a list", windows, QJsonObject()},
        {"lead without the applied flag", {u"timelineLead"_s, u"appliedToManifest"_s}, missing},
        {"lead without a sample rate", {u"timelineLead"_s, u"sampleRate"_s}, missing},
        {"lead with fractional samples", {u"timelineLead"_s, u"systemSamples"_s}, 1600.5},
        {"receipt without coverage", receipt + QStringList{u"coverage"_s}, missing},
        {"receipt without transport", receipt + QStringList{u"transport"_s}, missing},
        {"receipt with an unknown coverage", receipt + QStringList{u"coverage"_s}, u"partial"_s},
        {"receipt with the case name of built_in", receipt + QStringList{u"requestedSourceCategory"_s}, u"builtIn"_s},
        {"file receipt with an unknown writer state", receipt + QStringList{u"file"_s, u"writerState"_s}, u"closed"_s},
        {"a fractional date", {u"updatedAt"_s}, u"2026-12-29T09:30:05.500Z"_s},
        {"a date as a number", {u"updatedAt"_s}, 788000000.0},
        {"a date without zone", {u"createdAt"_s}, u"2026-12-29T09:30:05"_s},
        {"a malformed session id", {u"sessionID"_s}, u"not-a-uuid"_s},
        {"a fractional version", {u"version"_s}, 4.5},
        {"a version as text", {u"version"_s}, u"4"_s},
        {"a version past an integer", {u"version"_s}, double(std::numeric_limits<qint64>::max() / 2)},
        {"a stop trigger that is not text", {u"stopTrigger"_s}, 3},
        {"a build flag as text", {u"trackedSourceDirty"_s}, u"false"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new valid journal for each case means the single edit is the cause of the exception,
        // not damage left by an earlier case.
        QJsonObject object = fullJournal().toJson();
        setAt(object, c.path, c.value);
        EXPECT_THROW(Journal::fromJson(object), StoredJsonError);
    }
}

TEST(MeetingSessionJournal, refusesBytesThatAreNotAJournal) {
    const QByteArray whole = fullJournal().encoded();
    // Cutting two bytes loses the closing brace even if the text ends in a newline. The case
    // starting with a zero byte passes its length of 9, because a length taken from the C string
    // would be 0. The last case overwrites two bytes in place with 0xff and 0xfe, which never
    // occur in valid UTF-8.
    const QByteArray cases[] = {
        whole.left(whole.size() / 2),
        whole.left(whole.size() - 2),
        QByteArray("{\"version\": 4,"),
        QByteArray(),
        QByteArray("[]"),
        QByteArray("\x00\x01garbled", 9),
        whole.left(40) + QByteArray("\xff\xfe") + whole.mid(42),
    };
    for (const QByteArray& bytes : cases) {
        SCOPED_TRACE(bytes.left(60).toStdString());
        EXPECT_THROW(Journal::decoded(bytes), StoredJsonError);
    }
}

TEST(MeetingSessionJournal, readsEveryStopTriggerByItsRawTextAndAnyOtherTextAsOther) {
    using T = MeetingStopTrigger;
    // The last member says whether the text is a known one that can be written again unchanged.
    // The text "other" is itself known, so it is true there, whereas an unknown text also reads as
    // other but has no way back to its original spelling.
    struct Case {
        QString raw;
        T expected;
        bool writtenBack;
    };
    const Case cases[] = {
        {u"user_button"_s, T::userButton, true},
        {u"menu_bar"_s, T::menuBar, true},
        {u"shortcut"_s, T::shortcut, true},
        {u"meeting_app_exit"_s, T::meetingAppExit, true},
        {u"polling_auto_stop"_s, T::pollingAutoStop, true},
        {u"capture_interruption"_s, T::captureInterruption, true},
        {u"max_duration"_s, T::maxDuration, true},
        {u"app_quit"_s, T::appQuit, true},
        {u"other"_s, T::other, true},
        {u"local_api"_s, T::localAPI, true},
        {u"shortcuts"_s, T::shortcuts, true},
        {u"stopped"_s, T::other, false},
        {u"userButton"_s, T::other, false},
        {u"USER_BUTTON"_s, T::other, false},
        {u""_s, T::other, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.raw.toStdString());
        QJsonObject object = fullJournal().toJson();
        object.insert(u"stopTrigger"_s, c.raw);
        const Journal read = Journal::fromJson(object);
        EXPECT_EQ(read.stopTrigger, c.expected);
        // The two readers differ on purpose in this check: the free function gives no value for an
        // unknown text, while the journal turns the same text into other. A new trigger in a file
        // therefore does not make the journal unreadable.
        EXPECT_EQ(meetingStopTriggerFromRaw(c.raw).has_value(), c.writtenBack);
        if (c.writtenBack) {
            EXPECT_EQ(rawText(c.expected), c.raw);
        }
    }
}

TEST(MeetingSessionJournal, readsAnyVersionAndKeepsIt) {
    // Whole numbers are accepted whether older, newer or negative, in contrast to the fractional,
    // textual and oversized versions refused above. The value is also kept on writing, not raised
    // to 4.
    for (const int version : {0, 1, 3, 4, 5, 99, -1}) {
        SCOPED_TRACE(version);
        QJsonObject object = fullJournal().toJson();
        object.insert(u"version"_s, version);
        const Journal read = Journal::fromJson(object);
        EXPECT_EQ(read.version, version);
        EXPECT_EQ(read.toJson().value(u"version"_s).toInt(), version);
    }
}

TEST(MeetingSessionJournal, refusesToEncodeANumberItCouldNotReadBack) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double infinity = std::numeric_limits<double>::infinity();
    // Qt writes NaN and infinity as null in JSON. An optional number would then come back as
    // absent and a required one would make the file unreadable, so encoding has to throw before
    // any bytes exist. An invalid date is refused in the same way. The changes reach through
    // optionals without checking them, which relies on the full journal having them set.
    const std::function<void(Journal&)> cases[] = {
        [nan](Journal& j) { j.systemTrack.duration = nan; },
        [infinity](Journal& j) { j.systemTrack.captureReceipt->transport.gapIntervals[0].endOffsetSeconds = infinity; },
        [nan](Journal& j) { j.microphoneTrack->captureReceipt->acoustic.peak = float(nan); },
        [infinity](Journal& j) { j.microphoneTrack->captureReceipt->microphoneRestarts->front().elapsedSeconds = -infinity; },
        [](Journal& j) { j.updatedAt = QDateTime(); },
        [](Journal& j) { j.createdAt = QDateTime(); },
    };
    for (const auto& damage : cases) {
        Journal journal = fullJournal();
        damage(journal);
        EXPECT_THROW(journal.encoded(), StoredJsonError);
    }
    // Zero of either sign is an ordinary number.
    Journal journal = fullJournal();
    journal.systemTrack.duration = -0.0;
    // Negative and positive zero compare equal, so this accepts either sign after the round trip.
    EXPECT_EQ(Journal::decoded(journal.encoded()).systemTrack.duration, 0.0);
}

TEST(MeetingSessionJournal, comparesEveryStoredField) {
    const Journal journal = fullJournal();
    // The changes reach different depths, so a comparison that skipped a nested receipt, the lead
    // or the windows would be noticed. Setting the absent microphone byte count to 0 must also
    // count as a change, since no value and zero mean different things. The same holds for
    // clearing an optional offset.
    const std::function<void(Journal&)> changes[] = {
        [](Journal& j) { j.updatedAt = j.updatedAt.addSecs(1); },
        [](Journal& j) { j.systemTrack.captureReceipt->transport.sessionDurationAtCheckpointSeconds = 0.0; },
        [](Journal& j) { j.microphoneTrack->byteCount = 0; },
        [](Journal& j) { j.timelineLead->combinedMicrophoneOffsetSamples.reset(); },
        [](Journal& j) { j.systemTrack.liveTranscriptionWindows->back().terminal =
                             Journal::LiveTranscriptionWindow::Terminal::empty; },
        [](Journal& j) { j.bundleIdentifier = u""_s; },
    };
    for (const auto& change : changes) {
        Journal changed = journal;
        change(changed);
        EXPECT_NE(changed, journal);
    }
    // A comparison by bit pattern would see two different numbers here. Equality must follow the
    // value instead, so a sign lost on zero does not make a journal look changed.
    Journal signedZero = journal;
    signedZero.systemTrack.duration = 0.0;
    Journal negativeZero = journal;
    negativeZero.systemTrack.duration = -0.0;
    EXPECT_EQ(signedZero, negativeZero);
}

TEST(MeetingSessionJournal, readsDatesStrictlyInAnyZone) {
    // An offset is applied before comparing: 10:00 at +01:00 is the instant 09:00 in UTC.
    EXPECT_EQ(MeetingStoredDates::parse(u"2026-12-29T10:00:00+01:00"), meetingDate("2026-12-29T09:00:00Z"));
    EXPECT_EQ(MeetingStoredDates::parse(u"2026-12-29T09:00:00Z"), meetingDate("2026-12-29T09:00:00Z"));
    // The format must match from the first to the last character, so a leading space or trailing
    // newline is refused. Seconds may not carry a fraction, not even a bare point, and a zone is
    // required because a local time would depend on the machine. Well-formed text with an
    // impossible value, such as 30 February, hour 25 or an offset of 24 hours, gives no date
    // instead of rolling over to a neighbouring one.
    for (const QStringView text : {u"2026-02-30T00:00:00Z", u"2026-12-29 09:00:00Z", u"2026-12-29T25:00:00Z", u"",
                                   u"2026-12-29T09:00:00.250Z", u"2026-12-29T09:00:00.Z", u"2026-12-29T09:00:00",
                                   u"2026-12-29T09:00:00+24:00", u"2026-12-29", u"2026-12-29T09:00:00Z\n",
                                   u" 2026-12-29T09:00:00Z"}) {
        SCOPED_TRACE(text.toString().toStdString());
        EXPECT_EQ(MeetingStoredDates::parse(text), std::nullopt);
    }
}
