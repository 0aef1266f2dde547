/*
 * Runs speech-to-text for a loaded engine in two forms: short previews of a single model window,
 * and chunked runs over a sample vector or a mapped file. Both chunked entry points build a
 * ChunkRun (plan, provider, hint, progress, stop) and pass it to one runner, which waits briefly
 * for a running preview, transcribes chunk by chunk and, if the fallback policy agrees, retries
 * once on a manager reloaded for the GPU. Previews and chunked runs see each other through
 * m_preview and m_transcriptionsInFlight. The context can be destroyed during a co_await, so a
 * QPointer is checked before members are used again. Cancellation travels by stop token and
 * surfaces as CancelledError.
 */
#include "recognition/parakeet/engine/ParakeetContext.h"

#include "audio/memory/BoundedASRMemory.h"
#include "audio/normalize/MappedNormalizedAudioSource.h"
#include "audio/normalize/NormalizedAudioSourceReceipt.h"
#include "core/CancelledError.h"
#include "core/Clock.h"
#include "core/Error.h"
#include "core/Log.h"
#include "core/WithTimeout.h"
#include "models/CoreMLErrorFacts.h"
#include "models/CoreMLFallbackRegistry.h"
#include "models/ParakeetPredictionFallbackPolicy.h"
#include "models/parakeet/ParakeetError.h"
#include "platform/settings/SettingsStore.h"
#include "recognition/catalog/RussianYoRestorer.h"
#include "runtimes/parakeet/ParakeetAsrManager.h"

#include <QCoro/QCoroSignal>
#include <QPointer>
#include <QThreadPool>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace {

// At 16,000 samples per second these limits are 0.3 s and 14.5 s for a preview, and 300 s for a
// sample vector that is run as one chunk.
constexpr qint64 kMinimumPreviewSamples = 4'800;
constexpr qint64 kMaximumPreviewSamples = 232'000;
constexpr qint64 kSingleChunkSamples = 4'800'000;
// Seconds a chunked run leaves to a preview, counted from the moment the preview started and not
// from when the run began.
constexpr double kPreviewWaitForFileRuns = 2.0;
constexpr int kTranscriptionDecoderLayers = 2;
// Holds a countdown: each simulated failure takes one off, and the key is removed with the last
// one.
const QString kSimulationKey = u"debugSimulateParakeetCoreMLPredictionFailures"_s;

// A Core ML domain error as the framework raises for a failed prediction,
// so that the fallback machinery can be exercised on purpose.
class SimulatedPredictionFailure final : public Error {
public:
    SimulatedPredictionFailure()
        : Error(u"simulated_prediction_failure"_s,
                u"Unable to compute the asynchronous prediction using ML Program. (simulated by "
                u"debugSimulateParakeetCoreMLPredictionFailures)"_s,
                u"simulated Core ML prediction failure"_s) {}
    QString errorDomain() const override { return u"com.apple.CoreML"_s; }
    qint64 domainCode() const override { return 0; }
};

// Looks at the dynamic type, so a class derived from CancelledError counts too. The answer stays
// false when visitError finds no std::exception to hand over.
bool isCancellation(const std::exception_ptr& error) {
    bool cancelled = false;
    visitError(error, [&](const std::exception& held) { cancelled = dynamic_cast<const CancelledError*>(&held); });
    return cancelled;
}

void throwIfStopped(const std::stop_token& stop) {
    if (stop.stop_requested())
        throw CancelledError();
}

// Takes the run by value so that the coroutine frame keeps it alive while suspended. The `done`
// test is needed because a signal emitted before the await would never be seen. The run's error is
// not rethrown here, so waiters other than transcribePreview don't receive it.
QCoro::Task<void> previewEnded(std::shared_ptr<ParakeetPreviewRun> run) {
    if (!run->done)
        co_await qCoro(run.get(), &ParakeetPreviewRun::finished);
}

} // namespace

