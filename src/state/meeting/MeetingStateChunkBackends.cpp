// One attempt at a meeting window on the active backend: the language
// check, the watchdog, the engine call with the settings that backend takes,
// and the engine's answer turned into finished text (and, from Parakeet and
// the system speech analyser, timed words). The engine work runs on the engine objects; the rest on the
// GUI thread.
#include "state/meeting/MeetingState.h"

#include "core/Log.h"
#include "meeting/store/MeetingWordTiming.h"
#include "core/TaskHandle.h"
#include "recognition/applespeech/AppleSpeechCapabilitySnapshot.h"
#include "recognition/applespeech/AppleSpeechTranscriberEngine.h"
#include "recognition/applespeech/AppleSpeechTranscriptionError.h"
#include "recognition/applespeech/AppleSpeechTranscriptionResult.h"
#include "recognition/catalog/ASRBackend.h"
#include "recognition/catalog/TranscriptionMode.h"
#include "recognition/dispatch/TranscriptionBackendWatchdog.h"
#include "recognition/parakeet/engine/ParakeetContext.h"
#include "recognition/qwen3/Qwen3ASR17BContext.h"
#include "recognition/qwen3model/Qwen3ASR17BError.h"
#include "recognition/sensevoice/SenseVoiceContext.h"
#include "recognition/virevid/VirevidContext.h"
#include "recognition/virevid/VirevidRunServices.h"
#include "state/MeetingASRFailure.h"
#include "state/VirevidRunText.h"
#include "state/VirevidState.h"
#include "state/VirevidStateServices.h"
#include "state/VirevidStateWatchdog.h"
#include "state/engines/EngineRunsState.h"
#include "state/languages/LanguagesState.h"
#include "state/systemspeech/SystemSpeechState.h"
#include "text/TranscriptTextRules.h"
#include "text/VirevidHallucinationFilter.h"
#include "text/TranscriptionLanguage.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QStringList>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

using namespace Qt::Literals::StringLiterals;

