/*
 * Turns a recording into text piece by piece: it plans the windows, decodes each on the thread
 * pool and joins the texts in time order. Both public entry points check the engine, then pack the
 * windows, the model and a sample reader into a WindowRun that transcribeChunks() works through.
 * The two generate methods answer with nothing when a piece reached the token limit; the loop then
 * splits the window once at a quiet point, or records its range as failed and goes on. For as long
 * as a run lasts it holds the in-flight mark and m_offlineTranscriptionActive, which makes a
 * second run fail at once.
 */
#include "recognition/qwen3/Qwen3ASR17BContext.h"

#include "audio/decode/AudioDecodeError.h"
#include "audio/normalize/MappedNormalizedAudioSource.h"
#include "audio/normalize/NormalizedAudioSourceReceipt.h"
#include "core/CancelledError.h"
#include "core/Clock.h"
#include "core/Log.h"
#include "core/PosixError.h"
#include "core/ThreadPoolTask.h"
#include "models/DeviceMemoryUtil.h"
#include "recognition/qwen3/Qwen3ASR17BEngineSupport.h"
#include "recognition/qwen3model/Qwen3ASR17BError.h"
#include "runtimes/mlx/qwen3/Qwen3AsrRuntime.h"
#include "text/ClockTimestamp.h"

#include <QFile>
#include <QPointer>

#include <algorithm>
#include <cerrno>
#include <deque>
#include <limits>
#include <sys/stat.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// One second: the length short input is padded to, and the least either half of a split window may
// have.
constexpr qint64 kShortestPieceSamples = 16'000;
// Four seconds, below which a window is not split.
constexpr qint64 kShortestSplittableSamples = 64'000;
constexpr qint64 kFrameSamples = 3'200;
// Half a frame, so neighbouring frames overlap by half. lowEnergySplitPoint() also adds it to a
// frame's start to get the frame's centre, so it has to stay half of kFrameSamples.
constexpr qint64 kFrameHopSamples = 1'600;
// Windows of at most 30 s, cut in the last 5 s at the quietest 0.2 s frame
// (frames 0.1 s apart), the last one at least 1 s long.
const BoundedChunkSettings kWindowSettings {16'000, 30, 1, 5, 0.2};

// A window's generated token count at this figure means the text was cut off.
constexpr int kLimitTokens = Qwen3ASR17BContext::kMaximumNewTokens;

double secondsOf(qint64 samples) {
    return static_cast<double>(samples) / static_cast<double>(Qwen3ASR17BContext::kSampleRate);
}

// The sum of the squares of one frame, added in order in single precision.
float frameEnergy(std::span<const float> samples, qint64 offset) {
    float sum = 0;
    // No bounds check here: the caller keeps offset + kFrameSamples within the span.
    for (qint64 i = offset; i < offset + kFrameSamples; ++i)
        sum += samples[static_cast<size_t>(i)] * samples[static_cast<size_t>(i)];
    return sum;
}

void throwIfStopped(const std::stop_token& stop) {
    if (stop.stop_requested())
        throw CancelledError();
}

// One piece to decode, in samples from the start of the recording. isHalf marks a piece that came
// from a split, so that it is not split again.
struct WorkItem {
    BoundedChunk range;
    bool isHalf = false;
};

// A range's seconds, its end held at the recording's length; a range that
// would then end before it starts is recorded with no length at its start.
std::pair<double, double> rangeSeconds(BoundedChunk range, double audioDuration) {
    const double start = secondsOf(range.start);
    // With a duration of 30.4 s, samples 480'000 to 496'000 give 30.0 to 30.4 rather than 31.0.
    // With a duration of 29.5 s the end would fall before the start, and the range becomes 30.0 to
    // 30.0; a negative length would otherwise lower the sum of missing seconds.
    const double end = std::min(start + secondsOf(range.end - range.start), audioDuration);
    return {start, std::max(end, start)};
}

QString timestampedLine(BoundedChunk range, double audioDuration, const QString& text) {
    const double start = secondsOf(range.start);
    const double end = std::min(start + secondsOf(range.end - range.start), audioDuration);
    // All three values go into one arg() call, which replaces them in a single pass, so a "%1"
    // inside the spoken text stays as it is.
    return u"[%1 --> %2]  %3"_s.arg(formatClockTimestamp(start), formatClockTimestamp(end), text);
}

} // namespace

