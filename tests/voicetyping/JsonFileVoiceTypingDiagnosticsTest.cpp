/*
 * Drives the voice typing event log with a fake clock, fake settings and a file layer that can be
 * told to fail. A test opens a session, records stages and audio readiness against its ID and then
 * finishes it; the log keeps the events in memory and saves them as JSON, either after a quiet
 * delay or at once on finishing. Rig owns what the log depends on and can make several logs over
 * one path, so a second log shows what a later launch would read. Tests move time by hand, which
 * lets them check elapsed times and save moments exactly.
 */
#include "voicetyping/JsonFileVoiceTypingDiagnostics.h"

#include "audio/recorder/AUHALReadiness.h"
#include "audio/recorder/VoiceTypingRecorderHooks.h"
#include "core/StoredJson.h"
#include "diagnostics/BuildProvenance.h"
#include "fakes/diagnostics/FixedBuildProvenance.h"
#include "fakes/core/FakeClock.h"
#include "fakes/core/FaultInjectingFileOps.h"
#include "fakes/platform/FakeSettingsStore.h"
#include "support/LogCapture.h"
#include "support/PrintTo.h"
#include "support/TempDir.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

#include <cerrno>
#include <thread>

using namespace Qt::Literals::StringLiterals;

namespace {

using Event = VoiceTypingDiagnostics::Event;
using Op = FileOps::Op;

using ReceiptProvenance = FixedBuildProvenance;

// Fixed rather than random, so that a test can search the saved bytes for its text.
const QUuid kSession(u"11111111-2222-4333-8444-555555555555"_s);

// A complete start whose values the comparing tests mostly expect back unchanged. A test that
// needs awkward input overwrites single fields of the returned copy.
VoiceTypingDiagnostics::SessionStart sessionStart(const QUuid& id = kSession) {
    return {
        .sessionID = id,
        .trigger = u"fn_hold"_s,
        .modelReadyAtStart = true,
        .tailGraceMs = 350,
        .tailPolicy = u"adaptive"_s,
        .inputMode = u"final_paste"_s,
        .backend = u"parakeet"_s,
        .model = u"parakeet-tdt-0.6b-v2"_s,
        .inputRoute = VoiceTypingInputRoute::usb,
        .targetBundleID = u"com.google.Chrome"_s,
    };
}

// A file that cannot be opened gives the same empty bytes as an empty file, so a test that relies
// on the content has to check that it is not empty first.
QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// This has to return void, because ASSERT_TRUE leaves the function with a plain return. A failure
// therefore ends this helper and not the test that called it. QFile does not create folders, so
// callers make the parent folder first; the bytes are flushed when the file object goes out of
// scope.
void writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// Records as the file holds them: a JSON array of `count` stage events
// numbered by their stageElapsedMs.
QByteArray storedList(int count) {
    QJsonArray array;
    for (int i = 0; i < count; ++i) {
        Event event;
        event.timestamp = 700000000.0 + i;
        event.sessionID = kSession;
        event.trigger = u"fn_hold"_s;
        event.stage = VoiceTypingStage::paste;
        event.stageElapsedMs = i;
        event.backend = u"virevid"_s;
        event.model = u"ggml-small"_s;
        event.targetBundleID = u"unknown"_s;
        event.outcome = u"pasted"_s;
        // Going through the event's own toJson gives the records the keys the log looks for, so a
        // test can spoil exactly one of them afterwards.
        array.append(event.toJson());
    }
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}

// What a log works with. The folder is declared before the path because the path is initialised
// from it. A log keeps using the clock, settings and file layer after it is made, so it must not
// outlive its Rig; tests declare the log second, which destroys it first. Changes to the receipt,
// the application version or stored settings are made before make() is called.
struct Rig {
    TempDir folder;
    // A state folder that does not exist yet: the first save makes it.
    QString path = folder.path() + u"/state/"_s + JsonFileVoiceTypingDiagnostics::kFileName.toString();
    FakeClock clock;
    FakeSettingsStore settings;
    FaultInjectingFileOps files;
    ReceiptProvenance provenance;
    JsonFileVoiceTypingDiagnostics::ApplicationVersion application {u"0.1.0"_s, u"0.1.0"_s};