// Named: the state library builds in unity batches.
namespace meeting_chunk_backends {

// Lines about meeting windows in the gating and rebuild code carry this same tag, so one window
// can be followed through the log from its attempt to its rebuild.
constexpr QStringView kTag = u"MeetingASR";
// Samples per second of the window. It turns a sample count into seconds for Virevid and is handed
// to the system speech analyser as the rate of the audio.
constexpr double kSampleRate = 16'000;
// Voice-activity windows only pay off above this length.
constexpr double kVoiceActivitySeconds = 20;

// These names go into the failures thrown below, so a reader of the error learns which engine was
// missing or reported the problem.
const QString kVirevidName = u"Virevid"_s;
const QString kSenseVoiceName = u"SenseVoice"_s;
const QString kQwen3Name = u"Qwen3-ASR 1.7B"_s;
const QString kParakeetName = u"Parakeet"_s;
const QString kAppleSpeechName = u"Apple Speech"_s;

// A stored identifier that names no backend falls back to Parakeet. The gating and rebuild code
// resolve it the same way, and they must agree: otherwise a window could run on one backend while
// another is loaded or rebuilt for it.
ASRBackend activeBackendOf(const VirevidState& state) {
    return asrBackendFromRaw(state.activeBackend()).value_or(ASRBackend::parakeet);
}

// Turns an empty string into an absent value, so the finishing step for Parakeet is told that
// there are no timestamps instead of being given blank ones.
std::optional<QString> presentText(const QString& text) {
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

// Runs an engine call as the meeting's task of that engine: kept in `slot`
// while it runs, so that the watchdog and a cancel reach it, stopped when
// the awaiting side stops, and cleared when it ends however it ends.
template <typename T>
QCoro::Task<T> runKeptEngineTask(QPointer<VirevidState> state, std::shared_ptr<TaskHandle> MeetingState::*slot,
                                 std::stop_token stop, std::function<QCoro::Task<T>(std::stop_token)> start) {
    // Shared ownership is needed: the slot, the stop callback and this coroutine each hold the
    // handle, and a cancel may come through the slot or through the caller's token.
    const auto handle = std::make_shared<TaskHandle>();
    // The slot is filled before the engine starts, so the run can be cancelled from its first
    // step. The state is used unchecked here because the task's body starts at once, in the
    // caller's turn.
    state->meetings().*slot = handle;
    std::optional<std::stop_callback<std::function<void()>>> forwardStop;
    // If the stop was already requested, the callback runs right here, and the engine then starts
    // with a token that is already cancelled.
    forwardStop.emplace(stop, std::function<void()>([handle] { handle->cancel(); }));
    std::exception_ptr failure;
    std::optional<T> result;
    try {
        // The engine gets the handle's token, not the caller's. A cancel through the slot and a
        // stop of the window therefore arrive by the same route.
        QCoro::Task<T> running = start(handle->stopToken());
        result.emplace(co_await std::move(running));
    } catch (...) {
        // Kept instead of rethrown at once, so that the cleanup below runs in the same way for a
        // result and for a failure.
        failure = std::current_exception();
    }
    // Unregisters the callback, so a stop that comes after the engine has ended no longer cancels
    // this handle.
    forwardStop.reset();
    // The state may have gone during the wait, and another run may have put its own handle into
    // the slot. Only this run's handle is cleared; a newer one has to stay reachable for its
    // cancel.
    if (state && state->meetings().*slot == handle)
        (state->meetings().*slot).reset();
    if (failure)
        std::rethrow_exception(failure);
    // Without a failure the result was filled by the await above, so reading it here is valid.
    co_return std::move(*result);
}

// The analyser's segments as timed tokens, one per word, each word taking
// its share of its segment's span by its place in it: the analyser times its
// utterances, not their words, and what the pause between two utterances
// tells is kept. Times count from the window's first sample.
std::vector<ASRTokenTiming> appleSpeechSegmentTokens(const QList<AppleSpeechSegment>& segments) {
    std::vector<ASRTokenTiming> tokens;
    for (const AppleSpeechSegment& segment : segments) {
        // Words are split at spaces only, so a segment written without spaces, as Chinese often
        // is, becomes one token that covers its whole span.
        const QStringList words = segment.text.split(u' ', Qt::SkipEmptyParts);
        // Written as a negated comparison so that a NaN time is dropped too. A segment of zero
        // length passes, and its words all get the same instant.
        if (words.isEmpty() || !(segment.endTime >= segment.startTime))
            continue;
        // For example, "good morning all" from 2.0 s to 3.5 s gives a share of 0.5 s: the words
        // take 2.0–2.5, 2.5–3.0 and 3.0–3.5. The gap before the next segment stays empty.
        const double share = (segment.endTime - segment.startTime) / double(words.size());
        // Each start is computed from the index, not by adding up, so rounding errors don't grow
        // along a long segment. The leading space keeps the words apart when the token texts are
        // joined.
        for (qsizetype i = 0; i < words.size(); ++i)
            tokens.push_back({u' ' + words[i], segment.startTime + share * double(i),
                              segment.startTime + share * double(i + 1)});
    }
    return tokens;
}

} // namespace meeting_chunk_backends

// Throws on failure instead of answering with an empty chunk; the gated caller catches it and
// decides on a retry. An unsupported language is refused before the watchdog starts and before an
// engine is touched.
QCoro::Task<MeetingState::MeetingChunkText> MeetingState::transcribeMeetingChunkOnce(std::vector<float> samples,
                                                                                     std::stop_token stop) {
    using namespace meeting_chunk_backends;
    // Read once and handed on, so the language check, the watchdog and the engine call all speak
    // of the same backend even if the user switches during the wait.
    const ASRBackend backend = activeBackendOf(m_state);
    const TranscriptionLanguage language = m_state.languages().selectedLanguage();
    // The system speech analyser decides its languages in its own path.
    if (backend != ASRBackend::appleSpeechTranscriber && !asrBackendSupportsLanguage(backend, language))
        throw MeetingASRFailure::unsupportedLanguage(asrBackendRawText(backend), transcriptionLanguageCode(language));
    // The samples are moved out on the first call, so the operation is good for one run. The
    // lambda is no coroutine itself: it passes its values into the task it returns, which
    // therefore doesn't depend on the lambda's captures staying alive.
    std::function<QCoro::Task<MeetingChunkText>()> operation = [this, backend, samples = std::move(samples),
                                                                stop]() mutable {
        return transcribeMeetingChunkSamples(backend, std::move(samples), stop);
    };
    QCoro::Task<MeetingChunkText> watched = m_state.runUnderWatchdog<MeetingChunkText>(
        backend, TranscriptionBackendWatchdog::defaultTimeoutSeconds, true, std::move(operation));
    co_return co_await std::move(watched);
}

// The cases share one pattern: take a shared hold on the engine object, await the run, check that
// the state still lives, then finish the text. A state that went meanwhile yields an empty chunk,
// which the caller discards after its own check.
QCoro::Task<MeetingState::MeetingChunkText> MeetingState::transcribeMeetingChunkSamples(ASRBackend backend,
                                                                                        std::vector<float> samples,
                                                                                        std::stop_token stop) {
    using namespace meeting_chunk_backends;
    // Guards each use of members after a wait: this object is reached through the state, so once
    // the pointer is null neither members nor the finishing lambda may be touched.
    QPointer<VirevidState> state(&m_state);
    const TranscriptionLanguage language = m_state.languages().selectedLanguage();
    const TranscriptTextRules& rules = m_services.transcriptTextRules;
    // Script conversion and finishing, as every path but Parakeet's ends.
    const auto finishConverted = [&](const QString& text, const QString& timestamped,
                                     bool paragraphsFromTimestamps) -> std::optional<QString> {
        // The lambda reaches this object and locals by reference, so it may be called only after
        // the state check that follows an await.
        return m_state.languages().finishConvertedChunkText(
            text, timestamped, language, rules.isSystemLanguageTraditionalChinese(), paragraphsFromTimestamps);
    };

    switch (backend) {
    case ASRBackend::virevid: {
        // The copy keeps the context alive during the run, even when a rebuild puts a new one into
        // the state meanwhile.
        const std::shared_ptr<VirevidContext> context = m_state.virevidContext;
        if (!context)
            throw MeetingASRFailure::contextUnavailable(kVirevidName);
        const QString code = virevidEngineLanguageCode(language);
        const QString prompt = m_state.customVocabularyPromptText();
        const std::optional<QString> vadModel = m_services.virevidRuns.voiceActivityModelPath();
        // Must be worked out before the samples are moved away below. At 16 kHz the limit is
        // 320,000 samples: a window of exactly 20 s runs without voice activity, one sample more
        // turns it on, provided a model path is there.
        const bool useVAD = static_cast<double>(samples.size()) / kSampleRate > kVoiceActivitySeconds && vadModel;
        const QString mode = m_state.transcriptionMode() == TranscriptionMode::accurate ? u"accurate"_s : u"fast"_s;
        // The run's own number lets a stop of this window abort it, and no other run.
        const quint64 operationID = context->abortState().reserveOperation();
        std::optional<std::stop_callback<std::function<void()>>> forwardStop;
        // The number is reserved before the run starts, so an early stop can already name it. With
        // a stop already requested, the abort is asked for at this point.
        forwardStop.emplace(stop, std::function<void()>([context, operationID] {
                                context->abortState().requestAbort(operationID);
                            }));
        QCoro::Task<VirevidLanguageRoute> running = context->fullTranscribe(
            VirevidAudioSamples(std::move(samples)), code, prompt, mode, useVAD, vadModel, false, operationID);
        // The awaited route isn't used. Whether the run failed, its text and its timestamps are
        // read from the context below, without another wait in between.
        co_await std::move(running);
        forwardStop.reset();
        if (!state)
            co_return MeetingChunkText{};
        // Here the failure is a flag on the context, not an exception. Throwing turns it into the
        // form the retry logic understands; otherwise a failed run could pass for a silent window.
        if (context->lastTranscriptionFailed())
            throw MeetingASRFailure::backendReportedFailure(kVirevidName);
        const QString heard = context->transcriptionText();
        // Trimmed after the filter, because taking out a phrase at either end can leave blanks
        // there.
        const QString text = removeVirevidHallucinations(heard).trimmed();
        // Paragraphs aren't taken from timestamps here, unlike for the other engines, and no timed
        // words are given.
        co_return MeetingChunkText{finishConverted(text, context->timestampedTranscriptionText(), false),
                                   std::nullopt};
    }
    case ASRBackend::senseVoice: {
        const std::shared_ptr<SenseVoiceContext> context = m_state.senseVoiceContext;
        if (!context)
            throw MeetingASRFailure::contextUnavailable(kSenseVoiceName);
        const std::optional<QString> code = EngineRunsState::senseVoiceLanguageCode(language);
        // Holds the context and the samples until the engine starts. The samples are moved on, so
        // it may be called once, which is what the kept task does.
        std::function<QCoro::Task<SenseVoiceTranscriptionResult>(std::stop_token)> start =
            [context, code, samples = std::move(samples)](std::stop_token engineStop) mutable {
                return context->transcribe(std::move(samples), code, {}, engineStop);
            };
        // Each engine that runs this way has its own slot, so a cancel reaches the run of the
        // engine it is meant for. A failure of the engine is rethrown from here.
        QCoro::Task<SenseVoiceTranscriptionResult> running = runKeptEngineTask<SenseVoiceTranscriptionResult>(
            state, &MeetingState::meetingSenseVoiceTranscriptionTask, stop, std::move(start));
        const SenseVoiceTranscriptionResult result = co_await std::move(running);
        if (!state)
            co_return MeetingChunkText{};
        co_return MeetingChunkText{finishConverted(result.text.trimmed(), result.timestampedText, true), std::nullopt};
    }
    case ASRBackend::qwen3Asr17BMLX8Bit: {
        const std::shared_ptr<Qwen3ASR17BContext> context = m_state.qwen3ASR17BContext;
        if (!context)
            throw MeetingASRFailure::contextUnavailable(kQwen3Name);
        const std::optional<QString> promptName = transcriptionLanguageQwen3PromptName(language);
        std::function<QCoro::Task<Qwen3ASR17BTranscriptionResult>(std::stop_token)> start =
            [context, promptName, samples = std::move(samples)](std::stop_token engineStop) mutable {
                return context->transcribe(std::move(samples), promptName, false, {}, engineStop);
            };
        QCoro::Task<Qwen3ASR17BTranscriptionResult> running = runKeptEngineTask<Qwen3ASR17BTranscriptionResult>(
            state, &MeetingState::meetingQwen3ASR17BTranscriptionTask, stop, std::move(start));
        const Qwen3ASR17BTranscriptionResult result = co_await std::move(running);
        if (!state)
            co_return MeetingChunkText{};
        // Text with holes would read as complete: the window fails instead.
        if (!result.failedWindowsSeconds.empty()) {
            // The failed spans are counted in the log before the throw, since the exception
            // carries no number.
            logLine(kTag, u"Qwen3-ASR left %1 window(s) untranscribed after the split retry \u2014 failing the chunk"_s
                              .arg(result.failedWindowsSeconds.size()));
            throw Qwen3ASR17BError::generationLimitReached();
        }
        co_return MeetingChunkText{finishConverted(result.text.trimmed(), result.timestampedText, true), std::nullopt};
    }
    case ASRBackend::appleSpeechTranscriber: {
        // Readiness is asked anew for each window, so a locale or asset that became unavailable
        // during the meeting is noticed before the audio is handed over.
        QCoro::Task<AppleSpeechCapabilitySnapshot> probing =
            m_state.systemSpeech().probeAppleSpeechCapability(language);
        const AppleSpeechCapabilitySnapshot snapshot = co_await std::move(probing);
        if (!state)
            co_return MeetingChunkText{};
        const std::shared_ptr<AppleSpeechTranscriberEngine> engine = m_services.appleSpeechEngine;
        if (!snapshot.isReady() || !snapshot.resolvedLocaleIdentifier) {
            // A locale the analyser doesn't know is reported as a language problem; any other lack
            // of readiness, a missing locale identifier included, counts as an unavailable engine.
            if (snapshot.reason == AppleSpeechCapabilityReason::unsupportedLocale)
                throw MeetingASRFailure::unsupportedLanguage(kAppleSpeechName, transcriptionLanguageCode(language));
            throw MeetingASRFailure::contextUnavailable(kAppleSpeechName);
        }
        if (!engine)
            throw MeetingASRFailure::contextUnavailable(kAppleSpeechName);
        // The stop token goes straight to this engine, with a fresh identifier for each call, so
        // no task slot is filled for it.
        QCoro::Task<AppleSpeechTranscriptionResult> running = engine->transcribeMeetingChunk(
            std::move(samples), kSampleRate, *snapshot.resolvedLocaleIdentifier, QUuid::createUuid(), stop);
        // Stays empty when the analyser found no utterance, which is how the code below tells
        // silence from text.
        std::optional<AppleSpeechTranscriptionResult> result;
        try {
            result = co_await std::move(running);
        } catch (const AppleSpeechTranscriptionError& error) {
            // The analyser heard no utterance in the window: that is a silent
            // window, not a failing engine to retry and rebuild.
            if (error.kind() != AppleSpeechTranscriptionError::Kind::noFinalResult)
                throw;
        }
        // For a silent window the empty chunk counts as success: the caller completes the window
        // without text and sets its count of consecutive failures back to zero.
        if (!state || !result)
            co_return MeetingChunkText{};
        std::optional<QString> text = finishConverted(result->text.trimmed(), result->timestampedText, true);
        std::optional<QList<MeetingTimedWord>> words;
        // Aligned with the finished text, not the raw one, so the words match what is shown after
        // script conversion. Without text there is nothing to align, and the words stay absent.
        if (text)
            words = MeetingWordTiming::alignWords(*text, appleSpeechSegmentTokens(result->segments));
        co_return MeetingChunkText{std::move(text), std::move(words)};
    }
    // Parakeet leaves the switch and is handled below, as its text takes another finishing step.
    case ASRBackend::parakeet:
        break;
    }

    // Held for the whole run, so the object outlives the wait even if the state lets go of it.
    const std::shared_ptr<ParakeetContext> context = m_state.parakeetContext;
    if (!context)
        throw MeetingASRFailure::contextUnavailable(kParakeetName);
    std::function<QCoro::Task<ParakeetTranscriptionResult>(std::stop_token)> start =
        [context, samples = std::move(samples)](std::stop_token engineStop) mutable {
            return context->transcribeSamples(std::move(samples), std::nullopt, {}, engineStop);
        };
    // The watchdog and a cancel find this run in Parakeet's own slot, which is emptied again when
    // the run ends or fails.
    QCoro::Task<ParakeetTranscriptionResult> running = runKeptEngineTask<ParakeetTranscriptionResult>(
        state, &MeetingState::meetingParakeetTranscriptionTask, stop, std::move(start));
    const ParakeetTranscriptionResult result = co_await std::move(running);
    if (!state)
        co_return MeetingChunkText{};
    // Parakeet writes the script it heard: no conversion. Its token times
    // count from the window's first sample, as the words' must.
    std::optional<QString> text =
        m_state.languages().finishChunkText(result.text, presentText(result.timestampedText), true);
    // Absent words mean that no timing is known; the text is still delivered when the engine gave
    // no token times.
    std::optional<QList<MeetingTimedWord>> words;
    if (text && !result.tokenTimings.empty())
        words = MeetingWordTiming::alignWords(*text, result.tokenTimings);
    co_return MeetingChunkText{std::move(text), std::move(words)};
}