std::vector<BoundedChunk> Qwen3ASR17BContext::boundedLowEnergyChunks(std::span<const float> samples) {
    return planBoundedASRChunks(static_cast<qint64>(samples.size()), samples, kWindowSettings);
}

std::vector<BoundedChunk> Qwen3ASR17BContext::boundedLowEnergyChunks(const MappedNormalizedAudioSource& samples) {
    return planBoundedASRChunks(samples.sampleCount(), samples, kWindowSettings);
}

std::optional<qint64> Qwen3ASR17BContext::lowEnergySplitPoint(BoundedChunk window, std::span<const float> samples) {
    const qint64 length = window.end - window.start;
    // `samples` holds just this window, with index 0 at window.start. A span of another length
    // would put the frames in the wrong place, so it gives no split.
    if (length < kShortestSplittableSamples || static_cast<qint64>(samples.size()) != length)
        return std::nullopt;
    // For a 30 s window of 480'000 samples the search covers 144'000 to 336'000, and the last
    // frame starts at 332'800.
    const qint64 lo = 3 * length / 10;
    const qint64 hi = 7 * length / 10;
    // The middle stands in case no frame compares below infinity, as when the energies are NaN.
    qint64 offset = length / 2;
    float quietest = std::numeric_limits<float>::infinity();
    for (qint64 frame = lo; frame + kFrameSamples <= hi; frame += kFrameHopSamples) {
        const float energy = frameEnergy(samples, frame);
        // Strictly less, so the earliest of equally quiet frames wins: in a silent 30 s window
        // that is the first one, and the cut falls at 145'600, or 9.1 s.
        if (energy < quietest) {
            quietest = energy;
            offset = frame + kFrameHopSamples;
        }
    }
    // Back from an offset in the window to a position in the recording, which is what the work
    // queue's ranges use.
    const qint64 point = window.start + offset;
    // In the shortest window allowed, 64'000 samples, frames start from 19'200 to 41'600 and the
    // offsets run from 20'800 to 43'200, which leaves each half at least 20'800.
    if (offset < kShortestPieceSamples || window.end - point < kShortestPieceSamples)
        return std::nullopt;
    return point;
}

// The order decides which error is seen: an unsupported runtime is reported before a missing
// model, and that before an active live session.
void Qwen3ASR17BContext::checkCanTranscribe() const {
    if (!m_services.runtime.isSupported())
        throw Qwen3ASR17BError::runtimeUnsupported();
    if (!m_model)
        throw Qwen3ASR17BError::modelNotLoaded();
    if (m_activeLiveSession)
        throw Qwen3ASR17BError::transcriptionFailed(u"live streaming session is active"_s);
}

