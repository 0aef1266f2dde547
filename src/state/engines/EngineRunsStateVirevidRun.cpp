// The Virevid run of a note: its audio prepared as 16 kHz samples (in memory,
// or as a disk-backed copy for long or unmeasurable files), the speech
// detector decided, the engine run under the no-progress watchdog, and the
// result handed to its acceptance. Fail-closed: a run that cannot show it
// covered the audio fails the note with its audio kept. GUI thread only; the
// engine works on its own executor.
#include "state/engines/EngineRunsState.h"

#include "state/VirevidState.h"

#include "state/ASRRouteReceiptEdits.h"
#include "state/engines/VirevidRunErrors.h"
#include "state/VirevidRunText.h"
#include "state/VirevidStateMessageCommit.h"
#include "state/VirevidStateWatchdog.h"
#include "audio/decode/AudioDecodeError.h"
#include "audio/normalize/NormalizedAudioSourceReceipt.h"
#include "core/LocalizedText.h"
#include "core/Log.h"
#include "core/Redaction.h"
#include "library/record/NoteMediaReferences.h"
#include "library/receipts/ASRRouteReceipt.h"
#include "library/receipts/VirevidExecutionReceipt.h"
#include "library/record/Message.h"
#include "recognition/failuredetails/TranscriptionFailureDetails.h"
#include "recognition/virevid/VirevidContext.h"
#include "recognition/virevid/VirevidRunServices.h"
#include "text/TranscriptTextRules.h"
#include "state/statusbar/StatusBarControl.h"
#include "voicetyping/VoiceTypingDiagnostics.h"
#include "state/systemspeech/SystemSpeechState.h"
#include "state/library/LibraryState.h"
#include "state/dispatch/DispatchState.h"
#include "state/import/MediaImportState.h"
#include "state/languages/LanguagesState.h"

#include <QCoro/QCoroTask>
#include <QFileInfo>
#include <QUrl>

#include <algorithm>
#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr LocalizedText kModelNotReady{"VirevidState", "Error: Model not ready, please try again",
                                       "Error when virevid context is nil during transcription"};

constexpr double kSampleRate = 16'000.0;
// From here on (and when the length is unknown) the audio is never held in memory.
constexpr double kDiskBackedSeconds = 900.0;
// Above this the speech detector segments the audio.
constexpr double kVoiceActivitySeconds = 20.0;
// Without the speech detector, audio longer than this (30 s) needs the
// library's long-form decoding rather than its one native window.
constexpr qint64 kLongestWithoutDetector = 480'000;
constexpr double kStreamingSeconds = 120.0;
constexpr double kSecondsPerStreamingSegment = 3.0;
constexpr double kCancellableSeconds = 600.0;
constexpr double kWorkPerAudioSecond = 0.08;

// The failure end of the run: the copy goes, and the note ends failed (or
// resolved as a dictation's partial text).
QCoro::Task<void> failRun(QPointer<VirevidState> state, std::optional<NormalizedAudioSourceReceipt> normalized,
                          std::exception_ptr error) {
    EngineRunsState::removeTemporaryNormalizedAudio(normalized);
    logLine(u"Transcription error: "_s + errorUserDescription(error, u"Unknown error"_s));
    if (!state)
        co_return;
    // A failure after the final step began must not leave the watchdog suspended.
    state->engineRuns().resumeMainThreadWatchdog();
    QCoro::Task<void> failing = state->engineRuns().failVirevidTranscription(error);
    co_await std::move(failing);
}

QString decoderNameOf(NormalizedAudioSourceReceipt::Decoder decoder) {
    return decoder == NormalizedAudioSourceReceipt::Decoder::avAssetReader ? u"av_asset_reader"_s
                                                                           : u"av_audio_file"_s;
}

} // namespace

struct EngineRunsState::AudioDecodeReceiptChange {
    std::shared_ptr<Message> note;
    std::optional<AudioImportTransactionReceipt> before;
    AudioImportTransactionReceipt recorded;
    bool stopsShort = false;
    double decodedDuration = 0;
};

