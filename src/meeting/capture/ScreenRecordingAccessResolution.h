#pragma once

#include "meeting/store/MeetingSystemAudioFailureReceipt.h"

#include "meeting/capture/MeetingCaptureManager.h"

#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>
#include <QStringView>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class Clock;
class ScreenCaptureAccess;


// What a fresh process answered: a grant, a denial, or none (std::nullopt).
// "granted", "denied", "unknown".
QString freshAnswerText(std::optional<bool> answer);

// The probe child's answer: only a normal exit with status 0 counts, and then
// the last line that starts with "screen_recording_preflight=" decides ("1"
// grants, "0" denies, anything else is no answer).
std::optional<bool> parseProbeOutput(const QByteArray& output, bool exitedNormally, int exitStatus);

// How long the probe waits: for the answer, then after asking the child to
// terminate, then after killing it. The caller never waits longer than the
// three together.
struct ScreenRecordingProbeTimings {
    double timeoutSeconds = 2.0;
    double terminateGraceSeconds = 0.5;
    double killGraceSeconds = 0.5;
};

// The probe child's environment: a fixed PATH and, where `parent` has them,
// the user's identity and temporary folder and what a sound-server client
// needs to find the server (the Linux grant is that server being there).
QProcessEnvironment screenRecordingProbeEnvironment(const QProcessEnvironment& parent);

// Starts `executable` with the probe flag alone and reads its answer;
// blocks for at most the timings' sum, so never on the GUI thread. An empty
// executable, a child that cannot start, hangs, fails or prints no answer
// line give no answer.
std::optional<bool> probeScreenRecordingAccessFresh(const QString& executable, const ScreenRecordingProbeTimings& timings,
                                                    const QProcessEnvironment& environment);

// Resolves Screen Recording access on the GUI thread: a granted preflight
// answers at once; otherwise a fresh copy of the program (the probe child,
// run on a worker thread) tells whether a restart would help. One fresh
// read serves every caller for 2 seconds, and callers that come while it
// runs share it.
class ProbingScreenRecordingAccessResolver final : public ScreenRecordingAccessResolver {
public:
    struct Services {
        const ScreenCaptureAccess& access;
        const Clock& clock;
        // The program to start as the probe child; empty: no fresh read.
        QString executable;
        // Whether this launch follows a restart made to finish the grant.
        std::function<bool()> launchFollowsRestartToFinish;
        ScreenRecordingProbeTimings timings = {};
        // The environment the child's is taken from.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    };

    explicit ProbingScreenRecordingAccessResolver(Services services);
    ~ProbingScreenRecordingAccessResolver() override;

    QCoro::Task<ScreenRecordingAccess> resolveScreenRecordingAccessState(QString reason) override;

    // The state as far as it is known without a probe, for the meeting
    // prompt and the diagnostics: a fresh read counts for an hour.
    struct Snapshot {
        ScreenRecordingAccessState state = ScreenRecordingAccessState::notGranted;
        double freshReadAgeSeconds = 0;
        bool noUsableFreshRead = true;
        bool operator==(const Snapshot&) const = default;
    };
    Snapshot cachedScreenRecordingAccessSnapshot(bool preflightGranted) const;
    // "system_audio=<state>" (what meeting capture needs here is the sound
    // server's output) and, with a usable fresh read,
    // " fresh_read_age_s=<whole seconds>".
    QString screenRecordingDiagnosticsToken(bool preflightGranted) const;

private:
    struct InFlight;
    QCoro::Task<std::optional<bool>> freshScreenRecordingRead();

    Services m_services;
    std::optional<bool> m_lastFreshAnswer;
    std::optional<double> m_lastFreshReadAt;
    std::shared_ptr<InFlight> m_inFlight;
    bool m_persistedAfterRestartLogged = false;
    // Lets a fresh read that outlives the resolver end without touching it.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

// What a grant request does; the raw texts are the words its caller logs.
enum class ScreenRecordingGrantPlan { resetRequestOpen, requestOpen, openSettings, reportOnly };
// "reset_request_open", "request_open", "open_settings", "report_only".
QString rawText(ScreenRecordingGrantPlan plan);
ScreenRecordingGrantPlan screenRecordingGrantPlan(const ScreenRecordingAccess& resolution, bool fromGrantButton);
// Only these plans ask the system for access.
bool requestsAccess(ScreenRecordingGrantPlan plan);

// Keeps grant requests of one owner single: the first begin runs the
// request, later ones wait for its state. GUI thread.
class ScreenRecordingGrantRequestGate {
public:
    using Waiter = std::function<void(ScreenRecordingAccessState)>;

    // True: the caller runs the request. False while one runs: `waiter` (if
    // any) is called with its state once it is known, at once when it is.
    bool begin(Waiter waiter = {});
    // Answers every waiter in order; the gate stays running until reset.
    void finish(ScreenRecordingAccessState state);
    // The owner's request is over.
    void reset();

    bool isRunning() const { return m_isRunning; }
    std::optional<ScreenRecordingAccessState> resolvedState() const { return m_resolvedState; }

private:
    bool m_isRunning = false;
    std::optional<ScreenRecordingAccessState> m_resolvedState;
    std::vector<Waiter> m_waiting;
};