// Returns the same way whether the preview ended, the time ran out or no preview exists, so
// callers must not conclude that the preview is over.
QCoro::Task<void> ParakeetContext::waitForPreview(bool countedFromStart, double timeout) {
    const std::shared_ptr<ParakeetPreviewRun> run = m_preview;
    if (!run)
        co_return;
    double wait = timeout;
    // With a timeout of 2 s, a preview begun 0.5 s ago leaves 1.5 s of waiting, and one begun 3 s
    // ago gives -1 and no wait at all. The outer min keeps the wait within the timeout should the
    // start lie ahead of the clock.
    if (countedFromStart)
        wait = std::min(timeout - (m_services.clock.monotonicSeconds() - m_previewStartedAt), timeout);
    if (wait <= 0)
        co_return;
    QCoro::Task<bool> waiting = withTimeoutOrNone(m_services.timers, wait, previewEnded(run));
    co_await std::move(waiting);
}

// Asks the preview to stop and gives it 0.2 s from now. It may return while the decode is still
// going on; m_preview is left for transcribePreview to clear.
QCoro::Task<void> ParakeetContext::cancelPreviewAndWait() {
    if (!m_preview)
        co_return;
    m_preview->stop.request_stop();
    QCoro::Task<void> waiting = waitForPreview(false, 0.2);
    co_await std::move(waiting);
}

// Runs one preview on a pool thread and resumes here when it has ended. Between the m_preview test
// and its assignment there is no co_await, so on the context's thread two calls can't both get
// through. A preview doesn't raise m_transcriptionsInFlight; chunked runs notice it through
// m_preview.
QCoro::Task<ParakeetTranscriptionResult> ParakeetContext::transcribePreview(std::vector<float> samples,
                                                                           std::stop_token stop) {
    const std::shared_ptr<ParakeetAsrManager> manager = m_asrManager;
    if (!manager)
        throw ParakeetError::modelNotLoaded();
    if (m_computeMode == ParakeetComputeUnitsMode::gpuFallback)
        throw ParakeetPreviewSkipped(u"parakeet on the cpuAndGPU fallback"_s);
    if (m_preview)
        throw ParakeetPreviewSkipped(u"a preview call is already running"_s);
    if (m_transcriptionsInFlight != 0)
        throw ParakeetPreviewSkipped(u"another transcription is running"_s);
    const qint64 count = static_cast<qint64>(samples.size());
    // Both ends are allowed: 4,800 and 232,000 samples pass, 4,799 and 232,001 are refused.
    if (count < kMinimumPreviewSamples || count > kMaximumPreviewSamples)
        throw ParakeetError::transcriptionFailed(u"preview call of %1 samples outside [0.3 s, 14.5 s]"_s.arg(count));
    throwIfStopped(stop);
    const Clock& clock = m_services.clock;
    const double started = clock.monotonicSeconds();

    // Its own decoder state, on its own reference to the manager: a file run
    // or a reload may replace the engine's meanwhile.
    const std::shared_ptr<ParakeetPreviewRun> run(new ParakeetPreviewRun, [](ParakeetPreviewRun* r) { r->deleteLater(); });
    // The last reference to the run may be dropped on the pool thread, which is why its deleter
    // uses deleteLater: the object is then destroyed in the thread it belongs to. The run has a
    // stop source of its own because cancelPreviewAndWait must be able to stop it as well as the
    // caller.
    const std::stop_token previewStop = run->stop.get_token();
    const QPointer<ParakeetContext> self(this);
    QThreadPool::globalInstance()->start([manager, samples = std::move(samples), previewStop, run, self]() mutable {
        std::optional<ParakeetAsrResult> result;
        std::exception_ptr error;
        try {
            // The job may have waited in the pool's queue, so a stop that came meanwhile is
            // honoured before a decoder state is built.
            throwIfStopped(previewStop);
            const std::unique_ptr<ParakeetDecoderState> state = manager->makeDecoderState(kTranscriptionDecoderLayers);
            result = ParakeetTranscription::decodeOneWindow(*manager, std::move(samples), *state, std::nullopt,
                                                            previewStop);
        } catch (...) {
            // An exception must not escape from a pool job, so it is carried to the awaiting
            // coroutine as a value.
            error = std::current_exception();
        }
        // Result, error and `done` are written in the run's own thread, so its fields need no
        // lock. `done` has to be set before the signal, because previewEnded relies on it to tell
        // whether the signal is still to come.
        QMetaObject::invokeMethod(
            run.get(),
            [run, result = std::move(result), error]() mutable {
                run->result = std::move(result);
                run->error = error;
                run->done = true;
                Q_EMIT run->finished();
            },
            Qt::QueuedConnection);
    });
    // The job may be working already, but its completion is queued to this thread's event loop and
    // can't be handled before these two members are set.
    m_preview = run;
    m_previewStartedAt = started;
    // The caller's cancellation reaches the preview while it is awaited.
    const std::stop_callback forward(stop, [run] { run->stop.request_stop(); });
    QCoro::Task<void> ending = previewEnded(run);
    co_await std::move(ending);
    if (!self)
        throw CancelledError();
    // The member is cleared only while it still refers to this run, so a different run stored
    // there would not be dropped.
    if (m_preview == run)
        m_preview.reset();
    // The error is tested before the result is read: the job fills one or the other, so past this
    // line the optional holds a value.
    if (run->error)
        std::rethrow_exception(run->error);
    // A decode that finished although a stop was requested still counts as cancelled.
    throwIfStopped(stop);

    const ParakeetAsrResult& chunk = *run->result;
    ParakeetTranscriptionResult result;
    result.text = chunk.text.trimmed();
    result.timestampedText = ParakeetTranscription::timestampedText(chunk, 0);
    ParakeetTranscription::repairTexts(*m_restorer, result.text, result.timestampedText);
    result.confidence = chunk.confidence;
    result.audioDuration = static_cast<double>(count) / ParakeetTranscription::kSampleRate;
    result.processingTime = clock.monotonicSeconds() - started;
    result.chunksCompleted = 1;
    result.chunksTotal = 1;
    co_return result;
}

