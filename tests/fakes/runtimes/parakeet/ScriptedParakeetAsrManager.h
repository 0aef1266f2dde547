/*
 * Stands in for a speech toolkit whose answers are computed from a timeline instead of a model.
 * Tests queue faults or whole answers by frame offset, then start a run; inferWindow takes the
 * next of each for its offset, verifies the samples, optionally blocks, and then throws or builds
 * a hypothesis. Script, counters and call records live in one block shared by a manager and the
 * workers made from it, guarded by one mutex, so a test reads the activity of its workers from the
 * manager it created. The dual-decode result and its recorded runs are the exception: they belong
 * to the single manager object.
 */
#pragma once

#include "ParakeetTimeline.h"
#include "core/CancelledError.h"
#include "core/PosixError.h"
#include "runtimes/parakeet/ParakeetAsrManager.h"
#include "runtimes/parakeet/ParakeetRuntimeError.h"

#include <QString>

#include <cerrno>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

// A scripted speech toolkit: it answers each window with the timeline's
// tokens in the window's own frames, after checking that the samples it was
// given are the timeline's samples at the window's declared frame offset
// (anything else is an error the run fails with). Faults are scripted per
// frame offset, consumed one per window decoded there, so a window and its
// retry at the same offset can be told apart. Workers made from a manager
// share its script and its records.
class ScriptedParakeetAsrManager final : public ParakeetAsrManager {
    // Runs `f` under the shared lock; declared first so that its return type
    // is known to every member below.
    template <typename F>
    auto locked(F f) const -> decltype(f()) {
        // The mutex is not recursive, so `f` must not call another member that locks. Lambdas
        // returning a record return a copy, which stays valid after the lock is gone.
        std::lock_guard lock(m_shared->mutex);
        return f();
    }

public:
    enum class Fault {
        // Generic inference failure (ParakeetRuntimeError inferenceFailed).
        fail,
        // The toolkit ran out of disk space (PosixError ENOSPC).
        outOfSpace,
        // Drops the tokens but still reports the full encoded frame count; noEncodedFrames is the
        // reverse, keeping the tokens and reporting a count of 0.
        emptyHypothesis,
        noEncodedFrames,
        // This and the next two remove the last entry of one list, leaving it one shorter than the
        // token ids. A window without tokens is left unchanged.
        fewerTimestamps,
        fewerConfidences,
        fewerDurations,
        // The first 2 s of the window's own frames decode as other tokens.
        disagreeingOverlap,
        // Waits for release() (or the run's stop) before answering, so windows
        // can be made to finish in any order.
        hold,
    };

    // What one window was decoded with, stored before any check or fault, so windows that fail or
    // are cancelled appear too.
    struct Call {
        qint64 frameOffset = 0;
        qint64 validSampleCount = 0;
        qint64 framesToDecode = 0;
        qint64 contextFrames = 0;
        bool isLastWindow = false;
        qint64 warmupStartFrame = 0;
        bool noWarmupPrefix = true;
        std::optional<qint64> warmupFrameIndex;
        std::optional<QString> language;
        // 0 for the manager the test constructed; workers are numbered from 1 in the order they
        // were made.
        int worker = 0;
        int layerCount = 0;
    };

    struct ConfidenceQuery {
        qint64 tokenCount = 0;
        bool textIsEmpty = false;
    };

    explicit ScriptedParakeetAsrManager(ParakeetTimeline timeline)
        : m_shared(std::make_shared<Shared>(std::move(timeline))) {}

    // Script: set before a run.
    void setConfig(ParakeetAsrConfig config) { locked([&] { m_shared->config = config; }); }
    void setModelVersion(std::optional<ParakeetModelVersion> version) {
        locked([&] { m_shared->version = version; });
    }
    // Faults at one offset queue up: scripting `fail` once makes the first window there fail and
    // its retry succeed.
    void script(qint64 frameOffset, Fault fault) { locked([&] { m_shared->faults[frameOffset].push_back(fault); }); }
    // The answer of the next window decoded at `frameOffset`, instead of the timeline's.
    void answer(qint64 frameOffset, ParakeetWindowHypothesis hypothesis) {
        locked([&] { m_shared->answers[frameOffset].push_back(std::move(hypothesis)); });
    }
    // The nth decoder state made (from 1, across all workers) cannot be allocated.
    void failDecoderStateAllocation(int nth) { locked([&] { m_shared->failingAllocation = nth; }); }
    // A release is remembered and never taken back, so it may come before the window starts to
    // hold, and later holds at the same offset pass straight through.
    void release(qint64 frameOffset) {
        {
            std::lock_guard lock(m_shared->mutex);
            m_shared->released.insert(frameOffset);
        }
        m_shared->changed.notify_all();
    }
    // Kept outside the shared state and its mutex: a worker has its own default value, not the one
    // set here.
    ParakeetAsrResult dualDecodeResult;

