/*
 * Turns samples held in memory, or mapped from a normalised file, into sentence-timed text. Both
 * public entry points take a turn, check the stop token, the breaker and the model, and wrap their
 * input in a SampleProvider, so the later steps need not know where the audio comes from. Input up
 * to kSinglePassSampleLimit goes through one inference; longer input is planned into chunks that
 * are inferred in order. Jobs sent to the worker carry copies of what they need instead of
 * touching the engine. The engine may be destroyed while a coroutine is suspended, so a QPointer
 * is tested before members are used again.
 */
#include "recognition/sensevoice/SenseVoiceContext.h"

#include "audio/decode/AudioDecodeError.h"
#include "audio/memory/BoundedASRMemory.h"
#include "audio/normalize/MappedNormalizedAudioSource.h"
#include "audio/normalize/NormalizedAudioSourceReceipt.h"
#include "core/CancelledError.h"
#include "core/Clock.h"
#include "core/Log.h"
#include "core/PosixError.h"
#include "models/DeviceMemoryUtil.h"
#include "recognition/sensevoice/SenseVoiceError.h"
#include "runtimes/mlx/sensevoice/SenseVoiceModelRuntime.h"
#include "text/TextCharacters.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <limits>
#include <sys/stat.h>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr QStringView kTranscriptionEngineTag = u"SenseVoice";
constexpr QStringView kMemoryBackend = u"sensevoice";

void throwIfStopped(const std::stop_token& stop) {
    if (stop.stop_requested())
        throw CancelledError();
}

QString languageHint(const std::optional<QString>& language) {
    // An absent hint and an empty one mean the same here, so the model never receives an empty
    // language.
    if (!language || language->isEmpty())
        return u"auto"_s;
    return *language;
}

// The "emotion" of the first segment dictionary, when it is a text.
QString emotionOf(const SenseVoiceModelOutput& output) {
    if (output.segments.isEmpty())
        return {};
    const QVariant emotion = output.segments.first().value(u"emotion"_s);
    // The type is tested first because toString() would also turn a number or a bool into text.
    return emotion.typeId() == QMetaType::QString ? emotion.toString() : QString();
}

// Both operands become doubles before the division; in integers 24000 samples would give 1 s
// instead of 1.5 s.
double seconds(qint64 samples) {
    return static_cast<double>(samples) / static_cast<double>(SenseVoiceContext::kSampleRate);
}

// The file's size must be sampleCount × 4 before anything else counts: an
// empty file of an empty receipt is empty audio, not a payload error.
void refuseEmptyReceipt(const QString& path, qint64 sampleCount) {
    // Every path through here throws, and the caller relies on that to keep a count below 1 away
    // from the mapping. A negative count can match no file size, so it ends as invalidPayloadSize.
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        throw PosixError(errno, u"stat", path);
    if (static_cast<qint64>(info.st_size) != sampleCount * 4)
        throw NormalizedAudioSourceError::invalidPayloadSize(static_cast<qint64>(info.st_size));
    throw SenseVoiceError::transcriptionFailed(u"audio is empty"_s);
}

} // namespace

// Called once the turn is held, because a load or release that ran during the wait may have
// changed the model. The breaker comes first: a disabled backend is reported as such even when no
// model is loaded.
void SenseVoiceContext::checkReadyToTranscribe() const {
    if (failCount() >= DeviceMemoryUtil::kSenseVoiceHardDisableFailCount)
        throw SenseVoiceError::backendDisabled();
    if (!m_model)
        throw SenseVoiceError::modelNotLoaded();
}

