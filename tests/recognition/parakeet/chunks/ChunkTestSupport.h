#pragma once

#include "fakes/core/FakeClock.h"
#include "fakes/runtimes/parakeet/ParakeetTimeline.h"
#include "fakes/runtimes/parakeet/ScriptedParakeetAsrManager.h"
#include "recognition/parakeet/chunks/ChunkProcessor.h"
#include "support/RunTask.h"

#include <QCoro/QCoroTask>

#include <exception>
#include <optional>
#include <vector>

// With the application's values: 14.88 s windows, 12.88 s apart, one frame
// of left context.
inline constexpr qint64 kWindow = 238'080;
inline constexpr qint64 kStride = 206'080;

inline ChunkProcessor processorOver(const ParakeetTimeline& timeline) {
    ChunkProcessor processor;
    processor.sampleSource = timeline.source();
    processor.totalSamples = timeline.totalSamples();
    return processor;
}

inline std::vector<TokenEntry> entriesOf(const std::vector<ParakeetTimeline::Token>& tokens) {
    std::vector<TokenEntry> entries;
    for (const ParakeetTimeline::Token& token : tokens)
        entries.push_back({token.id, token.frame, token.confidence, token.duration});
    return entries;
}

// The timeline's tokens as the result's timings carry them: id and frame.
inline std::vector<std::pair<qint64, qint64>> idsAndFrames(const std::vector<ParakeetTokenTiming>& timings) {
    std::vector<std::pair<qint64, qint64>> out;
    for (const ParakeetTokenTiming& timing : timings)
        out.emplace_back(timing.tokenId, std::llround(timing.startTime / 0.08));
    return out;
}

inline std::vector<std::pair<qint64, qint64>> idsAndFrames(const std::vector<ParakeetTimeline::Token>& tokens) {
    std::vector<std::pair<qint64, qint64>> out;
    for (const ParakeetTimeline::Token& token : tokens)
        out.emplace_back(token.id, token.frame);
    return out;
}

QCoro::Task<> recordProgress(std::vector<double>* fractions, double fraction);

// A run driven on the test's event loop while the test scripts the runtime.
class RunningProcess {
public:
    RunningProcess(const ChunkProcessor& processor, ParakeetAsrManager& manager, const FakeClock& clock,
                   std::stop_token stop = {}) {
        auto task = processor.process(manager, clock, clock.monotonicSeconds(), {}, std::nullopt, stop);
        m_driver.emplace(runtask_detail::drive(std::move(task), &m_result, &m_error, &m_done));
    }
    RunningProcess(const RunningProcess&) = delete;
    RunningProcess& operator=(const RunningProcess&) = delete;
    // A test that failed half-way still lets the run end before its frame goes.
    ~RunningProcess() {
        try {
            runtask_detail::spin(m_done, std::chrono::seconds(60));
        } catch (...) {
        }
    }
    bool done() const { return m_done; }
    // Waits for the end; rethrows the run's failure.
    ParakeetAsrResult result() {
        runtask_detail::spin(m_done, std::chrono::seconds(60));
        if (m_error)
            std::rethrow_exception(m_error);
        return *m_result;
    }

private:
    std::optional<ParakeetAsrResult> m_result;
    std::exception_ptr m_error;
    bool m_done = false;
    std::optional<QCoro::Task<>> m_driver;
};
