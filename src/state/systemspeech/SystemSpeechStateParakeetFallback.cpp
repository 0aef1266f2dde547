// A dictation transcribed with Parakeet while the system speech analyser is
// not ready: the engine object is adopted or loaded within 10 s (the user
// may cancel the wait), the note gets a Parakeet receipt, and the selected
// backend stays the system speech analyser. GUI thread only; the race of
// the load, its time-out and the cancel may be resolved from any thread.
#include "state/systemspeech/SystemSpeechState.h"

#include "state/VirevidState.h"
#include "state/ParakeetFallbackLoadRace.h"
#include "state/VirevidStateMessageCommit.h"
#include "state/systemspeech/SystemSpeechStateCommon.h"
#include "core/LocalizedText.h"
#include "core/Log.h"
#include "core/OneShotResult.h"
#include "library/receipts/ASRRouteReceipt.h"
#include "library/record/Message.h"
#include "recognition/ModelLoadServices.h"
#include "recognition/applespeech/AppleSpeechCapabilitySnapshot.h"
#include "state/hud/FloatingRecorderControl.h"
#include "state/statusbar/StatusBarControl.h"
#include "state/models/ModelsState.h"
#include "state/library/LibraryState.h"
#include "state/dispatch/DispatchState.h"
#include "state/languages/LanguagesState.h"

#include <QCoro/QCoroTask>
#include <QPointer>

#include <chrono>
#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

// A load that has not answered by then fails the note; the load itself goes
// on and keeps its engine object for later.
constexpr std::chrono::milliseconds kFallbackLoadTimeout{10'000};

// Shown in the status bar for every fallback run, before it is known whether Parakeet can be had
// at all; a later failure or cancellation replaces it or reports over it.
constexpr LocalizedText kFallbackStatus{
    "VirevidState", "apple_speech_fallback_parakeet",
    "HUD/status: Apple Speech is not ready, this recording is transcribed with Parakeet instead",
    "System speech is not ready: transcribing this recording with Parakeet"};

// The receipt of a fallback run: Parakeet's route, and why it stood in.
ASRRouteReceipt fallbackReceipt(double now, const QString& requestedLanguage,
                                const std::optional<AppleSpeechCapabilitySnapshot>& snapshot) {
    // The language the user chose is kept as requested, while the effective one is fixed to
    // model_auto and the detected one starts as unavailable. The fallback reason comes from the
    // same notReadyCode as the log line of the run, so receipt and log can be matched.
    ASRRouteReceipt receipt;
    receipt.createdAt = now;
    receipt.backend = u"parakeet"_s;
    receipt.model = u"parakeet-tdt-0.6b-v3"_s;
    receipt.requestedLanguage = requestedLanguage;
    receipt.effectiveLanguage = u"model_auto"_s;
    receipt.detectedLanguage = ASRRouteReceipt::kUnavailable.toString();
    receipt.fallbackReason = notReadyCode(snapshot);
    receipt.segmentation = u"parakeet_native_token_timing"_s;
    return receipt;
}

} // namespace

// Feeds three possible answers into one race and returns the first: the load's outcome through a
// registered waiter, the time-out through a timer, and whatever the start function or a cancel
// stored by it resolves. The waiter is registered before start runs, so an outcome delivered
// during start already has a receiver.
QCoro::Task<ParakeetFallbackLoadOutcome>
SystemSpeechState::awaitParakeetLoad(std::shared_ptr<ParakeetFallbackLoadRace> race, std::chrono::milliseconds timeout,
                                     std::function<void()> start) {
    QPointer<VirevidState> self(&m_state);
    // A fresh key for each wait lets several waits stand side by side, and the removal below takes
    // out only this one's entry.
    const QUuid waiterID = QUuid::createUuid();
    parakeetLoadWaiters.insert(waiterID,
                               [race](const ParakeetFallbackLoadOutcome& outcome) { race->resolve(outcome); });
    start();

    // The wait resumes on this thread whoever settles the race.
    ParakeetFallbackLoadOutcome outcome = ParakeetFallbackLoadOutcome::cancelled();
    {
        // The timer belongs to this block and is destroyed once the wait is answered. Its callback
        // holds the race by shared pointer, so it does not depend on this frame.
        const std::unique_ptr<TimerSource::Timer> timer = m_services.timers.singleShot(
            timeout, &m_state, [race] { race->resolve(ParakeetFallbackLoadOutcome::timedOut()); });
        const auto answer = std::make_shared<OneShotResult<ParakeetFallbackLoadOutcome>>();
        race->wait([answer](const ParakeetFallbackLoadOutcome& settled) { answer->resolve(settled); });
        QObject anchor;
        outcome = co_await answer->wait(anchor);
    }
    // The waiter table is a member, so it is left alone once the state is gone. The outcome is
    // still returned, and the caller has to make its own check before it touches members.
    if (self)
        parakeetLoadWaiters.remove(waiterID);
    co_return outcome;
}

