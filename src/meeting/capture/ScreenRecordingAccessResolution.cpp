#include "meeting/capture/ScreenRecordingAccessResolution.h"

#include "core/Clock.h"
#include "core/Log.h"
#include "core/OneShotResult.h"
#include "core/ThreadPoolTask.h"
#include "meeting/ScreenRecordingProbe.h"
#include "platform/screencapture/ScreenCaptureAccess.h"

#include <QElapsedTimer>
#include <QProcess>

#include <cmath>
#include <utility>

using namespace Qt::Literals::StringLiterals;

namespace {

const QString kTag = u"ScreenRecordingAccess"_s;
const QByteArray kAnswerPrefix = QByteArrayLiteral("screen_recording_preflight=");
constexpr double kFreshReadReuseSeconds = 2.0;
constexpr double kSnapshotFreshReadSeconds = 3600.0;

int millisecondsOf(double seconds) {
    return static_cast<int>(std::llround(std::max(seconds, 0.0) * 1000.0));
}

// "2.0", "0.25": a decimal number that always shows its fraction.
QString decimalSeconds(double seconds) {
    QString text = QString::number(seconds, 'f', 3);
    while (text.endsWith(u'0') && !text.endsWith(u".0"))
        text.chop(1);
    return text;
}

} // namespace

QString rawText(ScreenRecordingAccessState state) {
    switch (state) {
    case ScreenRecordingAccessState::granted:
        return u"granted"_s;
    case ScreenRecordingAccessState::needsRestart:
        return u"needs_restart"_s;
    case ScreenRecordingAccessState::notGranted:
        break;
    }
    return u"denied"_s;
}

std::optional<ScreenRecordingAccessState> screenRecordingAccessStateFromRaw(QStringView raw) {
    for (const ScreenRecordingAccessState state : {ScreenRecordingAccessState::granted,
                                                   ScreenRecordingAccessState::needsRestart,
                                                   ScreenRecordingAccessState::notGranted}) {
        if (raw == rawText(state))
            return state;
    }
    return std::nullopt;
}

QString freshAnswerText(std::optional<bool> answer) {
    if (!answer)
        return u"unknown"_s;
    return *answer ? u"granted"_s : u"denied"_s;
}

std::optional<bool> parseProbeOutput(const QByteArray& output, bool exitedNormally, int exitStatus) {
    if (!exitedNormally || exitStatus != 0)
        return std::nullopt;
    // Invalid bytes become replacement characters, so no line is lost.
    const QStringList lines = QString::fromUtf8(output).split(u'\n');
    const QString prefix = QString::fromLatin1(kAnswerPrefix);
    for (auto line = lines.crbegin(); line != lines.crend(); ++line) {
        if (!line->startsWith(prefix))
            continue;
        const QStringView value = QStringView(*line).mid(prefix.size());
        if (value == u"1")
            return true;
        if (value == u"0")
            return false;
        return std::nullopt;
    }
    return std::nullopt;
}

QProcessEnvironment screenRecordingProbeEnvironment(const QProcessEnvironment& parent) {
    QProcessEnvironment child;
    child.insert(u"PATH"_s, u"/usr/bin:/bin:/usr/sbin:/sbin"_s);
    // The sound server is found through the runtime folder or an explicit
    // address, and admits a client by its cookie: without them a fresh
    // process would never see the server this one sees.
    for (const QString& name : {u"HOME"_s, u"TMPDIR"_s, u"USER"_s, u"LOGNAME"_s, u"XDG_RUNTIME_DIR"_s,
                                u"PULSE_SERVER"_s, u"PULSE_RUNTIME_PATH"_s, u"PULSE_COOKIE"_s}) {
        if (parent.contains(name))
            child.insert(name, parent.value(name));
    }
    return child;
}

