// The polling check of meeting detection: one capture per round, thrown away
// when an event outdated it, then Zoom, Teams and Google Meet, generic
// microphone use, video sites and the microphone fallback, in that order.

#include "core/Log.h"
#include "core/Redaction.h"
#include "meeting/detection/KnownCommunicationApps.h"
#include "meeting/detection/MeetingDetectionService.h"
#include "meeting/detection/MeetingTitleRules.h"
#include "meeting/detection/MeetingWindows.h"

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr QStringView kPollingTag = u"MeetingDetector";

// Applications whose microphone use is never a call, whatever is in front.
const QSet<QString>& anyMicExclusions() {
    static const QSet<QString> excluded = {
        u"com.apple.finder"_s,     u"com.apple.dt.Xcode"_s,    u"com.apple.Terminal"_s,
        u"com.apple.systempreferences"_s, u"com.apple.VoiceMemos"_s, u"com.apple.garageband"_s,
        u"com.apple.QuickTimePlayerX"_s,
    };
    return excluded;
}

} // namespace

QCoro::Task<> MeetingDetectionService::checkForMeeting() {
    if (!m_isMonitoring)
        co_return;
    if (m_meetingCheckInFlight) {
        m_meetingCheckRequestedAgain = true;
        ++m_mergedCheckRequests;
        logLine(kPollingTag, u"check merged into the one in flight (merged total="_s +
                                 QString::number(m_mergedCheckRequests) + u")"_s);
        co_return;
    }
    m_meetingCheckInFlight = true;
    int staleRounds = 0;
    const std::weak_ptr<int> alive = m_lifetime;
    const Clock& clock = m_services.clock;
    do {
        m_meetingCheckRequestedAgain = false;
        const quint64 capturedGeneration = m_evidenceGeneration;
        MeetingEvidenceRequest request = detectionTargets();
        MicFallbackRequest fallback;
        m_fallback->addMicFallbackRequest(fallback);
        request.micProcessHosts.unite(fallback.micProcessHosts);
        request.screenRecordingPreflight = request.screenRecordingPreflight || fallback.screenRecordingPreflight;
        request.browserNames = request.browserNames || fallback.browserNames;

        const std::optional<MeetingEvidenceSnapshot> snapshot =
            co_await collectLoggingSlow(std::move(request), u"poll");
        if (alive.expired())
            co_return;
        if (!m_isMonitoring)
            break;
        if (!snapshot) {
            ++m_failedEvidenceCaptures;
            m_detectionDiagnostics.recordSkippedPoll(MeetingDetectionDiagnostics::Outcome::captureFailed,
                                                     clock.monotonicSeconds());
            logLine(kPollingTag,
                    u"poll skipped: evidence capture timed out or the capture queue is stuck (total="_s +
                        QString::number(m_failedEvidenceCaptures) + u")"_s);
            break;
        }
        m_fallback->latchPreflight(snapshot->screenRecordingPreflight, clock.monotonicSeconds());

        if (m_evidenceGeneration == capturedGeneration) {
            pollMeetingState(*snapshot);
            staleRounds = 0;
        } else if (staleRounds < kStaleRecaptures) {
            ++m_staleEvidenceRecollects;
            logLine(kPollingTag, u"snapshot outdated by a session change; re-capturing (total="_s +
                                     QString::number(m_staleEvidenceRecollects) + u")"_s);
            m_meetingCheckRequestedAgain = true;
            ++staleRounds;
        } else {
            ++m_droppedEvidenceRounds;
            m_detectionDiagnostics.recordSkippedPoll(MeetingDetectionDiagnostics::Outcome::droppedStale,
                                                     clock.monotonicSeconds());
            logLine(kPollingTag, u"snapshot outdated "_s + QString::number(staleRounds + 1) +
                                     u"× in a row; dropping this round (total="_s +
                                     QString::number(m_droppedEvidenceRounds) + u")"_s);
            m_meetingCheckRequestedAgain = false;
        }
    } while (m_meetingCheckRequestedAgain && m_isMonitoring);
    m_meetingCheckInFlight = false;
}