    // Records.
    std::vector<Call> calls() const { return locked([&] { return m_shared->calls; }); }
    int running() const { return locked([&] { return m_shared->running; }); }
    // The highest number of windows that were inside inferWindow at the same moment, held ones
    // included.
    int maxRunning() const { return locked([&] { return m_shared->maxRunning; }); }
    int finished() const { return locked([&] { return m_shared->finished; }); }
    int stoppedByCancellation() const { return locked([&] { return m_shared->stopped; }); }
    int holding() const { return locked([&] { return m_shared->holding; }); }
    int decoderStatesMade() const { return locked([&] { return m_shared->allocations; }); }
    int workersMade() const { return locked([&] { return m_shared->workersMade; }); }
    std::vector<ConfidenceQuery> confidenceQueries() const {
        return locked([&] { return m_shared->confidenceQueries; });
    }
    std::vector<ParakeetDualDecodeRun> dualDecodeRuns() const { return m_dualDecodeRuns; }

    ParakeetAsrConfig config() const override { return locked([&] { return m_shared->config; }); }
    std::optional<ParakeetModelVersion> loadedModelVersion() const override {
        return locked([&] { return m_shared->version; });
    }
    std::unique_ptr<ParakeetAsrManager> makeManagerSharingModels() const override {
        const int id = locked([&] { return ++m_shared->workersMade; });
        // Plain `new`, because std::make_unique cannot reach the private constructor.
        return std::unique_ptr<ParakeetAsrManager>(new ScriptedParakeetAsrManager(m_shared, id));
    }
    ParakeetVocabulary vocabulary() const override { return ParakeetTimeline::vocabulary(); }

    std::unique_ptr<ParakeetDecoderState> makeDecoderState(int layerCount) const override {
        std::lock_guard lock(m_shared->mutex);
        // The count goes up before the comparison, so it is at least 1 and the default
        // failingAllocation of 0 matches nothing. The failed attempt is counted as well.
        if (++m_shared->allocations == m_shared->failingAllocation)
            throw ParakeetRuntimeError::decoderStateUnavailable(QStringLiteral("scripted: no memory for the state"));
        return std::make_unique<State>(layerCount);
    }

