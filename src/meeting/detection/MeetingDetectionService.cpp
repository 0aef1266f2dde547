/*
 * Keeps meeting detection switched on or off and follows a recording until its meeting ends. The
 * enabled setting and the cached screen recording permission choose between full polling and a
 * poll of the microphone fallback alone; workspace events and timers then queue coroutines on the
 * event loop. Captures are awaited, so the detector can change or be destroyed meanwhile: a weak
 * pointer to `m_lifetime` shows whether it still exists, and generation counters show whether an
 * answer is still current. During a recording, a separate monitor looks for the end of Zoom and
 * Teams meetings and reports it through `onMeetingEnded`.
 */
#include "meeting/detection/MeetingDetectionService.h"

#include "core/Log.h"
#include "meeting/ScreenRecordingPermissionCache.h"
#include "meeting/detection/KnownCommunicationApps.h"
#include "meeting/detection/MeetingDetectionPermissionHint.h"
#include "meeting/detection/MeetingTitleRules.h"
#include "meeting/detection/MeetingWindows.h"
#include "meeting/detection/MeetingWorkspace.h"
#include "platform/testhost/TestHost.h"

#include <QPointer>

#include <chrono>
#include <cmath>
#include <exception>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr QStringView kDetectorTag = u"MeetingDetector";

// The fallback reads the same settings object as the detector.
class DetectorFallbackSettings final : public MicFallbackSettings {
public:
    // Keeps a reference and forwards every call, so a changed setting shows at the next read and
    // there is no copy to refresh. The settings object must outlive this one.
    explicit DetectorFallbackSettings(const MeetingRecordingSettings& settings) : m_settings(settings) {}
    bool isEnabled() const override { return m_settings.isEnabled(); }
    bool detectGoogleMeet() const override { return m_settings.detectGoogleMeet(); }
    bool detectTeams() const override { return m_settings.detectTeams(); }
    double detectionInterval() const override { return m_settings.detectionInterval(); }

private:
    const MeetingRecordingSettings& m_settings;
};

QList<MicFallbackBrowser> fallbackBrowsers() {
    QList<MicFallbackBrowser> browsers;
    for (const KnownCommunicationApps::Browser& browser : KnownCommunicationApps::browsers())
        browsers.append({browser.bundleIdentifier, browser.ownerNameFragments});
    return browsers;
}

// A timer's period from a setting in seconds: a value that is no positive
// number keeps the default, so a garbled setting never makes a busy loop.
std::chrono::milliseconds timerPeriod(double seconds, double fallback) {
    // Rejects NaN and infinity as well as zero and negative values; a plain comparison with zero
    // would let NaN through, since comparisons with NaN are false.
    if (!std::isfinite(seconds) || seconds <= 0)
        seconds = fallback;
    // The cap is one day in milliseconds and also keeps the rounding below within integer range.
    const double milliseconds = std::min(seconds * 1000.0, 86'400'000.0);
    // At least one millisecond, because a tiny positive setting can round to zero: 2.0 s gives
    // 2000 ms, while 0.0001 s is 0.1 ms, rounds to 0 and becomes 1 ms.
    return std::chrono::milliseconds(std::max<qint64>(1, std::llround(milliseconds)));
}

bool isKnownMeetingAppBundle(const QString& bundleID) {
    // The values are spelled out by hand, so a new `MeetingApp` has to be added here too, or
    // `appDidLaunch` and `appDidTerminate` will not recognise its bundle identifiers.
    for (MeetingApp app : {MeetingApp::zoom, MeetingApp::teams, MeetingApp::googleMeet, MeetingApp::other}) {
        if (meetingAppBundleIdentifiers(app).contains(bundleID))
            return true;
    }
    return false;
}

} // namespace

// What the microphone fallback reads and changes of the detector.
class MeetingDetectionService::FallbackHooks final : public MicFallbackDetectorHooks {
public:
    // Runs from the detector's own initialiser list, so the reference may be stored here but
    // nothing should be read through it yet.
    explicit FallbackHooks(MeetingDetectionService& detector) : m_detector(detector) {}

