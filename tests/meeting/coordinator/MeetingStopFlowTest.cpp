// The whole stop of a recorded meeting: real track files in the session
// folder, the journal the stop leaves on disk, the late microphone writer's
// quarantine, the drain deadline, the meetingStop hold on a private logind
// and the end cue on a private sound server.

#include "meeting/coordinator/MeetingCoordinatorFixture.h"

#include "audio/cues/SoundManager.h"
#include "audio/power/InhibitorIdleSystemSleepHold.h"
#include "core/Clock.h"
#include "core/StoredJson.h"
#include "fakes/platform/FakeLogind.h"
#include "meeting/capture/MeetingCaptureErrors.h"
#include "meeting/coordinator/MeetingStopTransaction.h"
#include "platform/power/LogindSleepInhibitor.h"
#include "platform/pulse/PulseAudioDevices.h"
#include "platform/pulse/PulseCuePlayers.h"
#include "fakes/meeting/MeetingTrackFixtures.h"
#include "support/LogCapture.h"
#include "support/PrintTo.h"
#include "support/PrivateDBus.h"
#include "support/PrivatePulseAudio.h"
#include "support/PulseSinkMonitor.h"
#include "support/RequiredTools.h"
#include "support/TestFiles.h"

#include <QDBusConnection>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <functional>
#include <thread>

using namespace Qt::Literals::StringLiterals;

namespace {

using Journal = MeetingSessionJournal;
using Lifecycle = MeetingSessionJournal::Lifecycle;
using TrackState = MeetingSessionJournal::TrackState;


QString sessionText(const QUuid& id) {
    return StoredJson::uuidText(id);
}

QStringList linesStartingWith(const LogCapture& log, const QString& prefix) {
    QStringList found;
    for (const QString& line : log.lines()) {
        if (line.startsWith(prefix))
            found.append(line);
    }
    return found;
}

// The coordinator's fixture with a coordinator over another sleep hold or
// with cues, and a wait for a stop to have ended the session.
class StopFixture : public MeetingCoordinatorFixture {
public:
    // The fixture's own teardown needs a coordinator, so one over its fakes
    // takes the old one's place rather than none.
    void rebuild(IdleSystemSleepHold& hold, SoundManager* sounds) {
        coordinator.reset();
        coordinator = std::make_unique<MeetingCoordinator>(MeetingCoordinatorServices{
            detector, capture, settings, prompt, panel, panels, store, pipelines, previews, hold, defaults, appState,
            clock, clock, /*screenRecordingAccess=*/nullptr, /*screenCaptureAccess=*/nullptr, sounds});
    }
    // A stop request queued before has run and closed the session.
    bool stopped() {
        return spinUntil([&] { return !coordinator->isSessionBusy() && !coordinator->activeSessionJournal(); });
    }
};

class MeetingStopFlow : public StopFixture {
public:
    // Puts `fixture` into the session folder as `name`, as the capture wrote it.
    QString place(const QString& fixture, const QString& name) {
        const QString at = QDir(folder()).filePath(name);
        QFile::remove(at);
        if (!QFile::copy(MeetingTrackFixtures::shared().path(fixture), at))
            throw std::runtime_error("cannot place a track fixture");
        return at;
    }
    // A stop of both tracks with their crash-safe copy, all whole.
    MeetingCaptureStopResult twoTrackStop() {
        MeetingCaptureStopResult result;
        result.systemURL = place(u"system.m4a"_s, u"system.m4a"_s);
        result.micURL = place(u"mic.wav"_s, u"mic.wav"_s);
        result.duration = 2;
        result.systemTrackFinalized = true;
        result.systemRecoveryURL = place(u"system-recovery.wav"_s, u"system-recovery.wav"_s);
        result.trackReceipts.system = twoSecondCapturedTrack();
        result.trackReceipts.microphone = twoSecondCapturedTrack();
        return result;
    }
    void stopAndWait() {
        coordinator->stopMeeting(MeetingStopTrigger::userButton);
        ASSERT_TRUE(stopped());
    }
    // The session the coordinator holds, for after its stop.
    QUuid sessionID() const { return coordinator->activeSessionJournal()->sessionID; }
    // A next meeting gets a folder of its own.
    void nextMeeting() { clock.setNowSeconds(clock.nowSeconds() + 3600); }
};

} // namespace

