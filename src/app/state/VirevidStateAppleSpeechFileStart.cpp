// The start of a note's transcription with the system speech analyser: the
// run's generation, the audio check, the live dictation's own text, the
// hand-over to the file run, and the one failure path every run ends in.
// GUI thread only.
#include "app/state/VirevidState.h"

#include "app/state/LiveSessionRecords.h"
#include "core/CancelledError.h"
#include "core/LocalizedText.h"
#include "core/Log.h"
#include "library/record/Message.h"
#include "recognition/TranscriptionFailureDetails.h"
#include "recognition/applespeech/AppleSpeechCapabilityError.h"
#include "recognition/applespeech/AppleSpeechCapabilityService.h"
#include "recognition/applespeech/AppleSpeechStateOperations.h"
#include "recognition/applespeech/AppleSpeechTranscriptionError.h"
#include "ui/statusbar/StatusBarControl.h"

#include <QCoro/QCoroTask>
#include <QFileInfo>
#include <QLocale>
#include <QPointer>

#include <exception>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr QStringView kAppleSpeechLabel = u"[Apple Speech]";
// Why the live dictation state is finished after a failed run.
constexpr QStringView kLiveAndFileFailedReason = u"apple_live_and_file_final_failed";

constexpr LocalizedText kTranscriptionCancelledStatus{"VirevidState", "Transcription cancelled"};
constexpr LocalizedText kTranscriptionFailedStatus{"VirevidState", "Transcription failed: %1",
                                                   "Status text after a failed system speech transcription"};

// How a failed run is handled.
enum class FailureKind { noFinalResult, cancelled, transcriptionError, other };

struct ClassifiedFailure {
    FailureKind kind = FailureKind::other;
    QString description;
};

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
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& failure) {
        state.publishAppleSpeechAssetError(failure);
    } catch (...) {
        state.publishAppleSpeechAssetError(AppleSpeechTranscriptionError::transcriptionFailed(
            AppleSpeechTranscriptionError::describe(error)));
    }
}

bool isReservationLimit(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const AppleSpeechCapabilityError& capability) {
        return capability.kind() == AppleSpeechCapabilityError::Kind::reservationLimit;
    } catch (...) {
        return false;
    }
}

// The failure path of every run: the live dictation state finished first
// (keeping text already typed live), then the note's outcome by kind.
QCoro::Task<void> handleAppleSpeechRunFailure(QPointer<VirevidState> self, AppleSpeechStateOperations& operations,
                                              std::exception_ptr error) {
    const ClassifiedFailure failure = classify(error);
    if (failure.kind == FailureKind::other && isReservationLimit(error))
        publishAssetError(*self, error);

    QCoro::Task<bool> finishing = operations.finishLiveDictationState(kLiveAndFileFailedReason.toString());
    const bool keptLiveText = co_await std::move(finishing);
    if (!self || keptLiveText)
        co_return;

    switch (failure.kind) {
    case FailureKind::noFinalResult:
        self->handleEmptyTranscriptionResult(kAppleSpeechLabel.toString());
        co_return;
    case FailureKind::cancelled: {
        QCoro::Task<void> cancelled = self->handleTranscriptionCancelled(kAppleSpeechLabel.toString(), std::nullopt);
        co_await std::move(cancelled);
        if (self && self->statusBarController())
            self->statusBarController()->updateStatusText(kTranscriptionCancelledStatus.text());
        co_return;
    }
    case FailureKind::transcriptionError:
    case FailureKind::other: {
        const QString message = u"Error: "_s + failure.description;
        const std::optional<QString> detail = failureDetailForError(error);
        if (self->resolveTranscriptionFailure(message, detail))
            co_return;
        self->markTranscribingMessageFailed(detail, true);
        if (failure.kind == FailureKind::transcriptionError)
            publishAssetError(*self, error);
        if (self->statusBarController())
            self->statusBarController()->updateStatusText(kTranscriptionFailedStatus.text().arg(failure.description));
        co_return;
    }
    }
}

} // namespace