    bool isRecording() const override { return m_detector.m_state.kind == MeetingDetectionState::Kind::recording; }
    bool isOtherMeetingActive() const override { return m_detector.m_state.isMeetingActive(MeetingApp::other); }
    void endOtherMeeting() override {
        m_detector.setState(MeetingDetectionState::idle());
        m_detector.setDetectedApp(std::nullopt);
    }
    void reportOtherMeeting() override { m_detector.reportOtherMeeting(); }
    MeetingAppDetectionState& appDetectionState() override { return m_detector.m_shared; }
    bool isAppRecording() const override { return m_detector.appIsRecording(); }
    // This query and the next two go through callbacks that may be unset; an unset callback counts
    // as "no".
    bool isMeetingLifecycleActive() const override {
        const MeetingDetector& detector = m_detector;
        return detector.isMeetingLifecycleActive && detector.isMeetingLifecycleActive();
    }
    bool hasRecordedMeetingBefore() const override {
        return m_detector.recordedMeetingQuery && m_detector.recordedMeetingQuery();
    }
    bool isLibraryAvailable() const override {
        return m_detector.libraryAvailableQuery && m_detector.libraryAvailableQuery();
    }
    // The window counts come from the full capture that the snapshot carries along in `source`. A
    // snapshot without one is still recorded as a poll, just without counts.
    void recordMicFallbackDetection(double now, const MicFallbackSnapshot& snapshot) override {
        m_detector.m_detectionDiagnostics.recordEvaluatedPoll(
            MeetingDetectionDiagnostics::Outcome::micFallback, now,
            snapshot.source ? snapshot.source->onScreenWindowCounts : std::nullopt);
    }
    bool hasMicFallbackTimer() const override { return m_detector.hasMicFallbackTimer(); }
    bool isMonitoring() const override { return m_detector.m_isMonitoring; }
    // Changes whenever `invalidateEvidence` runs. Reading it before and after a capture shows
    // whether an event has made that capture out of date.
    quint64 evidenceGeneration() const override { return m_detector.m_evidenceGeneration; }
    QCoro::Task<std::optional<MicFallbackSnapshot>> collectMicFallbackEvidence(MicFallbackRequest request) override {
        MeetingEvidenceRequest evidence;
        evidence.screenRecordingPreflight = request.screenRecordingPreflight;
        evidence.micProcessHosts = request.micProcessHosts;
        evidence.browserNames = request.browserNames;
        // Taken before the await, because `m_detector` may be dangling once the coroutine resumes.
        // The weak pointer lives in the coroutine's own frame, so it can be tested without
        // touching the detector.
        const std::weak_ptr<int> alive = m_detector.m_lifetime;
        std::optional<MeetingEvidenceSnapshot> snapshot = co_await m_detector.collect(std::move(evidence));
        // A detector that has gone and a capture that failed give the same empty answer, so the
        // caller has one case to handle.
        if (alive.expired() || !snapshot)
            co_return std::nullopt;
        // The capture is moved into shared ownership first and the fields are then read from
        // there, as `*snapshot` has been moved from by that point. Passing `source` along keeps
        // the whole capture available to `recordMicFallbackDetection`.
        auto source = std::make_shared<const MeetingEvidenceSnapshot>(std::move(*snapshot));
        co_return MicFallbackSnapshot{source->capturedAt, source->screenRecordingPreflight, source->micProcesses,
                                      source->runningBrowserNamesByBundleIdentifier, source};
    }

private:
    MeetingDetectionService& m_detector;
};

// Members are initialised in the order the class declares them, not in the order written here, so
// `m_services` must be declared ahead of `m_fallbackSettings`, which reads it.
MeetingDetectionService::MeetingDetectionService(Services services, QObject* parent)
    : MeetingDetector(parent), m_services(std::move(services)),
      m_fallbackSettings(std::make_unique<DetectorFallbackSettings>(m_services.settings)),
      m_fallbackHooks(std::make_unique<FallbackHooks>(*this)) {
    // Created in the body because it is handed the hooks and settings objects, which must both
    // exist by then.
    m_fallback = std::make_unique<MeetingMicrophoneFallback>(*m_fallbackHooks, *m_fallbackSettings, m_services.clock,
                                                             fallbackBrowsers());
    connect(&m_services.settings, &MeetingRecordingSettings::isEnabledChanged, this,
            &MeetingDetectionService::applyIsEnabled);
    // The switch's current value arrives like its changes, on the event loop.
    QMetaObject::invokeMethod(this, &MeetingDetectionService::applyIsEnabled, Qt::QueuedConnection);
}

// Disconnects while the object is still whole. Qt would also cut the connections in the QObject
// destructor, but by then the members that the slots use are already destroyed.
MeetingDetectionService::~MeetingDetectionService() {
    for (const QMetaObject::Connection& observer : m_workspaceObservers)
        disconnect(observer);
}

// Serves both the queued first call and later changes. Repeated calls with the setting on do no
// harm, since `startMonitoring` returns when monitoring already runs.
void MeetingDetectionService::applyIsEnabled() {
    if (m_services.settings.isEnabled()) {
        startMonitoring();
        return;
    }
    // Passing false also drops the fallback's holds, unlike the switch to microphone polling after
    // a denied permission, which keeps them.
    stopMonitoring(false);
    if (m_services.hint)
        m_services.hint->dismissHint();
}

// An injected query takes precedence over the general check, so a caller can decide the answer
// either way. When it says yes, no polling timer is started.
bool MeetingDetectionService::hostedByTestRunner() const {
    return m_services.hostedByTestRunner ? m_services.hostedByTestRunner() : isHostedByTestRunner();
}

// --- Published state ---------------------------------------------------------------------

