/*
 * Watches which applications hold the microphone while window titles are known to be unreadable,
 * and reports a long enough hold as an `other` meeting. A check builds a request, awaits the
 * capture through the detector and passes the snapshot on to be evaluated against the tracker. The
 * preflight answer steers it all: unknown means ask first, false means evaluate, and true ends the
 * fallback for good. The host list is worked out both for the request and for the evaluation, so a
 * setting changed in between takes effect.
 */
#include "meeting/detection/MeetingMicrophoneFallback.h"

#include "core/Clock.h"
#include "core/Log.h"
#include "core/Redaction.h"

#include <algorithm>
#include <exception>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr QStringView kDetectorTag = u"MeetingDetector";
// A preflight answer older than this is asked again with the next capture.
constexpr double kPreflightRefreshSeconds = 30.0;
// Browsers share the microphone with many things that are no call, so they
// must hold it longer than the interval's threshold before a prompt.
constexpr double kBrowserHoldSeconds = 20.0;

QString evidenceKindText(MicProcessEvidence::Kind kind) {
    switch (kind) {
    case MicProcessEvidence::Kind::notRequested:
        return u"not_requested"_s;
    case MicProcessEvidence::Kind::unavailable:
        return u"unavailable"_s;
    case MicProcessEvidence::Kind::deviceBusyNoInputProcess:
        return u"device_busy_no_input_process"_s;
    case MicProcessEvidence::Kind::available:
        return u"available"_s;
    }
    return {};
}

// "google chrome" -> "Google Chrome".
QString capitalisedWords(const QString& text) {
    // Only white space starts a new word, and the other letters are lowered: "ms-EDGE beta"
    // becomes "Ms-edge Beta".
    QString result = text;
    bool atWordStart = true;
    for (QChar& c : result) {
        if (c.isSpace()) {
            atWordStart = true;
        } else {
            c = atWordStart ? c.toUpper() : c.toLower();
            atWordStart = false;
        }
    }
    return result;
}

} // namespace

MeetingMicrophoneFallback::MeetingMicrophoneFallback(MicFallbackDetectorHooks& detector,
                                                     const MicFallbackSettings& settings, const Clock& clock,
                                                     QList<MicFallbackBrowser> browsers)
    : m_detector(detector), m_settings(settings), m_clock(clock), m_browsers(std::move(browsers)) {}

MeetingMicrophoneFallback::~MeetingMicrophoneFallback() = default;

// Once the detector has said yes it is not asked again; while it says no, each call asks anew.
bool MeetingMicrophoneFallback::hasRecordedMeeting() {
    if (!m_recordedMeetingLatched && m_detector.hasRecordedMeetingBefore())
        m_recordedMeetingLatched = true;
    return m_recordedMeetingLatched;
}

bool MeetingMicrophoneFallback::isBrowser(const QString& host) const {
    return std::any_of(m_browsers.cbegin(), m_browsers.cend(),
                       [&](const MicFallbackBrowser& browser) { return browser.bundleIdentifier == host; });
}

// An empty result means the fallback has nothing to do, whether because it is disabled, no service
// is selected or no meeting was ever recorded. The settings are tested first, so the detector is
// asked only when they leave some host.
QSet<QString> MeetingMicrophoneFallback::micFallbackHosts() {
    if (!m_settings.isEnabled())
        return {};
    QSet<QString> hosts;
    if (m_settings.detectGoogleMeet()) {
        for (const MicFallbackBrowser& browser : m_browsers)
            hosts.insert(browser.bundleIdentifier);
    }
    if (m_settings.detectTeams()) {
        hosts.insert(u"com.microsoft.teams2"_s);
        hosts.insert(u"com.microsoft.teams"_s);
    }
    if (hosts.isEmpty() || !hasRecordedMeeting())
        return {};
    return hosts;
}

void MeetingMicrophoneFallback::addMicFallbackRequest(MicFallbackRequest& request) {
    // An unknown preflight does not equal true, so it passes this test and is dealt with below.
    if (m_preflight == true)
        return;
    const QSet<QString> hosts = micFallbackHosts();
    if (hosts.isEmpty())
        return;
    if (!m_preflight) {
        // The first capture only learns whether titles are readable.
        request.screenRecordingPreflight = true;
        return;
    }
    const double now = m_clock.monotonicSeconds();
    // With the last answer at 100 s, a request at 129 s does not ask again and one at 130 s does.
    if (!m_preflightReadAt || now - *m_preflightReadAt >= kPreflightRefreshSeconds)
        request.screenRecordingPreflight = true;
    // The hosts replace what the request held, while `browserNames` is only ever switched on, so a
    // caller's own wish for it survives.
    request.micProcessHosts = hosts;
    request.browserNames = request.browserNames || m_settings.detectGoogleMeet();
}