std::optional<EngineRunsState::AudioDecodeReceiptChange>
EngineRunsState::recordAudioDecodeReceipt(const QString& decoderName, std::optional<double> expectedDuration,
                                          double decodedDuration) {
    if (!m_state.currentTranscribingMessage() || !m_state.mediaImport().currentAudioImportGeneration)
        return std::nullopt;
    const QUuid id = m_state.currentTranscribingMessage()->id();
    const auto active = m_state.mediaImport().activeAudioImportGenerations.constFind(id);
    if (active == m_state.mediaImport().activeAudioImportGenerations.cend() || *active != *m_state.mediaImport().currentAudioImportGeneration)
        return std::nullopt;
    const std::shared_ptr<Message> note = liveMessageWithID(m_state.messages(), id);
    if (!note || !note->audioImportTransaction())
        return std::nullopt;
    AudioImportTransactionReceipt transaction = *note->audioImportTransaction();
    const QString extension =
        note->audioFileURLString() ? QFileInfo(QUrl(*note->audioFileURLString()).path()).suffix() : QString();
    const quint64 generation = *m_state.mediaImport().currentAudioImportGeneration;
    const std::optional<AudioImportFailureReason> reasonBefore = transaction.failureReason;
    if (!transaction.recordDecodeResult(generation, decoderName, expectedDuration, decodedDuration, extension,
                                        m_services.clock.nowSeconds()))
        return std::nullopt;
    // A copy that ends before the length it declares decodes to its end and
    // no further: the shortfall is the file's, kept in the receipt so the
    // note says so, and the run goes on with what the file holds.
    const bool shortfall =
        transaction.ownedMedia->durationAssessment == AudioImportDurationAssessment::suspiciousShortfall;
    const bool fileEndedEarly =
        shortfall && m_state.mediaImport().isShortfallOfACopyCutShort(id, generation, decodedDuration);
    if (fileEndedEarly)
        transaction.failureReason = reasonBefore;
    AudioDecodeReceiptChange change{note, note->audioImportTransaction(), transaction,
                                     shortfall && !fileEndedEarly, decodedDuration};
    note->setAudioImportTransaction(transaction);
    return change;
}

void EngineRunsState::settleAudioDecodeReceipt(const AudioDecodeReceiptChange& change, bool saved) {
    if (!saved) {
        // What the index does not hold is not claimed in memory either; a
        // receipt that moved on while the save was awaited is the newer one.
        if (change.note->audioImportTransaction() == std::optional(change.recorded))
            change.note->setAudioImportTransaction(change.before);
        throw AudioImportPersistError();
    }
    // A decode that stopped well short of the source would be transcribed
    // as if it were the whole file: the run stops here, the finding saved.
    const std::optional<OwnedAudioImportReceipt>& media = change.recorded.ownedMedia;
    if (change.stopsShort)
        throw NormalizedAudioSourceError::incompleteDecode(media->sourceDurationSeconds.value_or(change.decodedDuration),
                                                           change.decodedDuration);
}

QCoro::Task<void> EngineRunsState::persistAudioDecodeReceiptAwaited(QString decoderName,
                                                                   std::optional<double> expectedDuration,
                                                                   double decodedDuration) {
    const std::optional<AudioDecodeReceiptChange> change =
        recordAudioDecodeReceipt(decoderName, expectedDuration, decodedDuration);
    if (!change)
        co_return;
    QPointer<VirevidState> self(&m_state);
    QCoro::Task<bool> saving = m_state.library().saveMessagesInBackground();
    const bool saved = co_await std::move(saving);
    if (!self)
        throw CancelledError();
    settleAudioDecodeReceipt(*change, saved);
}