// Up to 4,800,000 samples become a single chunk covering everything; one sample more and the
// planner decides the cuts.
QCoro::Task<ParakeetTranscriptionResult> ParakeetContext::transcribeSamples(std::vector<float> samples,
                                                                           std::optional<QString> language,
                                                                           ParakeetProgressCallback progress,
                                                                           std::stop_token stop) {
    const std::shared_ptr<ParakeetAsrManager> manager = m_asrManager;
    if (!manager)
        throw ParakeetError::modelNotLoaded();
    const qint64 count = static_cast<qint64>(samples.size());
    if (count == 0)
        throw ParakeetError::transcriptionFailed(u"audio is empty"_s);
    ChunkRun run;
    run.hint = ParakeetTranscription::languageHint(language);
    if (count > kSingleChunkSamples) {
        // The planner reads the samples, so this has to come before they are moved into the shared
        // buffer below.
        run.plan = planBoundedASRChunks(count, samples, BoundedChunkSettings::parakeet());
        if (run.plan.empty())
            throw ParakeetError::transcriptionFailed(u"audio produced no chunks"_s);
    } else {
        run.plan = {BoundedChunk {0, count}};
    }
    auto shared = std::make_shared<const std::vector<float>>(std::move(samples));
    // Returns a copy each time. transcribeChunks moves the vector on, and a retry asks for the
    // same ranges again, so the shared buffer must stay whole.
    run.provider = [shared](qint64 lo, qint64 hi) {
        if (lo == 0 && hi == static_cast<qint64>(shared->size()))
            return *shared;
        return std::vector<float>(shared->begin() + lo, shared->begin() + hi);
    };
    run.progress = std::move(progress);
    run.duration = static_cast<double>(count) / ParakeetTranscription::kSampleRate;
    run.stop = stop;
    QCoro::Task<ParakeetTranscriptionResult> running = runChunkedTranscription(manager, std::move(run));
    co_return co_await std::move(running);
}

// The receipt comes by reference and is read only before the first co_await. What must last
// through the run, the mapping, is owned by the provider. Unlike the vector form, even short audio
// goes through the planner here.
QCoro::Task<ParakeetTranscriptionResult> ParakeetContext::transcribeNormalized(const NormalizedAudioSourceReceipt& receipt,
                                                                              std::optional<QString> language,
                                                                              ParakeetProgressCallback progress,
                                                                              std::stop_token stop) {
    const std::shared_ptr<ParakeetAsrManager> manager = m_asrManager;
    if (!manager)
        throw ParakeetError::modelNotLoaded();
    // Refuses a file of the wrong size before anything is read.
    auto mapped = std::make_shared<const MappedNormalizedAudioSource>(
        MappedNormalizedAudioSource::map(receipt.url.toLocalFile(), receipt.sampleCount));
    const qint64 count = receipt.sampleCount;
    if (count < 1)
        throw ParakeetError::transcriptionFailed(u"audio is empty"_s);
    ChunkRun run;
    run.plan = planBoundedASRChunks(count, *mapped, BoundedChunkSettings::parakeet());
    if (run.plan.empty())
        throw ParakeetError::transcriptionFailed(u"normalized audio could not be covered exactly"_s);
    run.hint = ParakeetTranscription::languageHint(language);
    // Samples are fetched per chunk as the run reaches it, and the captured pointer keeps the
    // mapping alive for a retry as well.
    run.provider = [mapped](qint64 lo, qint64 hi) { return mapped->samples(lo, hi); };
    run.progress = std::move(progress);
    run.duration = static_cast<double>(count) / ParakeetTranscription::kSampleRate;
    run.stop = stop;
    QCoro::Task<ParakeetTranscriptionResult> running = runChunkedTranscription(manager, std::move(run));
    co_return co_await std::move(running);
}