MeetingEvidenceRequest MeetingDetectionService::detectionTargets() const {
    const MeetingRecordingSettings& settings = m_services.settings;
    MeetingEvidenceRequest request;
    if (settings.detectZoom()) {
        request.zoomProcesses = MeetingEvidenceRequest::ZoomProcessCheck::ifZoomRunning;
        const QStringList zoom = meetingAppBundleIdentifiers(MeetingApp::zoom);
        request.zoomBundleIDs = QSet<QString>(zoom.begin(), zoom.end());
    }
    if (settings.detectTeams()) {
        for (const QString& id : meetingAppBundleIdentifiers(MeetingApp::teams))
            request.onScreenWindowsIfRunning.insert(id);
    }
    if (settings.detectGoogleMeet()) {
        request.browserNames = true;
        request.onScreenWindowsIfRunning.unite(KnownCommunicationApps::browserBundleIdentifiers());
        request.onScreenWindowsIfRunning.insert(meetingSessionKey(MeetingApp::googleMeet));
    }
    if (settings.detectGenericMicUsage() || settings.detectAnyMicUsage()) {
        request.defaultInputInUse = true;
        request.frontmost = true;
        if (settings.detectGenericMicUsage())
            request.onScreenWindows = true;
    }
    if (settings.detectVideoSites()) {
        request.frontmost = true;
        request.onScreenWindows = true;
    }
    return request;
}

bool MeetingDetectionService::isRunning(const MeetingEvidenceSnapshot& snapshot, MeetingApp app) const {
    if (snapshot.runningBundleIDs.contains(meetingSessionKey(app)))
        return true;
    for (const QString& id : meetingAppBundleIdentifiers(app)) {
        if (snapshot.runningBundleIDs.contains(id))
            return true;
    }
    return false;
}

std::optional<QString> MeetingDetectionService::googleMeetBrowser(const MeetingEvidenceSnapshot& snapshot) {
    // Owner names repeat across a browser's windows; each is matched once.
    QHash<QString, std::optional<QString>> browsersByOwner;
    for (const MeetingEvidenceSnapshot::Window& window : snapshot.onScreenWindows) {
        auto known = browsersByOwner.constFind(window.ownerName);
        if (known == browsersByOwner.constEnd())
            known = browsersByOwner.insert(window.ownerName,
                                           KnownCommunicationApps::browserBundleIdentifier(
                                               window.ownerName, snapshot.runningBrowserNamesByBundleIdentifier));
        const std::optional<QString>& browser = known.value();
        if (!browser || !snapshot.runningBundleIDs.contains(*browser))
            continue;
        if (!MeetingTitleRules::titleIndicatesMeeting(window.title, MeetingApp::googleMeet))
            continue;
        m_shared.googleMeetBrowserBundleIdentifier = *browser;
        logLine(kPollingTag, u"✓ Google Meet detected in "_s + window.ownerName + u" ("_s + *browser + u")"_s);
        return browser;
    }
    return std::nullopt;
}

void MeetingDetectionService::recordEvaluatedPoll(MeetingDetectionDiagnostics::Outcome outcome,
                                                  const MeetingEvidenceSnapshot& snapshot) {
    m_detectionDiagnostics.recordEvaluatedPoll(outcome, m_services.clock.monotonicSeconds(),
                                               snapshot.onScreenWindowCounts);
}