void MeetingDetectionService::setState(const MeetingDetectionState& state) {
    // Setting an equal value emits nothing. On a real change the member is written before the
    // signal, so a slot that reads the state back sees the new value; the two setters below work
    // the same way.
    if (m_state == state)
        return;
    m_state = state;
    Q_EMIT stateChanged();
}

void MeetingDetectionService::setDetectedApp(std::optional<MeetingApp> app) {
    if (m_detectedApp == app)
        return;
    m_detectedApp = app;
    Q_EMIT detectedAppChanged();
}

void MeetingDetectionService::setMonitoring(bool monitoring) {
    if (m_isMonitoring == monitoring)
        return;
    m_isMonitoring = monitoring;
    Q_EMIT isMonitoringChanged();
}

// The resting state depends on whether monitoring runs, so this has to be called after
// `m_isMonitoring` has its final value.
void MeetingDetectionService::settleState() {
    setState(m_isMonitoring ? MeetingDetectionState::monitoring() : MeetingDetectionState::idle());
}

// The key depends on `m_shared` as well as on the app, so the same app can give another key once
// the remembered browser or application has changed.
QString MeetingDetectionService::meetingSessionKey(MeetingApp app) const {
    return meetingAppCaptureBundleIdentifier(app, m_shared);
}

void MeetingDetectionService::prepareUnnamedMeeting(const QString& name) {
    m_shared.prepareUnnamedMeeting(name);
}

// --- Monitoring on and off ----------------------------------------------------------------

void MeetingDetectionService::startMonitoring() {
    // A second start would replace the polling timer and queue an extra check, so a running
    // monitor is left alone.
    if (!m_services.settings.isEnabled() || m_isMonitoring)
        return;
    switch (ScreenRecordingPermissionCache::shared().state()) {
    case ScreenRecordingPermissionCache::State::unknown:
        logLine(kDetectorTag, u"ℹ️ Screen recording permission cache not initialized, proceeding with detection"_s);
        logLine(kDetectorTag, u"ℹ️ Permission will be checked when recording starts"_s);
        break;
    // `m_isMonitoring` stays false on this path, which is what `startMicFallbackPolling` requires.
    // The flag set here lets `diagnosticsSummary` tell blocked monitoring from monitoring that is
    // merely off.
    case ScreenRecordingPermissionCache::State::denied:
        m_monitoringBlockedByPermission = true;
        logLine(kDetectorTag, u"⚠️ Screen recording permission not granted (from cache), skipping detection"_s);
        logLine(kDetectorTag, u"ℹ️ Detection will start automatically after permission is granted"_s);
        if (m_services.hint)
            m_services.hint->observeScreenRecordingPermission(false);
        startMicFallbackPolling();
        return;
    case ScreenRecordingPermissionCache::State::granted:
        logLine(kDetectorTag, u"✅ Screen recording permission granted (from cache)"_s);
        if (m_services.hint)
            m_services.hint->observeScreenRecordingPermission(true);
        break;
    }

    setMonitoring(true);
    m_monitoringBlockedByPermission = false;
    setState(MeetingDetectionState::monitoring());
    // Full monitoring and the microphone-only timer exclude each other: it is dropped here, and
    // `startMicFallbackPolling` refuses to create it while `m_isMonitoring` is set.
    m_micFallbackTimer.reset();

    // Comes after the state changes, so under a test host the detector reports that it is
    // monitoring although no timer runs and no workspace event is observed.
    if (hostedByTestRunner()) {
        logSkippedUnderTestHost(u"meeting detection polling");
        return;
    }
    observeWorkspaceApps();
    // The interval is read once, when the timer is made. Its callback only queues a check, so the
    // timer itself never waits for a capture.
    m_pollingTimer = m_services.timers.repeating(timerPeriod(m_services.settings.detectionInterval(), 2.0), this,
                                                 [this] { startTask(&MeetingDetectionService::checkForMeeting); });
    // The first check is queued at once; otherwise a meeting already under way would go unnoticed
    // for a whole interval.
    startTask(&MeetingDetectionService::checkForMeeting);
    logLine(kDetectorTag, u"Started monitoring with event-driven detection"_s);
}

void MeetingDetectionService::startMicFallbackPolling() {
    // The timer is part of the guard because this can be reached again while the permission stays
    // denied; a running timer then keeps its rhythm.
    if (!m_services.settings.isEnabled() || m_isMonitoring || m_micFallbackTimer)
        return;
    if (hostedByTestRunner()) {
        logSkippedUnderTestHost(u"microphone fallback polling");
        return;
    }
    // The fallback's captures read the running browsers.
    if (m_services.workspace)
        m_services.workspace->ensureWatching();
    m_micFallbackTimer =
        m_services.timers.repeating(timerPeriod(m_services.settings.detectionInterval(), 2.0), this, [this] {
            startTask([](MeetingDetectionService& detector) { return detector.m_fallback->runMicFallbackCheck(); });
        });
    logLine(kDetectorTag, u"Detection blocked by the permission cache; microphone fallback polling only"_s);
}

