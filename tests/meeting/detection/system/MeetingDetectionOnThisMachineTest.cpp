// The meeting detector over the program's evidence capture on this machine:
// its timers and time-outs on a fake clock that the test moves on, its
// captures real ones of the watcher, the display and the sound server, and
// the watcher, polling on the same clock, as its workspace.

#include "meeting/detection/MeetingDetectionService.h"

#include "meeting/ScreenRecordingPermissionCache.h"

#include "SystemEvidenceRig.h"
#include "fakes/meeting/FakeMeetingWindows.h"
#include "support/LogCapture.h"
#include "support/PrintTo.h"

#include <QList>

using namespace Qt::Literals::StringLiterals;

namespace system_meeting_evidence_test {
namespace {

struct EndedMeeting {
    MeetingApp app;
    MeetingStopTrigger trigger;
    bool operator==(const EndedMeeting&) const = default;
};

void PrintTo(const EndedMeeting& ended, std::ostream* os) {
    *os << rawText(ended.app).toStdString() << " (" << static_cast<int>(ended.trigger) << ")";
}

class MeetingDetectionOnThisMachine : public SystemEvidenceRig {
protected:
    MeetingDetectionOnThisMachine() {
        ScreenRecordingPermissionCache::shared().resetForTesting();
        m_clock.setMonotonicSeconds(1000.0);
    }

    ~MeetingDetectionOnThisMachine() override {
        m_detector.reset();
        m_detectorCollector.reset();
        ScreenRecordingPermissionCache::shared().resetForTesting();
    }

    // The detector over the program's capture of the rigs started so far,
    // with the coordinator's hooks recorded; its settings' first value
    // arrives before this returns.
    void makeDetector() {
        m_detectorCollector = std::make_unique<MeetingEvidenceCollector>(m_clock, m_clock);
        m_detector = std::make_unique<MeetingDetectionService>(MeetingDetectionService::Services {
            m_settings, m_clock, m_clock, *m_detectorCollector, systemCapture(), m_watcher.get(), nullptr,
            ApplicationIdentifiers::kOwn.toString(), [] { return false; }});
        m_detector->onMeetingDetected = [this](MeetingApp app) { m_detected.append(app); };
        m_detector->onMeetingEnded = [this](MeetingApp app, MeetingStopTrigger trigger) {
            m_ended.append({app, trigger});
        };
        m_detector->isAppRecording = [] { return false; };
        settle();
    }

    // Runs the event loop until no check of the detector is under way for
    // a few turns in a row (a task posts the next one).
    void settle() {
        int quietTurns = 0;
        ASSERT_TRUE(spinUntil([&] {
            QCoreApplication::processEvents();
            quietTurns = m_detector->isCheckInFlight() ? 0 : quietTurns + 1;
            return quietTurns >= 5;
        }));
    }

    void advance(double seconds) {
        m_clock.advance(seconds);
        settle();
    }

    // Moves the clock on a step at a time until `done` holds; false when it
    // does not within the hang bound of real time.
    bool advanceUntil(const std::function<bool()>& done, double step) {
        QDeadlineTimer deadline(kHangBound);
        while (!done() && !deadline.hasExpired()) {
            advance(step);
            if (::testing::Test::HasFatalFailure())
                return false;
        }
        return done();
    }

