#include "recognition/parakeet/chunks/ChunkProcessor.h"

#include "core/CancelledError.h"
#include "core/Clock.h"
#include "core/Log.h"
#include "core/ThreadPoolTask.h"

#include <QMetaObject>
#include <QObject>
#include <QThreadPool>

#include <algorithm>
#include <cmath>
#include <coroutine>
#include <deque>
#include <exception>
#include <mutex>
#include <stop_token>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr qint64 kFrame = ChunkProcessor::kFrameSamples;
constexpr double kSilenceRMS = 0.003;
// speechFollows walks in blocks of 20 ms and answers "no" after 0.2 s of silence.
constexpr qint64 kSpeechProbeBlockSamples = 320;
constexpr qint64 kSilenceAnswerSamples = 3'200;

qint64 floorToFrame(qint64 samples) {
    return samples / kFrame * kFrame;
}

void throwIfCancelled(const std::stop_token& stop) {
    if (stop.stop_requested())
        throw CancelledError();
}

// Sums of squares of consecutive frames [first, last] of the input, read in
// one piece, so that each candidate's two-frame energy costs two additions.
class FrameEnergies {
public:
    // `buffer` is scratch space reused from one start to the next.
    FrameEnergies(const ChunkProcessor& processor, qint64 first, qint64 last, std::vector<float>& buffer)
        : m_first(first) {
        if (last < first)
            return;
        const qint64 from = first * kFrame;
        const qint64 to = std::min(processor.totalSamples, (last + 1) * kFrame);
        buffer.resize(static_cast<size_t>(std::max<qint64>(0, to - from)));
        processor.sampleSource(from, buffer);
        m_sums.assign(static_cast<size_t>(last - first + 1), 0.0);
        for (size_t block = 0; block < m_sums.size(); ++block) {
            const size_t begin = block * static_cast<size_t>(kFrame);
            const size_t end = std::min(buffer.size(), begin + static_cast<size_t>(kFrame));
            // Four partial sums, so that the loop does not wait on one addition chain.
            double partial[4] = {0, 0, 0, 0};
            size_t i = begin;
            for (; i + 4 <= end; i += 4) {
                for (size_t lane = 0; lane < 4; ++lane)
                    partial[lane] += static_cast<double>(buffer[i + lane]) * buffer[i + lane];
            }
            for (; i < end; ++i)
                partial[0] += static_cast<double>(buffer[i]) * buffer[i];
            m_sums[block] = (partial[0] + partial[1]) + (partial[2] + partial[3]);
        }
    }

    // Mean square over [max(0, k·F − F), min(total, k·F + F)) for a frame k ≥ 1 read here.
    double energyAt(qint64 k, qint64 totalSamples) const {
        const qint64 from = std::max<qint64>(0, k * kFrame - kFrame);
        const qint64 to = std::min(totalSamples, k * kFrame + kFrame);
        if (to <= from)
            return 0;
        return (sumOf(k - 1) + sumOf(k)) / static_cast<double>(to - from);
    }

private:
    double sumOf(qint64 frame) const {
        const qint64 i = frame - m_first;
        return i >= 0 && i < static_cast<qint64>(m_sums.size()) ? m_sums[static_cast<size_t>(i)] : 0.0;
    }

    qint64 m_first = 0;
    std::vector<double> m_sums;
};

struct FrameSearch {
    std::vector<double> energies;
    qint64 bestPosition = 0;
    double bestEnergy = 0;
    double median = 0;
};

// The quietest candidate frame in [from, to] (earliest on ties) and the
// median of all candidates' energies.
FrameSearch searchFrames(const FrameEnergies& energies, qint64 from, qint64 to, qint64 previous, qint64 latest,
                         qint64 totalSamples) {
    FrameSearch search;
    for (qint64 k = from; k <= to; ++k) {
        const qint64 position = k * kFrame;
        if (position <= previous || position > latest)
            continue;
        const double energy = energies.energyAt(k, totalSamples);
        if (search.energies.empty() || energy < search.bestEnergy) {
            search.bestEnergy = energy;
            search.bestPosition = position;
        }
        search.energies.push_back(energy);
    }
    if (!search.energies.empty()) {
        std::vector<double> sorted = search.energies;
        const auto middle = sorted.begin() + static_cast<std::ptrdiff_t>(sorted.size() / 2);
        std::nth_element(sorted.begin(), middle, sorted.end());
        search.median = *middle;
    }
    return search;
}