// Handles a granted permission as well as a denied one. An unknown state changes nothing and is
// not passed to the hint.
void MeetingDetectionService::handlePermissionCacheDenied() {
    const ScreenRecordingPermissionCache::State cache = ScreenRecordingPermissionCache::shared().state();
    if (cache == ScreenRecordingPermissionCache::State::unknown)
        return;
    const bool granted = cache == ScreenRecordingPermissionCache::State::granted;
    if (m_services.hint)
        m_services.hint->observeScreenRecordingPermission(granted);
    if (granted) {
        startMonitoring();
        return;
    }
    if (!m_services.settings.isEnabled() || !m_isMonitoring)
        return;
    // Stopping now would set the state to idle in the middle of a recording. The switch is only
    // noted, and `recordingDidStop` carries it out.
    if (m_state.kind == MeetingDetectionState::Kind::recording) {
        m_micFallbackSwitchPendingRecordingEnd = true;
        logLine(kDetectorTag, u"Permission cache denied during a recording; stopping monitoring after it ends"_s);
        return;
    }
    // The order matters: `startMicFallbackPolling` returns early while `m_isMonitoring` is set,
    // and `stopMonitoring` would drop a microphone timer created before it.
    stopMonitoring(true);
    startMicFallbackPolling();
}

// Clears what detection has gathered, for both the full and the microphone-only mode. With
// `keepMicFallbackHolds` true the fallback's holds survive, so a change of mode need not start
// them afresh. The recording monitor's timer is not touched here.
void MeetingDetectionService::stopMonitoring(bool keepMicFallbackHolds) {
    for (const QMetaObject::Connection& observer : m_workspaceObservers)
        disconnect(observer);
    m_workspaceObservers.clear();
    m_pollingTimer.reset();
    m_micFallbackTimer.reset();
    m_micFallbackSwitchPendingRecordingEnd = false;
    m_fallback->resetTracker(keepMicFallbackHolds);
    setMonitoring(false);
    m_monitoringBlockedByPermission = false;
    setState(MeetingDetectionState::idle());
    setDetectedApp(std::nullopt);
    m_shared.googleMeetBrowserBundleIdentifier.reset();
    logLine(kDetectorTag, u"Stopped monitoring"_s);
}

// --- Workspace events ---------------------------------------------------------------------

void MeetingDetectionService::observeWorkspaceApps() {
    if (!m_services.workspace)
        return;
    // The old connections go first: overwriting the list would lose their handles, leave them
    // connected and make each event arrive twice.
    for (const QMetaObject::Connection& observer : m_workspaceObservers)
        disconnect(observer);
    m_workspaceObservers = {
        connect(m_services.workspace, &MeetingWorkspace::applicationLaunched, this,
                &MeetingDetectionService::appDidLaunch),
        connect(m_services.workspace, &MeetingWorkspace::applicationTerminated, this,
                &MeetingDetectionService::appDidTerminate),
    };
    m_services.workspace->ensureWatching();
}

void MeetingDetectionService::appDidLaunch(const MeetingEvidenceApplication& application) {
    // Comes before any check is queued, so that a capture begun before the launch already counts
    // as out of date.
    invalidateEvidence(u"app_launched");
    if (application.bundleIdentifier && isKnownMeetingAppBundle(*application.bundleIdentifier)) {
        logLine(kDetectorTag, u"Meeting app launched: "_s + *application.bundleIdentifier);
        scheduleLaunchCheck();
    }
    // Judged by process name and checked without the launch delay. Both branches can apply to one
    // application, which then gets an immediate check and a delayed one.
    if (application.localizedName && KnownCommunicationApps::namesZoomMeetingProcess(*application.localizedName)) {
        logLine(kDetectorTag, u"Zoom meeting process detected: "_s + *application.localizedName);
        startTask(&MeetingDetectionService::checkForMeeting);
    }
}

void MeetingDetectionService::scheduleLaunchCheck() {
    // A launched app needs a moment to open its windows; the handle is
    // dropped once it fired, and goes with the detector.
    auto fired = std::make_shared<TimerSource::Timer*>(nullptr);
    // The callback has to exist before the timer it belongs to, so it receives the timer's address
    // through the shared `fired` slot, filled in once the timer has been created.
    std::unique_ptr<TimerSource::Timer> timer = m_services.timers.singleShot(
        timerPeriod(kLaunchCheckDelay, kLaunchCheckDelay), this, [this, fired] {
            // This pointer serves only to find the matching entry in `m_launchChecks` and is never
            // dereferenced.
            const TimerSource::Timer* done = *fired;
            QMetaObject::invokeMethod(
                this,
                [this, done] {
                    // Erased from a queued call because destroying the timer inside its own
                    // callback would destroy the callable that is still running.
                    std::erase_if(m_launchChecks, [done](const auto& held) { return held.get() == done; });
                },
                Qt::QueuedConnection);
            startTask(&MeetingDetectionService::checkForMeeting);
        });
    *fired = timer.get();
    m_launchChecks.push_back(std::move(timer));
}

