#include "library/storage/index/MessagePersistenceCoordinator.h"

#include "core/Log.h"
#include "core/SerialExecutor.h"
#include "core/SerialExecutorError.h"

using namespace Qt::Literals::StringLiterals;

MessagePersistenceCoordinator::MessagePersistenceCoordinator(Writer writer)
    : m_writer(std::move(writer)), m_queue(std::make_unique<SerialExecutor>(QStringView(queueLabel).toString())) {}

MessagePersistenceCoordinator::~MessagePersistenceCoordinator() {
    m_queue.reset();
}

bool MessagePersistenceCoordinator::submitAndWait(MessagePersistenceRequest request) {
    bool outcome = false;
    try {
        m_queue->runAndWait([this, &request, &outcome] { outcome = process(request); });
    } catch (const SerialExecutorError& error) {
        // Only when the queue is torn down under a waiting caller.
        logLine(u"TranscriptStorage: save not processed — "_s + error.logDetail());
        return false;
    }
    return outcome;
}

void MessagePersistenceCoordinator::submit(MessagePersistenceRequest request, std::function<void(bool)> completion) {
    m_queue->post([this, request = std::move(request), completion = std::move(completion)] {
        const bool outcome = process(request);
        if (completion)
            completion(outcome);
    });
}

QCoro::Task<bool> MessagePersistenceCoordinator::submitAsync(MessagePersistenceRequest request) {
    auto job = [this, request = std::move(request)] { return process(request); };
    try {
        co_return co_await m_queue->run(std::move(job));
    } catch (const SerialExecutorError& error) {
        logLine(u"TranscriptStorage: save not processed — "_s + error.logDetail());
        co_return false;
    }
}

void MessagePersistenceCoordinator::perform(std::function<void()> work) {
    m_queue->post(std::move(work));
}

void MessagePersistenceCoordinator::waitUntilIdle() {
    m_queue->runAndWait([] {});
}

bool MessagePersistenceCoordinator::isOnQueue() const {
    return m_queue->isCurrent();
}

MessagePersistenceCoordinator::Counters MessagePersistenceCoordinator::counters() const {
    std::lock_guard lock(m_countersLock);
    return m_counters;
}

bool MessagePersistenceCoordinator::process(const MessagePersistenceRequest& request) {
    Counters now;
    bool stale = false;
    {
        std::lock_guard lock(m_countersLock);
        ++m_counters.requestCount;
        stale = m_counters.highestAcceptedRevision >= request.revision;
        if (stale)
            ++m_counters.staleRequestCount;
        else
            // Set before the write, so that a revision that fails still
            // makes every older request stale.
            m_counters.highestAcceptedRevision = request.revision;
        now = m_counters;
    }
    if (stale) {
        logEvent(u"stale-snapshot-dropped", request.revision, now);
        return now.lastCommittedRevision >= request.revision;
    }

    const MessagePersistenceWriteResult result =
        m_writer ? m_writer(request) : MessagePersistenceWriteResult{.succeeded = false, .byteCount = 0};

    QStringView event;
    {
        std::lock_guard lock(m_countersLock);
        if (!result.succeeded) {
            event = result.staleRows ? u"rows-file-changed-not-written" : u"write-failed";
        } else {
            m_counters.lastCommittedRevision = request.revision;
            if (result.byteCount < 1) {
                event = u"unchanged-snapshot-skipped";
            } else if (result.journaled) {
                ++m_counters.journalCount;
                m_counters.byteCount += static_cast<std::uint64_t>(result.byteCount);
                event = u"journal-append";
            } else {
                ++m_counters.writeCount;
                m_counters.byteCount += static_cast<std::uint64_t>(result.byteCount);
                event = u"write";
            }
        }
        now = m_counters;
    }
    logEvent(event, request.revision, now);
    return result.succeeded;
}

void MessagePersistenceCoordinator::logEvent(QStringView event, quint64 revision, const Counters& counters) const {
    logLine(u"MessagePersistence",
            u"event=%1 revision=%2 requests=%3 writes=%4 bytes=%5 stale=%6"_s.arg(event)
                .arg(revision)
                .arg(counters.requestCount)
                .arg(counters.writeCount)
                .arg(counters.byteCount)
                .arg(counters.staleRequestCount));
}
