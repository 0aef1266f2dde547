// A note's transcription with the system speech analyser: the run's
// generation, the audio check, the note's own live dictation finished, else
// the recorded file transcribed under the no-progress watchdog, and the one
// failure path every run ends in. GUI thread only; the engine and the
// capability service serialise their own work.
#include "state/systemspeech/SystemSpeechState.h"

#include "state/VirevidState.h"
#include "state/VirevidStateServices.h"
#include "state/ASRRouteReceiptEdits.h"
#include "state/LiveSessionRecords.h"
#include "state/ProgressTicker.h"
#include "state/VirevidStateMessageCommit.h"
#include "state/VirevidStateWatchdog.h"
#include "state/systemspeech/SystemSpeechStateCommon.h"
#include "core/CancelledError.h"
#include "core/LocalizedText.h"
#include "core/Log.h"
#include "library/record/NoteMediaReferences.h"
#include "library/receipts/ASRRouteReceipt.h"
#include "library/record/Message.h"
#include "library/storage/MessageIndexStore.h"
#include "platform/os/OsFeatures.h"
#include "recognition/failuredetails/TranscriptionFailureDetails.h"
#include "recognition/applespeech/AppleSpeechCapabilityError.h"
#include "recognition/applespeech/AppleSpeechCapabilityService.h"
#include "recognition/applespeech/AppleSpeechTranscriberEngine.h"
#include "recognition/applespeech/AppleSpeechTranscriptionError.h"
#include "recognition/virevid/VirevidRunServices.h"
#include "text/TranscriptTextRules.h"
#include "state/hud/FloatingRecorderControl.h"
#include "state/statusbar/StatusBarControl.h"
#include "voicetyping/VoiceTypingDiagnostics.h"
#include "state/library/LibraryState.h"
#include "state/dispatch/DispatchState.h"
#include "state/engines/EngineRunsState.h"
#include "state/languages/LanguagesState.h"
#include "state/voicetyping/VoiceTypingState.h"

#include <QCoro/QCoroTask>
#include <QFileInfo>
#include <QLocale>
#include <QMetaObject>
#include <QPointer>
#include <QSysInfo>
#include <QThread>

#include <cmath>
#include <exception>
#include <functional>

using namespace Qt::Literals::StringLiterals;

namespace {

// The %1 takes the failure's description as classify() read it, so the status shows the same text
// as the note's error message.
constexpr LocalizedText kTranscriptionFailedStatus{"VirevidState", "Transcription failed: %1",
                                                   "Status text after a failed system speech transcription"};

// How a failed run is handled.
enum class FailureKind { noFinalResult, cancelled, transcriptionError, other };

// The kind picks the branch in failAppleSpeechRun; the description goes into the note's error and
// the status text, and is not used for the empty and cancelled outcomes.
struct ClassifiedFailure {
    FailureKind kind = FailureKind::other;
    QString description;
};

// Rethrows the stored error to sort it by its type. The pointer must not be null. Handlers are
// tried from top to bottom and the first match decides, so a specific type has to stay above any
// base it has. Cancellation can arrive as either of two types, and both end as
// FailureKind::cancelled.
ClassifiedFailure classify(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const AppleSpeechTranscriptionError& transcription) {
        switch (transcription.kind()) {
        case AppleSpeechTranscriptionError::Kind::noFinalResult:
            return {FailureKind::noFinalResult, transcription.userText()};
        case AppleSpeechTranscriptionError::Kind::cancelled:
            return {FailureKind::cancelled, transcription.userText()};
        default:
            return {FailureKind::transcriptionError, transcription.userText()};
        }
    } catch (const CancelledError& cancelled) {
        return {FailureKind::cancelled, cancelled.userText()};
    } catch (const Error& other) {
        return {FailureKind::other, other.userText()};
    } catch (const std::exception& other) {
        return {FailureKind::other, QString::fromUtf8(other.what())};
    } catch (...) {
        return {FailureKind::other, AppleSpeechTranscriptionError::describe(error)};
    }
}