bool isClearlyQuietest(const FrameSearch& search, double factor) {
    return search.median > 0 ? search.bestEnergy <= factor * search.median : search.bestEnergy <= 0;
}

// What a window task reports to the scheduler, from its worker thread.
struct WindowCompletion {
    TaskResult result;
    std::exception_ptr error;
};

// Finished windows in the order they finished, awaited by the scheduling
// task one at a time. The awaiting coroutine is resumed through its own
// thread's event loop, never on a worker thread.
class WindowCompletions {
public:
    void push(WindowCompletion completion) {
        std::coroutine_handle<> waiter;
        QObject* anchor = nullptr;
        {
            std::lock_guard lock(m_mutex);
            m_done.push_back(std::move(completion));
            waiter = std::exchange(m_waiter, {});
            anchor = std::exchange(m_anchor, nullptr);
        }
        if (waiter)
            QMetaObject::invokeMethod(anchor, [waiter] { waiter.resume(); }, Qt::QueuedConnection);
    }

    // The awaiting coroutine is going away without waiting any longer.
    void detach() {
        std::lock_guard lock(m_mutex);
        m_waiter = {};
        m_anchor = nullptr;
    }

    class Awaiter {
    public:
        Awaiter(WindowCompletions& completions, QObject& anchor) : m_completions(completions), m_anchor(anchor) {}
        bool await_ready() const {
            std::lock_guard lock(m_completions.m_mutex);
            return !m_completions.m_done.empty();
        }
        bool await_suspend(std::coroutine_handle<> waiter) {
            std::lock_guard lock(m_completions.m_mutex);
            if (!m_completions.m_done.empty())
                return false;
            m_completions.m_waiter = waiter;
            m_completions.m_anchor = &m_anchor;
            return true;
        }
        WindowCompletion await_resume() {
            std::lock_guard lock(m_completions.m_mutex);
            WindowCompletion completion = std::move(m_completions.m_done.front());
            m_completions.m_done.pop_front();
            return completion;
        }

    private:
        WindowCompletions& m_completions;
        QObject& m_anchor;
    };

    // The anchor is a QObject of the awaiting thread that outlives the wait.
    Awaiter next(QObject& anchor) { return Awaiter(*this, anchor); }

private:
    mutable std::mutex m_mutex;
    std::deque<WindowCompletion> m_done;
    std::coroutine_handle<> m_waiter;
    QObject* m_anchor = nullptr;
};

// Touched only by the scheduling task.
struct RunState {
    std::vector<std::optional<std::vector<TokenEntry>>> results;
    std::vector<EmptyWindowRetry::Span> spans;
    std::deque<qint64> freeWorkers;
    qint64 inFlight = 0;
    qint64 windowIndex = 0;
};

// Records the next finished window; rethrows its failure.
QCoro::Task<> collectOneResult(RunState& run, WindowCompletions& completions, QObject& anchor) {
    if (run.inFlight < 1)
        co_return;
    auto next = completions.next(anchor);
    WindowCompletion completion = co_await next;
    run.inFlight -= 1;
    if (completion.error)
        std::rethrow_exception(completion.error);
    run.results[static_cast<size_t>(completion.result.index)] = std::move(completion.result.tokens);
    run.freeWorkers.push_back(completion.result.workerIndex);
}

// When the run's frame goes before its windows were collected (the caller
// dropped the task), the windows are told to stop and are no longer awaited;
// the thread pool, destroyed after this, still waits for them to end.
struct AbandonGuard {
    std::stop_source& stop;
    WindowCompletions& completions;
    ~AbandonGuard() {
        stop.request_stop();
        completions.detach();
    }
};

