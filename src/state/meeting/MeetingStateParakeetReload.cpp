// A meeting window that finds the Parakeet model missing: the reload it
// starts or joins, waited for a bounded time, under a per-meeting budget of
// three reloads, a cooldown after a failed one, one wait per load generation
// and the budget of a meeting being stopped. A window that cannot have a
// model fails at once instead of holding the gate. GUI thread; the load runs
// in the model loading's own task and resolves the waiter from there.
#include "state/meeting/MeetingState.h"

#include "state/ParakeetFallbackLoadRace.h"
#include "state/VirevidState.h"
#include "state/VirevidStateServices.h"
#include "state/engines/EngineRunsState.h"
#include "state/models/ModelsState.h"
#include "state/systemspeech/SystemSpeechState.h"
#include "core/Clock.h"
#include "core/Log.h"
#include "core/OneShotResult.h"
#include "recognition/ModelLoadServices.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <stop_token>

using namespace Qt::Literals::StringLiterals;

// Named: the state library builds in unity batches.
namespace meeting_parakeet_reload {

constexpr QStringView kTag = u"MeetingASR";
constexpr int kReloadAttemptsPerMeeting = 3;
constexpr double kCooldownSeconds = 90;
constexpr double kWaitSeconds = 60;
constexpr double kStopBudgetSeconds = 300;
// What a window leaves of the stop budget for the rest of the stop.
constexpr double kStopReserveSeconds = 1;

QString reloadRefusalLine(const QString& reason) {
    if (reason == u"reload_budget_exhausted")
        return u"Parakeet reload budget exhausted (%1 attempts this meeting) \u2014 remaining chunks of this meeting "
               u"fail without ASR; audio is kept for Re-Transcribe"_s.arg(kReloadAttemptsPerMeeting);
    return u"Parakeet model not loaded \u2014 chunk failed without ASR ("_s + reason + u')';
}

} // namespace meeting_parakeet_reload