// The asset error shown for a failure of a run.
void publishAssetError(VirevidState& state, const std::exception_ptr& error) {
    // The rethrow gives access to the error as a std::exception, and publishing happens inside the
    // handler, while the reference is still valid. Something thrown that is not a std::exception
    // is first wrapped as a transcription failure, because the publishing call needs an error
    // object.
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& failure) {
        state.systemSpeech().publishAppleSpeechAssetError(failure);
    } catch (...) {
        state.systemSpeech().publishAppleSpeechAssetError(AppleSpeechTranscriptionError::transcriptionFailed(
            AppleSpeechTranscriptionError::describe(error)));
    }
}

// Answers false for an error of a different type instead of letting it escape, so a caller can ask
// about whatever it holds, as long as the pointer is not null.
bool isReservationLimit(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const AppleSpeechCapabilityError& capability) {
        return capability.kind() == AppleSpeechCapabilityError::Kind::reservationLimit;
    } catch (...) {
        return false;
    }
}

// What an engine call gave: its result, or the error it threw.
struct EngineOutcome {
    // captureEngineCall fills exactly one of the two fields, so once error is known to be empty
    // the result may be dereferenced.
    std::optional<AppleSpeechTranscriptionResult> result;
    std::exception_ptr error;
};

// Turns a throw into a value, so that the caller can stop the watchdog on one path, before it
// decides what the engine's success or failure means.
QCoro::Task<EngineOutcome> captureEngineCall(QCoro::Task<AppleSpeechTranscriptionResult> call) {
    EngineOutcome outcome;
    try {
        outcome.result = co_await std::move(call);
    } catch (...) {
        outcome.error = std::current_exception();
    }
    co_return outcome;
}

// A run whose generation was cleared was cancelled; one whose generation a
// newer run took is stale.
void throwIfAppleSpeechRunLostOwnership(const std::optional<QUuid>& current, const QUuid& generation) {
    // The empty case is tested first, as the comparison below dereferences the optional.
    if (!current)
        throw AppleSpeechTranscriptionError::cancelled();
    if (*current != generation)
        throw AppleSpeechTranscriptionError::staleSession();
}

// The engine may call back from an analyser's thread: the action then runs
// on the state's thread in a later turn of its event loop; called there, it
// runs at once, so the last volatile text before the final one is not lost.
void onGuiThread(QObject* state, std::function<void()> action) {
    if (QThread::currentThread() == state->thread())
        action();
    else
        QMetaObject::invokeMethod(state, std::move(action), Qt::QueuedConnection);
}

} // namespace