// What the stop makes of the capture's files, read from what it leaves on
// disk and what it hands to the completion.
TEST_F(MeetingStopFlow, recordsTheChosenTracksAndHandsOnOnlyReadableAudio) {
    REQUIRE_TOOLS(u"sox"_s, u"ffmpeg"_s);
    struct Case {
        const char* name;
        // Breaks the whole stop of `test` the way the case needs.
        std::function<void(MeetingStopFlow&, MeetingCaptureStopResult&)> change;
        // The completion's line; empty when nothing is handed on.
        QString handedOn;
        Lifecycle lifecycle;
        Journal::TranscriptionState transcription;
        std::optional<QString> lastError;
        QString systemFile;
        TrackState systemState;
        TrackState microphoneState;
        int discards;
    };
    const Case cases[] = {
        {"whole tracks", [](MeetingStopFlow&, MeetingCaptureStopResult&) {},
         u"system=system.m4a, mic=mic.wav, duration: 2.0s"_s, Lifecycle::mediaFinalized,
         Journal::TranscriptionState::pending, std::nullopt, u"system.m4a"_s, TrackState::valid, TrackState::valid, 1},
        {"truncated m4a: its copy",
         [](MeetingStopFlow& test, MeetingCaptureStopResult&) { test.place(u"truncated.m4a"_s, u"system.m4a"_s); },
         u"system=system-recovery.wav, mic=mic.wav, duration: 2.0s"_s, Lifecycle::mediaFinalized,
         Journal::TranscriptionState::pending, u"System M4A was incomplete; recovered from crash-safe PCM"_s,
         u"system-recovery.wav"_s, TrackState::valid, TrackState::valid, 0},
        {"bad wav header: system alone",
         [](MeetingStopFlow& test, MeetingCaptureStopResult&) { test.place(u"bad-header.wav"_s, u"mic.wav"_s); },
         u"system=system.m4a, mic=none, duration: 2.0s"_s, Lifecycle::needsAttention,
         Journal::TranscriptionState::pending,
         u"One or more requested meeting tracks has incomplete transport or file coverage"_s, u"system.m4a"_s,
         TrackState::valid, TrackState::invalid, 1},
        {"truncated m4a without copy: the microphone",
         [](MeetingStopFlow& test, MeetingCaptureStopResult& result) {
             test.place(u"truncated.m4a"_s, u"system.m4a"_s);
             QFile::remove(*result.systemRecoveryURL);
             result.systemRecoveryURL.reset();
         },
         u"system=mic.wav, mic=none, duration: 2.0s"_s, Lifecycle::needsAttention,
         Journal::TranscriptionState::pending, u"System track was invalid; recovered with microphone audio"_s,
         u"system.m4a"_s, TrackState::invalid, TrackState::valid, 0},
        {"nothing readable",
         [](MeetingStopFlow& test, MeetingCaptureStopResult& result) {
             test.place(u"truncated.m4a"_s, u"system.m4a"_s);
             test.place(u"bad-header.wav"_s, u"mic.wav"_s);
             QFile::remove(*result.systemRecoveryURL);
             result.systemRecoveryURL.reset();
         },
         QString(), Lifecycle::needsAttention, Journal::TranscriptionState::failed,
         u"No readable meeting audio track was produced"_s, u"system.m4a"_s, TrackState::invalid,
         TrackState::invalid, 0},
        {"unfinished system writer, nothing readable",
         [](MeetingStopFlow& test, MeetingCaptureStopResult& result) {
             test.place(u"bad-header.wav"_s, u"mic.wav"_s);
             QFile::remove(*result.systemRecoveryURL);
             result.systemRecoveryURL.reset();
             result.systemTrackFinalized = false;
         },
         QString(), Lifecycle::needsAttention, Journal::TranscriptionState::failed,
         u"System audio writer did not finish"_s, u"system.m4a"_s, TrackState::invalid, TrackState::invalid, 0},
    };
    int discardsBefore = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        nextMeeting();
        startRecording();
        const QString session = folder();
        const QUuid id = sessionID();
        MeetingCaptureStopResult result = twoTrackStop();
        c.change(*this, result);
        capture.stopResult = result;
        LogCapture log;
        // The completion gets a meeting that no longer records: the flag
        // falls while the session is still held.
        std::optional<bool> sessionHeldWhenRecordingEnded;
        // What the stop left for the completion, before the completion
        // writes its own outcome.
        std::optional<Journal> handedOverJournal;
        const QMetaObject::Connection watch =
            QObject::connect(coordinator.get(), &MeetingCoordinator::isRecordingChanged, [&] {
                if (!coordinator->isRecording() && !sessionHeldWhenRecordingEnded) {
                    sessionHeldWhenRecordingEnded = coordinator->activeSessionJournal().has_value();
                    if (*sessionHeldWhenRecordingEnded)
                        handedOverJournal = journalOnDisk(session);
                }
            });

        stopAndWait();

        QObject::disconnect(watch);
        EXPECT_EQ(sessionHeldWhenRecordingEnded, !c.handedOn.isEmpty());
        const QStringList handed = linesStartingWith(log, u"[MeetingCoordinator] Recording complete: "_s);
        EXPECT_EQ(handed, c.handedOn.isEmpty() ? QStringList()
                                               : QStringList{u"[MeetingCoordinator] Recording complete: "_s + c.handedOn});
        const Journal journal = handedOverJournal.value_or(journalOnDisk(session));
        EXPECT_EQ(journal.lifecycle, c.lifecycle);
        EXPECT_EQ(journal.transcriptionState, c.transcription);
        EXPECT_EQ(journal.lastError, c.lastError);
        EXPECT_EQ(journal.stopTrigger, MeetingStopTrigger::userButton);
        EXPECT_EQ(journal.systemTrack.relativePath, c.systemFile);
        EXPECT_EQ(journal.systemTrack.state, c.systemState);
        ASSERT_TRUE(journal.microphoneTrack.has_value());
        EXPECT_EQ(journal.microphoneTrack->state, c.microphoneState);
        EXPECT_EQ(capture.discardedRecoveryFiles() - discardsBefore, c.discards);
        discardsBefore = capture.discardedRecoveryFiles();
        // Either way the coordinator is done with the session.
        EXPECT_FALSE(coordinator->activeSessionJournal().has_value());
        EXPECT_FALSE(store.isActiveCaptureSession(id));
        EXPECT_FALSE(coordinator->isRecording());
        EXPECT_EQ(coordinator->recordingApp(), std::nullopt);
    }
}