std::optional<bool> probeScreenRecordingAccessFresh(const QString& executable, const ScreenRecordingProbeTimings& timings,
                                                    const QProcessEnvironment& environment) {
    if (executable.isEmpty())
        return std::nullopt;
    QProcess child;
    child.setProgram(executable);
    child.setArguments({QString::fromLatin1(kScreenRecordingProbeFlag)});
    child.setProcessEnvironment(screenRecordingProbeEnvironment(environment));
    child.setStandardInputFile(QProcess::nullDevice());
    child.setStandardErrorFile(QProcess::nullDevice());
    child.setProcessChannelMode(QProcess::SeparateChannels);

    QElapsedTimer elapsed;
    elapsed.start();
    child.start(QIODevice::ReadOnly);
    // A program that cannot be run fails at once; a slow start is no
    // failure and counts against the answer's time.
    if (!child.waitForStarted(millisecondsOf(timings.timeoutSeconds + timings.terminateGraceSeconds +
                                             timings.killGraceSeconds))) {
        logLine(kTag, u"fresh probe could not start: "_s + child.errorString());
        return std::nullopt;
    }
    const qint64 left = millisecondsOf(timings.timeoutSeconds) - elapsed.elapsed();
    if (left <= 0 || !child.waitForFinished(static_cast<int>(left))) {
        child.terminate();
        if (!child.waitForFinished(millisecondsOf(timings.terminateGraceSeconds))) {
            child.kill();
            child.waitForFinished(millisecondsOf(timings.killGraceSeconds));
        }
        child.closeReadChannel(QProcess::StandardOutput);
        logLine(kTag, u"fresh probe timed out after "_s + decimalSeconds(timings.timeoutSeconds) +
                          u"s — treating as unknown"_s);
        return std::nullopt;
    }
    const QByteArray output = child.readAllStandardOutput();
    const bool normal = child.exitStatus() == QProcess::NormalExit;
    const std::optional<bool> answer = parseProbeOutput(output, normal, child.exitCode());
    logLine(kTag, u"fresh probe result="_s + freshAnswerText(answer) + u" status="_s +
                      QString::number(child.exitCode()) + u" elapsed_ms="_s + QString::number(elapsed.elapsed()));
    return answer;
}

// --- The resolver ------------------------------------------------------------------------

struct ProbingScreenRecordingAccessResolver::InFlight {
    std::vector<std::shared_ptr<OneShotResult<std::optional<bool>>>> waiting;
};

ProbingScreenRecordingAccessResolver::ProbingScreenRecordingAccessResolver(Services services)
    : m_services(std::move(services)) {}

ProbingScreenRecordingAccessResolver::~ProbingScreenRecordingAccessResolver() {
    *m_alive = false;
}

QCoro::Task<ScreenRecordingAccess>
ProbingScreenRecordingAccessResolver::resolveScreenRecordingAccessState(QString reason) {
    if (m_services.access.preflight())
        co_return ScreenRecordingAccess{ScreenRecordingAccessState::granted, false, false};
    // Set once at launch; read now, as the resolver may be gone after the read.
    const bool followsRestart = m_services.launchFollowsRestartToFinish && m_services.launchFollowsRestartToFinish();
    const std::shared_ptr<bool> alive = m_alive;
    QCoro::Task<std::optional<bool>> reading = freshScreenRecordingRead();
    const std::optional<bool> answer = co_await std::move(reading);
    ScreenRecordingAccess access;
    if (!answer) {
        access.noAnswer = true;
    } else if (*answer) {
        if (!followsRestart) {
            access.state = ScreenRecordingAccessState::needsRestart;
        } else {
            access.restartPersisted = true;
            if (*alive && !std::exchange(m_persistedAfterRestartLogged, true)) {
                logLine(kTag, u"needs_restart_persisted_after_restart reason="_s + reason +
                                  u" — this process still reads no grant after restart-to-finish; no restart offer, "
                                  u"no reset — System Settings only"_s);
            }
        }
    }
    logLine(kTag, u"state="_s + rawText(access.state) + u" reason="_s + reason + u" fresh="_s + freshAnswerText(answer));
    co_return access;
}

QCoro::Task<std::optional<bool>> ProbingScreenRecordingAccessResolver::freshScreenRecordingRead() {
    const double now = m_services.clock.monotonicSeconds();
    if (m_lastFreshReadAt) {
        const double age = now - *m_lastFreshReadAt;
        if (age >= 0 && age < kFreshReadReuseSeconds)
            co_return m_lastFreshAnswer;
    }
    QObject anchor;
    if (m_inFlight) {
        auto waiter = std::make_shared<OneShotResult<std::optional<bool>>>();
        m_inFlight->waiting.push_back(waiter);
        co_return co_await waiter->wait(anchor);
    }
    const auto inFlight = std::make_shared<InFlight>();
    m_inFlight = inFlight;
    const std::shared_ptr<bool> alive = m_alive;
    QCoro::Task<std::optional<bool>> probing =
        runOnThreadPool([executable = m_services.executable, timings = m_services.timings,
                         environment = m_services.environment] {
            return probeScreenRecordingAccessFresh(executable, timings, environment);
        });
    const std::optional<bool> answer = co_await std::move(probing);
    if (*alive) {
        if (m_inFlight == inFlight)
            m_inFlight.reset();
        m_lastFreshAnswer = answer;
        m_lastFreshReadAt = m_services.clock.monotonicSeconds();
    }
    for (const auto& waiter : inFlight->waiting)
        waiter->resolve(answer);
    co_return answer;
}