void MeetingDetectionService::appDidTerminate(const MeetingEvidenceApplication& application) {
    // Everything the queued part needs is copied or worked out now, since the `application`
    // reference need not be valid after this slot returns.
    const std::optional<QString> bundleID = application.bundleIdentifier;
    const QString name = application.localizedName.value_or(QString());
    const bool isKnownMeetingApp = bundleID && isKnownMeetingAppBundle(*bundleID);
    const bool isZoomMeetingProcess = KnownCommunicationApps::namesZoomMeetingProcess(name);
    // Runs at once, while the rest is queued, so a capture finishing in between is already marked
    // as out of date.
    invalidateEvidence(u"app_terminated");
    QPointer<MeetingDetectionService> self(this);
    QMetaObject::invokeMethod(
        this,
        [self, bundleID, name, isKnownMeetingApp, isZoomMeetingProcess] {
            if (!self)
                return;
            if (bundleID && isKnownMeetingApp) {
                logLine(kDetectorTag, u"Meeting app terminated: "_s + *bundleID);
                self->handleAppTerminated(*bundleID);
            }
            if (isZoomMeetingProcess) {
                logLine(kDetectorTag, u"Zoom meeting process ended: "_s + name);
                // The process has no bundle identifier of its own to go by here, so its end is
                // handled as the end of the Zoom application, whose identifier keys the prompted
                // sessions.
                self->handleAppTerminated(u"us.zoom.xos"_s);
                if (self->m_state.isRecording(MeetingApp::zoom)) {
                    logLine(kDetectorTag, u"Auto-stopping recording because Zoom meeting ended"_s);
                    if (self->onMeetingEnded)
                        self->onMeetingEnded(MeetingApp::zoom, MeetingStopTrigger::meetingAppExit);
                }
            }
            // Asked again because the `onMeetingEnded` callback above runs outside code and could
            // have destroyed the detector.
            if (!self)
                return;
            // Reads the state afresh: if the Zoom branch has already brought the recording to an
            // end, the kind is no longer `recording` and the end is not reported twice.
            if (bundleID && self->m_state.kind == MeetingDetectionState::Kind::recording &&
                self->m_recordingSourceBundleIDs.contains(*bundleID)) {
                logLine(kDetectorTag,
                        u"Recorded app "_s + *bundleID + u" terminated — auto-stopping meeting recording"_s);
                if (self->onMeetingEnded)
                    self->onMeetingEnded(self->m_state.app, MeetingStopTrigger::meetingAppExit);
            }
        },
        Qt::QueuedConnection);
}

void MeetingDetectionService::handleAppTerminated(const QString& bundleID) {
    invalidateEvidence(u"handle_app_terminated");
    // Forgets the prompt under both forms of the key, so the app's next meeting can prompt again.
    // For "org.sample.app" these are "org.sample.app" and "generic:org.sample.app".
    m_promptedMeetingSessions.remove(bundleID);
    m_promptedMeetingSessions.remove(u"generic:"_s + bundleID);
    if (m_shared.googleMeetBrowserBundleIdentifier == bundleID)
        m_shared.googleMeetBrowserBundleIdentifier.reset();
    if (m_detectedApp && meetingSessionKey(*m_detectedApp) == bundleID) {
        setDetectedApp(std::nullopt);
        // A recording keeps its state here, because its end is reported separately through
        // `onMeetingEnded`.
        if (m_state.kind != MeetingDetectionState::Kind::recording)
            settleState();
    }
}

// The counter moves on whether or not a capture is running; only the log line depends on that.
// Call this for any event after which an older capture no longer describes the present.
void MeetingDetectionService::invalidateEvidence(QStringView reason) {
    ++m_evidenceGeneration;
    if (m_meetingCheckInFlight)
        logLine(kDetectorTag, u"evidence invalidated ("_s + reason.toString() +
                                  u") while a capture is in flight; it will be re-captured"_s);
}

void MeetingDetectionService::clearPromptedSession(MeetingApp app) {
    invalidateEvidence(u"clear_prompted_session");
    m_promptedMeetingSessions.remove(meetingSessionKey(app));
}

// --- Tasks and captures -----------------------------------------------------------------

namespace {

// Both parameters are taken by value so that they live in the coroutine's frame. A reference to
// `work` would dangle after the first suspension, when the lambda in `startTask` has already
// returned.
QCoro::Task<> runDetectorTask(QPointer<MeetingDetectionService> detector,
                              std::function<QCoro::Task<>(MeetingDetectionService&)> work) {
    if (!detector)
        co_return;
    // Nobody awaits this task, so an exception has to end here: it is logged, with its text cut to
    // 200 characters, and the next poll goes on as usual.
    try {
        co_await work(*detector);
    } catch (const std::exception& error) {
        logLine(kDetectorTag, u"detection task failed: "_s + QString::fromUtf8(error.what()).left(200));
    } catch (...) {
        logLine(kDetectorTag, u"detection task failed"_s);
    }
}

} // namespace

