#pragma once

#include "core/OneShotResult.h"
#include "platform/speech/SpeechAnalyzer.h"

#include <QCoro/QCoroTask>
#include <QObject>

#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>

// The results of one analyser on their way from its decoding thread to the
// reader: pushed from any thread, read in order by one coroutine, which
// resumes on its own thread. Closing ends the sequence after what waits;
// closing with an error makes the read after them throw it.
class SpeechResultChannel {
public:
    void push(SpeechTranscriberResult result) {
        std::shared_ptr<OneShotResult<void>> waiter;
        {
            std::lock_guard lock(m_mutex);
            if (m_closed)
                return;
            m_results.push_back(std::move(result));
            waiter = std::move(m_waiter);
        }
        if (waiter)
            waiter->resolve();
    }

    // The first close wins.
    void close(std::exception_ptr error = nullptr) {
        std::shared_ptr<OneShotResult<void>> waiter;
        {
            std::lock_guard lock(m_mutex);
            if (m_closed)
                return;
            m_closed = true;
            m_error = std::move(error);
            waiter = std::move(m_waiter);
        }
        if (waiter)
            waiter->resolve();
    }

    // Closes and forgets what waits unread.
    void discard() {
        std::shared_ptr<OneShotResult<void>> waiter;
        {
            std::lock_guard lock(m_mutex);
            m_results.clear();
            m_closed = true;
            waiter = std::move(m_waiter);
        }
        if (waiter)
            waiter->resolve();
    }

    bool isClosed() const {
        std::lock_guard lock(m_mutex);
        return m_closed;
    }

    // One reader at a time.
    QCoro::Task<std::optional<SpeechTranscriberResult>> next() {
        QObject anchor;
        while (true) {
            std::shared_ptr<OneShotResult<void>> waiter;
            {
                std::lock_guard lock(m_mutex);
                if (!m_results.empty()) {
                    SpeechTranscriberResult result = std::move(m_results.front());
                    m_results.pop_front();
                    co_return result;
                }
                if (m_closed) {
                    if (m_error)
                        std::rethrow_exception(m_error);
                    co_return std::nullopt;
                }
                waiter = std::make_shared<OneShotResult<void>>();
                m_waiter = waiter;
            }
            co_await waiter->wait(anchor);
        }
    }

private:
    mutable std::mutex m_mutex;
    std::deque<SpeechTranscriberResult> m_results;
    std::shared_ptr<OneShotResult<void>> m_waiter;
    bool m_closed = false;
    std::exception_ptr m_error;
};
