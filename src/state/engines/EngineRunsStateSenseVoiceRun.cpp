// The SenseVoice run of a note: audio up to 30 s decoded in memory (with
// the asset reader as the fallback decoder) and longer or unmeasurable audio
// read from its disk-backed copy in bounded chunks, whose partial text the
// note shows as it grows. The result is converted to the chosen Chinese
// script, and a result made only of silence words is put to a
// voice-activity vote before it is committed. Every exit gives admission
// back. GUI thread.
#include "state/engines/EngineRunAudio.h"
#include "state/engines/EngineRunsState.h"

#include "state/VirevidState.h"

#include "state/ASRRouteReceiptEdits.h"
#include "state/VirevidStateWatchdog.h"
#include "audio/normalize/NormalizedAudioSourceReceipt.h"
#include "core/Log.h"
#include "core/Redaction.h"
#include "core/TaskHandle.h"
#include "library/record/NoteMediaReferences.h"
#include "library/receipts/ASRRouteReceipt.h"
#include "library/record/Message.h"
#include "recognition/catalog/ASRBackend.h"
#include "recognition/dispatch/TranscriptionBackendWatchdog.h"
#include "recognition/sensevoice/SenseVoiceContext.h"
#include "recognition/sensevoice/SenseVoiceError.h"
#include "recognition/sensevoice/SenseVoiceTranscriptionResult.h"
#include "recognition/virevid/VirevidRunServices.h"
#include "runtimes/virevid/UnavailableVirevidRuntime.h"
#include "text/SenseVoicePartialPreview.h"
#include "text/SenseVoiceSilenceVote.h"
#include "text/TextUtils.h"
#include "text/TranscriptTextRules.h"
#include "voicetyping/VoiceTypingDiagnostics.h"
#include "state/models/ModelsState.h"
#include "state/dispatch/DispatchState.h"
#include "state/languages/LanguagesState.h"

#include <QCoro/QCoroTask>
#include <QFileInfo>
#include <QPointer>
#include <QUrl>

#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace {

const QString kSenseVoiceTag = u"[SenseVoice]"_s;
const QString kSinglePassRoute = u"sensevoice_single_pass"_s;
const QString kSenseVoiceBoundedRoute = u"sensevoice_bounded_30s_low_energy_chunks"_s;
// One chunk of the bounded route, for the streaming preview's count.
constexpr double kChunkSeconds = 30.0;

// What the audio checks say and refuse for SenseVoice: no "prepared" line,
// no status text for empty audio, and one second at the least.
EngineRunsState::EngineRunAudioRules senseVoiceAudioRules() {
    EngineRunsState::EngineRunAudioRules rules;
    rules.logPrepared = false;
    rules.emptyAudioLine = u" Invalid or empty audio"_s;
    rules.emptyAudioStatus = false;
    rules.shortestSampleCount = 16'000;
    rules.shortestSeconds = 1.0;
    return rules;
}

// The vote of a program that was handed none: it can never listen, so it
// always keeps the text, saying why.
const SenseVoiceSilenceVote& voteThatCannotListen() {
    static UnavailableVirevidRuntime runtime;
    static const SenseVoiceSilenceVote vote(runtime);
    return vote;
}

// The one engine call of the run: the copy when there is one, else the
// samples. The samples stay with the run for the silence vote.
QCoro::Task<SenseVoiceTranscriptionResult> handOverToSenseVoice(
    std::shared_ptr<SenseVoiceContext> context, std::optional<NormalizedAudioSourceReceipt> normalized,
    std::shared_ptr<const std::vector<float>> samples, std::optional<QString> language,
    SenseVoiceProgressCallback progress, std::stop_token stop) {
    if (normalized) {
        QCoro::Task<SenseVoiceTranscriptionResult> reading =
            context->transcribeNormalizedAudio(*normalized, std::move(language), std::move(progress), stop);
        co_return co_await std::move(reading);
    }
    if (samples && !samples->empty()) {
        QCoro::Task<SenseVoiceTranscriptionResult> transcribing =
            context->transcribe(*samples, std::move(language), std::move(progress), stop);
        co_return co_await std::move(transcribing);
    }
    throw SenseVoiceError::transcriptionFailed(u"audio preparation failed"_s);
}