// The failure path of every run: text the note's own dictation already
// typed live is kept first, else the note's outcome by kind.
QCoro::Task<void> SystemSpeechState::failAppleSpeechRun(std::exception_ptr error) {
    // The state can be destroyed during a co_await, so self is checked after each one before the
    // state is touched again.
    QPointer<VirevidState> self(&m_state);
    const ClassifiedFailure failure = classify(error);
    // Published before the live text is looked at, so the reservation limit is shown even when the
    // note keeps its typed text and this method returns early. Other errors of this kind publish
    // no asset error here.
    if (failure.kind == FailureKind::other && isReservationLimit(error))
        publishAssetError(m_state, error);

    // A true answer means that the live text was kept: the note is then neither marked as failed
    // nor given an outcome by kind.
    QCoro::Task<bool> preserving = preserveAppleSpeechLivePartialText(kLiveAndFileFailedReason.toString());
    const bool keptLiveText = co_await std::move(preserving);
    if (!self || keptLiveText)
        co_return;

    switch (failure.kind) {
    // A run without a final result counts as an empty transcription, not as an error: no failure
    // detail is stored and no asset error is published.
    case FailureKind::noFinalResult: {
        QCoro::Task<bool> emptying = self->dispatch().handleEmptyTranscriptionResult(kAppleSpeechLabel.toString());
        co_await std::move(emptying);
        co_return;
    }
    case FailureKind::cancelled: {
        QCoro::Task<void> cancelled = self->dispatch().handleTranscriptionCancelled(kAppleSpeechLabel.toString(), std::nullopt);
        co_await std::move(cancelled);
        // Both checks are needed: the state may have gone during the await above, and there may be
        // no status bar controller.
        if (self && self->statusBarController())
            self->statusBarController()->updateStatusText(kTranscriptionCancelledStatus.text());
        co_return;
    }
    case FailureKind::transcriptionError:
    case FailureKind::other: {
        const QString message = u"Error: "_s + failure.description;
        const std::optional<QString> detail = failureDetailForError(error);
        // When this returns true the failure has been dealt with: the note is not marked as
        // failed, and neither the asset error nor the status text changes.
        if (self->dispatch().resolveTranscriptionFailure(message, detail))
            co_return;
        self->dispatch().markTranscribingMessageFailed(detail, true);
        // Only errors of the analyser's own type are published here. A reservation limit is
        // classified as other and was published at the top, so it is not published twice.
        if (failure.kind == FailureKind::transcriptionError)
            publishAssetError(*self, error);
        if (self->statusBarController())
            self->statusBarController()->updateStatusText(kTranscriptionFailedStatus.text().arg(failure.description));
        co_return;
    }
    }
}

// False when no id is given or no live dictation is stored; the stored state is dereferenced only
// after both have been checked.
bool SystemSpeechState::isAppleSpeechLiveVoiceTypingSession(const std::optional<QUuid>& sessionID) const {
    return m_state.voiceTyping().appleSpeechLiveVoiceTypingState && sessionID &&
           m_state.voiceTyping().appleSpeechLiveVoiceTypingState->sessionID == *sessionID;
}

void SystemSpeechState::fillAppleSpeechFileRouteReceipt(const QString& locale, bool statusBypass,
                                                   const AppleSpeechCapabilitySnapshot& snapshot, bool liveSession) {
    // The asset state is handed on only for a bypassed run. With statusBypass false the receipt
    // gets no bypassed state, even though the snapshot has one.
    const std::optional<AppleSpeechAssetState> bypassed =
        statusBypass ? std::optional(snapshot.assetState) : std::nullopt;
    // Tells a recording transcribed after its live session failed to give a result from one that
    // went straight to the file.
    const QString segmentation =
        liveSession ? u"apple_speechanalyzer_live_to_file_fallback"_s : u"apple_speechanalyzer_file_final"_s;
    m_state.dispatch().recordASRRouteReceipt([&](ASRRouteReceipt& receipt) {
        applyAppleSpeechRunToRouteReceipt(receipt, locale, bypassed, segmentation);
    });
}

void SystemSpeechState::forwardAppleSpeechVolatileText(const QUuid& generation, const QString& text) {
    QPointer<VirevidState> self(&m_state);
    // Shown only while the run still owns the backend.
    onGuiThread(&m_state, [self, generation, text] {
        // An empty generation equals no id, so text that arrives after a cancellation is dropped,
        // just like text from a run that a newer one has replaced. The check runs inside the
        // posted action because ownership can change while it waits in the queue.
        if (self && self->systemSpeech().appleSpeechTranscriptionGeneration == generation)
            self->services().floatingRecorder.setTranscribingDetail(text);
    });
}

void SystemSpeechState::noteAppleSpeechActivity(const QUuid& generation) {
    QPointer<VirevidState> self(&m_state);
    onGuiThread(&m_state, [self, generation] {
        // Starting the watchdog again moves its bound: with the 300 second limit, activity at 200
        // seconds lets the run go on to 500. The generation check keeps a late callback of an old
        // run from extending the watchdog of a newer one.
        if (self && self->systemSpeech().appleSpeechTranscriptionGeneration == generation && self->activeTranscriptionWatchdog)
            self->activeTranscriptionWatchdog->start();
    });
}