QCoro::Task<void> EngineRunsState::transcribeWithVirevid(QUrl audioFile) {
    QPointer<VirevidState> self(&m_state);
    const std::shared_ptr<VirevidContext> engine = m_state.virevidContext;
    if (!engine) {
        logLine(u"Virevid context not available — cleaning up stuck transcription"_s);
        const QString detail = modelLoadErrorDetailLine(m_state.modelLoadError());
        if (!m_state.dispatch().resolveTranscriptionFailure(kModelNotReady.text(), detail))
            m_state.dispatch().markTranscribingMessageFailed(detail, true);
        m_state.dispatch().finishTranscriptionState();
        co_return;
    }

    m_state.setCanTranscribe(false);
    const QString path = mediaPathOf(audioFile);
    if (!QFileInfo(path).isFile()) {
        logLine(u"File not found at path: "_s + redactedPath(path));
        if (m_state.dispatch().failTranscriptionForUnreadableAudio(u"Error: Audio file not found"_s) && m_state.statusBarController())
            m_state.statusBarController()->updateStatusText(u"File not found"_s);
        m_state.dispatch().finishTranscriptionState();
        co_return;
    }

    logLine(u"Reading audio samples from: "_s + redactedPath(path));
    QCoro::Task<std::optional<double>> probing = m_services.virevidRuns.audioFileDuration(path);
    const std::optional<double> probe = co_await std::move(probing);
    if (!self)
        co_return;

    std::optional<NormalizedAudioSourceReceipt> normalized;
    auto samples = std::make_shared<std::vector<float>>();
    QString decoderName;
    std::exception_ptr failure;
    if (!probe || *probe >= kDiskBackedSeconds) {
        try {
            QCoro::Task<NormalizedAudioSourceReceipt> preparing =
                m_services.virevidRuns.prepareNormalizedAudio(path, QUuid::createUuid());
            normalized = co_await std::move(preparing);
        } catch (...) {
            failure = std::current_exception();
        }
        if (!self) {
            removeTemporaryNormalizedAudio(normalized);
            co_return;
        }
        if (failure) {
            QCoro::Task<void> failing = failRun(self, normalized, failure);
            co_await std::move(failing);
            co_return;
        }
        if (!m_state.dispatch().isTranscriptionStillWanted()) {
            logLine(u"Ignoring prepared audio because its message was recycled"_s);
            removeTemporaryNormalizedAudio(normalized);
            m_state.dispatch().finishTranscriptionState();
            co_return;
        }
        decoderName = decoderNameOf(normalized->decoder);
        const double coverage =
            normalized->expectedDuration > 0 ? normalized->decodedDuration / normalized->expectedDuration : 0.0;
        logLine(u"Prepared bounded Virevid input: %1 samples, coverage=%2, decoder=%3"_s.arg(
            QString::number(normalized->sampleCount), QString::asprintf("%.3f", coverage), decoderName));
        const NormalizedAudioSourceReceipt prepared = *normalized;
        m_state.dispatch().recordASRRouteReceipt(
            [&prepared](ASRRouteReceipt& receipt) { applyNormalizedInputToRouteReceipt(receipt, prepared); });
        // On disk before the engine works; its outcome stops nothing.
        QCoro::Task<bool> saving = m_state.library().saveMessagesInBackground();
        co_await std::move(saving);
        if (!self) {
            removeTemporaryNormalizedAudio(normalized);
            co_return;
        }
    } else {
        try {
            // Its own task: the decode is not cancelled with the run.
            QCoro::Task<std::vector<float>> decoding =
                m_services.virevidRuns.decodeAudioSamplesAsync(path, std::nullopt, std::nullopt);
            *samples = co_await std::move(decoding);
            decoderName = u"av_audio_file"_s;
        } catch (...) {
            failure = std::current_exception();
        }
        if (!self)
            co_return;
        if (failure) {
            logLine(u"⚠️ AVAudioFile decoding failed: "_s + errorUserDescription(failure, u"Unknown error"_s));
            logLine(u"🔄 Attempting AVAssetReader fallback..."_s);
            failure = nullptr;
            try {
                QCoro::Task<std::vector<float>> reading = m_services.virevidRuns.decodeAudioWithAssetReader(path);
                *samples = co_await std::move(reading);
                decoderName = u"av_asset_reader"_s;
            } catch (...) {
                failure = std::current_exception();
            }
            if (!self)
                co_return;
            if (failure) {
                QCoro::Task<void> failing = failRun(self, normalized, failure);
                co_await std::move(failing);
                co_return;
            }
        }
    }

    const qint64 sampleCount = normalized ? normalized->sampleCount : static_cast<qint64>(samples->size());
    const double duration = static_cast<double>(sampleCount) / kSampleRate;
    logLine(u"Successfully prepared %1 audio samples"_s.arg(sampleCount));
    if (!m_state.dispatch().isTranscriptionStillWanted()) {
        logLine(u"Ignoring decoded audio because its message was recycled"_s);
        removeTemporaryNormalizedAudio(normalized);
        m_state.dispatch().finishTranscriptionState();
        co_return;
    }
    if (sampleCount <= 0) {
        logLine(u"Error: Invalid or empty audio sample count (%1 samples)"_s.arg(sampleCount));
        if (m_state.dispatch().failTranscriptionForUnreadableAudio(u"Error: Invalid audio file"_s) && m_state.statusBarController())
            m_state.statusBarController()->updateStatusText(u"Invalid audio file"_s);
        removeTemporaryNormalizedAudio(normalized);
        m_state.dispatch().finishTranscriptionState();
        co_return;
    }

    try {
        QCoro::Task<void> persisting = persistAudioDecodeReceiptAwaited(
            decoderName, normalized ? std::optional(normalized->expectedDuration) : probe, duration);
        co_await std::move(persisting);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure) {
        QCoro::Task<void> failing = failRun(self, normalized, failure);
        co_await std::move(failing);
        co_return;
    }
    m_state.dispatch().recordVoiceTypingStageForTranscribingNote(VoiceTypingStage::audioDecoded, u"started"_s, std::nullopt);
    m_state.dispatch().startTranscriptionProgress(duration * kWorkPerAudioSecond);
    logLine(u"Starting Virevid transcription with %1 samples"_s.arg(sampleCount));
    const TranscriptionLanguage language = m_state.languages().selectedLanguage();
    logLine(u"Selected language: %1 (%2 -> %3)"_s.arg(transcriptionLanguageNativeName(language),
                                                     transcriptionLanguageCode(language),
                                                     virevidEngineLanguageCode(language)));

    const std::optional<QString> vadModel = m_services.virevidRuns.voiceActivityModelPath();
    const bool useVAD = duration > kVoiceActivitySeconds && vadModel.has_value();
    if (!vadModel && sampleCount > kLongestWithoutDetector) {
        // The detector's model does not come with the program. Without it a
        // long file is one pass of the library's own long-form decoding,
        // which walks the whole audio window by window (the engine's abort
        // and segment stream work as in any pass), instead of a failure no
        // user could get past.
        logLine(QString::asprintf("⚠️ Speech detector model not found: %.1f seconds decoded as one long-form pass",
                                  duration));
    }
    m_state.dispatch().recordVirevidSegmentation(useVAD);
    virevidCancelOperation = engine->abortState().reserveOperation();

    if (m_state.currentTranscribingMessage()) {
        if (const std::shared_ptr<Message> note = liveMessageWithID(m_state.messages(), m_state.currentTranscribingMessage()->id()))
            note->setCachedAudioDuration(duration);
        m_state.currentTranscribingMessage()->setCachedAudioDuration(duration);
    }
    m_state.currentAudioDuration = duration;
    m_state.setCanCancelTranscription(duration > kCancellableSeconds);

    if (useVAD) {
        logLine(QString::asprintf(">>>>>> Audio duration: %.1f seconds (>20s, VAD enabled)", duration));
        logLine(u">>>>>> Enabling VAD (the Silero detector runs in the application as a preprocessing step, then "
                u"one virevid.cpp call per detected segment)"_s);
    } else {
        logLine(QString::asprintf(
            ">>>>>> Audio duration: %.1f seconds (≤20s), VAD disabled (single Virevid mel window, no chunking)",
            duration));
    }

    const bool streaming = duration > kStreamingSeconds;
    if (streaming) {
        const auto nominalSegments = static_cast<qint64>(std::ceil(duration / kSecondsPerStreamingSegment));
        if (m_state.currentTranscribingMessage()) {
            startStreamingTranscription(m_state.currentTranscribingMessage()->id(), nominalSegments);
            engine->setSegmentCallback(virevidSegmentHandler());
        }
        logLine(QString::asprintf("🌊 Using streaming transcription for %.0fs audio", duration));
    } else {
        logLine(QString::asprintf("⚡️ Using standard transcription for %.0fs audio", duration));
    }

    // The terms are the user's own words: only their number and a hash are logged.
    const QString prompt = m_state.customVocabularyPromptText();
    if (prompt.isEmpty())
        logLine(u">>>>>> No custom vocabulary set"_s);
    else
        logLine(u">>>>>> Using custom vocabulary: %1 terms, hash=%2"_s.arg(prompt.split(u", "_s).size())
                    .arg(shortHash(prompt)));
    m_state.dispatch().recordVoiceTypingStageForTranscribingNote(VoiceTypingStage::inferenceStarted, u"started"_s, std::nullopt);

    const double timeout = std::max(2.0 * duration + 60.0, 300.0);
    std::function<QCoro::Task<VirevidLanguageRoute>()> call =
        [this, normalized, engine, samples, prompt, useVAD, vadModel, streaming] {
            // The samples go to the engine once; the run keeps no second copy.
            return runVirevidEngine(normalized, engine, std::move(*samples), prompt, useVAD, vadModel, streaming);
        };
    VirevidLanguageRoute route;
    try {
        QCoro::Task<VirevidLanguageRoute> running =
            m_state.runUnderWatchdog<VirevidLanguageRoute>(ASRBackend::virevid, timeout, false, std::move(call));
        route = co_await std::move(running);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) {
        removeTemporaryNormalizedAudio(normalized);
        co_return;
    }
    virevidCancelOperation.reset();
    if (failure) {
        QCoro::Task<void> failing = failRun(self, normalized, failure);
        co_await std::move(failing);
        co_return;
    }
    m_state.dispatch().recordVoiceTypingStageForTranscribingNote(VoiceTypingStage::inferenceCompleted, u"started"_s, std::nullopt);

    const std::optional<VirevidExecutionReceipt> execution = engine->lastExecutionReceipt();
    m_state.dispatch().recordASRRouteReceipt([&route, &execution](ASRRouteReceipt& receipt) {
        applyVirevidLanguageRouteToRouteReceipt(receipt, route, execution);
    });
    QCoro::Task<bool> saving = m_state.library().saveMessagesInBackground();
    co_await std::move(saving);
    if (!self) {
        removeTemporaryNormalizedAudio(normalized);
        co_return;
    }
    if (engine->lastTranscriptionFailed() ||
        (execution && execution->result.terminal == VirevidExecutionResultReceipt::Terminal::needsAttention)) {
        QCoro::Task<void> failing = failRun(
            self, normalized,
            std::make_exception_ptr(VirevidExecutionCompletenessError(VirevidExecutionCompletenessError::Kind::windowFailed)));
        co_await std::move(failing);
        co_return;
    }
    if (execution && execution->result.terminal == VirevidExecutionResultReceipt::Terminal::cancelledPartial) {
        // A stopped run's text covers only part of the audio: it is no result.
        // The note keeps what the preview showed, or says its audio was kept.
        logLine(u"[Virevid] Transcription cancelled"_s);
        const QString streamedTimestamped = pendingTimestampedText;
        if (m_state.isStreamingTranscription())
            stopStreamingTranscription();
        QCoro::Task<void> cancelling = m_state.dispatch().handleTranscriptionCancelled(
            u"[Virevid]"_s, streamedTimestamped.isEmpty() ? std::nullopt : std::optional(streamedTimestamped));
        co_await std::move(cancelling);
        // The copy is the run's own, whether or not the state outlived the save.
        EngineRunsState::removeTemporaryNormalizedAudio(normalized);
        if (!self)
            co_return;
        m_state.dispatch().finishTranscriptionState();
        m_state.systemSpeech().appleSpeechStatusBypassLocale.reset();
        co_return;
    }
    if (streaming) {
        stopStreamingTranscription();
        logLine(u"✅ Streaming transcription completed"_s);
    }

    VirevidRunServices& runs = m_services.virevidRuns;
    runs.suspendMainThreadWatchdog();
    const bool quickDictation =
        m_state.currentTranscribingMessage() && m_state.currentTranscribingMessage()->sourceType() == MessageSourceType::fnQuick;
    QCoro::Task<VirevidFinalText> finishing = finalVirevidText(
        engine, language, m_services.transcriptTextRules.isSystemLanguageTraditionalChinese(), quickDictation);
    const VirevidFinalText final = co_await std::move(finishing);
    if (!self) {
        // The services outlive the state; the watchdog must not stay suspended.
        runs.resumeMainThreadWatchdog();
        removeTemporaryNormalizedAudio(normalized);
        co_return;
    }
    QCoro::Task<void> accepting = acceptVirevidResult(final.text, final.timestampedText, execution, normalized, engine);
    co_await std::move(accepting);
}