    // Fault and answer are both taken from their queues up front, so a window that throws still
    // uses up the answer queued for it. A stop request outranks the scripted failures, and a
    // scripted answer is returned as it is, without the faults that reshape a hypothesis.
    ParakeetWindowHypothesis inferWindow(const ParakeetWindowInput& input, ParakeetDecoderState& state,
                                         std::stop_token stop) override {
        std::optional<Fault> fault;
        std::optional<ParakeetWindowHypothesis> answer;
        {
            std::lock_guard lock(m_shared->mutex);
            // The static_cast is unchecked: `state` must come from this class's makeDecoderState.
            m_shared->calls.push_back({input.frameOffset, input.validSampleCount, input.framesToDecode,
                                       input.contextFrames, input.isLastWindow, input.warmupStartFrame,
                                       input.noWarmupPrefix, input.warmupFrameIndex, input.language, m_worker,
                                       static_cast<State&>(state).layerCount});
            m_shared->running += 1;
            m_shared->maxRunning = std::max(m_shared->maxRunning, m_shared->running);
            if (auto found = m_shared->faults.find(input.frameOffset);
                found != m_shared->faults.end() && !found->second.empty()) {
                fault = found->second.front();
                found->second.pop_front();
            }
            if (auto found = m_shared->answers.find(input.frameOffset);
                found != m_shared->answers.end() && !found->second.empty()) {
                answer = std::move(found->second.front());
                found->second.pop_front();
            }
        }
        // Created after the lock above is released, since its destructor takes the same mutex.
        // From here on, every way out, exceptions included, lowers `running` again.
        Finish finish{*m_shared};
        checkPlacement(input);
        if (fault == Fault::hold)
            holdUntilReleased(input.frameOffset, stop);
        // Checked for every window, not just held ones; a hold also ends on a stop request, and
        // this is where that turns into a cancellation.
        if (stop.stop_requested()) {
            finish.cancelled = true;
            throw CancelledError();
        }
        if (fault == Fault::fail)
            throw ParakeetRuntimeError::inferenceFailed(QStringLiteral("scripted inference failure"));
        if (fault == Fault::outOfSpace)
            throw PosixError(ENOSPC, u"write", QString());
        if (answer)
            return *answer;

        // With a warm-up prefix, tokens before warmupStartFrame are left out. For frameOffset 100,
        // framesToDecode 50 and warmupStartFrame 110, the window answers tokens at frames 110 to
        // 149; without a prefix, 100 to 149.
        const qint64 ownFrom = input.noWarmupPrefix ? input.frameOffset
                                                    : std::max(input.frameOffset, input.warmupStartFrame);
        const qint64 ownTo = input.frameOffset + input.framesToDecode;
        ParakeetWindowHypothesis hypothesis;
        hypothesis.encodedFrameCount = input.framesToDecode;
        for (const ParakeetTimeline::Token& token : m_shared->timeline.tokens()) {
            if (token.frame < ownFrom || token.frame >= ownTo)
                continue;
            // 25 frames of 0.08 s make the 2 s. Adding 1000 moves the timeline's word ids outside
            // the vocabulary, so they cannot match the ids another window gives for the same
            // frames.
            const bool inOverlap = token.frame < ownFrom + 25;
            hypothesis.tokenIds.push_back(fault == Fault::disagreeingOverlap && inOverlap ? token.id + 1000
                                                                                          : token.id);
            // Frames count from the start of the input, not of the window, so no offset needs to
            // be added.
            hypothesis.timestamps.push_back(token.frame);
            hypothesis.confidences.push_back(token.confidence);
            hypothesis.durations.push_back(token.duration);
        }
        if (fault == Fault::emptyHypothesis)
            hypothesis = {{}, {}, {}, {}, input.framesToDecode};
        if (fault == Fault::noEncodedFrames)
            hypothesis.encodedFrameCount = 0;
        if (fault == Fault::fewerTimestamps && !hypothesis.timestamps.empty())
            hypothesis.timestamps.pop_back();
        if (fault == Fault::fewerConfidences && !hypothesis.confidences.empty())
            hypothesis.confidences.pop_back();
        if (fault == Fault::fewerDurations && !hypothesis.durations.empty())
            hypothesis.durations.pop_back();
        return hypothesis;
    }

    // The word-start mark U+2581 becomes a space and the ends are trimmed: ids 0, 1, 2 join as
    // "▁w0x1▁w2" and come out as "w0x1 w2". Ids outside the vocabulary read "<unk>".
    QString tokensToText(const std::vector<qint64>& tokenIds) const override {
        const ParakeetVocabulary pieces = vocabulary();
        QString text;
        for (const qint64 id : tokenIds)
            text += pieces.value(id, QStringLiteral("<unk>"));
        return text.replace(QChar(0x2581), QChar(u' ')).trimmed();
    }

    // The lists run in parallel and are indexed by position in `tokenIds`, so the other three must
    // be at least as long.
    std::vector<ParakeetTokenTiming> tokenTimings(const std::vector<qint64>& tokenIds,
                                                  const std::vector<qint64>& timestamps,
                                                  const std::vector<float>& confidences,
                                                  const std::vector<qint64>& durations) const override {
        const ParakeetVocabulary pieces = vocabulary();
        std::vector<ParakeetTokenTiming> timings;
        for (size_t i = 0; i < tokenIds.size(); ++i) {
            // Frames become seconds at 0.08 s each: timestamp 50 with duration 2 gives 4.0 to
            // 4.16. A duration below 1 counts as one frame, so a timing never has zero length.
            const double start = static_cast<double>(timestamps[i]) * 0.08;
            timings.push_back({pieces.value(tokenIds[i], QStringLiteral("<unk>")), tokenIds[i], start,
                               start + static_cast<double>(std::max<qint64>(durations[i], 1)) * 0.08,
                               confidences[i]});
        }
        return timings;
    }

    // The mean token confidence; 0 for no text.
    float overallConfidence(qint64 tokenCount, bool textIsEmpty, const std::vector<float>& confidences) const override {
        // The query is recorded before the early return, so those for empty text are seen too.
        locked([&] { m_shared->confidenceQueries.push_back({tokenCount, textIsEmpty}); });
        if (tokenCount == 0 || textIsEmpty)
            return 0.0f;
        float sum = 0;
        for (const float confidence : confidences)
            sum += confidence;
        // Divides by the number of confidences, not by `tokenCount`; the list must have an entry
        // by this point.
        return sum / static_cast<float>(confidences.size());
    }