// Used by the file run and by the live finalisation. A run that falls back from live to file
// therefore passes here twice, and its start time and remaining time begin afresh for the file.
void SystemSpeechState::showAppleSpeechRunProgress() {
    m_state.setTranscribing(true);
    m_state.setCanCancelTranscription(true);
    if (m_state.progressTicker->transcriptionProgress() != 0)
        m_state.setTranscriptionProgress(0);
    m_state.setShowPercentage(false);
    // Monotonic time, so a change of the system clock does not distort the elapsed time.
    m_state.transcriptionStartTime = m_services.clock.monotonicSeconds();
    m_state.setEstimatedRemainingTime(QString());
}

// Tries the live result first and the file second. While the state lives, each ending goes through
// finishAppleSpeechRun; once self is null the coroutine just returns, as there is no state left to
// clean up. The URL is taken by value so that it stays in the coroutine's frame across
// suspensions.
QCoro::Task<void> SystemSpeechState::transcribeWithAppleSpeech(QUrl audioFile) {
    QPointer<VirevidState> self(&m_state);

    // Cleared before anything can fail, so a run that is dropped, cancelled or failed does not
    // leave the result, locale and identifier of the run before it.
    appleSpeechLastRunProducedResult = false;
    appleSpeechLastRunLocale = std::nullopt;
    appleSpeechLastRunRequestedIdentifier = std::nullopt;
    const TranscriptionLanguage language = m_state.languages().selectedLanguage();
    const QUuid generation = QUuid::createUuid();
    // Storing the new id takes ownership from an earlier run that is still suspended: on its next
    // check that run finds a different id and ends as stale.
    appleSpeechTranscriptionGeneration = generation;
    // Only this note's own live dictation: the state of another dictation
    // that is still running must survive this run's clean-up.
    std::optional<QUuid> liveSessionID;
    // The session id is copied now, since the stored state may be gone or belong to another
    // dictation by the time the clean-up compares it.
    if (m_state.dispatch().isAppleSpeechLiveSessionForTranscribingNote())
        liveSessionID = m_state.voiceTyping().appleSpeechLiveVoiceTypingState->sessionID;
    // Stays off for the length of the run; finishAppleSpeechRun sets it again from the stored
    // capability.
    m_state.setCanTranscribe(false);
    const QString path = mediaPathOf(audioFile);

    // The error is carried out of the try block because C++ does not allow co_await inside a catch
    // handler, and the failure path has to await.
    std::exception_ptr failure;
    try {
        if (!QFileInfo::exists(path))
            throw AppleSpeechTranscriptionError::audioOpenFailed(u"file_missing"_s);
        // A run that is no longer wanted ends quietly: it is cleaned up, but the note gets no
        // failure.
        if (!m_state.dispatch().isTranscriptionStillWanted()) {
            finishAppleSpeechRun(liveSessionID, generation);
            co_return;
        }

        // As it was before the finalisation, which may consume it.
        std::optional<QString> liveLocale;
        std::optional<TranscriptionLanguage> liveLanguage;
        if (liveSessionID) {
            liveLocale = m_state.voiceTyping().appleSpeechLiveVoiceTypingState->resolvedLocale;
            liveLanguage = m_state.voiceTyping().appleSpeechLiveVoiceTypingState->language;
        }
        QCoro::Task<bool> finalizing = finalizeAppleSpeechLiveVoiceTyping(audioFile, language);
        // False covers two cases, no live dictation for this note and a live finalisation that
        // failed; both go on to the recorded file. An error thrown while the decode receipt is
        // saved is not turned into false: it reaches the catch below and ends the run.
        const bool producedLive = co_await std::move(finalizing);
        if (!self)
            co_return;
        if (producedLive) {
            appleSpeechLastRunProducedResult = true;
            appleSpeechLastRunLocale = liveLocale;
            // The identifier is worked out from the language the dictation was started with, not
            // from the one selected now, which may have changed while the user was speaking.
            if (liveLanguage) {
                appleSpeechLastRunRequestedIdentifier = asrBackendEffectiveLanguageIdentifier(
                    *liveLanguage, ASRBackend::appleSpeechTranscriber,
                    m_state.languages().systemPreferredLanguages ? m_state.languages().systemPreferredLanguages() : QStringList(), QLocale().name());
            }
            finishAppleSpeechRun(liveSessionID, generation);
            co_return;
        }
        // The live attempt suspended this run, so a cancellation or a newer run may have come in
        // between; without this check the file would be transcribed for a run that has already
        // ended.
        throwIfAppleSpeechRunLostOwnership(appleSpeechTranscriptionGeneration, generation);

        QCoro::Task<AppleSpeechCapabilitySnapshot> probe = probeAppleSpeechCapability(language);
        AppleSpeechCapabilitySnapshot snapshot = co_await std::move(probe);
        if (!self)
            co_return;
        // Without a resolved locale there is nothing to give the engine. An unsupported language
        // gets its own error, naming the requested locale; other reasons end as unavailable.
        if (!snapshot.resolvedLocaleIdentifier) {
            if (snapshot.reason == AppleSpeechCapabilityReason::unsupportedLocale)
                throw AppleSpeechTranscriptionError::unsupportedLocale(snapshot.requestedLocaleIdentifier);
            throw AppleSpeechTranscriptionError::unavailable();
        }
        const QString locale = *snapshot.resolvedLocaleIdentifier;
        bool statusBypass = false;
        if (!snapshot.isReady()) {
            // A locale that is not ready passes only if it is the one stored as bypassed. With
            // de_DE stored, a run resolved to de_DE goes on with statusBypass set, while one
            // resolved to fr_FR fails as not installed.
            if (appleSpeechStatusBypassLocale != locale)
                throw AppleSpeechTranscriptionError::assetNotInstalled(locale);
            logLine(u"Apple Speech", u"transcribing %1 despite status %2 (verified bypass)"_s.arg(
                                         locale, appleSpeechAssetStateShortName(snapshot.assetState)));
            statusBypass = true;
        } else {
            // The local shared pointer keeps the service alive while the coroutine is suspended,
            // even if the member is replaced.
            const std::shared_ptr<AppleSpeechCapabilityService> service = appleSpeechCapabilityService;
            if (!service)
                throw AppleSpeechTranscriptionError::unavailable();
            QCoro::Task<AppleSpeechCapabilitySnapshot> requiring = service->requireInstalledSnapshot(language);
            snapshot = co_await std::move(requiring);
            if (!self)
                co_return;
            // Stored for the clean-up too: finishAppleSpeechRun reads this capability to decide
            // whether transcribing is allowed again.
            storeAppleSpeechCapability(snapshot);
            recordAppleSpeechAssetState();
        }

        QCoro::Task<std::optional<double>> measuring = m_services.virevidRuns.audioFileDuration(path);
        const std::optional<double> measured = co_await std::move(measuring);
        if (!self)
            co_return;
        // A missing, NaN, infinite, zero or negative length is refused here, before a receipt is
        // written or the engine is started.
        if (!measured || !std::isfinite(*measured) || *measured <= 0)
            throw AppleSpeechTranscriptionError::audioOpenFailed(u"duration_unavailable"_s);
        const double duration = *measured;

        const bool liveSession = m_state.dispatch().isAppleSpeechLiveSessionForTranscribingNote();
        // A live dictation that fell back has already saved its decode receipt and recorded this
        // stage in finalizeAppleSpeechLiveVoiceTyping, so only a plain file run does so here.
        if (!liveSession) {
            QCoro::Task<void> persisting = m_state.engineRuns().persistAudioDecodeReceiptAwaited(
                u"apple_speechanalyzer_av_audio_file"_s, duration, duration);
            co_await std::move(persisting);
            if (!self)
                co_return;
            m_state.dispatch().recordVoiceTypingStageForTranscribingNote(VoiceTypingStage::audioDecoded, u"started"_s, std::nullopt);
        }
        if (m_state.currentTranscribingMessage()) {
            // The note in the list is looked up by id and set as well as the current message, so
            // the two agree even if they are separate objects.
            if (const std::shared_ptr<Message> note =
                    liveMessageWithID(m_state.messages(), m_state.currentTranscribingMessage()->id()))
                note->setCachedAudioDuration(duration);
            m_state.currentTranscribingMessage()->setCachedAudioDuration(duration);
        }
        m_state.currentAudioDuration = duration;
        fillAppleSpeechFileRouteReceipt(locale, statusBypass, snapshot, liveSession);
        // Nothing acts on this save's outcome: the run's result, or its
        // failure, saves next and carries it, one write for both.
        m_services.messageIndex.enqueueMessagesSave(m_state.messages());

        showAppleSpeechRunProgress();
        // All three conditions must hold; otherwise the callback stays empty and the engine is
        // told that no preview is wanted.
        const bool preview = m_state.currentTranscribingMessage() &&
                             m_state.currentTranscribingMessage()->sourceType() == MessageSourceType::fnQuick &&
                             m_state.appleSpeechVolatileHUDPreviewEnabled();
        AppleSpeechTranscriberEngine::VolatileTextCallback onVolatileText;
        if (preview) {
            onVolatileText = [self, generation](const QString& text) {
                if (self)
                    self->systemSpeech().forwardAppleSpeechVolatileText(generation, text);
            };
        }
        // Called from the engine; posting to the GUI thread is safe from any.
        AppleSpeechTranscriberEngine::ActivityCallback onActivity = [self, generation] {
            if (self)
                self->systemSpeech().noteAppleSpeechActivity(generation);
        };
        m_state.dispatch().recordVoiceTypingStageForTranscribingNote(VoiceTypingStage::inferenceStarted, u"started"_s, std::nullopt);

        // Started just before the engine call, so the time spent on probing and measuring does not
        // count towards the bound.
        const std::shared_ptr<TranscriptionBackendWatchdog> watchdog =
            m_state.startBackendWatchdog(ASRBackend::appleSpeechTranscriber, kNoProgressTimeoutSeconds, false);
        EngineOutcome outcome;
        const std::shared_ptr<AppleSpeechTranscriberEngine> engine = appleSpeechEngine;
        // These two errors are put into the outcome instead of being thrown, because a throw here
        // would skip finishBackendWatchdog and leave the watchdog running.
        if (!m_services.osFeatures.systemSpeechAnalyzerAvailable()) {
            outcome.error = std::make_exception_ptr(AppleSpeechTranscriptionError::unsupportedOS());
        } else if (!engine) {
            outcome.error = std::make_exception_ptr(AppleSpeechTranscriptionError::unavailable());
        } else {
            QCoro::Task<AppleSpeechTranscriptionResult> transcribing = engine->transcribeFile(
                path, locale, generation, preview, std::move(onVolatileText), std::move(onActivity));
            QCoro::Task<EngineOutcome> capturing = captureEngineCall(std::move(transcribing));
            outcome = co_await std::move(capturing);
        }
        // Whatever the engine gave, a watchdog that fired decides.
        const bool fired = m_state.finishBackendWatchdog(self, watchdog);
        if (!self)
            co_return;
        // Must come before the generation check: a time-out clears the generation too, and would
        // otherwise be reported as a cancellation by the user.
        if (fired)
            throw TranscriptionBackendWatchdogError::noProgressTimeout();
        // A cancellation of the backend while the engine worked (the user's
        // stop) clears the generation; whatever the engine made of it, the
        // note ends as cancelled, not as a failure.
        if (!appleSpeechTranscriptionGeneration)
            throw AppleSpeechTranscriptionError::cancelled();
        // Rethrown only now, so that a time-out or a cancellation takes precedence over the error
        // it may have caused in the engine.
        if (outcome.error)
            std::rethrow_exception(outcome.error);

        m_state.dispatch().recordVoiceTypingStageForTranscribingNote(VoiceTypingStage::inferenceCompleted, u"started"_s, std::nullopt);
        // The generation is known to be set here, so a difference means that a newer run has taken
        // over and this result must not be written.
        if (appleSpeechTranscriptionGeneration != generation)
            throw AppleSpeechTranscriptionError::staleSession();
        // The note now belongs to a newer import of its file, or went to the
        // Recycle Bin: its result is dropped without marking the note.
        if (!m_state.dispatch().isTranscriptionStillWanted()) {
            logLine(u"Apple Speech", u"result dropped: the note's import is no longer current"_s);
            finishAppleSpeechRun(liveSessionID, generation);
            co_return;
        }
        // Dereferencing the result is valid here: an outcome without an error holds one.
        QCoro::Task<void> handling = handleAppleSpeechResult(std::move(*outcome.result), language,
                                                             m_services.transcriptTextRules.isSystemLanguageTraditionalChinese());
        co_await std::move(handling);
        if (!self)
            co_return;
        // Set only after the result has been handled; if the handling throws, the run goes down
        // the failure path with this flag still false.
        appleSpeechLastRunProducedResult = true;
        appleSpeechLastRunLocale = locale;
        appleSpeechLastRunRequestedIdentifier = asrBackendEffectiveLanguageIdentifier(
            language, ASRBackend::appleSpeechTranscriber,
            m_state.languages().systemPreferredLanguages ? m_state.languages().systemPreferredLanguages() : QStringList(), QLocale().name());
        finishAppleSpeechRun(liveSessionID, generation);
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }

    if (!self)
        co_return;
    // Reached only through the catch, so failure is not null. The clean-up follows the failure
    // path because it clears the current message and the live dictation state, which the failure
    // path may still need.
    QCoro::Task<void> handling = failAppleSpeechRun(failure);
    co_await std::move(handling);
    if (!self)
        co_return;
    finishAppleSpeechRun(liveSessionID, generation);
}