QCoro::Task<ParakeetAsrResult> runProcess(ChunkProcessor self, ParakeetAsrManager& manager, const Clock& clock,
                                          double startTime, ParakeetProgress progress,
                                          std::optional<QString> language, std::stop_token stop) {
    const ParakeetAsrConfig config = manager.config();
    const std::optional<ParakeetModelVersion> version = manager.loadedModelVersion();
    const bool isV3 = version == ParakeetModelVersion::tdt06bV3;

    // The worker pool: index 0 is the calling manager; the others share its models.
    const qint64 poolSize = std::max(1, config.parallelChunkConcurrency);
    std::vector<std::unique_ptr<ParakeetAsrManager>> furtherManagers;
    std::vector<ParakeetAsrManager*> workers{&manager};
    for (qint64 i = 1; i < poolSize; ++i) {
        if (!version) {
            furtherManagers.clear();
            workers = {&manager};
            break;
        }
        furtherManagers.push_back(manager.makeManagerSharingModels());
        workers.push_back(furtherManagers.back().get());
        if (i == poolSize - 1)
            logLine(self.logger, u"ChunkProcessor using worker pool of size "_s + QString::number(poolSize));
    }
    const int layerCount = version == ParakeetModelVersion::singleLayerDecoder ? 1 : 2;

    if (config.dualDecodeArbitrationEnabled && !config.melContextEnabled && isV3) {
        ParakeetDualDecodeRun dual;
        dual.sampleSource = self.sampleSource;
        dual.totalSamples = self.totalSamples;
        dual.overlapSeconds = self.overlapSeconds;
        dual.melContextSamples = self.melContextSamples;
        dual.noMelWarmupPrefixFrames = self.noMelWarmupPrefixFrames;
        dual.workers = workers;
        dual.decoderLayerCount = layerCount;
        dual.modelWindowSamples = ChunkProcessor::kModelWindowSamples;
        dual.startTime = startTime;
        dual.progress = progress;
        dual.language = language;
        dual.stop = stop;
        auto handedOver = manager.transcribeWithDualDecodeArbitration(std::move(dual));
        co_return co_await std::move(handedOver);
    }

    const ChunkLayout layout = self.chunkLayout(config.melContextEnabled, isV3);
    const qint64 W = layout.windowSamples;
    const qint64 S = layout.strideSamples;
    const qint64 C = layout.contextSamples;
    const qint64 P = layout.warmupPrefixSamples;
    const qint64 total = self.totalSamples;
    const std::vector<ChunkStartDecision> plan = (!config.melContextEnabled && isV3) || P >= 1
                                                     ? self.lowEnergyChunkStarts(W, S, P >= 1)
                                                     : self.regularChunkStarts(S);

    RunState run;
    for (qint64 w = 0; w < static_cast<qint64>(workers.size()); ++w)
        run.freeWorkers.push_back(w);

    // The windows watch the run's own stop: it is requested when a window or
    // a read fails, and follows the caller's cancellation.
    std::stop_source windowStop;
    const auto followCaller = [&windowStop] { windowStop.request_stop(); };
    std::stop_callback callerCancels(stop, followCaller);
    QObject anchor;
    const auto completions = std::make_shared<WindowCompletions>();
    // One thread per worker, so that every started window is decoding.
    QThreadPool threads;
    threads.setMaxThreadCount(static_cast<int>(workers.size()));
    AbandonGuard guard{windowStop, *completions};

    std::exception_ptr failure;
    try {
        qint64 s = plan.front().start;
        bool u = plan.front().useWarmupPrefix;
        while (true) {
            throwIfCancelled(stop);
            const qint64 i = run.windowIndex;
            const qint64 p = i > 0 && u ? std::min(s, P) : 0;
            const qint64 ownLength = std::max(kFrame, W - p);
            const qint64 e0 = s + ownLength;
            const qint64 e = std::min(e0, total);
            if (s >= e)
                break;
            const qint64 c = i > 0 && p < 1 ? C : 0;
            const qint64 lead = std::max(p, c);
            const qint64 r = s - lead;
            std::vector<float> samples;
            samples.reserve(static_cast<size_t>(std::max(e - r, ChunkProcessor::kModelWindowSamples)));
            samples.resize(static_cast<size_t>(e - r), 0.0f);
            self.sampleSource(r, samples);

            if (run.freeWorkers.empty()) {
                auto collected = collectOneResult(run, *completions, anchor);
                co_await std::move(collected);
            }
            qint64 workerIndex = 0;
            if (!run.freeWorkers.empty()) {
                workerIndex = run.freeWorkers.front();
                run.freeWorkers.pop_front();
            }

            const bool prefixUsed = i > 0 && u && p >= 1;
            const bool isLast = e0 >= total;
            run.results.emplace_back();
            run.spans.push_back({s, e, isLast, prefixUsed});

            WindowDecodeArguments arguments;
            arguments.decoderLayerCount = layerCount;
            arguments.windowSamples = std::move(samples);
            arguments.contextSamples = prefixUsed ? 0 : c;
            arguments.origin = prefixUsed ? r : s;
            arguments.isLast = isLast;
            arguments.modelWindowSamples = ChunkProcessor::kModelWindowSamples;
            arguments.language = language;
            arguments.warmupStartFrame = prefixUsed ? s / kFrame : 0;
            arguments.noWarmupPrefix = !prefixUsed;
            arguments.windowIndex = i;
            arguments.workerIndex = workerIndex;
            // Qt 6.4 keeps the runnable in a std::function, which must be copyable.
            auto job = std::make_shared<WindowDecodeArguments>(std::move(arguments));
            ParakeetAsrManager* worker = workers[static_cast<size_t>(workerIndex)];
            threads.start([job, worker, completions, token = windowStop.get_token()] {
                WindowCompletion completion;
                try {
                    completion.result = decodeWindow(*worker, std::move(*job), token);
                } catch (...) {
                    completion.error = std::current_exception();
                }
                completions->push(std::move(completion));
            });
            run.inFlight += 1;
            run.windowIndex += 1;

            if (progress && e0 < total) {
                const double fraction =
                    std::clamp(static_cast<double>(e) / static_cast<double>(total), 0.0, 1.0);
                auto reported = progress(fraction);
                co_await std::move(reported);
            }
            const ChunkStartDecision next = run.windowIndex < static_cast<qint64>(plan.size())
                                                ? plan[static_cast<size_t>(run.windowIndex)]
                                                : ChunkStartDecision{s + S, false};
            if (run.freeWorkers.empty() && run.inFlight >= 1) {
                auto collected = collectOneResult(run, *completions, anchor);
                co_await std::move(collected);
            }
            if (isLast || next.start >= total)
                break;
            s = next.start;
            u = next.useWarmupPrefix;
        }
        while (run.inFlight > 0) {
            throwIfCancelled(stop);
            auto collected = collectOneResult(run, *completions, anchor);
            co_await std::move(collected);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        // Every started window ends before the failure is passed on; their
        // outcomes no longer matter.
        windowStop.request_stop();
        while (run.inFlight > 0) {
            auto finished = completions->next(anchor);
            co_await finished;
            run.inFlight -= 1;
        }
        std::rethrow_exception(failure);
    }

    if (isV3) {
        for (size_t i = 0; i < run.results.size(); ++i) {
            if (!run.results[i] || !run.results[i]->empty())
                continue;
            const EmptyWindowRetry::Span span = run.spans[i];
            const auto retry = [&self, &manager, &language, span, i, layerCount, C, stop] {
                return EmptyWindowRetry::retryEmptyWindow(span, static_cast<qint64>(i), manager, layerCount, C,
                                                          ChunkProcessor::kModelWindowSamples, self, language,
                                                          stop);
            };
            auto retried = runOnThreadPool(retry);
            std::optional<std::vector<TokenEntry>> tokens = co_await std::move(retried);
            if (tokens)
                run.results[i] = std::move(*tokens);
        }
    }

    std::vector<std::vector<TokenEntry>> lists;
    for (std::optional<std::vector<TokenEntry>>& result : run.results) {
        if (result)
            lists.push_back(std::move(*result));
    }
    std::vector<TokenEntry> merged;
    if (lists.size() == 1) {
        merged = std::move(lists.front());
    } else if (lists.size() > 1) {
        const std::optional<BoundaryTokenIds> boundaryIds = ChunkProcessor::boundaryTokenIds(manager.vocabulary());
        merged = self.mergeAllTokenWindows(std::move(lists), boundaryIds);
    }
    if (merged.size() > 1)
        merged = ChunkProcessor::sortByTimestamp(std::move(merged));

    std::vector<qint64> tokenIds;
    std::vector<qint64> timestamps;
    std::vector<float> confidences;
    std::vector<qint64> durations;
    tokenIds.reserve(merged.size());
    timestamps.reserve(merged.size());
    confidences.reserve(merged.size());
    durations.reserve(merged.size());
    for (const TokenEntry& entry : merged) {
        tokenIds.push_back(entry.token);
        timestamps.push_back(entry.timestamp);
        confidences.push_back(entry.confidence);
        durations.push_back(entry.duration);
    }
    ParakeetAsrResult result;
    result.processingTime = clock.monotonicSeconds() - startTime;
    result.text = manager.tokensToText(tokenIds);
    result.tokenTimings = manager.tokenTimings(tokenIds, timestamps, confidences, durations);
    const bool textIsEmpty = result.text.trimmed().isEmpty();
    result.confidence = manager.overallConfidence(static_cast<qint64>(tokenIds.size()), textIsEmpty, confidences);
    result.duration = static_cast<double>(total) / static_cast<double>(config.sampleRate);
    co_return result;
}

} // namespace

