#include "meeting/detection/MeetingEvidenceCollector.h"

#include "core/Error.h"
#include "core/Log.h"
#include "core/OneShotResult.h"
#include "core/SerialExecutor.h"
#include "core/ThreadPoolTask.h"

#include <QObject>

#include <algorithm>
#include <chrono>
#include <utility>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace {

using EvidenceAnswer = OneShotResult<std::optional<MeetingEvidenceSnapshot>>;

// A time-out as the timer and the stuck mark both use it: not a number or
// below zero is due at once, and the cap keeps the timer's milliseconds in
// range.
double usableTimeout(double seconds) {
    if (!(seconds > 0.0))
        return 0.0;
    return std::min(seconds, 1e9);
}

std::chrono::milliseconds timeoutDelay(double seconds) {
    return std::chrono::ceil<std::chrono::milliseconds>(std::chrono::duration<double>(seconds));
}

QString evidenceFixedPoint(double value, int decimals) {
    return QString::number(value, 'f', decimals);
}

QString captureFailureDetail(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const Error& e) {
        return e.logDetail();
    } catch (...) {
        // Another exception's text may carry what the capture read.
        return u"unexpected exception"_s;
    }
}

void logEvidence(const QString& message) {
    logLine(u"MeetingEvidence", message);
}

} // namespace

// Shared by a capture's work item and its time-out; whichever takes the lock
// first takes the continuation and decides the answer.
struct MeetingEvidenceCollector::CaptureRace {
    std::shared_ptr<EvidenceAnswer> continuation;
    bool finished = false;
    bool timedOut = false;
};

MeetingEvidenceCollector::MeetingEvidenceCollector(const Clock& clock, TimerSource& timers)
    : m_clock(clock), m_timers(timers), m_timerContext(std::make_unique<QObject>()),
      m_captureQueue(std::make_unique<SerialExecutor>(queueLabel())) {}

MeetingEvidenceCollector::~MeetingEvidenceCollector() {
    m_captureQueue.reset();
    std::vector<std::shared_ptr<EvidenceAnswer>> unanswered;
    {
        std::lock_guard lock(m_captureLock);
        for (auto& [id, deadline] : m_deadlines)
            if (deadline.race->continuation)
                unanswered.push_back(std::exchange(deadline.race->continuation, nullptr));
    }
    m_deadlines.clear();
    for (const auto& answer : unanswered)
        answer->resolve(std::nullopt);
}

MeetingEvidenceCollector& MeetingEvidenceCollector::shared() {
    static MeetingEvidenceCollector* const collector =
        new MeetingEvidenceCollector(SystemClock::shared(), QtTimerSource::shared());
    return *collector;
}

QString MeetingEvidenceCollector::queueLabel() {
    return u"com.murmurscribe.meeting-evidence"_s;
}

std::optional<double> MeetingEvidenceCollector::queueStuckSince() const {
    std::lock_guard lock(m_captureLock);
    return m_queueStuckSince;
}

QCoro::Task<std::optional<MeetingEvidenceSnapshot>>
MeetingEvidenceCollector::collect(MeetingEvidenceRequest request, double timeout, Capture capture) {
    if (const std::optional<double> stuckSince = queueStuckSince()) {
        logEvidence(u"capture queue stuck for "_s + evidenceFixedPoint(m_clock.monotonicSeconds() - *stuckSince, 1) +
                    u" s; skipping this capture"_s);
        co_return std::nullopt;
    }

    const double limit = usableTimeout(timeout);
    auto answer = std::make_shared<EvidenceAnswer>();
    auto race = std::make_shared<CaptureRace>();
    race->continuation = answer;

    {
        std::lock_guard lock(m_captureLock);
        ++m_capturesInQueue;
    }
    m_captureQueue->post([this, race, request = std::move(request), capture = std::move(capture)] {
        const auto started = std::chrono::steady_clock::now();
        std::optional<MeetingEvidenceSnapshot> snapshot;
        try {
            snapshot = capture(request);
        } catch (...) {
            // A capture is not meant to fail; one that does must still
            // answer its caller and free the queue, or the queue would stay
            // stuck for good.
            logEvidence(u"capture failed ("_s + captureFailureDetail(std::current_exception()) +
                        u"); answering without a snapshot"_s);
        }
        const double ranFor = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        finishCapture(*race, std::move(snapshot), ranFor);
    });

    const quint64 id = m_nextDeadline++;
    const auto onTimeout = [this, race, limit, id] {
        abandonCapture(*race, limit);
        // Drops this timer's own handle; both timer sources allow that.
        m_deadlines.erase(id);
    };
    m_deadlines.emplace(id, Deadline{m_timers.singleShot(timeoutDelay(limit), m_timerContext.get(), onTimeout), race});

    // Lives on the caller's thread for as long as the caller waits; the
    // collector is not touched after the wait.
    QObject anchor;
    co_return co_await answer->wait(anchor);
}

QCoro::Task<> MeetingEvidenceCollector::runBesideCaptures(std::function<void()> job) {
    bool queueFree = false;
    {
        std::lock_guard lock(m_captureLock);
        queueFree = m_capturesInQueue == 0 && !m_queueStuckSince;
    }
    if (queueFree) {
        QCoro::Task<> onQueue = m_captureQueue->run(std::move(job));
        co_await std::move(onQueue);
    } else {
        QCoro::Task<> onPool = runOnThreadPool(std::move(job));
        co_await std::move(onPool);
    }
}

void MeetingEvidenceCollector::finishCapture(CaptureRace& race, std::optional<MeetingEvidenceSnapshot> snapshot,
                                             double ranFor) {
    std::shared_ptr<EvidenceAnswer> continuation;
    bool timedOut = false;
    {
        std::lock_guard lock(m_captureLock);
        --m_capturesInQueue;
        race.finished = true;
        continuation = std::exchange(race.continuation, nullptr);
        timedOut = race.timedOut;
        if (timedOut)
            m_queueStuckSince.reset();
    }
    const double duration = snapshot ? snapshot->captureDuration : ranFor;
    if (continuation)
        continuation->resolve(std::move(snapshot));
    if (timedOut)
        logEvidence(u"timed-out capture finally returned after "_s + evidenceFixedPoint(duration, 2) +
                    u" s; queue free again"_s);
}

void MeetingEvidenceCollector::abandonCapture(CaptureRace& race, double timeout) {
    std::shared_ptr<EvidenceAnswer> continuation;
    {
        std::lock_guard lock(m_captureLock);
        if (race.finished)
            return;
        race.timedOut = true;
        m_queueStuckSince = m_clock.monotonicSeconds() - timeout;
        continuation = std::exchange(race.continuation, nullptr);
    }
    if (continuation)
        continuation->resolve(std::nullopt);
    logEvidence(u"capture did not return within "_s + evidenceFixedPoint(timeout, 0) + u" s; giving up on it"_s);
}

void logSlowEvidenceCapture(QStringView label, const std::optional<MeetingEvidenceSnapshot>& snapshot, double start,
                            const Clock& clock) {
    const double elapsed = clock.monotonicSeconds() - start;
    if (!(elapsed >= 1.0))
        return;
    if (!snapshot) {
        logLine(u"MeetingDetector",
                u"evidence capture ("_s + label.toString() + u") gave up after "_s + evidenceFixedPoint(elapsed, 2) + u" s"_s);
        return;
    }
    logLine(u"MeetingDetector", u"slow evidence capture ("_s + label.toString() + u"): "_s + evidenceFixedPoint(elapsed, 2) +
                                    u" s total, "_s + evidenceFixedPoint(snapshot->captureDuration, 2) + u" s capturing"_s);
}