QCoro::Task<SenseVoiceTranscriptionResult> SenseVoiceContext::transcribe(std::vector<float> samples,
                                                                        std::optional<QString> language,
                                                                        SenseVoiceProgressCallback progress,
                                                                        std::stop_token stop) {
    QCoro::Task<void> turn = waitForTurn();
    co_await std::move(turn);
    const QPointer<SenseVoiceContext> self(this);
    // Created only after the turn was granted and before the first check that can throw, so each
    // exit below gives the turn back and the next request can start.
    const TurnHold hold(this);
    // A request stopped while it was still queued ends here, before any audio is read or planned.
    throwIfStopped(stop);
    checkReadyToTranscribe();
    if (samples.empty())
        throw SenseVoiceError::transcriptionFailed(u"audio is empty"_s);

    const qint64 count = static_cast<qint64>(samples.size());
    // Shared, so the planning job and every copy of the provider read one buffer, which lives
    // until the last of them is gone.
    auto input = std::make_shared<const std::vector<float>>(std::move(samples));
    SampleProvider provider = [input](qint64 lo, qint64 hi) {
        const qint64 size = static_cast<qint64>(input->size());
        // Clamping `lo` first and then `hi` against it keeps the range valid even when reversed.
        // With 100 samples, asking for [90, 120) gives 10; the jobs compare that length with the
        // one they asked for and fail on a short read.
        const qint64 from = std::clamp<qint64>(lo, 0, size);
        const qint64 to = std::clamp<qint64>(hi, from, size);
        return std::vector<float>(input->begin() + from, input->begin() + to);
    };
    const QString hint = languageHint(language);
    // The limit itself still fits: 480000 samples go through in one pass, 480001 are chunked. The
    // single pass takes no progress callback, so short audio reports none.
    if (count <= kSinglePassSampleLimit) {
        QCoro::Task<SenseVoiceTranscriptionResult> single = transcribeSinglePass(provider, count, hint, stop);
        co_return co_await std::move(single);
    }

    // Planning is given the samples as well as the count, so it runs on the worker and leaves the
    // engine's thread free.
    QCoro::Task<std::vector<BoundedChunk>> planning = onWorker([input, count] {
        return planBoundedASRChunks(count, std::span<const float>(*input), BoundedChunkSettings::senseVoice());
    });
    std::vector<BoundedChunk> plan = co_await std::move(planning);
    // Must come before m_model is read for the call below.
    if (!self)
        throw CancelledError();
    // Without this check an empty plan would skip the chunk loop and return as a successful, empty
    // transcript.
    if (plan.empty())
        throw SenseVoiceError::transcriptionFailed(u"audio produced no chunks"_s);
    QCoro::Task<SenseVoiceTranscriptionResult> chunked =
        transcribeChunks(seconds(count), std::move(plan), provider, hint, std::move(progress), m_model, stop);
    co_return co_await std::move(chunked);
}

QCoro::Task<SenseVoiceTranscriptionResult> SenseVoiceContext::transcribeNormalizedAudio(
    NormalizedAudioSourceReceipt receipt, std::optional<QString> language, SenseVoiceProgressCallback progress,
    std::stop_token stop) {
    QCoro::Task<void> turn = waitForTurn();
    co_await std::move(turn);
    const QPointer<SenseVoiceContext> self(this);
    const TurnHold hold(this);
    throwIfStopped(stop);
    checkReadyToTranscribe();

    const QString path = receipt.url.toLocalFile();
    const qint64 count = receipt.sampleCount;
    // Does not return for a count below 1, so the mapping below is made for at least one sample.
    if (count < 1)
        refuseEmptyReceipt(path, count);
    // Mapped, never read whole: only the chunk at hand is copied out. The
    // mapping goes with the last provider, on every way out.
    auto mapped = std::make_shared<const MappedNormalizedAudioSource>(MappedNormalizedAudioSource::map(path, count));
    SampleProvider provider = [mapped](qint64 lo, qint64 hi) { return mapped->samples(lo, hi); };
    const QString hint = languageHint(language);
    if (count <= kSinglePassSampleLimit) {
        QCoro::Task<SenseVoiceTranscriptionResult> single = transcribeSinglePass(provider, count, hint, stop);
        co_return co_await std::move(single);
    }

    // The job holds its own reference to the mapping, which therefore stays valid while the worker
    // plans, even if this coroutine goes away.
    QCoro::Task<std::vector<BoundedChunk>> planning = onWorker([mapped, count] {
        return planBoundedASRChunks(count, *mapped, BoundedChunkSettings::senseVoice());
    });
    std::vector<BoundedChunk> plan = co_await std::move(planning);
    if (!self)
        throw CancelledError();
    if (plan.empty())
        throw SenseVoiceError::transcriptionFailed(u"normalized audio could not be covered exactly"_s);
    QCoro::Task<SenseVoiceTranscriptionResult> chunked =
        transcribeChunks(seconds(count), std::move(plan), provider, hint, std::move(progress), m_model, stop);
    co_return co_await std::move(chunked);
}