// An engine object that already holds its model is returned at once, without enabling the cancel.
// Otherwise a load is started or joined and waited for, at most for kFallbackLoadTimeout.
QCoro::Task<ParakeetFallbackLoadOutcome> SystemSpeechState::acquireFallbackParakeetContext() {
    QPointer<VirevidState> self(&m_state);
    // The local shared pointer keeps this engine object alive over the wait, even if the state
    // swaps its own pointer meanwhile.
    if (const std::shared_ptr<ParakeetContext> context = m_state.parakeetContext) {
        QCoro::Task<bool> asking = m_services.modelLoads.parakeetHoldsLoadedModel(context);
        const bool loaded = co_await std::move(asking);
        if (!self)
            co_return ParakeetFallbackLoadOutcome::cancelled();
        if (loaded)
            co_return ParakeetFallbackLoadOutcome::loaded(context);
    }

    // The race takes the first of the load's answer, the user's cancel and
    // the time-out.
    const auto race = std::make_shared<ParakeetFallbackLoadRace>();
    QCoro::Task<ParakeetFallbackLoadOutcome> waiting = awaitParakeetLoad(race, kFallbackLoadTimeout, [this, race] {
        // The cancel action is stored before cancelling is enabled, so there is something to call
        // as soon as the user can cancel.
        appleSpeechFallbackLoadCancellation = [race] { race->resolve(ParakeetFallbackLoadOutcome::cancelled()); };
        m_state.setCanCancelTranscription(true);
        // A load that is already running is joined instead of started twice; its outcome arrives
        // through the waiter.
        if (!m_state.models().parakeetModelLoadingTask)
            m_state.models().loadParakeetModel(true);
        // If there is still no loading task, nothing may ever answer, and the user would sit
        // through the full 10 s. The race is failed at once instead; if an answer came first, this
        // one has no effect.
        if (!m_state.models().parakeetModelLoadingTask)
            race->resolve(ParakeetFallbackLoadOutcome::failed(u"parakeet_load_not_started"_s));
    });
    const ParakeetFallbackLoadOutcome outcome = co_await std::move(waiting);
    if (!self)
        co_return outcome;

    // Runs for every outcome, success included: the stored action would otherwise keep the
    // finished race alive, and the user could still cancel a wait that is over.
    appleSpeechFallbackLoadCancellation = nullptr;
    m_state.setCanCancelTranscription(false);
    co_return outcome;
}