QCoro::Task<Qwen3ASR17BTranscriptionResult> Qwen3ASR17BContext::transcribe(std::vector<float> samples,
                                                                           std::optional<QString> language,
                                                                           bool finalOnly, ProgressCallback onProgress,
                                                                           std::stop_token stop) {
    checkCanTranscribe();
    if (samples.empty())
        throw Qwen3ASR17BError::transcriptionFailed(u"audio is empty"_s);
    // Taken before the padding below. 8'000 samples give 0.5 s here, and though the padded window
    // ends at 1.0 s, its timestamps are held at 0.5.
    const double audioDuration = secondsOf(static_cast<qint64>(samples.size()));
    // Shorter input is decoded as one second; the duration stays the real one.
    if (static_cast<qint64>(samples.size()) < kShortestPieceSamples)
        samples.resize(static_cast<size_t>(kShortestPieceSamples), 0.0f);
    WindowRun run;
    run.windows = boundedLowEnergyChunks(samples);
    if (run.windows.empty())
        throw Qwen3ASR17BError::transcriptionFailed(u"audio produced no chunks"_s);
    // Moved after the windows are planned, since planning reads the samples. The reader is kept in
    // a std::function, which copies its target, so sharing the vector keeps a copied reader from
    // copying the whole recording.
    auto shared = std::make_shared<const std::vector<float>>(std::move(samples));
    run.reader = [shared](BoundedChunk range) {
        return std::vector<float>(shared->begin() + range.start, shared->begin() + range.end);
    };
    // The run has its own reference, so an unload that drops m_model between windows leaves the
    // model alive until the run is over.
    run.model = m_model;
    run.audioDuration = audioDuration;
    run.language = std::move(language);
    run.finalOnly = finalOnly;
    run.onProgress = std::move(onProgress);
    run.stop = stop;
    QCoro::Task<Qwen3ASR17BTranscriptionResult> running = transcribeChunks(std::move(run));
    co_return co_await std::move(running);
}

QCoro::Task<Qwen3ASR17BTranscriptionResult> Qwen3ASR17BContext::transcribeNormalizedAudio(
    NormalizedAudioSourceReceipt receipt, std::optional<QString> language, bool finalOnly,
    ProgressCallback onProgress, std::stop_token stop) {
    // Comes before the file is touched, so an engine that cannot transcribe is reported ahead of a
    // file error.
    checkCanTranscribe();
    const QString path = receipt.url.toLocalFile();
    if (receipt.sampleCount < 1) {
        // Nothing to map: an empty file is empty audio, anything else the
        // wrong size.
        struct stat info {};
        if (::stat(QFile::encodeName(path).constData(), &info) != 0)
            throw PosixError(errno, u"stat", path);
        // A count of 0 with an 8-byte file is refused with size 8; a negative count is refused
        // even when the file is empty.
        if (info.st_size != 0 || receipt.sampleCount < 0)
            throw NormalizedAudioSourceError::invalidPayloadSize(static_cast<qint64>(info.st_size));
        // transcribe() answers an empty vector with "audio is empty", so both entry points report
        // empty audio with the same error.
        QCoro::Task<Qwen3ASR17BTranscriptionResult> empty =
            transcribe({}, std::move(language), finalOnly, std::move(onProgress), stop);
        co_return co_await std::move(empty);
    }
    auto mapped = std::make_shared<const MappedNormalizedAudioSource>(
        MappedNormalizedAudioSource::map(path, receipt.sampleCount));
    const qint64 count = receipt.sampleCount;
    // Under a second the samples are copied out and go through transcribe(), which pads them. The
    // duration then comes from the sample count, not from receipt.decodedDuration.
    if (count < kShortestPieceSamples) {
        QCoro::Task<Qwen3ASR17BTranscriptionResult> shortRun =
            transcribe(mapped->samples(0, count), std::move(language), finalOnly, std::move(onProgress), stop);
        co_return co_await std::move(shortRun);
    }
    WindowRun run;
    run.windows = boundedLowEnergyChunks(*mapped);
    if (run.windows.empty())
        throw Qwen3ASR17BError::transcriptionFailed(u"audio produced no chunks"_s);
    // The reader shares ownership of the mapping, which stays in place as long as the run can
    // still ask for a window.
    run.reader = [mapped](BoundedChunk range) { return mapped->samples(range.start, range.end); };
    run.model = m_model;
    // The receipt's duration, not count / kSampleRate, is what the last timestamps are held to.
    run.audioDuration = receipt.decodedDuration;
    run.language = std::move(language);
    run.finalOnly = finalOnly;
    run.onProgress = std::move(onProgress);
    run.stop = stop;
    QCoro::Task<Qwen3ASR17BTranscriptionResult> running = transcribeChunks(std::move(run));
    co_return co_await std::move(running);
}