void SystemSpeechState::releaseAppleSpeechLiveDictationState(const std::optional<QUuid>& sessionID,
                                                        const QUuid& generation) {
    // Compares ids because the stored state may by now belong to a newer dictation, or be empty
    // after a live commit; in both cases nothing is released.
    if (sessionID && m_state.voiceTyping().appleSpeechLiveVoiceTypingState &&
        m_state.voiceTyping().appleSpeechLiveVoiceTypingState->sessionID == *sessionID) {
        logLine(u"Apple Speech", u"releasing live voice typing state for session %1 \u2014 transcription ended "
                                 u"without a live commit"_s.arg(sessionID->toString(QUuid::WithoutBraces).toUpper()));
        m_state.voiceTyping().appleSpeechLiveVoiceTypingState.reset();
        // Removed together with the state, so that no inserter stays behind for a session that has
        // ended.
        m_state.voiceTyping().appleSpeechLiveInserterBySession.remove(*sessionID);
    }
    // A newer run's generation is left alone.
    if (appleSpeechTranscriptionGeneration == generation)
        appleSpeechTranscriptionGeneration = std::nullopt;
}

void SystemSpeechState::finishAppleSpeechRun(const std::optional<QUuid>& liveSessionID, const QUuid& generation) {
    releaseAppleSpeechLiveDictationState(liveSessionID, generation);
    m_services.floatingRecorder.setTranscribingDetail(QString());
    m_state.dispatch().resetTranscriptionProgress();
    // Follows the last stored capability rather than a plain true: if the asset is not ready,
    // transcribing stays disabled after the run, even after one that succeeded through the bypass.
    m_state.setCanTranscribe(appleSpeechCapabilityStorage.isReady());
    if (m_state.statusBarController())
        m_state.statusBarController()->setRecording(false);
    m_state.setCurrentTranscribingMessage(nullptr);
}
