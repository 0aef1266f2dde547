#pragma once

#include "core/Clock.h"
#include "meeting/detection/MeetingEvidenceSnapshot.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringView>

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

class QObject;
class SerialExecutor;

// Runs meeting evidence captures away from the caller, one at a time, and
// answers every caller within its time-out: with the snapshot, or with none
// when the capture did not return in time. A capture that hangs is abandoned,
// not cancelled: it keeps the queue until it returns, and meanwhile every new
// capture is refused at once instead of queueing behind it.
//
// The captures run on one worker thread the collector owns (a SerialExecutor
// labelled "com.murmurscribe.meeting-evidence"). `collect` is called on the
// thread that created the collector, which runs a Qt event loop; time-outs
// fire and callers resume there. Times are the clock's monotonic seconds.
class MeetingEvidenceCollector {
public:
    // Called on the worker thread; must not touch a QObject. What it refers
    // to must outlive the collector, since an abandoned capture runs on.
    using Capture = std::function<MeetingEvidenceSnapshot(const MeetingEvidenceRequest&)>;

    MeetingEvidenceCollector(const Clock& clock, TimerSource& timers);
    // Waits for a capture that is running and drops the queued ones; callers
    // still waiting get no snapshot.
    ~MeetingEvidenceCollector();
    MeetingEvidenceCollector(const MeetingEvidenceCollector&) = delete;
    MeetingEvidenceCollector& operator=(const MeetingEvidenceCollector&) = delete;

    // The process's collector, over the system's monotonic clock and Qt's
    // timers, created on first use on the GUI thread. It is never destroyed:
    // a capture hung in a window server or the sound server must not hold up
    // the process's exit.
    static MeetingEvidenceCollector& shared();

    static QString queueLabel();

    // The caller is suspended, not blocked, until the answer arrives. A
    // capture that waits in the queue spends its own time-out doing so.
    QCoro::Task<std::optional<MeetingEvidenceSnapshot>> collect(MeetingEvidenceRequest request, double timeout,
                                                                Capture capture);

    // The presumed start of the timed-out capture that still holds the
    // queue; none while the queue is free.
    std::optional<double> queueStuckSince() const;

    // Runs a short job that must not wait for a capture (the application
    // watcher's poll of /proc): on the captures' worker while no capture is
    // queued, running or stuck there, so that the two share one thread, and
    // on Qt's pool otherwise. A capture asked for meanwhile waits behind
    // it. Same threading as `collect`; the job's exception reaches the
    // caller, type intact.
    QCoro::Task<> runBesideCaptures(std::function<void()> job);

private:
    struct CaptureRace;

    // On the worker, right after the capture returned (with no snapshot only
    // when it threw after running for `ranFor` seconds).
    void finishCapture(CaptureRace& race, std::optional<MeetingEvidenceSnapshot> snapshot, double ranFor);
    // On the collector's thread, when a capture's time-out fires.
    void abandonCapture(CaptureRace& race, double timeout);

    const Clock& m_clock;
    TimerSource& m_timers;
    // Guards `m_queueStuckSince` and every race's fields; never held while a
    // capture runs, a caller is resumed or a line is logged.
    mutable std::mutex m_captureLock;
    std::optional<double> m_queueStuckSince;
    // Captures posted to the queue that have not returned.
    int m_capturesInQueue = 0;
    // The time-outs that have not fired yet, each with its race; touched on
    // the collector's thread only.
    struct Deadline {
        std::unique_ptr<TimerSource::Timer> timer;
        std::shared_ptr<CaptureRace> race;
    };
    std::map<quint64, Deadline> m_deadlines;
    quint64 m_nextDeadline = 0;
    std::unique_ptr<QObject> m_timerContext;
    std::unique_ptr<SerialExecutor> m_captureQueue;
};

// The detector's measurement of one capture, `start` being the monotonic
// seconds taken just before `collect`: a capture that took 1 s or more logs
// its total time and, with a snapshot, the time it spent capturing (the rest
// it waited in the queue). Labels: "poll", "recording_monitor", "teams_seed".
void logSlowEvidenceCapture(QStringView label, const std::optional<MeetingEvidenceSnapshot>& snapshot, double start,
                            const Clock& clock);