// Asking uses up one simulated failure. With 3 stored it writes 2, logs "2 left" and returns true;
// with 1 it removes the key; zero or a negative count changes nothing.
bool ParakeetContext::shouldSimulatePredictionFailure() {
    SettingsStore& settings = m_services.settings;
    const qint64 count = settings.intValue(kSimulationKey, 0);
    if (count <= 0)
        return false;
    if (count == 1)
        settings.remove(kSimulationKey);
    else
        settings.setValue(kSimulationKey, count - 1);
    logLine(u"CoreMLFallback", u"Simulating a Parakeet Core ML prediction failure (%1, %2 left)"_s.arg(kSimulationKey).arg(count - 1));
    return true;
}

// Makes at most two attempts, the second on the GPU manager. Failures are kept in exception_ptr
// variables and handled after the try blocks, since C++ doesn't allow co_await inside a catch
// handler.
QCoro::Task<ParakeetTranscriptionResult> ParakeetContext::runChunkedTranscription(
    std::shared_ptr<ParakeetAsrManager> manager, ChunkRun run) {
    // Counted before the first suspension, so that transcribePreview refuses new previews while
    // this run is still waiting for an old one.
    ++m_transcriptionsInFlight;
    const QPointer<ParakeetContext> self(this);
    // Every way out, result or error, counts the run off again.
    struct InFlight {
        // The coroutine frame can outlive the context; the count is then left alone.
        QPointer<ParakeetContext> context;
        ~InFlight() {
            if (context)
                --context->m_transcriptionsInFlight;
        }
    } inFlight {self};

    // Once the time is up the run goes ahead beside the preview, which is not stopped.
    QCoro::Task<void> previewWait = waitForPreview(true, kPreviewWaitForFileRuns);
    co_await std::move(previewWait);
    if (!self)
        throw CancelledError();

    std::exception_ptr failure;
    // The mode is tested first, so that a run already on the fallback doesn't use up a simulated
    // failure.
    if (m_computeMode == ParakeetComputeUnitsMode::standard && shouldSimulatePredictionFailure()) {
        failure = std::make_exception_ptr(SimulatedPredictionFailure());
    } else {
        try {
            // `run` is passed by reference and not moved: it stays in this frame, and the second
            // attempt needs it again.
            QCoro::Task<ParakeetTranscriptionResult> first = transcribeChunks(manager, run);
            co_return co_await std::move(first);
        } catch (...) {
            failure = std::current_exception();
        }
    }
    // The registry and compute mode are reached through members, so without the context there is
    // only the error to pass on.
    if (!self)
        std::rethrow_exception(failure);

    CoreMLFallbackRegistry& registry = m_services.registry;
    const CoreMLErrorClass errorClass = classifyCoreMLFailure(failure);
    const QString code = errorDomainCode(failure);
    using Decision = ParakeetPredictionFallbackPolicy::Decision;
    // The policy is told the class of the failure, whether the engine is on the fallback already
    // and whether a stop was requested. `code` serves only the registry's records.
    const Decision decision = ParakeetPredictionFallbackPolicy::decide(
        errorClass, m_computeMode == ParakeetComputeUnitsMode::gpuFallback, run.stop.stop_requested());
    if (decision.kind == Decision::Kind::propagate) {
        if (errorClass == CoreMLErrorClass::coreMLExecution)
            registry.recordEvent(u"parakeet_prediction_failure_not_retried error=%1 decision=%2"_s.arg(code, decision.text()));
        std::rethrow_exception(failure);
    }

    registry.recordEvent(u"parakeet_prediction_failure error=%1 action=reload_cpuAndGPU_and_retry"_s.arg(code));
    std::shared_ptr<ParakeetAsrManager> retried;
    try {
        // The failed manager goes along so that the reload can recognise a replacement another run
        // has already loaded.
        QCoro::Task<std::shared_ptr<ParakeetAsrManager>> reloading = reloadOnGPUForRetry(manager, failure, run.stop);
        retried = co_await std::move(reloading);
    } catch (...) {
        // The reload's own error only reaches the registry.
        std::rethrow_exception(failure);
    }
    // A stop that arrived during the reload ends the run here. The standard mode isn't loaded
    // back, so the engine stays as the reload left it.
    if (run.stop.stop_requested()) {
        registry.recordEvent(u"parakeet_gpu_retry_failed error=CancellationError restore_standard=false"_s);
        throw CancelledError();
    }
    std::exception_ptr retryFailure;
    try {
        // The retry starts over at the first chunk with a new decoder state. If the first attempt
        // failed at chunk 7 of 10, progress reports begin at 1 again.
        QCoro::Task<ParakeetTranscriptionResult> second = transcribeChunks(retried, run);
        ParakeetTranscriptionResult result = co_await std::move(second);
        registry.recordEvent(u"parakeet_gpu_retry_succeeded"_s);
        // The fallback is registered only once a whole transcription has succeeded on it; a
        // successful reload alone is not enough.
        registry.activateParakeetFallback(u"prediction"_s, code);
        co_return result;
    } catch (...) {
        retryFailure = std::current_exception();
    }
    // A cancelled retry doesn't show that the GPU mode fails, so only a real failure brings the
    // standard mode back.
    const bool keep = run.stop.stop_requested() || isCancellation(retryFailure);
    registry.recordEvent(u"parakeet_gpu_retry_failed error=%1 restore_standard=%2"_s.arg(
        errorDomainCode(retryFailure), keep ? u"false"_s : u"true"_s));
    if (!keep && self) {
        try {
            QCoro::Task<void> restoring = loadWithComputeMode(ParakeetComputeUnitsMode::standard);
            co_await std::move(restoring);
        } catch (...) {
            // The retry's own error is what the caller gets.
        }
    }
    std::rethrow_exception(retryFailure);
}