    QCoro::Task<ParakeetAsrResult> transcribeWithDualDecodeArbitration(ParakeetDualDecodeRun run) override;

private:
    struct State final : ParakeetDecoderState {
        explicit State(int layers) : layerCount(layers) {}
        void reset() override { ++resets; }
        int layerCount = 0;
        int resets = 0;
    };

    // The mutex guards the script and the records. The timeline is read without it, which works
    // because nothing changes it after construction.
    struct Shared {
        explicit Shared(ParakeetTimeline t) : timeline(std::move(t)) {}
        std::mutex mutex;
        // The _any variant is needed for the wait that takes a stop token.
        std::condition_variable_any changed;
        ParakeetTimeline timeline;
        ParakeetAsrConfig config;
        std::optional<ParakeetModelVersion> version = ParakeetModelVersion::tdt06bV3;
        std::map<qint64, std::deque<Fault>> faults;
        std::map<qint64, std::deque<ParakeetWindowHypothesis>> answers;
        std::set<qint64> released;
        int failingAllocation = 0;
        std::vector<Call> calls;
        std::vector<ConfidenceQuery> confidenceQueries;
        int running = 0;
        int maxRunning = 0;
        int finished = 0;
        int stopped = 0;
        int holding = 0;
        int allocations = 0;
        int workersMade = 0;
    };

    // Closes the books on one window. A cancelled window counts in both `finished` and `stopped`;
    // one that failed counts in `finished` alone.
    struct Finish {
        Shared& shared;
        bool cancelled = false;
        ~Finish() {
            std::lock_guard lock(shared.mutex);
            shared.running -= 1;
            shared.finished += 1;
            shared.stopped += cancelled ? 1 : 0;
        }
    };

    ScriptedParakeetAsrManager(std::shared_ptr<Shared> shared, int worker)
        : m_shared(std::move(shared)), m_worker(worker) {}

    // Throws std::logic_error, a different type from the scripted faults, when a window does not
    // carry the samples it declares.
    void checkPlacement(const ParakeetWindowInput& input) const {
        // Context frames lie before the declared offset: offset 100 with 10 context frames starts
        // at frame 90, sample 115'200.
        const qint64 first = (input.frameOffset - input.contextFrames) * ParakeetTimeline::kFrameSamples;
        const qint64 count = input.validSampleCount;
        // The buffer has a fixed size however few samples are valid. These bounds come first
        // because `count` sizes the vector below and limits the comparison.
        if (static_cast<qint64>(input.samples.size()) != 240'000 || count < 0 || count > 240'000 || first < 0 ||
            first + count > m_shared->timeline.totalSamples())
            throw std::logic_error("scripted runtime: window of " + std::to_string(input.samples.size()) +
                                   " samples, " + std::to_string(count) + " valid, outside the input");
        std::vector<float> expected(static_cast<size_t>(count));
        m_shared->timeline.read(first, expected);
        if (!std::equal(expected.begin(), expected.end(), input.samples.begin()))
            throw std::logic_error("scripted runtime: samples off their declared frame offset " +
                                   std::to_string(input.frameOffset));
        // With 200'000 valid samples, the remaining 40'000 must be exactly zero, so leftovers from
        // an earlier window are caught.
        for (size_t i = static_cast<size_t>(count); i < input.samples.size(); ++i) {
            if (input.samples[i] != 0.0f)
                throw std::logic_error("scripted runtime: window not zero-filled after its samples");
        }
    }

    void holdUntilReleased(qint64 frameOffset, std::stop_token stop) {
        std::unique_lock lock(m_shared->mutex);
        m_shared->holding += 1;
        // Gives up the mutex while waiting, so other windows and release() can proceed. Returns on
        // release or stop without saying which; the caller checks the token itself.
        m_shared->changed.wait(lock, stop, [&] { return m_shared->released.contains(frameOffset); });
        m_shared->holding -= 1;
    }

    std::shared_ptr<Shared> m_shared;
    int m_worker = 0;
    // Not guarded by the mutex, and not shared with workers.
    std::vector<ParakeetDualDecodeRun> m_dualDecodeRuns;
};