// The cancellation and failure ends. Both leave the preview's last partial
// text in the note; both end the streaming preview, so that a failed long
// run does not leave it open for the runs after it.
QCoro::Task<void> endSenseVoiceRunWithError(QPointer<VirevidState> self,
                                            std::shared_ptr<SenseVoicePartialPreview> preview,
                                            std::optional<NormalizedAudioSourceReceipt> normalized,
                                            std::exception_ptr error) {
    if (EngineRunsState::isEngineRunCancellation(error)) {
        self->engineRuns().closeSenseVoicePartialPreview(*preview);
        const QString partialText = self->streamingTimestampedText();
        if (self->isStreamingTranscription())
            self->engineRuns().stopStreamingTranscription();
        QCoro::Task<void> cancelling = self->engineRuns().handleEngineRunCancelled(kSenseVoiceTag, partialText);
        co_await std::move(cancelling);
        if (!self) {
            EngineRunsState::removeTemporaryNormalizedAudio(normalized);
            co_return;
        }
    } else {
        VirevidState* state = self.data();
        self->engineRuns().handleEngineRunFailure(kSenseVoiceTag, error, [state, preview] {
            state->engineRuns().closeSenseVoicePartialPreview(*preview);
            if (state->isStreamingTranscription())
                state->engineRuns().stopStreamingTranscription();
        });
    }
    self->engineRuns().finishEngineRun(normalized, self->senseVoiceTranscriptionTask, false);
}

} // namespace

std::optional<QString> EngineRunsState::senseVoiceLanguageCode(TranscriptionLanguage language) {
    switch (language) {
    case TranscriptionLanguage::automatic:
        return std::nullopt;
    case TranscriptionLanguage::simplifiedChinese:
    case TranscriptionLanguage::traditionalChinese:
        return u"zh"_s;
    case TranscriptionLanguage::cantonese:
        return u"yue"_s;
    default:
        return transcriptionLanguageCode(language);
    }
}