QCoro::Task<ParakeetAsrResult> ChunkProcessor::process(ParakeetAsrManager& manager, const Clock& clock,
                                                       double startTime, ParakeetProgress progress,
                                                       std::optional<QString> language, std::stop_token stop) const {
    // The run holds its own copy, so a processor made for the call may go at once.
    return runProcess(*this, manager, clock, startTime, std::move(progress), std::move(language), std::move(stop));
}

ChunkLayout ChunkProcessor::chunkLayout(bool melContextEnabled, bool isParakeetV3) const {
    ChunkLayout layout;
    layout.contextSamples = melContextEnabled ? melContextSamples : 0;
    layout.windowSamples =
        floorToFrame(std::max(kMaximumWindowWithContextSamples - layout.contextSamples, kFrame));
    layout.warmupPrefixSamples = !melContextEnabled && isParakeetV3 ? noMelWarmupPrefixFrames * kFrame : 0;
    layout.strideSamples = strideSamples(layout.windowSamples);
    return layout;
}

qint64 ChunkProcessor::strideSamples(qint64 windowSamples) const {
    const double nominal = overlapSeconds * static_cast<double>(kSampleRate);
    Q_ASSERT(std::isfinite(nominal) && std::abs(nominal) < 9.2e18);
    const qint64 overlap = floorToFrame(std::min(windowSamples / 2, static_cast<qint64>(nominal)));
    return floorToFrame(std::max(windowSamples - overlap, kFrame));
}