    // The one fake clock fills both clock places, so a single advance moves the date, the uptime
    // and the save timer together. Each call gives a separate log over the same path, as a new
    // launch would.
    std::unique_ptr<JsonFileVoiceTypingDiagnostics> make() {
        return std::make_unique<JsonFileVoiceTypingDiagnostics>(
            JsonFileVoiceTypingDiagnostics::Services {files, path, settings, clock, clock, application}, provenance);
    }
    // The events a fresh start would read from the file.
    QList<Event> reread() { return make()->storedEvents(); }
};

// Metrics of a recording that did receive frames. The peak is on the 16-bit scale where 32768 is
// full scale. The silence cause and the mute flag keep their defaults, and tests that need them
// set them on the result.
VoiceTypingAudioReadinessMetrics framesWithPeak(int peak) {
    VoiceTypingAudioReadinessMetrics metrics;
    metrics.actualInputRoute = AUHALReadinessInputRoute::builtIn;
    metrics.startPath = AUHALReadinessStartPath::sampleRateRebuild;
    // The timings and counts all differ, so a value stored in the wrong field would fail a
    // comparison.
    metrics.requestToFirstFrameMs = 40;
    metrics.startToFirstFrameMs = 12;
    metrics.requestToFirstVoiceMs = 300;
    metrics.renderErrorCount = 2;
    metrics.renderErrorClass = AUHALRenderErrorClass::invalidElement;
    metrics.lastRenderStatus = -10877;
    metrics.framesReceived = 32000;
    metrics.peakSampleMagnitude = peak;
    metrics.microphoneAuthorization = u"authorized"_s;
    metrics.inputSelection = u"manual"_s;
    metrics.inputDeviceCategory = u"usb"_s;
    return metrics;
}

} // namespace

TEST(JsonFileVoiceTypingDiagnostics, beginSessionWritesTheFirstEventWithTheSessionsSanitisedFields) {
    Rig rig;
    rig.provenance.receipt =
        BuildProvenanceReceipt {.sourceCommit = u"0123abcd"_s, .sourceTree = u"clean"_s, .trackedSourceDirty = true};
    // Both halves of the version have a rule: the space and the slash become underscores while the
    // dots stay, giving 0.1.0_beta_2, and a missing build is stored as "unknown".
    rig.application = {u"0.1.0 beta/2"_s, std::nullopt};
    auto log = rig.make();
    auto start = sessionStart();
    // Control characters are replaced like other unwanted ones: the newline becomes an underscore,
    // which gives fn_hold. In the model path below, the slashes are replaced and the dot before
    // the extension is kept.
    start.trigger = u"fn\nhold"_s;
    start.model = u"/home/someone/models/x.bin"_s;
    log->beginSession(start);

    ASSERT_EQ(log->storedEvents().size(), 1);
    const Event& event = log->storedEvents().front();
    EXPECT_EQ(event.timestamp, StoredJson::referenceDateSecondsFrom1970(rig.clock.nowSeconds()));
    EXPECT_EQ(event.sessionID, kSession);
    EXPECT_EQ(event.schemaVersion, 10);
    EXPECT_EQ(event.appVersion, u"0.1.0_beta_2"_s);
    EXPECT_EQ(event.appBuild, u"unknown"_s);
    EXPECT_EQ(event.sourceCommit, u"0123abcd"_s);
    EXPECT_EQ(event.sourceTree, u"clean"_s);
    EXPECT_EQ(event.trackedSourceDirty, true);
    // The launch ID differs from log to log, so only its presence can be checked here.
    ASSERT_TRUE(event.processLaunchID);
    EXPECT_FALSE(event.processLaunchID->isNull());
    EXPECT_EQ(event.modelReadyAtStart, true);
    EXPECT_EQ(event.tailGraceMs, 350);
    EXPECT_EQ(event.tailPolicy, u"adaptive"_s);
    EXPECT_EQ(event.inputMode, u"final_paste"_s);
    EXPECT_EQ(event.trigger, u"fn_hold"_s);
    EXPECT_EQ(event.stage, VoiceTypingStage::record);
    EXPECT_EQ(event.stageElapsedMs, 0);
    EXPECT_EQ(event.totalElapsedMs, 0);
    EXPECT_EQ(event.backend, u"parakeet"_s);
    EXPECT_EQ(event.model, u"_home_someone_models_x.bin"_s);
    EXPECT_EQ(event.inputRoute, VoiceTypingInputRoute::usb);
    EXPECT_EQ(event.sampleRateHz, 16000);
    EXPECT_EQ(event.targetBundleID, u"com.google.Chrome"_s);
    EXPECT_EQ(event.uptimeSeconds, rig.clock.monotonicSeconds());
    EXPECT_EQ(event.outcome, u"started"_s);
    EXPECT_FALSE(event.errorCode);
    // The readiness fields stay unset on events of other stages, which lets a reader tell "not
    // measured" from a measured zero.
    EXPECT_FALSE(event.readinessCohort);
    EXPECT_FALSE(event.framesReceived);
}

