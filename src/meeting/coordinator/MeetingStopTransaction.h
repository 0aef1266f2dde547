#pragma once

#include <QCoro/QCoroTask>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class Clock;
class IdleSystemSleepHold;
template <typename T>
class OneShotResult;

// The one stop of a meeting session. Every stop request of the session runs
// it or joins it, so the stop body runs at most once; the quit decision reads
// how long it has been running. GUI thread.
class MeetingStopTransaction {
public:
    using Operation = std::function<QCoro::Task<>()>;

    explicit MeetingStopTransaction(const QUuid& sessionID);
    ~MeetingStopTransaction();
    MeetingStopTransaction(const MeetingStopTransaction&) = delete;
    MeetingStopTransaction& operator=(const MeetingStopTransaction&) = delete;

    const QUuid& sessionID() const { return m_sessionID; }
    // The body has been started; stays true after it ended.
    bool hasTask() const { return m_hasTask; }
    bool didComplete() const { return m_didComplete; }
    // Wall-clock and monotonic seconds at which the body started; absent
    // before it started and again once it ended.
    std::optional<double> startedAt() const { return m_startedAt; }
    std::optional<double> startedUptime() const { return m_startedUptime; }
    bool isRunning() const { return m_hasTask && !m_didComplete; }

    // Starts the body when nobody has, and waits until it has ended; a
    // transaction that already completed returns at once. While the body
    // runs, the meetingStop idle-sleep hold of this transaction is on. The
    // body's own failures are logged, never passed on. The caller keeps
    // `self` alive through the call.
    static QCoro::Task<> run(std::shared_ptr<MeetingStopTransaction> self, Operation operation, const Clock& clock,
                             IdleSystemSleepHold& sleepHold);

private:
    static QCoro::Task<> runBody(std::shared_ptr<MeetingStopTransaction> self, Operation operation,
                                 IdleSystemSleepHold* sleepHold);
    QCoro::Task<> waitForEnd();
    void finish(IdleSystemSleepHold& sleepHold);

    QUuid m_sessionID;
    bool m_hasTask = false;
    bool m_didComplete = false;
    std::optional<double> m_startedAt;
    std::optional<double> m_startedUptime;
    std::vector<std::shared_ptr<OneShotResult<void>>> m_waiters;
};