    FakeMeetingRecordingSettings m_settings;
    std::unique_ptr<MeetingEvidenceCollector> m_detectorCollector;
    std::unique_ptr<MeetingDetectionService> m_detector;
    QList<MeetingApp> m_detected;
    QList<EndedMeeting> m_ended;
    LogCapture m_log;
};

// A Teams call is detected from its window; once the recording runs and
// Teams retitles the window as ended, the fifth monitor tick that sees the
// ended title, and none before it, ends the meeting.
TEST_F(MeetingDetectionOnThisMachine, aRecordedTeamsCallEndsFiveMonitorTicksAfterItsWindowSaysEnded) {
    REQUIRE_TOOLS(u"Xvfb"_s, u"openbox"_s);
    ASSERT_NO_FATAL_FAILURE(startDisplay());
    m_settings.zoom = false;
    m_settings.googleMeet = false;
    const quint32 teams = startApplication(u"teams"_s);
    const xcb_window_t call = window(teams, "Teams", u"Call with Ana | Microsoft Teams"_s);
    ASSERT_NO_FATAL_FAILURE(makeDetector());
    ASSERT_TRUE(advanceUntil([&] { return !m_detected.isEmpty(); }, 2.0));
    EXPECT_EQ(m_detected, QList<MeetingApp> {MeetingApp::teams});
    EXPECT_TRUE(m_log.contains(u"[MeetingDetector] Meeting detected: Microsoft Teams"_s));

    m_detector->recordingDidStart(MeetingApp::teams, m_detector->appDetectionState());
    ASSERT_NO_FATAL_FAILURE(settle());
    ASSERT_TRUE(m_detector->teamsMeetingEndState());
    EXPECT_TRUE(m_detector->teamsMeetingEndState()->hasObservedActiveMeeting);

    m_client->setText(call, "_NET_WM_NAME", "UTF8_STRING", "Meeting ended | Microsoft Teams");
    for (int tick = 1; tick <= 4; ++tick) {
        ASSERT_NO_FATAL_FAILURE(advance(MeetingDetectionService::kRecordingMonitorInterval));
        ASSERT_TRUE(m_detector->teamsMeetingEndState());
        EXPECT_EQ(m_detector->teamsMeetingEndState()->consecutiveEndedPolls, tick);
    }
    EXPECT_TRUE(m_ended.isEmpty());
    ASSERT_NO_FATAL_FAILURE(advance(MeetingDetectionService::kRecordingMonitorInterval));
    EXPECT_EQ(m_ended, (QList<EndedMeeting> {{MeetingApp::teams, MeetingStopTrigger::pollingAutoStop}}));
    EXPECT_TRUE(m_log.contains(u"[MeetingDetector] Teams end check evidence=endedMeeting endedPolls=5/5"_s));
    EXPECT_EQ(m_detected, QList<MeetingApp> {MeetingApp::teams});
}

// Zoom with its meeting helper is reported once however many polls see it;
// the helper's exit while Zoom records ends the meeting as the app's exit.
// The helper's name holds "CptHost" but is this run's own. Other tests of
// this machine run and end helpers of that name, which the detector counts
// as well: where the watcher saw one come or go, only what holds whatever
// they did is checked.
TEST_F(MeetingDetectionOnThisMachine, aZoomMeetingIsReportedOnceAndItsHelpersExitEndsTheRecording) {
    m_settings.teams = false;
    m_settings.googleMeet = false;
    startApplication(u"zoom"_s);
    QProcess& helper = start(u"sleep"_s, u"CptHost-"_s + QString::number(::getpid()), {u"600"_s});
    const qint32 helperPid = static_cast<qint32>(helper.processId());
    int otherHelperEvents = 0;
    const auto note = [&](const MeetingEvidenceApplication& application) {
        if (application.processID != helperPid && application.localizedName &&
            KnownCommunicationApps::namesZoomMeetingProcess(*application.localizedName))
            ++otherHelperEvents;
    };
    QObject::connect(m_watcher.get(), &ProcApplicationWatcher::applicationLaunched, m_watcher.get(), note);
    QObject::connect(m_watcher.get(), &ProcApplicationWatcher::applicationTerminated, m_watcher.get(), note);
    ASSERT_NO_FATAL_FAILURE(makeDetector());
    ASSERT_TRUE(advanceUntil([&] { return !m_detected.isEmpty(); }, 1.0));
    for (int poll = 0; poll < 3; ++poll)
        ASSERT_NO_FATAL_FAILURE(advance(m_settings.interval));
    EXPECT_TRUE(std::ranges::all_of(m_detected, [](MeetingApp app) { return app == MeetingApp::zoom; }));
    if (otherHelperEvents == 0) {
        EXPECT_EQ(m_detected, QList<MeetingApp> {MeetingApp::zoom});
        EXPECT_EQ(m_detector->detectionState(), MeetingDetectionState::meetingActive(MeetingApp::zoom));
    }

    m_detector->recordingDidStart(MeetingApp::zoom, m_detector->appDetectionState());
    ASSERT_NO_FATAL_FAILURE(settle());
    if (otherHelperEvents == 0) {
        EXPECT_TRUE(m_ended.isEmpty());
    }
    ASSERT_NO_FATAL_FAILURE(stop(helper));
    // The watcher's next poll, a second on, sees the helper gone: well
    // before the recording monitor's first tick.
    ASSERT_TRUE(advanceUntil([&] { return !m_ended.isEmpty(); }, 0.5));
    EXPECT_TRUE(std::ranges::all_of(m_ended, [](const EndedMeeting& ended) {
        return ended == EndedMeeting {MeetingApp::zoom, MeetingStopTrigger::meetingAppExit};
    }));
    if (otherHelperEvents == 0) {
        EXPECT_EQ(m_ended, (QList<EndedMeeting> {{MeetingApp::zoom, MeetingStopTrigger::meetingAppExit}}));
    }
    EXPECT_TRUE(m_log.contains(u"[MeetingDetector] Auto-stopping recording because Zoom meeting ended"_s));
}

// Two hundred shell commands, run by a copy of the shell while the detector
// polls and the watcher watches, are no applications: no event of the
// watcher names them, so no snapshot is outdated by them. Another test's
// application may still launch meanwhile; only then may a snapshot be
// outdated, and never by more than such events.
TEST_F(MeetingDetectionOnThisMachine, shellCommandsDuringCapturesOutdateNoSnapshot) {
    REQUIRE_TOOLS(u"sh"_s);
    m_settings.genericMic = true;
    std::vector<MeetingEvidenceApplication> events;
    const auto note = [&events](const MeetingEvidenceApplication& application) { events.push_back(application); };
    QObject::connect(m_watcher.get(), &ProcApplicationWatcher::applicationLaunched, m_watcher.get(), note);
    QObject::connect(m_watcher.get(), &ProcApplicationWatcher::applicationTerminated, m_watcher.get(), note);
    ASSERT_NO_FATAL_FAILURE(makeDetector());
    ASSERT_TRUE(m_detector->isMonitoring());

    const QString shell = uniqueName(u"sysevidence-shell"_s);
    auto loop = std::make_unique<QProcess>();
    // Counts its commands, then waits until the test closes its input, so
    // that it never ends while the detector polls.
    loop->start(copyOf(u"sh"_s, shell),
                {u"-c"_s, u"i=0; while [ \"$i\" -lt 200 ]; do \"$0\" -c true; i=$((i+1)); done; echo \"$i\"; read x"_s,
                 copyOf(u"sh"_s, shell)});
    ASSERT_TRUE(loop->waitForStarted(kHangBoundMs));
    const qint32 loopPid = static_cast<qint32>(loop->processId());
    const int pollsBefore = m_detector->detectionDiagnostics().evaluatedPolls;
    ASSERT_TRUE(advanceUntil([&] { return loop->canReadLine(); }, 1.0));
    EXPECT_EQ(loop->readLine().trimmed(), "200");
    ASSERT_NO_FATAL_FAILURE(advance(m_settings.interval));
    loop->closeWriteChannel();
    ASSERT_TRUE(loop->waitForFinished(kHangBoundMs));

    EXPECT_GT(m_detector->detectionDiagnostics().evaluatedPolls, pollsBefore);
    EXPECT_TRUE(std::ranges::none_of(events, [&](const MeetingEvidenceApplication& application) {
        return application.processID == loopPid || application.localizedName == shell;
    }));
    const int outdated = m_log.countStartingWith(u"[MeetingDetector] snapshot outdated"_s);
    EXPECT_LE(outdated, static_cast<int>(events.size()));
    if (events.empty()) {
        EXPECT_EQ(outdated, 0);
        EXPECT_EQ(m_detector->staleEvidenceRecollects(), 0);
        EXPECT_EQ(m_detector->droppedEvidenceRounds(), 0);
    }
}

} // namespace
} // namespace system_meeting_evidence_test