TEST(JsonFileVoiceTypingDiagnostics, withoutAReceiptTheBuildIsUnavailableAndEachLaunchHasItsOwnID) {
    Rig rig;
    auto first = rig.make();
    first->beginSession(sessionStart());
    const Event& event = first->storedEvents().front();
    EXPECT_EQ(event.sourceCommit, u"unavailable"_s);
    EXPECT_EQ(event.sourceTree, u"unavailable"_s);
    EXPECT_FALSE(event.trackedSourceDirty);

    auto second = rig.make();
    second->beginSession(sessionStart());
    // The last event is the one to compare, since a log may hold events loaded from the file
    // before its own. The first log stays alive and unchanged here, which keeps the reference into
    // its list valid.
    EXPECT_NE(second->storedEvents().back().processLaunchID, event.processLaunchID);
}

TEST(JsonFileVoiceTypingDiagnostics, stagesOfSessionsThatAreNotOpenLeaveNothing) {
    Rig rig;
    auto log = rig.make();
    const QUuid stranger = QUuid::createUuid();
    // An ID that was never opened and, further down, one already finished are treated alike: all
    // three calls are ignored. A late callback can therefore neither reopen a session nor add to
    // it, and the list stays at 0 and later at 2 events.
    log->recordStage(stranger, VoiceTypingStage::paste, u"pasted"_s, std::nullopt, std::nullopt);
    log->recordAudioReadiness(stranger, framesWithPeak(100));
    log->finishSession(stranger, VoiceTypingStage::completed, u"done"_s, std::nullopt);
    EXPECT_TRUE(log->storedEvents().isEmpty());

    log->beginSession(sessionStart());
    log->finishSession(kSession, VoiceTypingStage::completed, u"inserted"_s, std::nullopt);
    ASSERT_EQ(log->storedEvents().size(), 2);
    log->recordStage(kSession, VoiceTypingStage::paste, u"pasted"_s, std::nullopt, std::nullopt);
    log->recordAudioReadiness(kSession, framesWithPeak(100));
    log->finishSession(kSession, VoiceTypingStage::failed, u"late"_s, std::nullopt);
    EXPECT_EQ(log->storedEvents().size(), 2);
}