// The crash-safe copy goes only once session.json names the finished track:
// an interrupted stop must still find the copy its journal points to.
TEST_F(MeetingStopFlow, discardsTheCopyOnlyAfterTheJournalNamesTheFinishedTrack) {
    REQUIRE_TOOLS(u"sox"_s, u"ffmpeg"_s);
    startRecording();
    const QString session = folder();
    capture.stopResult = twoTrackStop();
    std::optional<Journal> atDiscard;
    capture.onDiscardRecoveryFile([&] { atDiscard = journalOnDisk(session); });
    stopAndWait();
    ASSERT_TRUE(atDiscard.has_value());
    EXPECT_EQ(atDiscard->lifecycle, Lifecycle::mediaFinalized);
    EXPECT_EQ(atDiscard->systemTrack.state, TrackState::valid);
    EXPECT_EQ(capture.discardedRecoveryFiles(), 1);

    // The track records cannot be written: the copy stays.
    nextMeeting();
    startRecording();
    const QString second = folder();
    capture.stopResult = twoTrackStop();
    capture.stopHold.arm();
    LogCapture log;
    coordinator->stopMeeting(MeetingStopTrigger::userButton);
    // Past the stopping mark, the next journal write is the track records.
    ASSERT_TRUE(spinUntil([&] { return capture.stopHold.isWaiting(); }));
    ASSERT_EQ(journalOnDisk(second).lifecycle, Lifecycle::stopping);
    store.failingJournalWrites = 1;
    // The journal as the stop hands the session to the completion.
    std::optional<Lifecycle> handedOver;
    const QMetaObject::Connection watch =
        QObject::connect(coordinator.get(), &MeetingCoordinator::isRecordingChanged, [&] {
            if (!coordinator->isRecording() && !handedOver)
                handedOver = journalOnDisk(second).lifecycle;
        });
    capture.stopHold.release();
    ASSERT_TRUE(spinUntil([&] { return !coordinator->isSessionBusy(); }));
    QObject::disconnect(watch);
    EXPECT_EQ(capture.discardedRecoveryFiles(), 1);
    EXPECT_TRUE(log.contains(u"[MeetingCoordinator] Keeping system-recovery.wav: the session journal was not updated"_s));
    EXPECT_EQ(handedOver, Lifecycle::stopping);
}