QCoro::Task<void> EngineRunsState::transcribeWithSenseVoice(QUrl audioFile) {
    QPointer<VirevidState> self(&m_state);
    const std::shared_ptr<SenseVoiceContext> context = m_state.senseVoiceContext;
    if (!context) {
        logLine(kSenseVoiceTag + u" Context not available \u2014 attempting to load model first"_s);
        m_state.models().loadSenseVoiceModel();
        handleEngineRunError(std::make_exception_ptr(SenseVoiceError::modelNotLoaded()));
        co_return;
    }

    const TranscriptTextRules* textRules = &m_services.transcriptTextRules;
    const auto preview = std::make_shared<SenseVoicePartialPreview>(
        [textRules](const QString& text, const std::optional<QString>& timestamped, TranscriptionLanguage language,
                    bool traditionalSystem) {
            const TranscriptTextRules::ScriptConversion converted =
                textRules->convertChineseScript(text, timestamped.value_or(QString()), language, traditionalSystem);
            return SenseVoicePartialPreview::Texts{converted.text, converted.timestampedText};
        });
    std::optional<NormalizedAudioSourceReceipt> normalized;
    m_state.setCanTranscribe(false);
    const QString path = mediaPathOf(audioFile);
    if (!QFileInfo(path).isFile()) {
        failEngineRunMissingFile(kSenseVoiceTag, path, false);
        finishEngineRun(normalized, m_state.senseVoiceTranscriptionTask, false);
        co_return;
    }

    EngineRunAudio audio;
    std::exception_ptr failure;
    try {
        QCoro::Task<EngineRunAudio> preparing =
            prepareEngineRunAudio(path, senseVoiceInMemoryBoundSeconds, [](const QString&) {
                logLine(kSenseVoiceTag + u" AVAudioFile decoding failed, trying AVAssetReader fallback..."_s);
            });
        audio = co_await std::move(preparing);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) {
        removeTemporaryNormalizedAudio(audio.normalized);
        co_return;
    }
    normalized = audio.normalized;
    if (failure) {
        QCoro::Task<void> ending = endSenseVoiceRunWithError(self, preview, normalized, failure);
        co_await std::move(ending);
        co_return;
    }

    // Every route records itself: the copy's fields only when there is one.
    const std::function<void()> recordRoute = [this, normalized] {
        m_state.dispatch().recordASRRouteReceipt([&normalized](ASRRouteReceipt& receipt) {
            if (normalized)
                applyNormalizedInputToRouteReceipt(receipt, *normalized);
            receipt.segmentation = normalized ? kSenseVoiceBoundedRoute : kSinglePassRoute;
        });
    };
    EngineRunStep step = EngineRunStep::ended;
    try {
        QCoro::Task<EngineRunStep> checking = checkEngineRunAudio(kSenseVoiceTag, audio, recordRoute, senseVoiceAudioRules());
        step = co_await std::move(checking);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) {
        removeTemporaryNormalizedAudio(normalized);
        co_return;
    }
    if (failure) {
        QCoro::Task<void> ending = endSenseVoiceRunWithError(self, preview, normalized, failure);
        co_await std::move(ending);
        co_return;
    }
    if (step == EngineRunStep::ended) {
        finishEngineRun(normalized, m_state.senseVoiceTranscriptionTask, false);
        co_return;
    }

    const double duration = audio.duration();
    const bool streams = duration > kChunkSeconds;
    publishEngineRunStart(senseVoiceChunkETAEstimator, streams);
    const TranscriptionLanguage language = m_state.languages().selectedLanguage();
    const bool traditionalSystem = m_services.transcriptTextRules.isSystemLanguageTraditionalChinese();
    const std::optional<QString> languageCode = senseVoiceLanguageCode(language);
    logLine(kSenseVoiceTag + QString::asprintf(" Starting transcription with %lld samples (%.1fs), language=",
                                     static_cast<long long>(audio.sampleCount()), duration) +
            languageCode.value_or(u"auto"_s));
    const std::optional<QUuid> messageID =
        m_state.currentTranscribingMessage() ? std::optional(m_state.currentTranscribingMessage()->id()) : std::nullopt;
    if (streams && messageID)
        startStreamingTranscription(*messageID, static_cast<qint64>(std::ceil(duration / kChunkSeconds)));
    m_state.dispatch().recordVoiceTypingStageForTranscribingNote(VoiceTypingStage::inferenceStarted, u"started"_s, std::nullopt);
    const double inferenceStart = m_services.clock.monotonicSeconds();

    // The slot lets the user's cancel and the watchdog reach the engine.
    const auto handle = std::make_shared<TaskHandle>();
    m_state.senseVoiceTranscriptionTask = handle;
    // The vote listens to the samples of the in-memory route only.
    const std::shared_ptr<const std::vector<float>> samples =
        normalized ? nullptr : std::shared_ptr<const std::vector<float>>(audio.samples);
    QCoro::Task<SenseVoiceTranscriptionResult> engineTask =
        handOverToSenseVoice(context, normalized, samples, languageCode,
                             senseVoiceChunkHandler(messageID, preview, language, traditionalSystem),
                             handle->stopToken());
    SenseVoiceTranscriptionResult result;
    try {
        QCoro::Task<SenseVoiceTranscriptionResult> watched = m_state.awaitTaskUnderWatchdog<SenseVoiceTranscriptionResult>(
            std::move(engineTask), handle, ASRBackend::senseVoice, TranscriptionBackendWatchdog::defaultTimeoutSeconds,
            true);
        result = co_await std::move(watched);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) {
        removeTemporaryNormalizedAudio(normalized);
        co_return;
    }
    if (failure) {
        QCoro::Task<void> ending = endSenseVoiceRunWithError(self, preview, normalized, failure);
        co_await std::move(ending);
        co_return;
    }

    if (m_state.senseVoiceTranscriptionTask == handle)
        m_state.senseVoiceTranscriptionTask.reset();
    // The result replaces the partial text; nothing is written here.
    preview->markClosed();
    m_state.dispatch().recordVoiceTypingStageForTranscribingNote(VoiceTypingStage::inferenceCompleted, u"started"_s, std::nullopt);
    m_state.dispatch().recordDetectedLanguage(result);
    logEngineRunTiming(kSenseVoiceTag, duration, m_services.clock.monotonicSeconds() - inferenceStart);
    if (streams)
        stopStreamingTranscription();
    if (!m_state.dispatch().isTranscriptionStillWanted()) {
        logLine(kSenseVoiceTag + u" Ignoring result because its message was recycled"_s);
        finishEngineRun(normalized, m_state.senseVoiceTranscriptionTask, false);
        co_return;
    }
    QCoro::Task<void> accepting = acceptSenseVoiceResult(std::move(result), language, samples);
    co_await std::move(accepting);
    if (!self) {
        removeTemporaryNormalizedAudio(normalized);
        co_return;
    }
    finishEngineRun(normalized, m_state.senseVoiceTranscriptionTask, false);
}

