#pragma once

#include <QCoro/QCoroTask>
#include <QString>

#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>

template <typename T>
class OneShotResult;

// A stream of text pieces with one consumer and an unbounded buffer. The
// producer may be any thread; the consumer reads on a thread with a Qt event
// loop. A stream ends once, by finish() or fail(); pieces offered after that
// are dropped. Held by std::shared_ptr by both ends.
class TextPieceStream {
public:
    TextPieceStream();
    ~TextPieceStream();
    TextPieceStream(const TextPieceStream&) = delete;
    TextPieceStream& operator=(const TextPieceStream&) = delete;

    // A stream that has already ended, empty.
    static std::shared_ptr<TextPieceStream> finishedStream();

    // The consumer's end: the next piece, or none once the stream has
    // finished and every piece was read. Rethrows the failure after the
    // pieces that came before it.
    QCoro::Task<std::optional<QString>> next();

    // The producer's end.
    void yield(QString piece);
    void finish();
    void fail(std::exception_ptr error);

    bool isEnded() const;

private:
    void end(std::exception_ptr error);

    mutable std::mutex m_mutex;
    std::deque<QString> m_pending;
    bool m_ended = false;
    std::exception_ptr m_error;
    std::shared_ptr<OneShotResult<void>> m_waiter;
};