QCoro::Task<Qwen3ASR17BTranscriptionResult> Qwen3ASR17BContext::transcribeChunks(WindowRun run) {
    // Both refusals come before the guard below exists, so a refused run does not clear the flag
    // or the mark of the run in progress. Nothing is awaited between testing the flag and setting
    // it, so two runs on this thread cannot both pass.
    if (backendDisabled())
        throw Qwen3ASR17BError::backendDisabled();
    if (m_offlineTranscriptionActive)
        throw Qwen3ASR17BError::transcriptionFailed(u"another offline transcription is active"_s);

    m_offlineTranscriptionActive = true;
    DeviceMemoryUtil& breakers = m_services.breakers;
    breakers.setQwenMLXInFlight(true);
    // Every way out, result, failure or cancellation, gives the mark back.
    struct OfflineRun {
        // The context may be destroyed while a window is awaited. The mark is therefore given back
        // through the breakers reference, and the flag is cleared just when the context still
        // exists.
        QPointer<Qwen3ASR17BContext> context;
        DeviceMemoryUtil& breakers;
        ~OfflineRun() {
            breakers.setQwenMLXInFlight(false);
            if (context)
                context->m_offlineTranscriptionActive = false;
        }
    } offlineRun {this, breakers};
    // From here on, code after an await uses these locals until `self` has been checked, because
    // `this` may be gone by then.
    const QPointer<Qwen3ASR17BContext> self(this);
    MlxRuntime& mlx = m_services.mlx;
    const Clock& clock = m_services.clock;
    mlx.clearCache();
    const double started = clock.nowSeconds();

    const int total = static_cast<int>(run.windows.size());
    const Qwen3AsrGenerationSettings settings = qwen3GenerationSettings(run.language);
    const QString mode = run.finalOnly ? u"final_only"_s : u"streaming"_s;
    QStringList texts;
    QStringList lines;
    std::vector<std::pair<double, double>> failed;
    QString detectedLanguage;

    // Reads the lists as they are at the moment of the call. No window is being decoded then, so
    // the text and the completed text are the same.
    const auto partial = [&](int completed) {
        Qwen3ASR17BTranscriptionResult result;
        result.text = texts.join(u' ');
        result.completedText = result.text;
        result.timestampedText = lines.join(u'\n');
        result.completedTimestampedText = result.timestampedText;
        result.audioDuration = run.audioDuration;
        result.processingTime = clock.nowSeconds() - started;
        result.detectedLanguage = detectedLanguage;
        result.chunksCompleted = completed;
        result.chunksTotal = total;
        return result;
    };

    for (int i = 0; i < total; ++i) {
        throwIfStopped(run.stop);
        const QString chunk = u"Chunk %1/%2"_s.arg(i + 1).arg(total);
        // Starts with the whole window; a split puts its two halves here, and the window is
        // finished when the queue is empty.
        std::deque<WorkItem> queue {{run.windows[static_cast<size_t>(i)], false}};
        while (!queue.empty()) {
            const WorkItem item = queue.front();
            queue.pop_front();
            // Also keeps a second half from starting after a stop. A final-only decode is not
            // interrupted, so a stop during the last one still returns the result.
            throwIfStopped(run.stop);
            std::vector<float> samples = run.reader(item.range);

            std::optional<Qwen3AsrGenerationResult> generated;
            std::exception_ptr failure;
            try {
                if (run.finalOnly) {
                    QCoro::Task<std::optional<Qwen3AsrGenerationResult>> generating =
                        generateFinalOnly(run.model, samples, settings);
                    generated = co_await std::move(generating);
                } else {
                    StreamingPartial streaming;
                    // The partials are built on the pool thread, so they get their own copies of
                    // the texts gathered so far.
                    streaming.windowTexts = texts;
                    streaming.lines = lines;
                    streaming.audioDuration = run.audioDuration;
                    streaming.started = started;
                    streaming.detectedLanguage = detectedLanguage;
                    // Counts finished windows, so it stays at i while either half of a split
                    // window streams.
                    streaming.chunksCompleted = i;
                    streaming.chunksTotal = total;
                    streaming.onProgress = run.onProgress;
                    streaming.clock = &clock;
                    QCoro::Task<std::optional<Qwen3AsrGenerationResult>> generating =
                        generateStreaming(run.model, samples, settings, std::move(streaming), run.stop);
                    generated = co_await std::move(generating);
                }
            } catch (...) {
                failure = std::current_exception();
            }
            // Any exception ends the whole run and the texts gathered so far are lost, unlike a
            // window at the token limit, which is recorded and passed over.
            if (failure) {
                mlx.clearCache();
                std::rethrow_exception(qwen3EngineFailure(failure));
            }
            if (!self)
                throw CancelledError();

            if (generated) {
                logLine(kQwen3LogTag, u"%1%2 mode=%3 prompt_tokens=%4 generation_tokens=%5 model_time=%6s"_s.arg(
                                      chunk, item.isHalf ? u" (half)"_s : QString(), mode)
                                      .arg(generated->promptTokens)
                                      .arg(generated->generationTokens)
                                      .arg(generated->modelSeconds, 0, 'f', 2));
                const QString text = generated->text.trimmed();
                // A piece without speech adds no text and no line but still counts as done.
                if (!text.isEmpty()) {
                    texts.append(text);
                    lines.append(timestampedLine(item.range, run.audioDuration, text));
                }
                // The latest language named wins; a window that names none leaves the earlier one
                // standing.
                if (generated->language && !generated->language->isEmpty())
                    detectedLanguage = *generated->language;
                mlx.clearCache();
                // The window counts once its last piece is done: for i = 2 a whole window reports
                // 3, a first half 2 and the second half 3. A window recorded as failed makes no
                // call of its own.
                if (run.onProgress)
                    run.onProgress(partial(i + (queue.empty() ? 1 : 0)));
                continue;
            }

            mlx.clearCache();
            // A half that reaches the limit again goes straight to the failed list, so a window
            // costs at most three decodes.
            if (!item.isHalf) {
                // The decoder was given a copy, so `samples` still holds this window.
                if (const std::optional<qint64> point = lowEnergySplitPoint(item.range, samples)) {
                    logLine(kQwen3LogTag, u"%1 hit the %2-token limit \u2014 retrying as two halves split at %3"_s.arg(
                                          chunk)
                                          .arg(kLimitTokens)
                                          .arg(formatClockTimestamp(secondsOf(*point))));
                    // The later half is pushed first so that the earlier one ends up in front; the
                    // texts are joined in the order they are decoded.
                    queue.push_front({{*point, item.range.end}, true});
                    queue.push_front({{item.range.start, *point}, true});
                    continue;
                }
            }
            const std::pair<double, double> range = rangeSeconds(item.range, run.audioDuration);
            failed.push_back(range);
            logLine(kQwen3LogTag, u"%1 window %2 --> %3 still exceeds the token limit \u2014 recorded as a failed window, "
                              u"continuing"_s.arg(chunk, formatClockTimestamp(range.first),
                                                  formatClockTimestamp(range.second)));
        }
    }

    // An error just when nothing was transcribed and some window failed. A silent recording with
    // no failed window returns an empty text.
    if (texts.isEmpty() && !failed.empty()) {
        mlx.clearCache();
        throw Qwen3ASR17BError::generationLimitReached();
    }
    if (!failed.empty()) {
        double missing = 0;
        for (const auto& [start, end] : failed)
            missing += end - start;
        logLine(kQwen3LogTag, u"Finished with %1 failed window(s), %2s of %3s not transcribed"_s.arg(failed.size())
                              .arg(missing, 0, 'f', 1)
                              .arg(run.audioDuration, 0, 'f', 1));
    }
    mlx.clearCache();
    // Reports every window as completed, the failed ones included; those are told apart by
    // failedWindowsSeconds.
    Qwen3ASR17BTranscriptionResult result = partial(total);
    result.failedWindowsSeconds = std::move(failed);
    co_return result;
}