QCoro::Task<void> VirevidState::transcribeFileWithAppleSpeech(QUrl audioFile) {
    QPointer<VirevidState> self(this);
    AppleSpeechStateOperations& operations = m_services.appleSpeechOperations;

    appleSpeechLastRunProducedResult = false;
    appleSpeechLastRunLocale = std::nullopt;
    appleSpeechLastRunRequestedIdentifier = std::nullopt;
    const TranscriptionLanguage language = selectedLanguage();
    const QUuid generation = QUuid::createUuid();
    appleSpeechTranscriptionGeneration = generation;
    // Only this note's own live dictation: the state of another dictation
    // that is still running must survive this run's clean-up.
    std::optional<QUuid> liveSessionID;
    if (isAppleSpeechLiveSessionForTranscribingNote())
        liveSessionID = appleSpeechLiveVoiceTypingState->sessionID;
    setCanTranscribe(false);

    std::exception_ptr failure;
    try {
        if (!QFileInfo::exists(audioFile.toLocalFile()))
            throw AppleSpeechTranscriptionError::audioOpenFailed(u"file_missing"_s);
        if (!isTranscriptionStillWanted()) {
            finishAppleSpeechRun(liveSessionID, generation);
            co_return;
        }

        // As it was before the finalisation, which may consume it.
        std::optional<QString> liveLocale;
        std::optional<TranscriptionLanguage> liveLanguage;
        if (appleSpeechLiveVoiceTypingState) {
            liveLocale = appleSpeechLiveVoiceTypingState->resolvedLocale;
            liveLanguage = appleSpeechLiveVoiceTypingState->language;
        }
        QCoro::Task<bool> finalizing = operations.finalizeLiveDictation(audioFile, language);
        const bool producedLive = co_await std::move(finalizing);
        if (!self)
            co_return;
        if (producedLive) {
            appleSpeechLastRunProducedResult = true;
            appleSpeechLastRunLocale = liveLocale;
            if (liveLanguage) {
                appleSpeechLastRunRequestedIdentifier = asrBackendEffectiveLanguageIdentifier(
                    *liveLanguage, ASRBackend::appleSpeechTranscriber,
                    systemPreferredLanguages ? systemPreferredLanguages() : QStringList(), QLocale().name());
            }
            finishAppleSpeechRun(liveSessionID, generation);
            co_return;
        }

        QCoro::Task<AppleSpeechCapabilitySnapshot> probe = probeAppleSpeechCapability(language);
        const AppleSpeechCapabilitySnapshot snapshot = co_await std::move(probe);
        if (!self)
            co_return;
        QCoro::Task<void> run = operations.transcribeFileFinalOnly(audioFile, snapshot, generation);
        co_await std::move(run);
        if (!self)
            co_return;
    } catch (...) {
        failure = std::current_exception();
    }

    if (failure) {
        QCoro::Task<void> handling = handleAppleSpeechRunFailure(self, operations, failure);
        co_await std::move(handling);
        if (!self)
            co_return;
    }
    finishAppleSpeechRun(liveSessionID, generation);
}

void VirevidState::releaseAppleSpeechLiveDictationState(const std::optional<QUuid>& sessionID,
                                                        const QUuid& generation) {
    if (sessionID && appleSpeechLiveVoiceTypingState && appleSpeechLiveVoiceTypingState->sessionID == *sessionID) {
        logLine(u"Apple Speech", u"releasing live voice typing state for session %1 \u2014 transcription ended "
                                 u"without a live commit"_s.arg(sessionID->toString(QUuid::WithoutBraces).toUpper()));
        appleSpeechLiveVoiceTypingState.reset();
        appleSpeechLiveInserterBySession.remove(*sessionID);
    }
    // A newer run's generation is left alone.
    if (appleSpeechTranscriptionGeneration == generation)
        appleSpeechTranscriptionGeneration = std::nullopt;
}

void VirevidState::finishAppleSpeechRun(const std::optional<QUuid>& liveSessionID, const QUuid& generation) {
    releaseAppleSpeechLiveDictationState(liveSessionID, generation);
    resetTranscriptionProgress();
    setCanTranscribe(appleSpeechCapabilityStorage.isReady());
    if (m_statusBarController)
        m_statusBarController->setRecording(false);
    setCurrentTranscribingMessage(nullptr);
}