// A microphone writer still open at stop keeps its session out of re-attach
// until it closes; the lift takes the session out of the quarantine before
// it asks for the re-attach, so the re-attach goes through.
TEST_F(MeetingStopFlow, liftsTheQuarantineBeforeTheLateMicrophoneIsReattached) {
    REQUIRE_TOOLS(u"sox"_s, u"ffmpeg"_s);
    startRecording();
    const QString session = folder();
    const QUuid id = sessionID();
    MeetingCaptureStopResult result = twoTrackStop();
    result.micURL.reset();
    const auto writer = std::make_shared<MeetingMicrophoneWriterCompletion>();
    result.pendingMicrophoneWriterClose = writer;
    capture.stopResult = result;
    LogCapture log;

    stopAndWait();

    const QString quarantined = u"[MeetingCoordinator] mic.wav writer still open after Stop — session "_s +
                                sessionText(id) + u" quarantined until it closes"_s;
    const QStringList lines = log.lines();
    const qsizetype handedAt = lines.indexOf(u"[MeetingCoordinator] Recording complete: system=system.m4a, mic=none, "
                                             u"duration: 2.0s"_s);
    ASSERT_GE(handedAt, 0);
    // Handed over after the completion returned.
    EXPECT_GT(lines.indexOf(quarantined), handedAt);
    EXPECT_TRUE(store.isWriterPendingSession(id));
    Journal journal = journalOnDisk(session);
    ASSERT_TRUE(journal.microphoneTrack.has_value());
    EXPECT_EQ(journal.microphoneTrack->state, TrackState::writing);

    // The completion committed the note meanwhile; the writer then closes
    // on its own thread.
    journal.lifecycle = Lifecycle::messageCommitted;
    writeMeetingSessionJournal(journal, session, LinuxFileOps::shared());
    runPostedTasks();
    EXPECT_TRUE(store.isWriterPendingSession(id));
    std::thread closing([&writer] { writer->markClosed(); });
    closing.join();

    const QString lifted =
        u"[MeetingCoordinator] mic.wav writer closed for "_s + sessionText(id) + u"; quarantine lifted, re-attach="_s;
    ASSERT_TRUE(spinUntil([&] { return !linesStartingWith(log, lifted).isEmpty(); }));
    EXPECT_EQ(linesStartingWith(log, lifted), QStringList{lifted + u"reattached"_s});
    EXPECT_FALSE(store.isWriterPendingSession(id));
    EXPECT_EQ(journalOnDisk(session).microphoneTrack->state, TrackState::valid);
}