// Returns a manager to retry with, or throws `first`, the prediction failure that led here,
// however the reload went wrong.
QCoro::Task<std::shared_ptr<ParakeetAsrManager>> ParakeetContext::reloadOnGPUForRetry(
    std::shared_ptr<ParakeetAsrManager> failed, std::exception_ptr first, std::stop_token stop) {
    // Another run that failed meanwhile has reloaded already.
    // A member is never named in co_return: GCC 12 moves out of it.
    std::shared_ptr<ParakeetAsrManager> current = m_asrManager;
    // All three tests are needed: a manager exists, it isn't the one that just failed, and it was
    // loaded for the GPU.
    if (current && current != failed && m_computeMode == ParakeetComputeUnitsMode::gpuFallback)
        co_return current;
    std::exception_ptr reloadFailure;
    try {
        QCoro::Task<void> reloading = loadWithComputeMode(ParakeetComputeUnitsMode::gpuFallback);
        co_await std::move(reloading);
    } catch (...) {
        reloadFailure = std::current_exception();
    }
    if (!reloadFailure) {
        // Read again because the reload replaces the member; the copy taken above would be the old
        // manager.
        current = m_asrManager;
        if (!current)
            std::rethrow_exception(first);
        co_return current;
    }
    m_services.registry.recordEvent(u"parakeet_gpu_reload_failed error=%1"_s.arg(errorDomainCode(reloadFailure)));
    // The standard mode is loaded only if the failed reload left no manager at all, and not for a
    // run that is being stopped.
    if (!m_asrManager && !stop.stop_requested()) {
        try {
            QCoro::Task<void> restoring = loadWithComputeMode(ParakeetComputeUnitsMode::standard);
            co_await std::move(restoring);
        } catch (...) {
        }
    }
    std::rethrow_exception(first);
}