TEST(JsonFileVoiceTypingDiagnostics, elapsedTimesAreTruncatedNeverNegativeAndTheUptimeMovesTheTimestamp) {
    Rig rig;
    auto log = rig.make();
    log->beginSession(sessionStart());
    // The clock has not moved since beginSession, so this equals the uptime at which the session
    // opened.
    const double opened = rig.clock.monotonicSeconds();
    rig.clock.advance(std::chrono::seconds(2));
    // A given uptime takes the place of the clock's reading, which is already 2 s past the
    // opening. The 1234.5 ms are cut to 1234, not rounded.
    log->recordStage(kSession, VoiceTypingStage::captureStarted, u"started"_s, std::nullopt, opened + 1.2345);
    // Dated before the previous stage: its own time is 0, the total still counts.
    log->recordStage(kSession, VoiceTypingStage::released, u"key_up"_s, u"e/1"_s, opened + 1.0);
    // Only 0.9 ms after the previous stage, which truncates to 0, while the total of 1000.9 ms
    // truncates to 1000.
    log->recordStage(kSession, VoiceTypingStage::queued, u"started"_s, std::nullopt, opened + 1.0009);
    // Without an uptime the clock counts: 2 s less 1.0009 s is 999.1 ms, stored as 999, and the
    // total is the full 2000.
    log->recordStage(kSession, VoiceTypingStage::gateAcquired, u"started"_s, std::nullopt, std::nullopt);

    const QList<Event>& events = log->storedEvents();
    ASSERT_EQ(events.size(), 5);
    EXPECT_EQ(events[1].stageElapsedMs, 1234);
    EXPECT_EQ(events[1].totalElapsedMs, 1234);
    EXPECT_EQ(events[2].stageElapsedMs, 0);
    EXPECT_EQ(events[2].totalElapsedMs, 1000);
    EXPECT_EQ(events[2].uptimeSeconds, opened + 1.0);
    EXPECT_EQ(events[2].errorCode, u"e_1"_s);
    // Now is 2 s after the opening; the event at 1 s is dated 1 s earlier.
    const double nowDate = StoredJson::referenceDateSecondsFrom1970(rig.clock.nowSeconds());
    // Compared with a tolerance because the date comes from arithmetic on large doubles, where the
    // last digits may differ.
    EXPECT_NEAR(events[2].timestamp, nowDate - 1.0, 1e-6);
    // Measured from the previous stage's given uptime, not from the clock.
    EXPECT_EQ(events[3].stageElapsedMs, 0);
    EXPECT_EQ(events[3].totalElapsedMs, 1000);
    EXPECT_EQ(events[4].stageElapsedMs, 999);
    EXPECT_EQ(events[4].totalElapsedMs, 2000);
    EXPECT_EQ(events[4].timestamp, nowDate);
}

TEST(JsonFileVoiceTypingDiagnostics, theLogKeepsTheNewest2400Events) {
    Rig rig;
    auto log = rig.make();
    log->beginSession(sessionStart());
    // The opening event plus 2399 stages fill the log exactly to its limit. One more pushes out
    // the oldest, the record event, so the stage with outcome "1" moves to the front.
    for (int i = 1; i < 2400; ++i)
        log->recordStage(kSession, VoiceTypingStage::paste, QString::number(i), std::nullopt, std::nullopt);
    ASSERT_EQ(log->storedEvents().size(), 2400);
    EXPECT_EQ(log->storedEvents().front().stage, VoiceTypingStage::record);
    log->recordStage(kSession, VoiceTypingStage::paste, u"2400"_s, std::nullopt, std::nullopt);
    ASSERT_EQ(log->storedEvents().size(), 2400);
    EXPECT_EQ(log->storedEvents().front().outcome, u"1"_s);
    EXPECT_EQ(log->storedEvents().back().outcome, u"2400"_s);
}

TEST(JsonFileVoiceTypingDiagnostics, aStoredListOf3000ReadsAsItsLast2400) {
    Rig rig;
    QDir().mkpath(QFileInfo(rig.path).path());
    writeFile(rig.path, storedList(3000));
    auto log = rig.make();
    ASSERT_EQ(log->storedEvents().size(), 2400);
    // Of the records 0 to 2999 the first 600 are dropped, which leaves 600 to 2999.
    EXPECT_EQ(log->storedEvents().front().stageElapsedMs, 600);
    EXPECT_EQ(log->storedEvents().back().stageElapsedMs, 2999);
    // A save ends with a rename onto the final path, so counting renames counts finished saves.
    // Shortening the list while loading must not cause one.
    EXPECT_EQ(rig.files.count(Op::rename), 0) << "nothing is written at start";
}

