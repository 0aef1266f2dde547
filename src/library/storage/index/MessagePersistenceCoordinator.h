#pragma once

#include "library/storage/index/MessagePersistenceRequest.h"
#include "library/storage/index/MessagePersistenceWriteResult.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

class SerialExecutor;

// The persistence queue of the note index: requests run one at a time, in
// the order they were submitted, and a request older than one already
// accepted is dropped instead of being written over the newer index.
// Counters are updated on the queue and readable from any thread.
class MessagePersistenceCoordinator {
public:
    static constexpr auto queueLabel = u"com.corvalune.Murmurscribe.message-persistence";

    using Writer = std::function<MessagePersistenceWriteResult(const MessagePersistenceRequest&)>;

    struct Counters {
        std::uint64_t highestAcceptedRevision = 0;
        std::uint64_t lastCommittedRevision = 0;
        std::uint64_t requestCount = 0;
        // Rewrites of the index file, and appends to its journal.
        std::uint64_t writeCount = 0;
        std::uint64_t journalCount = 0;
        std::uint64_t byteCount = 0;
        std::uint64_t staleRequestCount = 0;
        bool operator==(const Counters&) const = default;
    };

    // The writer runs on the queue only.
    explicit MessagePersistenceCoordinator(Writer writer);
    // Waits for the running request; queued ones are dropped.
    ~MessagePersistenceCoordinator();
    MessagePersistenceCoordinator(const MessagePersistenceCoordinator&) = delete;
    MessagePersistenceCoordinator& operator=(const MessagePersistenceCoordinator&) = delete;

    // Blocks until the request is processed; processes it at once when
    // called from work already on the queue.
    bool submitAndWait(MessagePersistenceRequest request);
    // The completion runs on the queue with the outcome.
    void submit(MessagePersistenceRequest request, std::function<void(bool)> completion);
    // The awaiting coroutine resumes on its own thread with the outcome;
    // false when the queue went away first.
    QCoro::Task<bool> submitAsync(MessagePersistenceRequest request);
    // Runs work on the queue between requests.
    void perform(std::function<void()> work);
    // Blocks until everything submitted before the call has been processed.
    void waitUntilIdle();
    bool isOnQueue() const;

    Counters counters() const;

private:
    bool process(const MessagePersistenceRequest& request);
    void logEvent(QStringView event, quint64 revision, const Counters& counters) const;

    Writer m_writer;
    mutable std::mutex m_countersLock;
    Counters m_counters;
    // Last, so that it is destroyed first while the writer and counters
    // still exist for the request that is running.
    std::unique_ptr<SerialExecutor> m_queue;
};