// The work is queued even when called on the event loop, so a signal handler or timer callback
// finishes before a check begins. Work still waiting when the detector is destroyed is dropped
// with it.
void MeetingDetectionService::startTask(std::function<QCoro::Task<>(MeetingDetectionService&)> work) {
    QPointer<MeetingDetectionService> self(this);
    QMetaObject::invokeMethod(
        this,
        [self, work = std::move(work)]() mutable {
            // Letting go of the task object does not cancel the coroutine, which resumes when its
            // capture answers. That is why the coroutines here test `m_lifetime` after each await.
            [[maybe_unused]] QCoro::Task<> task = runDetectorTask(self, std::move(work));
        },
        Qt::QueuedConnection);
}

QCoro::Task<std::optional<MeetingEvidenceSnapshot>> MeetingDetectionService::collect(MeetingEvidenceRequest request) {
    return m_services.collector.collect(std::move(request), kCaptureTimeout, m_services.capture);
}

// Touches nothing of the detector once the capture is under way, so it may
// finish after the detector is gone; the caller checks that before it reads
// the answer.
QCoro::Task<std::optional<MeetingEvidenceSnapshot>> MeetingDetectionService::collectLoggingSlow(
    MeetingEvidenceRequest request, QStringView label) {
    // Bound before the await so that the lines after it do not go through `this`; the clock must
    // therefore outlive the capture. The same goes for the text behind `label`, for which callers
    // pass literals.
    const Clock& clock = m_services.clock;
    const double start = clock.monotonicSeconds();
    std::optional<MeetingEvidenceSnapshot> snapshot = co_await collect(std::move(request));
    logSlowEvidenceCapture(label, snapshot, start, clock);
    co_return snapshot;
}

// --- The recording monitor ------------------------------------------------------------------

void MeetingDetectionService::recordingDidStart(MeetingApp app, const MeetingAppDetectionState& session) {
    invalidateEvidence(u"recording_started");
    setState(MeetingDetectionState::recording(app));
    setDetectedApp(app);
    // Without this, ended polls counted in an earlier Teams recording could count towards ending
    // the new one.
    m_teamsMeetingEndState.reset();
    switch (app) {
    case MeetingApp::zoom:
    case MeetingApp::teams: {
        // Kept in a named list because the set is built from a begin and an end iterator, which
        // must belong to the same list; two separate calls would return two lists.
        const QStringList ids = meetingAppBundleIdentifiers(app);
        m_recordingSourceBundleIDs = QSet<QString>(ids.begin(), ids.end());
        break;
    }
    // The session's own browser or application, not the one detection saw
    // last: a detection of another call while the meeting started must not
    // make that call's end this meeting's.
    case MeetingApp::googleMeet:
        // If the session names no browser, the set stays empty and no app's termination ends this
        // recording through `appDidTerminate`.
        m_recordingSourceBundleIDs.clear();
        if (session.googleMeetBrowserBundleIdentifier)
            m_recordingSourceBundleIDs.insert(*session.googleMeetBrowserBundleIdentifier);
        break;
    case MeetingApp::other:
        m_recordingSourceBundleIDs.clear();
        if (session.lastGenericBundleIdentifier)
            m_recordingSourceBundleIDs.insert(*session.lastGenericBundleIdentifier);
        break;
    }
    // The monitor's captures and the end of the recorded app need a fresh
    // list of running applications, also when detection is off.
    if (m_services.workspace && !hostedByTestRunner())
        m_services.workspace->ensureWatching();
    startRecordingMonitor(app, session);
    if (app == MeetingApp::teams) {
        // Read after `startRecordingMonitor`, which advances the counter; a number taken earlier
        // would make the seed discard its own result.
        const int generation = m_recordingMonitorGeneration;
        startTask([generation](MeetingDetectionService& detector) { return detector.seedTeamsEndState(generation); });
    }
}

void MeetingDetectionService::startRecordingMonitor(MeetingApp app, const MeetingAppDetectionState& session) {
    // Advancing the counter disowns captures still under way for an earlier recording. This
    // happens before the test host check, so it holds even when no timer follows.
    ++m_recordingMonitorGeneration;
    m_recordingMonitorTimer.reset();
    // Under a test host nothing is polled, the recording's end included: a
    // test's meeting has no call behind it, and a monitor tick would end it
    // whenever the machine is slow enough to let one fire.
    if (hostedByTestRunner()) {
        logSkippedUnderTestHost(u"the recording monitor");
        return;
    }
    logLine(kDetectorTag, u"Starting recording monitor for "_s + meetingAppLoggableName(app, session));
    ++m_recordingMonitorGeneration;
    m_recordingMonitorTimer =
        m_services.timers.repeating(timerPeriod(kRecordingMonitorInterval, kRecordingMonitorInterval), this, [this, app] {
            startTask([app](MeetingDetectionService& detector) { return detector.checkRecordingMonitor(app); });
        });
}