void MeetingDetectionService::pollMeetingState(const MeetingEvidenceSnapshot& snapshot) {
    using Outcome = MeetingDetectionDiagnostics::Outcome;
    const MeetingRecordingSettings& settings = m_services.settings;

    if (settings.detectZoom() && isRunning(snapshot, MeetingApp::zoom) && !snapshot.zoomMeetingProcessNames.isEmpty()) {
        recordEvaluatedPoll(Outcome::zoom, snapshot);
        reportMeetingDetected(MeetingApp::zoom);
        return;
    }
    if (settings.detectTeams() && isRunning(snapshot, MeetingApp::teams)) {
        const QStringList titles = MeetingTitleRules::teamsWindowTitles(snapshot.onScreenWindows);
        if (MeetingTitleRules::teamsWindowEvidence(titles) == TeamsMeetingWindowEvidence::activeMeeting) {
            logLine(kPollingTag, u"✓ Teams meeting detected via window title"_s);
            recordEvaluatedPoll(Outcome::teams, snapshot);
            reportMeetingDetected(MeetingApp::teams);
            return;
        }
    }
    if (settings.detectGoogleMeet() && isRunning(snapshot, MeetingApp::googleMeet) && googleMeetBrowser(snapshot)) {
        recordEvaluatedPoll(Outcome::googleMeet, snapshot);
        reportMeetingDetected(MeetingApp::googleMeet);
        return;
    }
    if (settings.detectGenericMicUsage() || settings.detectAnyMicUsage()) {
        if (const std::optional<GenericMeetingCandidate> candidate = genericMicAppCandidate(snapshot)) {
            recordEvaluatedPoll(Outcome::genericMic, snapshot);
            handleGenericDetection(candidate->name, candidate->bundleID, false);
            return;
        }
    }
    if (settings.detectVideoSites()) {
        if (const std::optional<GenericMeetingCandidate> candidate = matchBrowserVideoSite(snapshot)) {
            recordEvaluatedPoll(Outcome::videoSite, snapshot);
            handleGenericDetection(candidate->name, candidate->bundleID, true);
            return;
        }
    }
    const MicFallbackSnapshot fallback{snapshot.capturedAt, snapshot.screenRecordingPreflight, snapshot.micProcesses,
                                       snapshot.runningBrowserNamesByBundleIdentifier, nullptr};
    if (m_fallback->evaluateMicFallback(fallback)) {
        recordEvaluatedPoll(Outcome::micFallback, snapshot);
        return;
    }

    recordEvaluatedPoll(Outcome::none, snapshot);
    if (m_state.kind == MeetingDetectionState::Kind::recording)
        return;
    const std::optional<QString> fallbackHost = m_fallback->micFallbackDetectedBundleID();
    const bool wasFallbackMeeting = fallbackHost && m_detectedApp == MeetingApp::other &&
                                    m_shared.lastGenericBundleIdentifier == fallbackHost;
    m_fallback->clearMicFallbackDetectedBundleID();
    // Keys kept while the microphone stayed in use outlive the detected app,
    // which an earlier empty round already cleared; the first round after
    // the microphone's release forgets them too, so the call can be
    // offered again.
    const bool meetingWasReported = m_detectedApp || !m_promptedMeetingSessions.isEmpty();
    if (meetingWasReported && !wasFallbackMeeting && !m_genericMicUsage.isTracking) {
        m_promptedMeetingSessions.clear();
        m_shared.googleMeetBrowserBundleIdentifier.reset();
        logLine(kPollingTag, u"Meeting ended (polling fallback), cleared all session tracking"_s);
    }
    setState(MeetingDetectionState::monitoring());
    setDetectedApp(std::nullopt);
}

void MeetingDetectionService::reportMeetingDetected(MeetingApp app) {
    if (m_state.isRecording(app))
        return;
    setDetectedApp(app);
    setState(MeetingDetectionState::meetingActive(app));
    const QString key = meetingSessionKey(app);
    if (m_promptedMeetingSessions.contains(key))
        return;
    m_promptedMeetingSessions.insert(key);
    logLine(kPollingTag, u"Meeting detected: "_s + meetingAppLoggableName(app, m_shared));
    if (onMeetingDetected)
        onMeetingDetected(app);
}