TEST(JsonFileVoiceTypingDiagnostics, unreadableStoredListsStartEmptyAndAreOverwrittenAtTheNextSave) {
    // Only the middle one of three records loses a key, yet the log starts empty: one bad record
    // rejects the whole list, not just itself. The other cases are an object in place of the
    // array, elements that are not objects, and text that breaks off.
    QJsonArray missingKey = QJsonDocument::fromJson(storedList(3)).array();
    QJsonObject record = missingKey[1].toObject();
    record.remove(u"outcome"_s);
    missingKey[1] = record;
    const QByteArray cases[] = {
        QJsonDocument(missingKey).toJson(),
        "{\"events\": []}",
        "[1, 2]",
        "[{\"timestamp\": 1",
    };
    for (const QByteArray& stored : cases) {
        SCOPED_TRACE(stored.left(60).toStdString());
        Rig rig;
        QDir().mkpath(QFileInfo(rig.path).path());
        writeFile(rig.path, stored);
        // The capture has to exist before the log is made, because the file is read, and the
        // message printed, during construction.
        LogCapture logs;
        auto log = rig.make();
        EXPECT_TRUE(log->storedEvents().isEmpty());
        EXPECT_EQ(logs.countStartingWith(u"[VoiceTypingDiagnostics] The stored events cannot be read"_s), 1);
        EXPECT_EQ(readFile(rig.path), stored) << "left alone until the next save";

        log->beginSession(sessionStart());
        // Finishing saves immediately, so the clock need not be advanced before reading the file
        // again.
        log->finishSession(kSession, VoiceTypingStage::completed, u"inserted"_s, std::nullopt);
        EXPECT_EQ(rig.reread(), log->storedEvents());
        // The size is checked as well, since two empty lists would also compare equal.
        EXPECT_EQ(rig.reread().size(), 2);
    }
}

TEST(JsonFileVoiceTypingDiagnostics, everyFieldSurvivesTheFile) {
    Rig rig;
    rig.provenance.receipt =
        BuildProvenanceReceipt {.sourceCommit = u"0123abcd"_s, .sourceTree = u"dirty"_s, .trackedSourceDirty = false};
    // The label must be in the settings before the readiness event is recorded, because it is read
    // at that moment and then removed.
    rig.settings.setValue(JsonFileVoiceTypingDiagnostics::readinessCohort.name, u"cold_launch"_s);
    auto log = rig.make();
    log->beginSession(sessionStart());
    rig.clock.advance(0.25);
    VoiceTypingAudioReadinessMetrics metrics = framesWithPeak(16384);
    // The two fields that framesWithPeak leaves at their defaults get values here, so that they
    // take part in the round trip too.
    metrics.silenceAlertCause = AUHALSilenceCause::lowLevel;
    metrics.inputMuted = true;
    log->recordAudioReadiness(kSession, metrics);
    log->recordStage(kSession, VoiceTypingStage::pasteFallback, u"copy_only"_s, u"target_changed"_s,
                     rig.clock.monotonicSeconds() - 0.1);
    log->finishSession(kSession, VoiceTypingStage::completed, u"inserted"_s, std::nullopt);

    const QList<Event> reread = rig.reread();
    ASSERT_EQ(reread.size(), 4);
    EXPECT_EQ(reread, log->storedEvents());
    const Event& readiness = reread[1];
    EXPECT_EQ(readiness.readinessCohort, u"cold_launch"_s);
    EXPECT_EQ(readiness.silenceAlert, u"low_level"_s);
    EXPECT_EQ(readiness.inputMuted, true);
    EXPECT_EQ(reread[2].errorCode, u"target_changed"_s);

    // The stored form: compact, upper-case UUIDs, dates since 2001, no nulls.
    const QByteArray bytes = readFile(rig.path);
    EXPECT_FALSE(bytes.contains('\n'));
    EXPECT_FALSE(bytes.contains("null"));
    EXPECT_TRUE(bytes.contains("\"sessionID\":\"11111111-2222-4333-8444-555555555555\""));
    const QJsonObject first = QJsonDocument::fromJson(bytes).array().first().toObject();
    // The clock moved 0.25 s after the first event, so that is taken back off. 978307200 is the
    // number of seconds from the start of 1970 to the start of 2001.
    EXPECT_EQ(first.value(u"timestamp"_s).toDouble(), rig.clock.nowSeconds() - 0.25 - 978307200.0);
    // An unset field is left out of the object altogether, which is why the text "null" does not
    // occur in the file.
    EXPECT_FALSE(first.contains(u"errorCode"_s));
    EXPECT_FALSE(first.contains(u"peakDbfs"_s));
}