QCoro::Task<void> SystemSpeechState::transcribeWithParakeetFallback(QUrl audioFile,
                                                               std::optional<AppleSpeechCapabilitySnapshot> snapshot) {
    QPointer<VirevidState> self(&m_state);
    // Whatever happens, the user sees the system speech readiness again, not
    // Parakeet's.
    const auto restoreReadiness = [self] {
        if (self)
            self->setCanTranscribe(self->systemSpeech().appleSpeechCapabilityStorage.isReady());
    };

    const QString summary = notReadyCode(snapshot);
    m_services.floatingRecorder.show(FloatingRecorderState{FloatingRecorderState::Kind::appleSpeechFallback});
    if (m_state.statusBarController())
        m_state.statusBarController()->updateStatusText(kFallbackStatus.text());
    logLine(kAppleSpeechTag,
            u"transcribing this recording with Parakeet instead (%1); selected backend unchanged"_s.arg(summary));

    QCoro::Task<ParakeetFallbackLoadOutcome> acquiring = acquireFallbackParakeetContext();
    const ParakeetFallbackLoadOutcome outcome = co_await std::move(acquiring);
    if (!self)
        co_return;

    // Holding the snapshot by reference is sound because it is a parameter of this coroutine and
    // lives in its frame. The message and detail describe why system speech was not ready; only
    // the code tells what went wrong with the fallback.
    const auto report = [this, &snapshot](const QString& code) {
        m_state.dispatch().reportBackendNotReady(m_state.dispatch().modelNotReadyMessage(snapshot), m_state.dispatch().modelFailureDetailLine(snapshot), code);
    };

    switch (outcome.kind()) {
    case ParakeetFallbackLoadOutcome::Kind::failed:
        // The precise reason goes to the log only. For parakeet_load_not_started, the log names it
        // while the dispatcher receives parakeet_fallback_load_failed.
        logLine(kAppleSpeechTag, u"Parakeet fallback unavailable: "_s + outcome.reason());
        report(u"parakeet_fallback_load_failed"_s);
        break;
    case ParakeetFallbackLoadOutcome::Kind::timedOut:
        // The code spells out the 10 s, so it has to change together with kFallbackLoadTimeout.
        report(u"parakeet_fallback_load_timeout_10s"_s);
        break;
    case ParakeetFallbackLoadOutcome::Kind::cancelled: {
        logLine(kAppleSpeechTag, u"Parakeet fallback cancelled by the user while loading"_s);
        // When this returns true, only the status text remains to be set. Otherwise the full
        // cancellation runs and the floating recorder is hidden here.
        if (m_state.dispatch().resolveTranscriptionFailure(kTranscriptionCancelledStatus.text(), std::nullopt)) {
            if (m_state.statusBarController())
                m_state.statusBarController()->updateStatusText(kTranscriptionCancelledStatus.text());
            break;
        }
        QCoro::Task<void> cancelling = m_state.dispatch().handleTranscriptionCancelled(u"[Apple Speech]"_s, std::nullopt);
        co_await std::move(cancelling);
        if (!self)
            co_return;
        m_services.floatingRecorder.hide();
        if (m_state.statusBarController())
            m_state.statusBarController()->updateStatusText(kTranscriptionCancelledStatus.text());
        break;
    }
    case ParakeetFallbackLoadOutcome::Kind::loaded: {
        // The wait may have taken seconds, so the backend and the engine object are compared
        // again. If the user picks another backend after 4 s and the load answers after 6 s, the
        // run ends here as parakeet_fallback_backend_changed.
        const bool appleSpeechActive = asrBackendFromRaw(m_state.activeBackend()) == ASRBackend::appleSpeechTranscriber;
        if (!appleSpeechActive || !outcome.context() || m_state.parakeetContext != outcome.context()) {
            report(u"parakeet_fallback_backend_changed"_s);
            break;
        }
        if (!m_state.dispatch().isTranscriptionStillWanted()) {
            m_services.floatingRecorder.hide();
            break;
        }
        if (m_state.currentTranscribingMessage()) {
            // The note is looked up again by its ID, so the receipt goes to the object that is in
            // the list now.
            const QUuid id = m_state.currentTranscribingMessage()->id();
            if (const std::shared_ptr<Message> note = liveMessageWithID(m_state.messages(), id)) {
                note->setAsrRouteReceipt(fallbackReceipt(m_services.clock.nowSeconds(),
                                                         transcriptionLanguageCode(m_state.languages().selectedLanguage()), snapshot));
                // The fallback's route is on disk before Parakeet works; its outcome stops nothing.
                QCoro::Task<bool> saving = m_state.library().saveMessagesInBackground();
                co_await std::move(saving);
                if (!self)
                    co_return;
                // Saving suspended this coroutine, and the note may have been given up in that
                // time, so the question is asked a second time before the engine starts.
                if (!m_state.dispatch().isTranscriptionStillWanted()) {
                    m_services.floatingRecorder.hide();
                    break;
                }
            }
        }
        try {
            QCoro::Task<void> running = m_state.dispatch().runParakeetTranscription(audioFile);
            co_await std::move(running);
        } catch (...) {
            // An exception skips the common call at the end, so the readiness is restored here
            // before it travels on to the caller.
            restoreReadiness();
            throw;
        }
        break;
    }
    }
    // Every case that breaks out of the switch ends here; the early returns above happen only when
    // the state is gone.
    restoreReadiness();
}