QCoro::Task<SenseVoiceTranscriptionResult> SenseVoiceContext::transcribeSinglePass(SampleProvider provider,
                                                                                  qint64 count, QString language,
                                                                                  std::stop_token stop) {
    const QPointer<SenseVoiceContext> self(this);
    const Clock& clock = m_services.clock;
    const double started = clock.monotonicSeconds();
    // Session and model are copied on the engine's thread. The job then keeps the model alive by
    // itself and reads no member from the worker.
    const MlxSession session = mlxSession();
    const std::shared_ptr<SenseVoiceModel> model = m_model;
    QCoro::Task<SenseVoiceModelOutput> running = onWorker([session, model, provider, count, language] {
        const std::vector<float> samples = provider(0, count);
        if (static_cast<qint64>(samples.size()) != count)
            throw SenseVoiceError::transcriptionFailed(u"normalized audio ended early"_s);
        session.mlx.clearCache();
        SenseVoiceModelOutput output;
        // One pass is the whole request, so success is recorded by the bracket itself; the chunked
        // path passes false and records it once at the end.
        withMLXCrashBreaker(session, true, [&] {
            output = runSinglePassInference(*model, std::span<const float>(samples), language);
        });
        // Skipped when the inference throws; the next job clears the cache before its own
        // inference anyway.
        session.mlx.clearCache();
        return output;
    });
    const SenseVoiceModelOutput output = co_await std::move(running);
    if (!self)
        throw CancelledError();
    // Taken before the text is split, so the processing time covers the worker's job and any wait
    // for it, but not the segmenting.
    const double ended = clock.monotonicSeconds();

    const double duration = seconds(count);
    std::vector<TimedTranscriptSegment> segments;
    appendTimedSegments(output.text, segments, 0, duration);
    SenseVoiceTranscriptionResult result;
    result.text = joinedSegmentText(segments);
    result.timestampedText = timestampedSegmentText(segments);
    result.audioDuration = duration;
    result.processingTime = ended - started;
    result.detectedLanguage = output.language.value_or(QString());
    result.detectedEmotion = emotionOf(output);
    result.chunksCompleted = 0;
    result.chunksTotal = 1;
    // A running inference is not interrupted by a stop request; the finished result is dropped
    // here instead.
    throwIfStopped(stop);
    co_return result;
}

