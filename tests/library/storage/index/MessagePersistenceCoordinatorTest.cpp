/*
 * Checks, against a scripted writer instead of a disk, how the coordinator orders, drops, counts
 * and reports save requests. A test scripts the answers by revision, hands the writer to a
 * coordinator, submits requests and then compares results, written revisions, counters or log
 * lines. The blocking tests read results straight after each call, while those that submit work
 * without waiting must first wait on a promise or for the queue to go idle.
 */
#include "library/storage/index/MessagePersistenceCoordinator.h"

#include "support/LogCapture.h"
#include "support/PrintTo.h"
#include "support/RunTask.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace {

MessagePersistenceRequest requestWith(quint64 revision) {
    MessagePersistenceRequest request;
    request.revision = revision;
    request.fileURL = u"/library/messages.json"_s;
    return request;
}

// Answers each revision as scripted (default: 10 bytes written) and records the order.
struct ScriptedWriter {
    // Guards the recorded order while the writer runs. Tests read the vector without it, so they
    // do so only once the submitted work has finished.
    std::mutex lock;
    std::vector<quint64> written;
    std::map<quint64, MessagePersistenceWriteResult> answers;
    MessagePersistenceCoordinator::Writer writer() {
        // The lambda keeps a pointer to this struct, so the struct must outlive every call a
        // coordinator makes to it.
        return [this](const MessagePersistenceRequest& request) {
            std::lock_guard guard(lock);
            written.push_back(request.revision);
            const auto found = answers.find(request.revision);
            return found != answers.end() ? found->second
                                          : MessagePersistenceWriteResult{.succeeded = true, .byteCount = 10};
        };
    }
};

} // namespace

TEST(MessagePersistenceCoordinator, countsAndLogsEveryOutcome) {
    ScriptedWriter script;
    // Success with zero bytes stands for an unchanged snapshot: the request count rises to 2 while
    // writes stays at 1 and bytes at 10.
    script.answers[2] = {.succeeded = true, .byteCount = 0};
    script.answers[3] = {.succeeded = false, .byteCount = 0};
    MessagePersistenceCoordinator coordinator(script.writer());
    LogCapture log;
    EXPECT_TRUE(coordinator.submitAndWait(requestWith(1)));
    EXPECT_TRUE(coordinator.submitAndWait(requestWith(2)));
    EXPECT_FALSE(coordinator.submitAndWait(requestWith(3)));
    EXPECT_EQ(log.lines(), (QStringList{
                               u"[MessagePersistence] event=write revision=1 requests=1 writes=1 bytes=10 stale=0"_s,
                               u"[MessagePersistence] event=unchanged-snapshot-skipped revision=2 requests=2 writes=1 bytes=10 stale=0"_s,
                               u"[MessagePersistence] event=write-failed revision=3 requests=3 writes=1 bytes=10 stale=0"_s,
                           }));
    const auto counters = coordinator.counters();
    EXPECT_EQ(counters.highestAcceptedRevision, 3u);
    // The unchanged revision 2 counts as committed, whereas the failed revision 3 raises only the
    // accepted mark.
    EXPECT_EQ(counters.lastCommittedRevision, 2u);
}

TEST(MessagePersistenceCoordinator, dropsAnOlderRevisionAfterANewerOne) {
    struct Case {
        bool newerSucceeds;
        bool olderAnswer;
    };
    // The late revision 5 gets the outcome of revision 6: true after its success, false after its
    // failure. Even a failed newer write does not let the older one through.
    for (const Case c : {Case{true, true}, Case{false, false}}) {
        SCOPED_TRACE(c.newerSucceeds);
        ScriptedWriter script;
        script.answers[6] = {.succeeded = c.newerSucceeds, .byteCount = c.newerSucceeds ? 10 : 0};
        MessagePersistenceCoordinator coordinator(script.writer());
        LogCapture log;
        EXPECT_EQ(coordinator.submitAndWait(requestWith(6)), c.newerSucceeds);
        EXPECT_EQ(coordinator.submitAndWait(requestWith(5)), c.olderAnswer);
        EXPECT_EQ(script.written, std::vector<quint64>{6});
        EXPECT_EQ(coordinator.counters().staleRequestCount, 1u);
        EXPECT_TRUE(log.lines().last().startsWith(u"[MessagePersistence] event=stale-snapshot-dropped revision=5 "_s));
    }
}

TEST(MessagePersistenceCoordinator, runsRequestsOneAtATimeInSubmissionOrder) {
    ScriptedWriter script;
    std::atomic<int> running = 0;
    std::atomic<bool> overlapped = false;
    MessagePersistenceCoordinator coordinator([&](const MessagePersistenceRequest& request) {
        // A previous count other than zero means another call is still inside the writer.
        if (running.fetch_add(1) != 0)
            overlapped = true;
        auto result = script.writer()(request);
        running.fetch_sub(1);
        return result;
    });
    // Neighbouring bools share storage here, so the completions may fill this only one at a time.
    std::vector<bool> outcomes(20);
    for (quint64 revision = 1; revision <= 20; ++revision)
        coordinator.submit(requestWith(revision), [&outcomes, revision](bool ok) { outcomes[revision - 1] = ok; });
    // Completions write into outcomes by reference, so they too must have finished before the
    // checks below read it.
    coordinator.waitUntilIdle();
    EXPECT_FALSE(overlapped);
    ASSERT_EQ(script.written.size(), 20u);
    for (quint64 revision = 1; revision <= 20; ++revision) {
        EXPECT_EQ(script.written[revision - 1], revision);
        EXPECT_TRUE(outcomes[revision - 1]);
    }
}

TEST(MessagePersistenceCoordinator, completionRunsOnTheQueue) {
    ScriptedWriter script;
    MessagePersistenceCoordinator coordinator(script.writer());
    std::promise<bool> onQueue;
    coordinator.submit(requestWith(1), [&](bool) { onQueue.set_value(coordinator.isOnQueue()); });
    EXPECT_TRUE(onQueue.get_future().get());
    EXPECT_FALSE(coordinator.isOnQueue());
}

TEST(MessagePersistenceCoordinator, blockingSubmitFromTheQueueRunsInline) {
    ScriptedWriter script;
    MessagePersistenceCoordinator coordinator(script.writer());
    std::promise<bool> inner;
    // The body already runs on the queue. Queuing the request and waiting for it there would block
    // the queue on itself, and the get below would never return.
    coordinator.perform([&] { inner.set_value(coordinator.submitAndWait(requestWith(1))); });
    EXPECT_TRUE(inner.get_future().get());
    EXPECT_EQ(script.written, std::vector<quint64>{1});
}

TEST(MessagePersistenceCoordinator, asyncSubmitResumesWithTheOutcome) {
    ScriptedWriter script;
    script.answers[2] = {.succeeded = false, .byteCount = 0};
    MessagePersistenceCoordinator coordinator(script.writer());
    EXPECT_TRUE(runTask(coordinator.submitAsync(requestWith(1))));
    EXPECT_FALSE(runTask(coordinator.submitAsync(requestWith(2))));
}