QCoro::Task<> MeetingMicrophoneFallback::runMicFallbackCheck() {
    // `m_checkInFlight` turns away a second check while an earlier one is suspended in its
    // capture.
    if (!m_detector.hasMicFallbackTimer() || m_detector.isMonitoring() || m_checkInFlight)
        co_return;
    MicFallbackRequest request;
    addMicFallbackRequest(request);
    if (!request.screenRecordingPreflight && request.micProcessHosts.isEmpty())
        co_return;

    m_checkInFlight = true;
    // Remembered before the suspension, to recognise afterwards an answer that belongs to an older
    // generation.
    const quint64 generation = m_detector.evidenceGeneration();
    // The coroutine can resume after this object is gone, so it keeps a weak reference in its own
    // frame instead of relying on `this`.
    const std::weak_ptr<int> alive = m_lifetime;
    std::optional<MicFallbackSnapshot> snapshot;
    try {
        // A capture that throws is logged and leaves the snapshot empty, so control still reaches
        // the line that clears `m_checkInFlight`.
        snapshot = co_await m_detector.collectMicFallbackEvidence(std::move(request));
    } catch (const std::exception& error) {
        logLine(kDetectorTag,
                u"microphone fallback capture failed: "_s + redactedPathsInText(QString::fromUtf8(error.what())));
    } catch (...) {
        logLine(kDetectorTag, u"microphone fallback capture failed"_s);
    }
    // Has to come before any use of a member; past this point a destroyed object would be touched.
    if (alive.expired())
        co_return;
    // Monitoring may have begun or the timer gone during the wait, so the entry conditions are
    // tested again. A snapshot that fails them is dropped, but the next check can still run.
    if (snapshot && m_detector.evidenceGeneration() == generation && m_detector.hasMicFallbackTimer() &&
        !m_detector.isMonitoring())
        applyMicFallbackSnapshot(*snapshot);
    m_checkInFlight = false;
}

// None changes nothing. False can later turn into true, but true stays, and any answer renews the
// time of reading.
void MeetingMicrophoneFallback::latchPreflight(std::optional<bool> answer, double now) {
    if (!answer)
        return;
    m_preflightReadAt = now;
    if (m_preflight != true)
        m_preflight = answer;
}

void MeetingMicrophoneFallback::applyMicFallbackSnapshot(const MicFallbackSnapshot& snapshot) {
    latchPreflight(snapshot.screenRecordingPreflight, m_clock.monotonicSeconds());
    if (evaluateMicFallback(snapshot)) {
        m_detector.recordMicFallbackDetection(m_clock.monotonicSeconds(), snapshot);
        return;
    }
    // An `other` meeting of an earlier fallback or generic detection lasts
    // only until a tick that raises no prompt.
    if (m_detector.isOtherMeetingActive())
        m_detector.endOtherMeeting();
}

// Returns true only when this snapshot led to a prompt, and handles at most one host per call. It
// latches the preflight itself, so it does not depend on the caller having done so.
bool MeetingMicrophoneFallback::evaluateMicFallback(const MicFallbackSnapshot& snapshot) {
    latchPreflight(snapshot.screenRecordingPreflight, m_clock.monotonicSeconds());
    // Only a known false goes on; unknown and true both leave the tracker as it is.
    if (m_preflight != false)
        return false;

    const QSet<QString> hosts = micFallbackHosts();
    if (hosts.isEmpty()) {
        // Forgets the prompted hosts as well as the holds, so switching the fallback back on
        // starts afresh.
        m_tracker = {};
        return false;
    }

    const MicProcessEvidence& evidence = snapshot.micProcesses;
    // Nobody was asked, which says nothing about the microphone, so running holds are kept.
    if (evidence.kind == MicProcessEvidence::Kind::notRequested)
        return false;
    m_diagnostics.record(evidence);
    noteMicFallbackEvidenceKind(evidence);

    if (evidence.kind == MicProcessEvidence::Kind::unavailable) {
        // Holds cannot be vouched for across a gap in the evidence and must build up again. The
        // prompted hosts stay marked.
        m_tracker.spans.clear();
        return false;
    }

    QSet<QString> held;
    // For `deviceBusyNoInputProcess` the set stays empty, as if no host held the microphone. The
    // intersection drops hosts that the settings no longer include.
    if (evidence.kind == MicProcessEvidence::Kind::available)
        held = hosts & evidence.snapshot.hostsRunningInput;
    // Holds are measured at the capture's end, so a late resumption does not lengthen them.
    const double now = snapshot.capturedAt;

    if (m_detector.isRecording() || m_detector.isAppRecording() || m_detector.isMeetingLifecycleActive()) {
        // Hosts in use during a recording must hold the microphone for a
        // full threshold again before they count as a new meeting.
        m_tracker.spans.clear();
        m_tracker.markHeld(held, now);
        return false;
    }

    const double interval = m_settings.detectionInterval();
    m_tracker.update(held, now, interval);
    // An interval of 2 s asks for a 7 s hold; a negative one counts as 0.
    const double threshold = 3.5 * std::max(interval, 0.0);

    QStringList ordered(held.cbegin(), held.cend());
    // A set has no fixed order, so sorting makes the choice repeatable when several hosts qualify
    // at once. The others are left for a later call.
    ordered.sort();
    for (const QString& host : std::as_const(ordered)) {
        if (m_tracker.prompted.contains(host))
            continue;
        const double needed = isBrowser(host) ? kBrowserHoldSeconds : threshold;
        const auto span = m_tracker.spans.constFind(host);
        // A browser first seen at 100 s is passed over at 119 s and prompts at 120 s.
        if (span == m_tracker.spans.cend() || span->firstSeen > now || now - span->firstSeen < needed)
            continue;
        // Marked before reporting, so continued holding does not prompt again at the next tick
        // while the mark lasts.
        m_tracker.prompted.insert(host);
        ++m_diagnostics.prompts;
        const QString name = hostDisplayName(host, snapshot);
        logLine(kDetectorTag, u"Microphone fallback (titles unreadable): "_s + name +
                                  u" has held the microphone — prompting only"_s);
        reportMicFallbackDetection(name, host);
        return true;
    }
    return false;
}

