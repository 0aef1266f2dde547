/*
 * Passes text pieces from a producer to a coroutine through a queue guarded by a mutex. When
 * next() finds nothing to deliver it leaves a waiter, which yield() or end() takes out under the
 * lock and resolves after releasing it.
 */
#include "llm/TextPieceStream.h"

#include "core/OneShotResult.h"

#include <QObject>

TextPieceStream::TextPieceStream() = default;
TextPieceStream::~TextPieceStream() = default;

std::shared_ptr<TextPieceStream> TextPieceStream::finishedStream() {
    auto stream = std::make_shared<TextPieceStream>();
    stream->finish();
    return stream;
}

QCoro::Task<std::optional<QString>> TextPieceStream::next() {
    for (;;) {
        std::shared_ptr<OneShotResult<void>> waiter;
        {
            std::lock_guard lock(m_mutex);
            // Pieces are checked before the end, so those queued ahead of a failure are still
            // delivered.
            if (!m_pending.empty()) {
                QString piece = std::move(m_pending.front());
                m_pending.pop_front();
                co_return piece;
            }
            if (m_ended) {
                // The error is kept, so every further call throws it again.
                if (m_error)
                    std::rethrow_exception(m_error);
                co_return std::nullopt;
            }
            // There is one slot: a second simultaneous reader would replace the first one's
            // waiter, which would then never be resolved.
            m_waiter = std::make_shared<OneShotResult<void>>();
            waiter = m_waiter;
        }
        // The lock is already released here; holding it across the suspension would block the
        // producer.
        QObject anchor;
        co_await waiter->wait(anchor);
    }
}

void TextPieceStream::yield(QString piece) {
    std::shared_ptr<OneShotResult<void>> waiter;
    {
        std::lock_guard lock(m_mutex);
        if (m_ended)
            return;
        m_pending.push_back(std::move(piece));
        waiter = std::exchange(m_waiter, nullptr);
    }
    if (waiter)
        waiter->resolve();
}

void TextPieceStream::finish() {
    end(nullptr);
}

void TextPieceStream::fail(std::exception_ptr error) {
    end(std::move(error));
}

void TextPieceStream::end(std::exception_ptr error) {
    std::shared_ptr<OneShotResult<void>> waiter;
    {
        // The first end wins: finish() after fail() leaves the error in place.
        std::lock_guard lock(m_mutex);
        if (m_ended)
            return;
        m_ended = true;
        m_error = std::move(error);
        waiter = std::exchange(m_waiter, nullptr);
    }
    if (waiter)
        waiter->resolve();
}

bool TextPieceStream::isEnded() const {
    std::lock_guard lock(m_mutex);
    return m_ended;
}