// Dropping the timer prevents further ticks, while the new generation makes a check that is
// already awaiting its capture discard the answer.
void MeetingDetectionService::stopRecordingMonitor() {
    ++m_recordingMonitorGeneration;
    m_recordingMonitorTimer.reset();
}

// Looks at the Teams windows as soon as recording starts, so that a meeting which ends before the
// monitor's first tick is still known to have been active.
QCoro::Task<> MeetingDetectionService::seedTeamsEndState(int generation) {
    MeetingEvidenceRequest request;
    request.allWindows = true;
    const std::weak_ptr<int> alive = m_lifetime;
    const std::optional<MeetingEvidenceSnapshot> snapshot =
        co_await collectLoggingSlow(std::move(request), u"teams_seed");
    if (alive.expired())
        co_return;
    // A monitor tick may have answered first and created the end state. It is then left alone, as
    // overwriting it would lose the polls already counted.
    if (!snapshot || m_recordingMonitorGeneration != generation || !m_state.isRecording(MeetingApp::teams) ||
        m_teamsMeetingEndState)
        co_return;
    const TeamsMeetingWindowEvidence evidence = MeetingTitleRules::teamsMeetingEvidence(snapshot->allWindows);
    m_teamsMeetingEndState = TeamsMeetingEndConfirmationState{evidence == TeamsMeetingWindowEvidence::activeMeeting, 0};
}

QCoro::Task<> MeetingDetectionService::checkRecordingMonitor(MeetingApp app) {
    // The timer only carries the app it was started for, so a tick that finds no recording of that
    // app shuts the monitor down.
    if (!m_state.isRecording(app)) {
        stopRecordingMonitor();
        co_return;
    }
    // For these two the monitor makes no capture and draws no conclusion about the end of the
    // meeting.
    if (app == MeetingApp::googleMeet || app == MeetingApp::other)
        co_return;
    // Only one capture runs at a time; when captures take longer than the interval, ticks are
    // skipped and counted instead of piling up.
    if (m_recordingCheckInFlight) {
        ++m_skippedRecordingChecks;
        logLine(kDetectorTag, u"recording check skipped: previous capture still running (skipped total="_s +
                                  QString::number(m_skippedRecordingChecks) + u")"_s);
        co_return;
    }

    m_recordingCheckInFlight = true;
    const int generation = m_recordingMonitorGeneration;
    MeetingEvidenceRequest request;
    // Zoom is judged by its meeting processes and Teams by its window titles, so only the evidence
    // needed is requested.
    if (app == MeetingApp::zoom)
        request.zoomProcesses = MeetingEvidenceRequest::ZoomProcessCheck::always;
    else
        request.allWindows = true;
    const std::weak_ptr<int> alive = m_lifetime;
    const std::optional<MeetingEvidenceSnapshot> snapshot =
        co_await collectLoggingSlow(std::move(request), u"recording_monitor");
    if (alive.expired())
        co_return;
    // Cleared before the remaining early returns; if a failed or outdated answer left it set,
    // every later tick would be skipped.
    m_recordingCheckInFlight = false;

    // A failed capture says nothing about the meeting, so the recording goes on and the Teams
    // count keeps its value.
    if (!snapshot) {
        ++m_failedEvidenceCaptures;
        logLine(kDetectorTag,
                u"recording check skipped: evidence capture timed out or the capture queue is stuck (total="_s +
                    QString::number(m_failedEvidenceCaptures) + u")"_s);
        co_return;
    }
    // The recording may have stopped, or another may have started, during the capture. The
    // generation tells two recordings of the same app apart, which the state alone cannot.
    if (m_recordingMonitorGeneration != generation || !m_state.isRecording(app))
        co_return;

    if (app == MeetingApp::zoom) {
        // One successful capture without a Zoom meeting process is enough to end the recording;
        // unlike Teams, there is no confirming run of polls.
        if (!snapshot->zoomMeetingProcessNames.isEmpty())
            co_return;
    } else {
        const TeamsMeetingWindowEvidence evidence = MeetingTitleRules::teamsMeetingEvidence(snapshot->allWindows);
        if (!m_teamsMeetingEndState)
            m_teamsMeetingEndState =
                TeamsMeetingEndConfirmationState{evidence == TeamsMeetingWindowEvidence::activeMeeting, 0};
        TeamsMeetingEndConfirmationState& end = *m_teamsMeetingEndState;
        bool keepRecording = true;
        switch (evidence) {
        case TeamsMeetingWindowEvidence::activeMeeting:
            end.hasObservedActiveMeeting = true;
            end.consecutiveEndedPolls = 0;
            break;
        case TeamsMeetingWindowEvidence::endedMeeting:
            // Ended evidence counts only after an active meeting has been seen, so a recording
            // started without a recognisable meeting window is not stopped by it. The polls must
            // be consecutive: with a limit of 2, active, ended, inconclusive, ended counts 0, 1,
            // 0, 1 and keeps recording, and one more ended poll reaches 2 and stops it.
            if (end.hasObservedActiveMeeting) {
                ++end.consecutiveEndedPolls;
                keepRecording = end.consecutiveEndedPolls < kTeamsEndedPollsToStop;
            }
            break;
        case TeamsMeetingWindowEvidence::inconclusive:
            end.consecutiveEndedPolls = 0;
            break;
        }
        if (end.hasObservedActiveMeeting)
            logLine(kDetectorTag, u"Teams end check evidence="_s + rawText(evidence) + u" endedPolls="_s +
                                      QString::number(end.consecutiveEndedPolls) + u"/"_s +
                                      QString::number(kTeamsEndedPollsToStop));
        if (keepRecording)
            co_return;
    }

    logLine(kDetectorTag, u"Meeting ended detected via polling - "_s + meetingAppLoggableName(app, m_shared));
    logLine(kDetectorTag, u"Auto-stopping recording because meeting ended"_s);
    // The monitor stops before the callback runs, so no later tick can report the same end again.
    stopRecordingMonitor();
    if (onMeetingEnded)
        onMeetingEnded(app, MeetingStopTrigger::pollingAutoStop);
}