// A microphone-only recording whose writer is open is left to recovery
// whole: nothing inspected, nothing handed on, nothing discarded.
TEST_F(MeetingStopFlow, defersAMicrophoneOnlyRecordingWithAnOpenWriterToRecovery) {
    REQUIRE_TOOLS(u"sox"_s, u"ffmpeg"_s);
    capture.systemUnavailable = true;
    startRecording();
    const QString session = folder();
    const QUuid id = sessionID();
    MeetingCaptureStopResult result;
    // A microphone-only capture's primary file is the microphone track.
    result.systemURL = place(u"mic.wav"_s, u"mic.wav"_s);
    result.duration = 2;
    result.trackReceipts.system = twoSecondCapturedTrack(false);
    result.trackReceipts.microphone = twoSecondCapturedTrack();
    const auto writer = std::make_shared<MeetingMicrophoneWriterCompletion>();
    result.pendingMicrophoneWriterClose = writer;
    capture.stopResult = result;
    LogCapture log;

    stopAndWait();

    EXPECT_TRUE(linesStartingWith(log, u"[MeetingCoordinator] Recording complete: "_s).isEmpty());
    const Journal journal = journalOnDisk(session);
    EXPECT_EQ(journal.lifecycle, Lifecycle::needsAttention);
    EXPECT_EQ(journal.transcriptionState, Journal::TranscriptionState::pending);
    EXPECT_EQ(journal.lastError,
              u"Microphone writer had not closed at Stop; recovery finalizes it after the writer closes"_s);
    EXPECT_EQ(journal.systemTrack.state, TrackState::unavailable);
    EXPECT_EQ(capture.discardedRecoveryFiles(), 0);
    EXPECT_TRUE(store.isWriterPendingSession(id));
    EXPECT_FALSE(store.isActiveCaptureSession(id));

    // Not committed, so the lift finds nothing to re-attach.
    writer->markClosed();
    const QString lifted = u"[MeetingCoordinator] mic.wav writer closed for "_s + sessionText(id) +
                           u"; quarantine lifted, re-attach=notPending"_s;
    EXPECT_TRUE(spinUntil([&] { return log.contains(lifted); }));
    EXPECT_FALSE(store.isWriterPendingSession(id));
}