TEST(JsonFileVoiceTypingDiagnostics, eventsAreSavedOnce750MillisecondsAfterTheLastOfABurst) {
    Rig rig;
    auto log = rig.make();
    log->beginSession(sessionStart());
    rig.clock.advance(std::chrono::milliseconds(500));
    log->recordStage(kSession, VoiceTypingStage::captureStarted, u"started"_s, std::nullopt, std::nullopt);
    // The second event restarted the wait, so the save is due at 500 + 750 = 1250 ms and this
    // stops at 1249. Had the first event's timer kept running, the file would have appeared at
    // 750.
    rig.clock.advance(std::chrono::milliseconds(749));
    EXPECT_FALSE(QFile::exists(rig.path));
    rig.clock.advance(std::chrono::milliseconds(1));
    EXPECT_EQ(rig.files.count(Op::rename), 1);
    EXPECT_EQ(rig.reread().size(), 2);
    // Waiting well past another delay shows that the timer fires once and does not repeat.
    rig.clock.advance(std::chrono::seconds(5));
    EXPECT_EQ(rig.files.count(Op::rename), 1);
}

TEST(JsonFileVoiceTypingDiagnostics, finishingSavesAtOnceAndCancelsThePendingSave) {
    Rig rig;
    auto log = rig.make();
    log->beginSession(sessionStart());
    log->recordStage(kSession, VoiceTypingStage::released, u"key_up"_s, std::nullopt, std::nullopt);
    // Two events share one timer: the later one replaces the pending save instead of adding a
    // second.
    ASSERT_EQ(rig.clock.pendingTimerCount(), 1);
    log->finishSession(kSession, VoiceTypingStage::completed, u"inserted"_s, std::nullopt);
    EXPECT_EQ(rig.files.count(Op::rename), 1);
    EXPECT_EQ(rig.reread().size(), 3);
    EXPECT_EQ(rig.clock.pendingTimerCount(), 0);
    // Longer than the save delay, so a timer that had survived the finish would show up as a
    // second rename.
    rig.clock.advance(std::chrono::seconds(1));
    EXPECT_EQ(rig.files.count(Op::rename), 1);
    // The folder made for the file is the user's alone.
    EXPECT_EQ(QFileInfo(QFileInfo(rig.path).path()).permissions() & (QFile::ReadOther | QFile::ReadGroup),
              QFile::Permissions());
}

TEST(JsonFileVoiceTypingDiagnostics, aFailedWriteKeepsThePreviousFile) {
    Rig rig;
    auto log = rig.make();
    log->beginSession(sessionStart());
    log->finishSession(kSession, VoiceTypingStage::completed, u"inserted"_s, std::nullopt);
    const QByteArray before = readFile(rig.path);
    ASSERT_FALSE(before.isEmpty());

    const QUuid next = QUuid::createUuid();
    log->beginSession(sessionStart(next));
    // The rename is the step that would replace the old file, so failing there shows that the old
    // content stays whole until the new content is completely written.
    rig.files.failNext(Op::rename, ENOSPC);
    LogCapture logs;
    log->finishSession(next, VoiceTypingStage::failed, u"secret_words"_s, std::nullopt);
    EXPECT_EQ(readFile(rig.path), before);
    EXPECT_EQ(log->storedEvents().size(), 4) << "the events stay in memory for the next save";
    ASSERT_EQ(logs.countStartingWith(u"[VoiceTypingDiagnostics] Could not save the events: "_s), 1);
    // The message about the failed save must not carry what the events contain; the unusual
    // outcome text serves as a marker to look for.
    for (const QString& line : logs.lines())
        EXPECT_FALSE(line.contains(u"secret_words"_s)) << line.toStdString();
    QDir folder(QFileInfo(rig.path).path());
    // The folder holds nothing but the previous file, so the failed save has also removed its
    // temporary one.
    EXPECT_EQ(folder.entryList(QDir::Files), QStringList {JsonFileVoiceTypingDiagnostics::kFileName.toString()});

    // This session was closed by the finish above even though its save failed, so the stage is
    // ignored. Four events remain, the third session adds the fifth, and the next delayed save
    // writes all of them.
    log->recordStage(next, VoiceTypingStage::paste, u"pasted"_s, std::nullopt, std::nullopt);
    const QUuid third = QUuid::createUuid();
    log->beginSession(sessionStart(third));
    rig.clock.advance(JsonFileVoiceTypingDiagnostics::kSaveDelay);
    EXPECT_EQ(rig.reread().size(), 5);
}