QCoro::Task<std::optional<Qwen3AsrGenerationResult>> Qwen3ASR17BContext::generateFinalOnly(
    std::shared_ptr<Qwen3AsrModel> model, std::vector<float> samples, Qwen3AsrGenerationSettings settings) {
    MlxRuntime& mlx = m_services.mlx;
    const MlxDevice device = mlxDevice();
    // The task holds the model and the samples by value and does not use `this`, so it can finish
    // on the pool even if the context goes away.
    QCoro::Task<Qwen3AsrGenerationResult> generating =
        runOnThreadPool([&mlx, device, model, samples = std::move(samples), settings] {
            Qwen3AsrGenerationResult result;
            mlx.runInErrorScope(device, [&] { result = model->generate(samples, settings); });
            return result;
        });
    Qwen3AsrGenerationResult result = co_await std::move(generating);
    // 447 tokens count as a finished text, 448 as one that was cut off.
    if (result.generationTokens >= kLimitTokens)
        co_return std::nullopt;
    co_return result;
}

QCoro::Task<std::optional<Qwen3AsrGenerationResult>> Qwen3ASR17BContext::generateStreaming(
    std::shared_ptr<Qwen3AsrModel> model, std::vector<float> samples, Qwen3AsrGenerationSettings settings,
    StreamingPartial partial, std::stop_token stop) {
    MlxRuntime& mlx = m_services.mlx;
    const MlxDevice device = mlxDevice();
    // The window loop waits meanwhile, so the partials see a fixed state.
    QCoro::Task<std::optional<Qwen3AsrGenerationResult>> streaming = runOnThreadPool(
        [&mlx, device, model, samples = std::move(samples), settings, partial = std::move(partial), stop]() mutable {
            std::optional<Qwen3AsrGenerationResult> kept;
            mlx.runInErrorScope(device, [&] {
                model->generateStream(
                    samples, settings,
                    [&](const Qwen3AsrStreamEvent& event) {
                        switch (event.kind) {
                        case Qwen3AsrStreamEvent::Kind::token:
                            publishStreamingPartial(partial, event.token);
                            break;
                        case Qwen3AsrStreamEvent::Kind::result:
                            // Kept until the stream is over; if more than one result event came,
                            // the last would stand.
                            kept = event.result;
                            break;
                        case Qwen3AsrStreamEvent::Kind::other:
                            break;
                        }
                    },
                    stop);
            });
            return kept;
        });
    std::optional<Qwen3AsrGenerationResult> kept = co_await std::move(streaming);
    // Checked before the missing result: a stopped stream may end without one, and that has to
    // show as a cancellation, not as a failed transcription. A stop also discards a result that
    // did arrive.
    throwIfStopped(stop);
    if (!kept)
        throw Qwen3ASR17BError::transcriptionFailed(u"stream ended without a final result"_s);
    // The same limit as in generateFinalOnly(): 448 or more gives nothing.
    if (kept->generationTokens > kLimitTokens - 1)
        co_return std::nullopt;
    co_return kept;
}

void Qwen3ASR17BContext::publishStreamingPartial(StreamingPartial& partial, const QString& token) {
    partial.runningText += token;
    if (!partial.onProgress)
        return;
    // A copy, so the unfinished text is not added to the finished windows. Tokens are joined to
    // each other as they come, while windows are parted by a space.
    QStringList shown = partial.windowTexts;
    shown.append(partial.runningText);
    Qwen3ASR17BTranscriptionResult result;
    result.text = shown.join(u' ').trimmed();
    // The window being streamed has no timestamped line yet, so the timestamped text covers the
    // finished pieces alone.
    result.timestampedText = partial.lines.join(u'\n');
    result.completedTimestampedText = result.timestampedText;
    result.completedText = partial.windowTexts.join(u' ');
    result.audioDuration = partial.audioDuration;
    result.processingTime = partial.clock->nowSeconds() - partial.started;
    result.detectedLanguage = partial.detectedLanguage;
    result.chunksCompleted = partial.chunksCompleted;
    result.chunksTotal = partial.chunksTotal;
    partial.onProgress(result);
}