QCoro::Task<SenseVoiceTranscriptionResult> SenseVoiceContext::transcribeChunks(
    double duration, std::vector<BoundedChunk> plan, SampleProvider provider, QString language,
    SenseVoiceProgressCallback progress, std::shared_ptr<SenseVoiceModel> model, std::stop_token stop) {
    const QPointer<SenseVoiceContext> self(this);
    const Clock& clock = m_services.clock;
    const double started = clock.monotonicSeconds();
    const int total = static_cast<int>(plan.size());
    logLine(kTranscriptionEngineTag, u"Split "_s + QString::asprintf("%.1f", duration) + u"s audio into "_s +
                            QString::number(total) + u" chunk(s) (max "_s +
                            QString::asprintf("%.1f", BoundedChunkSettings::senseVoice().maximumSeconds) +
                            u"s each)"_s);
    logBoundedASRMemory(m_services.memory, kMemoryBackend, 0, total);
    const MlxSession session = mlxSession();
    // MLX calls stay on the worker, this one included, so the clearing is queued as a job and
    // awaited before the first chunk.
    QCoro::Task<void> clearing = onWorker([session] { session.mlx.clearCache(); });
    co_await std::move(clearing);
    if (!self)
        throw CancelledError();

    std::vector<TimedTranscriptSegment> segments;
    QString currentLanguage;
    QString currentEmotion;
    int completed = 0;
    for (const BoundedChunk& chunk : plan) {
        throwIfStopped(stop);
        QCoro::Task<ChunkInference> inferring = onWorker([session, model, provider, chunk, language] {
            // Chunks are half-open sample ranges: [480000, 960000) asks for 480000 samples and is
            // timed from 30 s to 60 s.
            const std::vector<float> samples = provider(chunk.start, chunk.end);
            if (static_cast<qint64>(samples.size()) != chunk.end - chunk.start)
                throw SenseVoiceError::transcriptionFailed(u"normalized audio ended early"_s);
            session.mlx.clearCache();
            ChunkInference inference;
            withMLXCrashBreaker(session, false, [&] {
                inference = runChunkInference(*model, std::span<const float>(samples), language);
            });
            session.mlx.clearCache();
            return inference;
        });
        const ChunkInference inference = co_await std::move(inferring);
        if (!self)
            throw CancelledError();
        // Tested again after the inference, so a chunk that finished after a stop request is
        // neither added nor reported.
        throwIfStopped(stop);

        // The range's end in seconds is its start plus its length; taken from
        // the sample index, the last chunk ends exactly at the duration
        // rather than an ulp before it (which would print as .999).
        if (!inference.text.isEmpty())
            appendTimedSegments(inference.text, segments, seconds(chunk.start),
                                std::min(seconds(chunk.end), duration));
        // Chunks without text count too, so the progress still reaches the total.
        ++completed;
        // The latest chunk wins, even one without text, so the final result carries the language
        // and emotion of the last chunk.
        currentLanguage = inference.language;
        currentEmotion = inference.emotion;
        if (progress) {
            SenseVoiceTranscriptionResult partial;
            // Each report holds the whole transcript so far, not just the new chunk's text.
            partial.text = joinedSegmentText(segments);
            partial.timestampedText = timestampedSegmentText(segments);
            partial.audioDuration = duration;
            partial.processingTime = clock.monotonicSeconds() - started;
            partial.detectedLanguage = currentLanguage;
            partial.detectedEmotion = currentEmotion;
            partial.chunksCompleted = completed;
            partial.chunksTotal = total;
            progress(partial);
            // The callback runs on the engine's thread and may destroy the engine, and the next
            // line reads m_services.
            if (!self)
                throw CancelledError();
        }
        logBoundedASRMemory(m_services.memory, kMemoryBackend, completed, total);
    }

    // Reached only when every chunk succeeded; a failed or cancelled run leaves by exception and
    // records no success.
    m_services.breaker.recordSenseVoiceMLXSuccess(session.device == MlxDevice::gpu);
    const double processing = clock.monotonicSeconds() - started;
    // The tiny lower bound keeps a zero time from being a divisor. 60 s of audio handled in 4 s
    // logs as 15.0x RT.
    const double speed = duration / std::max(processing, std::numeric_limits<double>::denorm_min());
    logLine(kTranscriptionEngineTag, u"Total: "_s + QString::asprintf("%.1f", duration) + u"s audio → "_s +
                            QString::asprintf("%.2f", processing) + u"s processing ("_s +
                            QString::asprintf("%.1f", speed) + u"x RT), "_s + QString::number(total) +
                            u" chunks"_s);

    SenseVoiceTranscriptionResult result;
    result.text = joinedSegmentText(segments);
    result.timestampedText = timestampedSegmentText(segments);
    result.audioDuration = duration;
    result.processingTime = processing;
    result.detectedLanguage = currentLanguage;
    result.detectedEmotion = currentEmotion;
    result.chunksCompleted = total;
    result.chunksTotal = total;
    co_return result;
}

SenseVoiceModelOutput SenseVoiceContext::runSinglePassInference(SenseVoiceModel& model,
                                                               std::span<const float> samples,
                                                               const QString& language) {
    return model.transcribe(samples, language, true);
}

SenseVoiceContext::ChunkInference SenseVoiceContext::runChunkInference(SenseVoiceModel& model,
                                                                       std::span<const float> samples,
                                                                       const QString& language) {
    const SenseVoiceModelOutput output = model.transcribe(samples, language, true);
    // Trimming turns a whitespace-only output into an empty text, which the chunk loop then leaves
    // out of the segments.
    return {trimmedWhitespace(output.text).toString(), output.language.value_or(QString()), emotionOf(output)};
}