TEST(JsonFileVoiceTypingDiagnostics, theReadinessCohortLabelsOneMeasurementAndIsRemoved) {
    struct Case {
        std::optional<QString> stored;
        QString expected;
    };
    // A label has to match a known one exactly, including case: "warm" is kept, whereas "Warm" and
    // free text become "unlabelled", the same as no setting at all.
    const Case cases[] = {
        {u"post_idle"_s, u"post_idle"_s},
        {u"after_device_switch"_s, u"after_device_switch"_s},
        {u"warm"_s, u"warm"_s},
        {u"Warm"_s, u"unlabelled"_s},
        {u"lunch break"_s, u"unlabelled"_s},
        {std::nullopt, u"unlabelled"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored.value_or(u"(none)"_s).toStdString());
        Rig rig;
        const QString key = JsonFileVoiceTypingDiagnostics::readinessCohort.name;
        if (c.stored)
            rig.settings.setValue(key, *c.stored);
        auto log = rig.make();
        log->beginSession(sessionStart());
        log->recordAudioReadiness(kSession, framesWithPeak(100));
        // The setting goes with the first measurement whether or not its text was accepted, so the
        // second measurement has no label left to pick up.
        EXPECT_FALSE(rig.settings.contains(key));
        log->recordAudioReadiness(kSession, framesWithPeak(100));
        ASSERT_EQ(log->storedEvents().size(), 3);
        EXPECT_EQ(log->storedEvents()[1].readinessCohort, c.expected);
        EXPECT_EQ(log->storedEvents()[2].readinessCohort, u"unlabelled"_s);
    }
}