void MeetingDetectionService::recordingDidStop() {
    // Makes captures taken during the recording out of date before the state settles.
    invalidateEvidence(u"recording_stopped");
    stopRecordingMonitor();
    m_teamsMeetingEndState.reset();
    m_recordingSourceBundleIDs.clear();
    m_shared.clearAfterRecording();
    settleState();
    if (m_micFallbackSwitchPendingRecordingEnd) {
        m_micFallbackSwitchPendingRecordingEnd = false;
        // The permission is read again because it may have been granted since the switch was
        // noted, in which case full monitoring simply goes on.
        if (m_isMonitoring && m_services.settings.isEnabled() &&
            ScreenRecordingPermissionCache::shared().state() == ScreenRecordingPermissionCache::State::denied) {
            stopMonitoring(true);
            startMicFallbackPolling();
        }
    }
}

// --- What the microphone fallback reads and changes -------------------------------------------

bool MeetingDetectionService::appIsRecording() const {
    const MeetingDetector& detector = *this;
    return detector.isAppRecording && detector.isAppRecording();
}

// App and state are set before the callback, so code reacting to it already finds the meeting
// active.
void MeetingDetectionService::reportOtherMeeting() {
    setDetectedApp(MeetingApp::other);
    setState(MeetingDetectionState::meetingActive(MeetingApp::other));
    if (onMeetingDetected)
        onMeetingDetected(MeetingApp::other);
}

// Takes no capture of its own: it combines the polls recorded so far with the current settings, so
// asking for it does not affect detection.
QString MeetingDetectionService::diagnosticsSummary() const {
    const MeetingRecordingSettings& settings = m_services.settings;
    const MeetingDetectionMode mode = meetingDetectionMode(settings.isEnabled(), m_isMonitoring,
                                                           m_fallback->micFallbackPreflight(),
                                                           m_monitoringBlockedByPermission);
    const MeetingDetectionSwitches switches{settings.detectZoom(),           settings.detectTeams(),
                                            settings.detectGoogleMeet(),     settings.detectGenericMicUsage(),
                                            settings.detectAnyMicUsage(),    settings.detectVideoSites()};
    return meetingDetectionDiagnosticsSummary(m_detectionDiagnostics, mode, switches,
                                              m_services.clock.monotonicSeconds(), m_fallback->summaryLine());
}

// Shortens words that look like web addresses and copies all else, whitespace included, exactly.
// "Join host/abc?pw=1 now" becomes "Join host/abc now", while "Ready? Go" stays as it is because
// "Ready" holds neither a dot nor a slash. An empty title gives an empty name.
QString meetingNameWithoutURLQueries(const QString& title) {
    QString name;
    name.reserve(title.size());
    qsizetype index = 0;
    while (index < title.size()) {
        if (title.at(index).isSpace()) {
            name += title.at(index++);
            continue;
        }
        qsizetype end = index;
        while (end < title.size() && !title.at(end).isSpace())
            ++end;
        const QStringView word = QStringView(title).mid(index, end - index);
        // A web address: a host or path before its first "?" or "#".
        qsizetype cut = -1;
        for (qsizetype at = 0; at < word.size(); ++at) {
            // The first of the two marks decides, so a fragment goes together with a query on
            // either side of it.
            if (word.at(at) == u'?' || word.at(at) == u'#') {
                cut = at;
                break;
            }
        }
        const QStringView head = cut < 0 ? word : word.left(cut);
        // A mark at the very start leaves an empty head, so a word such as "#42" is kept whole.
        // Everything after the mark goes, closing punctuation too: "(a/b?c)" becomes "(a/b".
        if (cut >= 0 && (head.contains(u'.') || head.contains(u'/')))
            name += head;
        else
            name += word;
        index = end;
    }
    return name;
}