std::vector<ChunkStartDecision> ChunkProcessor::regularChunkStarts(qint64 stride) const {
    std::vector<ChunkStartDecision> starts{{0, false}};
    for (qint64 start = stride; start < totalSamples; start += stride)
        starts.push_back({start, false});
    return starts;
}

std::vector<ChunkStartDecision> ChunkProcessor::lowEnergyChunkStarts(qint64 windowSamples, qint64 stride,
                                                                     bool warmupPrefixEnabled) const {
    std::vector<ChunkStartDecision> starts{{0, false}};
    if (totalSamples <= stride)
        return starts;
    qint64 previous = 0;
    qint64 nominal = stride;
    std::vector<float> buffer;
    const qint64 lastFrame = (totalSamples - 1) / kFrame;
    while (true) {
        const qint64 latest = previous + windowSamples - kMinimumWindowTailSamples;
        const qint64 earliest = previous + kFrame;
        const qint64 v = nominal / kFrame;
        const qint64 aligned = v * kFrame;
        const qint64 fallbackStart = std::min(latest, std::max(earliest, aligned));

        const qint64 mainFrom = nominal < 65'280 ? 1 : v - 50;
        const qint64 mainTo = std::min(v + 50, lastFrame);
        // Only frames that can be candidates are read: after `previous`, up to `latest`.
        const qint64 readFrom = std::max(mainFrom, previous / kFrame + 1);
        const qint64 readTo = std::min(mainTo, latest / kFrame);
        const FrameEnergies energies(*this, readFrom - 1, readTo, buffer);

        std::optional<ChunkStartDecision> decision;
        const FrameSearch main = searchFrames(energies, mainFrom, mainTo, previous, latest, totalSamples);
        if (!main.energies.empty() && isClearlyQuietest(main, 0.05)) {
            decision = ChunkStartDecision{main.bestPosition, false};
            if (warmupPrefixEnabled) {
                decision->useWarmupPrefix = speechFollows(main.bestPosition);
                const qint64 nextWindowTail = main.bestPosition + windowSamples - kMinimumWindowTailSamples;
                if (main.median > 0 && decision->useWarmupPrefix && main.bestPosition < fallbackStart &&
                    nextWindowTail < totalSamples) {
                    const double threshold = 0.8 * main.median;
                    if (meanSquareAround(fallbackStart, kFrame) > threshold &&
                        meanSquareAround(nextWindowTail, kFrame) > threshold)
                        decision = ChunkStartDecision{fallbackStart, false};
                }
            }
        }
        if (!decision) {
            const qint64 fallbackFrom = nominal < 8'960 ? 1 : v - 6;
            const qint64 fallbackTo = std::min(v + 6, lastFrame);
            const FrameSearch fallback =
                searchFrames(energies, fallbackFrom, fallbackTo, previous, latest, totalSamples);
            if (!fallback.energies.empty() && isClearlyQuietest(fallback, 0.35))
                decision = ChunkStartDecision{fallback.bestPosition, false};
            else
                decision = ChunkStartDecision{fallbackStart, false};
        }
        if (decision->start <= previous)
            decision->start = std::min(totalSamples, previous + stride);
        starts.push_back(*decision);
        nominal += stride;
        if (nominal >= totalSamples)
            break;
        previous = decision->start;
    }
    return starts;
}