TEST(JsonFileVoiceTypingDiagnostics, readinessEventsTellFramesPeakAndSilence) {
    struct Case {
        const char* name;
        VoiceTypingAudioReadinessMetrics metrics;
        QString outcome;
        QString peakDbfs;
        bool exactZero;
        QString silenceAlert;
    };
    VoiceTypingAudioReadinessMetrics noFrames;
    noFrames.silenceAlertCause = AUHALSilenceCause::noFrames;
    VoiceTypingAudioReadinessMetrics zero = framesWithPeak(0);
    zero.silenceAlertCause = AUHALSilenceCause::exactZero;
    // Decibels relative to full scale: 16384 is half of 32768, and 20 * log10(0.5) is about -6.0,
    // while full scale gives 0.0. A peak of zero has no finite logarithm and is stored as "-inf".
    // Without frames there is no peak at all, so the text is "none" and the session does not count
    // as exact zero.
    const Case cases[] = {
        {"no frames", noFrames, u"no_frames"_s, u"none"_s, false, u"no_frames"_s},
        {"all zero", zero, u"frames_received"_s, u"-inf"_s, true, u"exact_zero"_s},
        {"half scale", framesWithPeak(16384), u"frames_received"_s, u"-6.0"_s, false, u"none"_s},
        {"full scale", framesWithPeak(32768), u"frames_received"_s, u"0.0"_s, false, u"none"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        auto log = rig.make();
        log->beginSession(sessionStart());
        // The steps are sums of powers of two and so exact in binary, which keeps the truncated
        // milliseconds from falling one short.
        rig.clock.advance(0.25);
        log->recordStage(kSession, VoiceTypingStage::captureStarted, u"started"_s, std::nullopt, std::nullopt);
        rig.clock.advance(0.125);
        log->recordAudioReadiness(kSession, c.metrics);
        // The release comes 875 ms after the opening. Measured from the capture stage at 250 ms
        // that gives 625; measured from the readiness event at 375 ms it would give 500.
        rig.clock.advance(0.5);
        log->recordStage(kSession, VoiceTypingStage::released, u"key_up"_s, std::nullopt, std::nullopt);

        ASSERT_EQ(log->storedEvents().size(), 4);
        const Event& event = log->storedEvents()[2];
        EXPECT_EQ(event.stage, VoiceTypingStage::audioReadiness);
        EXPECT_EQ(event.outcome, c.outcome);
        EXPECT_EQ(event.peakDbfs, c.peakDbfs);
        EXPECT_EQ(event.exactZeroSession, c.exactZero);
        EXPECT_EQ(event.silenceAlert, c.silenceAlert);
        EXPECT_EQ(event.stageElapsedMs, 125);
        EXPECT_EQ(event.totalElapsedMs, 375);
        EXPECT_FALSE(event.errorCode);
        EXPECT_EQ(event.framesReceived, c.metrics.framesReceived);
        // The readiness event does not restart the stage clock.
        EXPECT_EQ(log->storedEvents()[3].stageElapsedMs, 625);
    }

    Rig rig;
    auto log = rig.make();
    log->beginSession(sessionStart());
    log->recordAudioReadiness(kSession, framesWithPeak(100));
    const Event& event = log->storedEvents().back();
    EXPECT_EQ(event.actualInputRoute, u"built_in"_s);
    EXPECT_EQ(event.audioStartPath, u"sample_rate_rebuild"_s);
    EXPECT_EQ(event.requestToFirstFrameMs, 40);
    EXPECT_EQ(event.startToFirstFrameMs, 12);
    EXPECT_EQ(event.requestToFirstVoiceMs, 300);
    EXPECT_EQ(event.renderErrorCount, 2u);
    EXPECT_EQ(event.renderErrorClass, u"invalid_element"_s);
    EXPECT_EQ(event.lastRenderStatus, -10877);
    EXPECT_EQ(event.micAuth, u"authorized"_s);
    EXPECT_EQ(event.inputSelection, u"manual"_s);
    EXPECT_EQ(event.inputDevice, u"usb"_s);
    // The mute flag is stored as false and not left unset, although the metrics never set it.
    EXPECT_EQ(event.inputMuted, false);
}

TEST(JsonFileVoiceTypingDiagnostics, theRecordersReadinessArrivesOnTheGuiThread) {
    Rig rig;
    auto log = rig.make();
    log->beginSession(sessionStart());
    VoiceTypingReadinessSink& sink = log->readinessSink();
    std::thread recorder([&sink] { sink.recordAudioReadiness(kSession, framesWithPeak(100)); });
    // Joining first makes sure the call has returned, so an event missing from the list afterwards
    // means that it was queued and not that the thread was slow.
    recorder.join();
    EXPECT_EQ(log->storedEvents().size(), 1) << "not recorded on the recorder's thread";
    // The test's thread plays the GUI thread and runs no event loop, so queued calls are delivered
    // only when asked for here.
    QCoreApplication::sendPostedEvents();
    ASSERT_EQ(log->storedEvents().size(), 2);
    EXPECT_EQ(log->storedEvents().back().stage, VoiceTypingStage::audioReadiness);

    // A measurement still queued when the log goes is dropped.
    sink.recordAudioReadiness(kSession, framesWithPeak(100));
    log.reset();
    // No list is left to inspect, so the test only requires that delivery does not reach the
    // destroyed log. The sink reference belongs to that log and must not be used after the reset.
    QCoreApplication::sendPostedEvents();
}