// The drain ends 300 s of the injected monotonic clock after the stop began,
// however long the capture stop took.
TEST_F(MeetingStopFlow, drainsThePipelineUntilThreeHundredSecondsAfterTheStopBegan) {
    startRecording();
    FakeMeetingTranscriptionPipeline& drained = pipeline();
    clock.setMonotonicSeconds(5'000);
    capture.stopHold.arm();
    coordinator->stopMeeting(MeetingStopTrigger::userButton);
    ASSERT_TRUE(spinUntil([&] { return capture.stopHold.isWaiting(); }));
    EXPECT_EQ(coordinator->stopTransactionDeadline(), 5'300.0);
    clock.setMonotonicSeconds(5'120);
    EXPECT_EQ(drained.stopCalls, 0);
    capture.stopHold.release();
    ASSERT_TRUE(spinUntil([&] { return !coordinator->isSessionBusy(); }));
    EXPECT_EQ(drained.stopCalls, 1);
    EXPECT_EQ(drained.stopDeadline, 5'300.0);
    EXPECT_EQ(coordinator->stopTransactionDeadline(), std::nullopt);
}

// A capture that stopped by itself (nothing recorded any more): the stop
// still closes the session, with the reason in its journal.
TEST_F(MeetingStopFlow, aStopAfterTheCaptureEndedRecordsThatNothingCameBack) {
    startRecording();
    const QString session = folder();
    capture.capturing = false;
    coordinator->handleCaptureError(AudioCaptureError(AudioCaptureError::Kind::deviceStartFailed));
    LogCapture log;
    stopAndWait();
    EXPECT_TRUE(log.contains(u"[MeetingCoordinator] ScreenCaptureKit not capturing, cleaning up state"_s));
    EXPECT_EQ(capture.stops, 0);
    const Journal journal = journalOnDisk(session);
    EXPECT_EQ(journal.lifecycle, Lifecycle::needsAttention);
    EXPECT_EQ(journal.transcriptionState, Journal::TranscriptionState::failed);
    EXPECT_EQ(journal.lastError, u"Capture stopped without returning its media files"_s);
    EXPECT_FALSE(coordinator->activeSessionJournal().has_value());
    EXPECT_EQ(pipeline().stopCalls, 1);
}

// A capture stop that fails leaves the session for recovery with the
// failure's own text; the drain, the live text and the reset still run.
TEST_F(MeetingStopFlow, aFailedCaptureStopRecordsItsErrorAndStillResets) {
    startRecording();
    const QString session = folder();
    const CaptureError failure(CaptureError::Kind::noAudioFile);
    capture.stopFailure = std::make_exception_ptr(failure);
    LogCapture log;
    stopAndWait();
    EXPECT_EQ(log.countStartingWith(u"[MeetingCoordinator] Failed to stop ScreenCaptureKit: "_s), 1);
    const Journal journal = journalOnDisk(session);
    EXPECT_EQ(journal.lifecycle, Lifecycle::needsAttention);
    EXPECT_EQ(journal.transcriptionState, Journal::TranscriptionState::failed);
    EXPECT_EQ(journal.lastError, failure.userText());
    EXPECT_FALSE(journal.lastError.value_or(QString()).isEmpty());
    EXPECT_EQ(pipeline().stopCalls, 1);
    EXPECT_FALSE(coordinator->isRecording());
    EXPECT_EQ(coordinator->recordingApp(), std::nullopt);
    EXPECT_EQ(detector.recordingStops, 1);
}

// Every request during a stop joins it: the body, the capture stop, the
// track records and the hand-over happen once.
TEST_F(MeetingStopFlow, twoStopsAndAQuitRunTheWholeBodyOnce) {
    REQUIRE_TOOLS(u"sox"_s, u"ffmpeg"_s);
    startRecording();
    capture.stopResult = twoTrackStop();
    capture.stopHold.arm();
    LogCapture log;
    coordinator->stopMeeting(MeetingStopTrigger::userButton);
    ASSERT_TRUE(spinUntil([&] { return capture.stopHold.isWaiting(); }));
    coordinator->stopMeeting(MeetingStopTrigger::menuBar);
    coordinator->cleanup();
    ASSERT_TRUE(spinUntil([&] { return coordinator->startStopActivity().stops() == 3; }));
    capture.stopHold.release();
    ASSERT_TRUE(spinUntil([&] { return !coordinator->isSessionBusy() && coordinator->startStopActivity().stops() == 0; }));
    EXPECT_EQ(capture.stops, 1);
    EXPECT_EQ(log.countStartingWith(u"[MeetingCoordinator] Stopping ScreenCaptureKit"_s), 1);
    EXPECT_EQ(log.countStartingWith(u"[MeetingCoordinator] Recording complete: "_s), 1);
    EXPECT_EQ(capture.discardedRecoveryFiles(), 1);
    EXPECT_EQ(pipeline().stopCalls, 1);
}

namespace {

// The coordinator over the system's own sleep hold, on a logind of the
// test's own on a private bus.
class MeetingStopSleepHold : public StopFixture {
protected:
    MeetingStopSleepHold() {
        if (!service.registerObject(u"/org/freedesktop/login1"_s, &logind, QDBusConnection::ExportAllSlots) ||
            !service.registerService(u"org.freedesktop.login1"_s))
            throw std::runtime_error("cannot serve the fake logind");
        rebuild(hold, nullptr);
    }
    ~MeetingStopSleepHold() override {
        // The stop transaction's end releases the hold it refers to.
        capture.stopHold.release();
        spinUntil([&] { return !coordinator->isSessionBusy(); });
        rebuild(sleep, nullptr);
        QDBusConnection::disconnectFromBus(u"meeting-logind-service"_s);
        QDBusConnection::disconnectFromBus(u"meeting-logind-client"_s);
    }

    PrivateDBus bus;
    QDBusConnection service = QDBusConnection::connectToBus(bus.address(), u"meeting-logind-service"_s);
    QDBusConnection client = QDBusConnection::connectToBus(bus.address(), u"meeting-logind-client"_s);
    FakeLogind logind;
    LogindSleepInhibitor inhibitor {client};
    InhibitorIdleSystemSleepHold hold {inhibitor, {clock, clock}};
};

} // namespace

// Idle sleep is held off for the whole stop, and let go when it ends.
TEST_F(MeetingStopSleepHold, holdsIdleSleepOffWhileTheStopRunsAndReleasesIt) {
    startRecording();
    EXPECT_FALSE(hold.isHeld());
    capture.stopHold.arm();
    coordinator->stopMeeting(MeetingStopTrigger::userButton);
    ASSERT_TRUE(spinUntil([&] { return capture.stopHold.isWaiting(); }));
    EXPECT_TRUE(hold.isHeld());
    ASSERT_TRUE(spinUntil([&] { return logind.readEnd >= 0; }));
    EXPECT_EQ(logind.arguments.value(0), u"idle"_s);
    EXPECT_EQ(logind.arguments.value(3), u"block"_s);
    // Let the lock reach the hold; it must stay taken while the stop waits.
    runPostedTasks();
    EXPECT_FALSE(logind.released());

    capture.stopHold.release();
    ASSERT_TRUE(spinUntil([&] { return !coordinator->isSessionBusy(); }));
    EXPECT_FALSE(hold.isHeld());
    EXPECT_TRUE(spinUntil([&] { return logind.released(); }));
}

namespace {

// The coordinator with the program's own cues, played on a private sound
// server whose null sink the test listens to.
class MeetingStopCue : public StopFixture {
protected:
    void SetUp() override {
        REQUIRE_TOOLS(u"sox"_s, u"parec"_s, u"pulseaudio"_s);
        daemon = std::make_unique<PrivatePulseAudio>(QStringList{u"module-null-sink sink_name=speakers"_s});
        devices = std::make_unique<PulseAudioDevices>(daemon->server());
        ASSERT_TRUE(spinUntil([&] { return devices->snapshot().reachable && devices->snapshot().defaultSinkId != 0; }));
        players = std::make_unique<PulseCuePlayers>(*devices);
        ASSERT_TRUE(QDir().mkpath(resources.file(u"data/sounds"_s)));
        ASSERT_TRUE(runTrackTool(u"sox"_s, {u"-n"_s, u"-r"_s, u"48000"_s, u"-c"_s, u"1"_s, u"-b"_s, u"16"_s,
                                       resources.file(u"data/sounds/record-end.wav"_s), u"synth"_s, u"0.3"_s,
                                       u"sine"_s, u"660"_s}));
        sounds = std::make_unique<SoundManager>(SoundManager::Services{
            *devices, *devices, *players, ResourceLocator(resources.path()), LinuxFileOps::shared(),
            resources.file(u"state/output-mute-recovery.json"_s), SystemClock::shared(), QtTimerSource::shared()});
        sounds->preloadSounds();
        rebuild(sleep, sounds.get());
        coordinator->configure();
        monitor = std::make_unique<PulseSinkMonitor>(*daemon, u"speakers"_s);
    }
    void TearDown() override {
        spinUntil([&] { return !coordinator->isSessionBusy(); });
        rebuild(sleep, nullptr);
        monitor.reset();
        sounds.reset();
    }

    TempDir resources;
    std::unique_ptr<PrivatePulseAudio> daemon;
    std::unique_ptr<PulseAudioDevices> devices;
    std::unique_ptr<PulseCuePlayers> players;
    std::unique_ptr<SoundManager> sounds;
    std::unique_ptr<PulseSinkMonitor> monitor;
};

} // namespace

// The end cue sounds when a recorded meeting stops with effects on, and
// never with effects off or when nothing was being recorded any more.
TEST_F(MeetingStopCue, soundsTheEndCueOnlyForARecordedMeetingWithEffectsOn) {
    struct Case {
        const char* name;
        bool effects;
        bool stillRecording;
        bool heard;
    };
    // Silent cases first: a cue still trailing in the monitor would be heard
    // by the next case.
    const Case cases[] = {
        {"effects off", false, true, false},
        {"nothing recorded", true, false, false},
        {"recorded, effects on", true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clock.setNowSeconds(clock.nowSeconds() + 3600);
        appState.soundEffects = c.effects;
        startRecording();
        if (!c.stillRecording) {
            capture.capturing = false;
            coordinator->handleCaptureError(AudioCaptureError(AudioCaptureError::Kind::deviceStartFailed));
        }
        const qint64 mark = monitor->frames();
        coordinator->stopMeeting(MeetingStopTrigger::userButton);
        ASSERT_TRUE(stopped());
        if (c.heard) {
            EXPECT_TRUE(spinUntil([&] { return monitor->soundSince(mark); }));
        } else {
            runPostedTasks();
            // Longer than the cue and the monitor's latency together.
            ASSERT_TRUE(monitor->waitForSinkTime(1.0));
            EXPECT_FALSE(monitor->soundSince(mark));
        }
    }
}