bool ChunkProcessor::speechFollows(qint64 position) const {
    qint64 silent = 0;
    std::vector<float> block(static_cast<size_t>(kSpeechProbeBlockSamples));
    for (qint64 at = std::max<qint64>(0, position); at < totalSamples;) {
        const qint64 length = std::min(kSpeechProbeBlockSamples, totalSamples - at);
        block.assign(static_cast<size_t>(length), 0.0f);
        sampleSource(at, block);
        double sum = 0;
        for (const float sample : block)
            sum += static_cast<double>(sample) * sample;
        if (std::sqrt(sum / static_cast<double>(length)) >= kSilenceRMS)
            return true;
        silent += length;
        if (silent >= kSilenceAnswerSamples)
            return false;
        at += length;
    }
    return true;
}

double ChunkProcessor::meanSquareAround(qint64 position, qint64 halfWidth) const {
    const qint64 from = std::max<qint64>(0, position - halfWidth);
    const qint64 to = std::min(totalSamples, position + halfWidth);
    if (to <= from)
        return 0;
    std::vector<float> samples(static_cast<size_t>(to - from), 0.0f);
    sampleSource(from, samples);
    double sum = 0;
    for (const float sample : samples)
        sum += static_cast<double>(sample) * sample;
    return sum / static_cast<double>(samples.size());
}