QCoro::Task<void> EngineRunsState::acceptSenseVoiceResult(SenseVoiceTranscriptionResult result,
                                                       TranscriptionLanguage language,
                                                       std::shared_ptr<const std::vector<float>> samples) {
    QPointer<VirevidState> self(&m_state);
    // Read again: the system's language may have changed during a long run.
    const bool traditionalSystem = m_services.transcriptTextRules.isSystemLanguageTraditionalChinese();
    const TranscriptTextRules::ScriptConversion converted = m_services.transcriptTextRules.convertChineseScript(
        result.text.trimmed(), result.timestampedText, language, traditionalSystem);
    const QString timestamped = converted.timestampedText;
    const std::optional<QString> timed = timestamped.isEmpty() ? std::nullopt : std::optional(timestamped);
    const QString cleanText = TextUtils::stripLeadingDotsAndSpaces(
        TextUtils::insertParagraphBreaksFromTimestamps(converted.text, timed));
    m_state.dispatch().recordVoiceTypingStageForTranscribingNote(VoiceTypingStage::finalReady, u"started"_s, std::nullopt);
    // Transcripts are never logged: their length and a short hash tell runs apart.
    logLine(kSenseVoiceTag + u" Final text (%1 chars, hash=%2)"_s.arg(cleanText.size()).arg(shortHash(cleanText)));

    const auto [finalText, finalTimestamped] =
        engineRunTextWithoutFillerWords(cleanText, timestamped, m_state.languages().selectedLanguage());
    if (const std::optional<QString> noSpeech =
            engineRunNoSpeechLine(kSenseVoiceTag, cleanText, finalText, EngineRunNoSpeechWording::result)) {
        logLine(*noSpeech);
        QCoro::Task<bool> emptying = m_state.dispatch().handleEmptyTranscriptionResult(kSenseVoiceTag);
        co_await std::move(emptying);
        co_return;
    }

    // "the" or a lone syllable is also what the engine writes for silence:
    // the audio decides. A vote that cannot be taken keeps the text.
    const QString finalTrimmed = finalText.trimmed();
    if (SenseVoiceSilenceVote::isOnlySilenceWords(finalTrimmed)) {
        const SenseVoiceSilenceVote& vote = senseVoiceSilenceVote ? *senseVoiceSilenceVote : voteThatCannotListen();
        QCoro::Task<SenseVoiceSilenceVote::Decision> deciding =
            vote.decide(finalTrimmed, samples, m_services.virevidRuns.voiceActivityModelPath());
        const SenseVoiceSilenceVote::Decision decision = co_await std::move(deciding);
        if (!self)
            co_return;
        if (!m_state.dispatch().isTranscriptionStillWanted()) {
            logLine(kSenseVoiceTag + u" Ignoring result because its message was recycled during the MQ-393 silence vote"_s);
            co_return;
        }
        switch (decision.kind) {
        case SenseVoiceSilenceVote::Decision::Kind::keep:
            logLine(kSenseVoiceTag + u" MQ-393 silence vote: KEEP \u2014 "_s + decision.reason);
            break;
        case SenseVoiceSilenceVote::Decision::Kind::noText: {
            logLine(kSenseVoiceTag + u" MQ-393 silence vote: "_s + decision.reason + u" \u2014 treated as no text"_s);
            QCoro::Task<bool> emptying = m_state.dispatch().handleEmptyTranscriptionResult(kSenseVoiceTag);
            co_await std::move(emptying);
            co_return;
        }
        case SenseVoiceSilenceVote::Decision::Kind::notApplicable:
            break;
        }
    }
    if (m_state.dispatch().discardCancelledReTranscriptionResult(kSenseVoiceTag))
        co_return;

    const auto [note, committed] = commitEngineRunText(finalText, finalTimestamped);
    // The Markdown keeps the text before the filler words went.
    QCoro::Task<void> finishing = finishEngineRunCommit(kSenseVoiceTag, note, committed, cleanText, timestamped);
    co_await std::move(finishing);
}