QCoro::Task<bool> MeetingState::ensureMeetingParakeetContextLoaded(std::stop_token stop) {
    namespace R = meeting_parakeet_reload;
    QPointer<VirevidState> self(&m_state);
    const Clock& clock = m_services.clock;

    const std::shared_ptr<ParakeetContext> context = m_state.parakeetContext;
    bool modelPresent = false;
    if (context) {
        QCoro::Task<bool> asking = m_services.modelLoads.parakeetHoldsLoadedModel(context);
        modelPresent = co_await std::move(asking);
        if (!self)
            co_return false;
    }
    // Read after the question: a load may have started or ended meanwhile.
    const bool loadInFlight =
        m_state.models().parakeetModelLoadingTask && !m_state.systemSpeech().parakeetModelLoadStartedForFallback;

    std::optional<QUuid> identity = activeMeetingSessionID ? activeMeetingSessionID() : std::nullopt;
    if (!identity)
        identity = meetingReTranscriptionBudgetToken;
    std::optional<double> stopSecondsLeft;
    if (const std::optional<double> stopStarted = meetingStopStartedUptime ? meetingStopStartedUptime() : std::nullopt)
        stopSecondsLeft = *stopStarted + R::kStopBudgetSeconds - clock.monotonicSeconds();

    const std::optional<QUuid> previousMeeting = meetingParakeetReloadBudget.meetingID;
    meetingParakeetReloadBudget.observeMeeting(identity);
    // A new meeting starts without the last one's cooldown.
    if (meetingParakeetReloadBudget.meetingID != previousMeeting)
        meetingParakeetReloadFailedAt.reset();

    if (modelPresent)
        co_return true;

    std::optional<QString> refusal;
    if (!loadInFlight) {
        if (meetingParakeetReloadBudget.attemptsUsed >= R::kReloadAttemptsPerMeeting)
            refusal = u"reload_budget_exhausted"_s;
        else if (meetingParakeetReloadFailedAt &&
                 clock.monotonicSeconds() - *meetingParakeetReloadFailedAt < R::kCooldownSeconds)
            refusal = u"reload_failed_cooldown"_s;
        else if (m_state.systemSpeech().parakeetFallbackLoadFailedThisLaunch)
            refusal = u"parakeet_load_failed_this_launch"_s;
    } else if (meetingParakeetReloadTimedOutGeneration == m_state.models().parakeetModelLoadGeneration) {
        refusal = u"reload_wait_already_timed_out"_s;
    }
    double waitSeconds = R::kWaitSeconds;
    if (!refusal && stopSecondsLeft) {
        if (*stopSecondsLeft > R::kStopReserveSeconds)
            waitSeconds = std::min(*stopSecondsLeft - R::kStopReserveSeconds, R::kWaitSeconds);
        else
            refusal = u"stop_budget_exhausted"_s;
    }
    if (refusal) {
        logLine(R::kTag, R::reloadRefusalLine(*refusal));
        co_return false;
    }

    if (!loadInFlight)
        ++meetingParakeetReloadBudget.attemptsUsed;
    if (context)
        m_state.engineRuns().dropEmptyParakeetContext(context);

    // The first of the load's answer, the time-out and the window's cancel
    // wins.
    const auto race = std::make_shared<ParakeetFallbackLoadRace>();
    quint64 generation = 0;
    const qint64 wholeWaitSeconds = qint64(waitSeconds);
    // Made once the load is under way, as the time-out is: a window
    // cancelled already does not outrun a load that could not start.
    std::optional<std::stop_callback<std::function<void()>>> onCancel;
    QCoro::Task<ParakeetFallbackLoadOutcome> waiting = m_state.systemSpeech().awaitParakeetLoad(
        race, std::chrono::milliseconds(std::llround(waitSeconds * 1000.0)), [&, race] {
            if (!loadInFlight) {
                m_state.models().loadParakeetModel(false);
                if (!m_state.models().parakeetModelLoadingTask)
                    race->resolve(ParakeetFallbackLoadOutcome::failed(u"parakeet_load_not_started"_s));
            }
            generation = m_state.models().parakeetModelLoadGeneration;
            logLine(R::kTag,
                    u"Parakeet context has no model \u2014 reloading (wait \u2264 %1s, started=%2, attempt %3/%4 "
                    u"this meeting)"_s.arg(QString::number(wholeWaitSeconds), !loadInFlight ? u"true"_s : u"false"_s,
                                           QString::number(meetingParakeetReloadBudget.attemptsUsed),
                                           QString::number(R::kReloadAttemptsPerMeeting)));
            onCancel.emplace(stop, std::function<void()>(
                                       [race] { race->resolve(ParakeetFallbackLoadOutcome::cancelled()); }));
        });
    const ParakeetFallbackLoadOutcome outcome = co_await std::move(waiting);
    onCancel.reset();
    if (!self)
        co_return false;

    switch (outcome.kind()) {
    case ParakeetFallbackLoadOutcome::Kind::loaded:
        meetingParakeetReloadFailedAt.reset();
        meetingParakeetReloadBudget.attemptsUsed = 0;
        logLine(R::kTag, u"Parakeet reloaded \u2014 meeting transcription continues"_s);
        co_return true;
    case ParakeetFallbackLoadOutcome::Kind::failed:
        meetingParakeetReloadFailedAt = clock.monotonicSeconds();
        logLine(R::kTag, u"Parakeet reload failed ("_s + outcome.reason() +
                             u") \u2014 chunk failed; next attempt after %1s"_s.arg(qint64(R::kCooldownSeconds)));
        co_return false;
    case ParakeetFallbackLoadOutcome::Kind::timedOut:
        meetingParakeetReloadTimedOutGeneration = generation;
        logLine(R::kTag, u"Parakeet reload still running after %1s \u2014 chunk failed, later chunks fail fast until "
                         u"it lands"_s.arg(wholeWaitSeconds));
        co_return false;
    case ParakeetFallbackLoadOutcome::Kind::cancelled:
        co_return false;
    }
    co_return false;
}