QString MeetingMicrophoneFallback::hostDisplayName(const QString& host, const MicFallbackSnapshot& snapshot) const {
    // The hosts that are not browsers are the two Teams identifiers, hence the fixed name.
    if (!isBrowser(host))
        return u"Microsoft Teams"_s;
    // Prefers the name seen in this capture, then the browser table's first name fragment, and
    // last the bare identifier.
    const QString running = snapshot.runningBrowserNamesByBundleIdentifier.value(host);
    if (!running.isEmpty())
        return running;
    for (const MicFallbackBrowser& browser : m_browsers) {
        if (browser.bundleIdentifier == host && !browser.ownerNameFragments.isEmpty())
            return capitalisedWords(browser.ownerNameFragments.first());
    }
    return host;
}

void MeetingMicrophoneFallback::reportMicFallbackDetection(const QString& name, const QString& host) {
    if (m_detector.isRecording())
        return;
    MeetingAppDetectionState& shared = m_detector.appDetectionState();
    // The shared state is filled in first because `reportOtherMeeting` is given no arguments.
    shared.lastGenericBundleIdentifier = host;
    m_detectedBundleID = host;
    shared.otherAppName = name;
    shared.genericIsVideoSite = false;
    m_detector.reportOtherMeeting();
}

void MeetingMicrophoneFallback::noteMicFallbackEvidenceKind(const MicProcessEvidence& evidence) {
    const QString kind = evidenceKindText(evidence.kind);
    // Logs only a change of kind, which keeps a steady state from adding a line at every tick.
    if (m_lastEvidenceKind == kind)
        return;
    m_lastEvidenceKind = kind;
    logLine(kDetectorTag, u"microphone fallback evidence: "_s + kind);
}

// The order of the tests decides which reason is shown when several apply: readable titles win
// over switches that are off, and those over a missing recorded meeting.
MicFallbackDiagnostics::Status MeetingMicrophoneFallback::micFallbackStatus() {
    using Status = MicFallbackDiagnostics::Status;
    if (m_preflight == true)
        return Status::screenRecordingOK;
    if (!m_settings.isEnabled() || (!m_settings.detectGoogleMeet() && !m_settings.detectTeams()))
        return Status::switchesOff;
    if (!hasRecordedMeeting())
        return m_detector.isLibraryAvailable() ? Status::neverRecordedMeeting : Status::libraryUnavailable;
    // True was ruled out at the top, so a present value here means titles are known to be
    // unreadable.
    return m_preflight ? Status::active : Status::preflightUnknown;
}

QString MeetingMicrophoneFallback::summaryLine() {
    return m_diagnostics.summaryLine(micFallbackStatus());
}

// The spans go in either case, so each host must earn its hold again. With `keepHolds` the
// prompted marks and last-held times survive, and a host already prompted for is not announced
// anew.
void MeetingMicrophoneFallback::resetTracker(bool keepHolds) {
    m_tracker.spans.clear();
    if (!keepHolds) {
        m_tracker.lastHeldAt.clear();
        m_tracker.prompted.clear();
    }
}