std::optional<GenericMeetingCandidate>
MeetingDetectionService::genericMicAppCandidate(const MeetingEvidenceSnapshot& snapshot) {
    if (!snapshot.defaultInputInUse)
        return std::nullopt;
    if (!*snapshot.defaultInputInUse) {
        m_genericMicUsage.reset();
        return std::nullopt;
    }
    if (m_state.kind == MeetingDetectionState::Kind::recording || appIsRecording()) {
        m_genericMicUsage.dropSpan();
        return std::nullopt;
    }
    if (!m_genericMicUsage.observe(snapshot.capturedAt, m_services.settings.detectionInterval()))
        return std::nullopt;

    const MeetingRecordingSettings& settings = m_services.settings;
    const QString frontmost = snapshot.frontmostBundleID.value_or(QString());
    if (settings.detectGenericMicUsage() && snapshot.frontmostBundleID) {
        const QHash<QString, QString>& known = KnownCommunicationApps::callAppNames();
        if (const auto found = known.constFind(frontmost); found != known.constEnd())
            return GenericMeetingCandidate{found.value(), frontmost};
        if (KnownCommunicationApps::browserBundleIdentifiers().contains(frontmost)) {
            const QStringList titles = MeetingTitleRules::windowTitles(
                snapshot.onScreenWindows, snapshot.frontmostLocalizedName.value_or(QString()));
            for (const QString& title : titles) {
                const QString lowered = title.toLower();
                for (const QString& keyword : KnownCommunicationApps::webMeetingMarkers()) {
                    if (lowered.contains(keyword))
                        return GenericMeetingCandidate{title, frontmost};
                }
            }
        }
    }
    if (settings.detectAnyMicUsage() && snapshot.hasFrontmostApplication) {
        if (frontmost == m_services.ownBundleIdentifier || anyMicExclusions().contains(frontmost))
            return std::nullopt;
        return GenericMeetingCandidate{snapshot.frontmostLocalizedName.value_or(u"Unknown app"_s), frontmost};
    }
    return std::nullopt;
}

std::optional<GenericMeetingCandidate>
MeetingDetectionService::matchBrowserVideoSite(const MeetingEvidenceSnapshot& snapshot) const {
    if (m_state.kind == MeetingDetectionState::Kind::recording || appIsRecording())
        return std::nullopt;
    if (!snapshot.frontmostBundleID ||
        !KnownCommunicationApps::browserBundleIdentifiers().contains(*snapshot.frontmostBundleID))
        return std::nullopt;
    const QStringList titles =
        MeetingTitleRules::windowTitles(snapshot.onScreenWindows, snapshot.frontmostLocalizedName.value_or(QString()));
    for (const QString& title : titles) {
        const QString lowered = title.toLower();
        for (const KnownCommunicationApps::VideoSite& site : KnownCommunicationApps::videoSites()) {
            if (!lowered.contains(site.fragment))
                continue;
            QString name = site.siteName;
            if (const std::optional<QString> rest = MeetingTitleRules::titleWithoutAppSuffix(title, site.siteName))
                name += u" — "_s + *rest;
            return GenericMeetingCandidate{name, *snapshot.frontmostBundleID};
        }
    }
    return std::nullopt;
}

void MeetingDetectionService::handleGenericDetection(const QString& name, const QString& bundleID, bool viaVideoSite) {
    if (m_state.kind == MeetingDetectionState::Kind::recording)
        return;
    const QString key = u"generic:"_s + bundleID;
    if (m_promptedMeetingSessions.contains(key))
        return;
    m_promptedMeetingSessions.insert(key);
    m_shared.lastGenericBundleIdentifier = bundleID;
    m_shared.genericIsVideoSite = viaVideoSite;
    // The name can come from a window title: it becomes the meeting's name,
    // folder and journal entry without any link's query, and the log keeps
    // only its length and hash.
    const QString meetingName = meetingNameWithoutURLQueries(name);
    logLine(kPollingTag, u"Generic detection: "_s + textLengthAndHash(meetingName) + u" ("_s + bundleID +
                             u"), video="_s + (viaVideoSite ? u"true"_s : u"false"_s));
    m_shared.otherAppName = meetingName;
    setDetectedApp(MeetingApp::other);
    setState(MeetingDetectionState::meetingActive(MeetingApp::other));
    if (onMeetingDetected)
        onMeetingDetected(MeetingApp::other);
}