ProbingScreenRecordingAccessResolver::Snapshot
ProbingScreenRecordingAccessResolver::cachedScreenRecordingAccessSnapshot(bool preflightGranted) const {
    std::optional<double> age;
    if (m_lastFreshReadAt) {
        const double since = m_services.clock.monotonicSeconds() - *m_lastFreshReadAt;
        if (since >= 0 && since <= kSnapshotFreshReadSeconds)
            age = since;
    }
    if (preflightGranted)
        return Snapshot{ScreenRecordingAccessState::granted, 0, true};
    const bool followsRestart = m_services.launchFollowsRestartToFinish && m_services.launchFollowsRestartToFinish();
    const bool freshGrant = age && m_lastFreshAnswer == true;
    Snapshot snapshot;
    snapshot.state = freshGrant && !followsRestart ? ScreenRecordingAccessState::needsRestart
                                                   : ScreenRecordingAccessState::notGranted;
    snapshot.freshReadAgeSeconds = age.value_or(0);
    snapshot.noUsableFreshRead = !age;
    return snapshot;
}

QString ProbingScreenRecordingAccessResolver::screenRecordingDiagnosticsToken(bool preflightGranted) const {
    const Snapshot snapshot = cachedScreenRecordingAccessSnapshot(preflightGranted);
    QString token = u"system_audio="_s + rawText(snapshot.state);
    if (!snapshot.noUsableFreshRead)
        token += u" fresh_read_age_s="_s + QString::number(static_cast<qint64>(std::max(snapshot.freshReadAgeSeconds, 0.0)));
    return token;
}

// --- Grant requests ----------------------------------------------------------------------

QString rawText(ScreenRecordingGrantPlan plan) {
    switch (plan) {
    case ScreenRecordingGrantPlan::resetRequestOpen:
        return u"reset_request_open"_s;
    case ScreenRecordingGrantPlan::requestOpen:
        return u"request_open"_s;
    case ScreenRecordingGrantPlan::openSettings:
        return u"open_settings"_s;
    case ScreenRecordingGrantPlan::reportOnly:
        break;
    }
    return u"report_only"_s;
}

ScreenRecordingGrantPlan screenRecordingGrantPlan(const ScreenRecordingAccess& resolution, bool fromGrantButton) {
    switch (resolution.state) {
    case ScreenRecordingAccessState::granted:
        return ScreenRecordingGrantPlan::openSettings;
    case ScreenRecordingAccessState::needsRestart:
        return fromGrantButton ? ScreenRecordingGrantPlan::reportOnly : ScreenRecordingGrantPlan::openSettings;
    case ScreenRecordingAccessState::notGranted:
        break;
    }
    // A restart that did not make the grant effective is not helped by a
    // reset; a probe without an answer proves no stale grant to reset.
    if (resolution.restartPersisted)
        return ScreenRecordingGrantPlan::openSettings;
    if (resolution.noAnswer)
        return ScreenRecordingGrantPlan::requestOpen;
    return ScreenRecordingGrantPlan::resetRequestOpen;
}

bool requestsAccess(ScreenRecordingGrantPlan plan) {
    return plan == ScreenRecordingGrantPlan::resetRequestOpen || plan == ScreenRecordingGrantPlan::requestOpen;
}

bool ScreenRecordingGrantRequestGate::begin(Waiter waiter) {
    if (!m_isRunning) {
        m_isRunning = true;
        m_resolvedState.reset();
        m_waiting.clear();
        return true;
    }
    if (waiter) {
        if (m_resolvedState)
            waiter(*m_resolvedState);
        else
            m_waiting.push_back(std::move(waiter));
    }
    return false;
}

void ScreenRecordingGrantRequestGate::finish(ScreenRecordingAccessState state) {
    m_resolvedState = state;
    // A waiter may begin again; it sees the resolved state, not this list.
    const std::vector<Waiter> waiting = std::exchange(m_waiting, {});
    for (const Waiter& waiter : waiting)
        waiter(state);
}

void ScreenRecordingGrantRequestGate::reset() {
    m_isRunning = false;
    m_resolvedState.reset();
    m_waiting.clear();
}