// Builds progress reports and the final result alike from everything gathered so far. The token
// timings stay empty; transcribeChunks adds them to the final result only.
ParakeetTranscriptionResult ParakeetContext::assembled(const QStringList& texts, const QStringList& lines,
                                                       float confidence, double duration, double started,
                                                       int completed, int total) const {
    ParakeetTranscriptionResult result;
    result.text = texts.join(u' ');
    result.timestampedText = lines.join(u'\n');
    // Taken before the text repairs, so their time isn't included.
    result.processingTime = m_services.clock.monotonicSeconds() - started;
    ParakeetTranscription::repairTexts(*m_restorer, result.text, result.timestampedText);
    result.confidence = confidence;
    result.audioDuration = duration;
    result.chunksCompleted = completed;
    result.chunksTotal = total;
    return result;
}

// Works through the plan in order and handles one chunk's samples at a time. A failure or stop at
// any chunk throws, and the texts gathered until then survive only in the progress reports already
// made.
QCoro::Task<ParakeetTranscriptionResult> ParakeetContext::transcribeChunks(std::shared_ptr<ParakeetAsrManager> manager,
                                                                          const ChunkRun& run) {
    // One state is handed to each chunk's call in turn, and every attempt makes its own.
    const std::shared_ptr<ParakeetDecoderState> state = manager->makeDecoderState(kTranscriptionDecoderLayers);
    const Clock& clock = m_services.clock;
    const double started = clock.monotonicSeconds();
    const int total = static_cast<int>(run.plan.size());
    QStringList texts;
    QStringList lines;
    std::vector<ASRTokenTiming> timings;
    double confidenceSum = 0;
    qint64 sampleTotal = 0;
    float confidence = 0;
    const QPointer<ParakeetContext> self(this);
    logBoundedASRMemory(m_services.memory, u"parakeet", 0, total);
    for (int position = 1; position <= total; ++position) {
        const BoundedChunk& chunk = run.plan[static_cast<size_t>(position - 1)];
        throwIfStopped(run.stop);
        std::vector<float> samples = run.provider(chunk.start, chunk.end);
        // A short read would leave part of the chunk's range untranscribed while its full span
        // still counted below, so it fails the run.
        if (static_cast<qint64>(samples.size()) != chunk.end - chunk.start)
            throw ParakeetError::transcriptionFailed(u"normalized audio ended early"_s);
        QCoro::Task<ParakeetAsrResult> transcribing = ParakeetTranscription::transcribeSamples(
            *manager, std::move(samples), state, run.hint, clock, run.stop);
        const ParakeetAsrResult result = co_await std::move(transcribing);
        if (!self)
            throw CancelledError();
        throwIfStopped(run.stop);
        // Token times are relative to the chunk. For a chunk starting at sample 4,800,000 the
        // offset is 300 s, and a token at 1.2 s is stored at 301.2 s. timestampedText adds the
        // offset itself, so it gets the unshifted result.
        const double offset = static_cast<double>(chunk.start) / ParakeetTranscription::kSampleRate;
        const QString text = result.text.trimmed();
        for (const ParakeetTokenTiming& timing : result.tokenTimings)
            timings.push_back({timing.token, timing.startTime + offset, timing.endTime + offset});
        // Leaving out empty texts avoids double spaces and blank lines in the joined strings. Such
        // a chunk still counts towards the confidence.
        if (!text.isEmpty()) {
            texts.append(text);
            lines.append(ParakeetTranscription::timestampedText(result, offset));
        }
        const qint64 span = chunk.end - chunk.start;
        // Weighted by length: 300 s at 0.9 and 100 s at 0.5 give 0.8, where a plain mean would
        // give 0.7.
        confidenceSum += static_cast<double>(span) * result.confidence;
        sampleTotal += span;
        confidence = static_cast<float>(confidenceSum / static_cast<double>(std::max<qint64>(sampleTotal, 1)));
        if (run.progress)
            run.progress(assembled(texts, lines, confidence, run.duration, started, position, total));
        logBoundedASRMemory(m_services.memory, u"parakeet", position, total);
    }
    // Published only after the last chunk, so a failed or cancelled run leaves the engine's
    // previous state in place.
    m_decoderState = state;
    ParakeetTranscriptionResult result = assembled(texts, lines, confidence, run.duration, started, total, total);
    result.tokenTimings = std::move(timings);
    co_return result;
}
