#pragma once

#include "platform/speech/SpeechAnalyzer.h"

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>
#include <stop_token>

// The buffers a streaming analyser reads, in order, with a bound on those
// waiting unread: while `limit` buffers wait, every further offer is dropped
// (the oldest are kept). The producer is an audio thread, the reader the
// analyser's own thread; every method is safe from any thread.
class AnalyzerInputStream {
public:
    enum class YieldResult {
        enqueued,
        // `limit` buffers were waiting unread.
        dropped,
        // The stream has ended or its reader stopped reading.
        terminated,
    };

    explicit AnalyzerInputStream(std::size_t limit);

    YieldResult yield(AnalyzerInput input);
    // The producer's end: the reader gets what waits, then the end.
    void finish();

    // Blocks until a buffer arrives; none at the end of the stream, after
    // terminate(), or when `stop` is requested.
    std::optional<AnalyzerInput> next(std::stop_token stop);
    // The reader's end: later offers are terminated, waiting buffers dropped.
    void terminate();

    std::size_t pendingCount() const;
    // How many buffers the reader has taken so far: a reader that is slow
    // but still reading shows it by this count growing.
    std::size_t takenCount() const;
    bool isFinished() const;

private:
    const std::size_t m_limit;
    mutable std::mutex m_mutex;
    std::condition_variable_any m_changed;
    std::deque<AnalyzerInput> m_pending;
    std::size_t m_taken = 0;
    bool m_finished = false;
    bool m_terminated = false;
};
