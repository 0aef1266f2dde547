#pragma once

#include "api/recordingcontrol/RecordingControlBackend.h"
#include "api/recordingcontrol/RecordingControlError.h"
#include "api/recordingcontrol/RecordingControlOrigin.h"
#include "api/recordingcontrol/RecordingControlReport.h"
#include "api/recordingcontrol/RecordingControlSnapshots.h"

#include <QSet>
#include <QString>
#include <QStringView>
#include <QUuid>
#include <QCoro/QCoroTask>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <utility>

class Clock;
class TimerSource;

// Carries out the recording and meeting requests that come from outside the
// app's windows (the local API, the desktop actions): it checks the app
// through its backend, asks the backend to act, waits within fixed limits for
// the effect and ends each request in one report or one refusal, with one
// "[RecordingControl]" log line. Starts, stops and the start in flight are
// coordinated by process-wide counters that every instance shares, so a stop
// from either caller cancels a start from either. GUI thread throughout; a
// request whose stop token is triggered leaves its waits at their next test.
class RecordingControl {
public:
    // Seconds.
    struct Timing {
        double pollInterval = 0.1;
        double modelLoad = 20;
        double recordStart = 10;
        double meetingStart = 45;
        double noteAppears = 15;
        double finish = 900;

        bool operator==(const Timing&) const = default;
    };

    // Monotonic seconds.
    using Now = std::function<double()>;
    // Sleeps the given seconds (a negative time as 0) and ends early, without
    // failing, when the stop token is triggered.
    using Sleep = std::function<QCoro::Task<>(double seconds, std::stop_token stop)>;

    // The backend is shared with the stop's own task, which outlives the
    // request that started it.
    RecordingControl(std::shared_ptr<RecordingControlBackend> backend, Timing timing, Now now, Sleep sleep);
    // `now` is the clock's monotonic time and `sleep` a timer of `timers`;
    // both must outlive the control. Without a Timing, the standard one.
    RecordingControl(std::shared_ptr<RecordingControlBackend> backend, const Clock& clock, TimerSource& timers,
                     Timing timing);
    RecordingControl(std::shared_ptr<RecordingControlBackend> backend, const Clock& clock, TimerSource& timers);

    RecordingControlBackend& backend() const { return *m_backend; }
    const Timing& timing() const { return m_timing; }
    // The backend's two snapshots, read now.
    RecordingControlStatus currentStatus() const;

    // Refused with a RecordingControlError.
    QCoro::Task<RecordingControlReport> startRecording(RecordingControlOrigin origin, std::stop_token stop = {});
    // `wait`: also wait for the transcript. Never refused.
    QCoro::Task<RecordingControlReport> stopRecording(RecordingControlOrigin origin, bool wait,
                                                      std::stop_token stop = {});
    // Never refused.
    QCoro::Task<RecordingControlReport> pauseRecording(RecordingControlOrigin origin);
    QCoro::Task<RecordingControlReport> resumeRecording(RecordingControlOrigin origin);
    // Refused with a RecordingControlError.
    QCoro::Task<RecordingControlReport> startMeeting(RecordingControlOrigin origin, std::stop_token stop = {});
    // `wait`: also wait until the meeting has been saved. Refused only while
    // the meeting is still starting.
    QCoro::Task<RecordingControlReport> stopMeeting(RecordingControlOrigin origin, bool wait,
                                                    std::stop_token stop = {});

    // The cancellation checks of the starts ("record.start", "meeting.start"):
    // each logs refused=cancelled and throws code cancelled when it applies.
    void throwIfStopRequested(bool stopRequested, RecordingControlOrigin origin, QStringView action) const;
    void throwIfCancelled(const std::stop_token& stop, RecordingControlOrigin origin, QStringView action) const;

    // The process-wide request state, as every instance sees it.
    struct RequestState {
        qint64 pendingRecordingStarts = 0;
        qint64 recordingStopGeneration = 0;
        qint64 pendingMeetingStarts = 0;
        qint64 meetingStopGeneration = 0;
        bool startInFlight = false;
        bool recordingStartLaunching = false;

        bool operator==(const RequestState&) const = default;
    };
    static RequestState requestState();

    // The process-wide control of the desktop actions over the live app:
    // made by the installed source on the first read that finds the app
    // state, then kept for the process. None before that.
    static RecordingControl* shared();
    // Gives the control, or none while the app state does not exist yet
    // (a later read tries again). Installing a source (or none) drops the
    // instance made so far, for the program's teardown and for tests.
    using SharedSource = std::function<std::unique_ptr<RecordingControl>()>;
    static void setSharedSource(SharedSource source);

private:
    // A start that has not yet reached the backend. Released once, whichever
    // way the request ends (the destructor releases what is left), which
    // lowers its kind's pending count exactly once.
    class PendingStart {
    public:
        explicit PendingStart(qint64& pendingCount) : m_pendingCount(pendingCount) { ++m_pendingCount; }
        ~PendingStart() { release(); }
        PendingStart(const PendingStart&) = delete;
        PendingStart& operator=(const PendingStart&) = delete;
        void release() {
            if (std::exchange(m_released, true))
                return;
            m_pendingCount = std::max<qint64>(0, m_pendingCount - 1);
        }

    private:
        qint64& m_pendingCount;
        bool m_released = false;
    };
    // Held by a start body for its whole length, waits included.
    class StartInFlight {
    public:
        StartInFlight() { s_requests.startInFlight = true; }
        ~StartInFlight() { s_requests.startInFlight = false; }
        StartInFlight(const StartInFlight&) = delete;
        StartInFlight& operator=(const StartInFlight&) = delete;
    };
    // Shared by a stop that waits and the task that stops the recording; the
    // task marks it when the backend's stop has returned.
    struct Completion {
        bool done = false;
    };
    // The recording's stop that a request began, until the app's stop has
    // returned. A stop request meanwhile joins it: it asks the app for no
    // second stop (which would return at once, with no note yet) and waits
    // for the same note from the same notes before.
    struct RecordingStop {
        std::shared_ptr<Completion> completion = std::make_shared<Completion>();
        QSet<QUuid> notesBefore;
        // The recording's note, once one of its requests found it.
        std::optional<QUuid> noteID;
    };
    enum class WaitEnd { held, cancelled, limitPassed };

    // Tests, then the caller's cancellation, then the limit, then sleeps one
    // poll interval and tests again.
    QCoro::Task<WaitEnd> pollUntil(double limit, std::function<bool()> test, std::stop_token stop) const;
    // Fails with code cancelled, unlogged, when the caller is cancelled while
    // another start body runs; otherwise marks no start in flight itself:
    // the caller holds a StartInFlight next, with no suspension between.
    QCoro::Task<> passStartGate(std::stop_token stop) const;
    static QCoro::Task<> stopRecordingDetached(std::shared_ptr<RecordingControlBackend> backend,
                                               std::shared_ptr<RecordingStop> stopping);

    // Each ends a request with its log line.
    RecordingControlReport report(RecordingControlOrigin origin, QStringView action,
                                  RecordingControlReport::Outcome outcome, QString message,
                                  std::optional<QUuid> noteID = std::nullopt,
                                  std::optional<RecordingControlNote> note = std::nullopt) const;
    [[noreturn]] void refuse(RecordingControlOrigin origin, QStringView action, RecordingControlError::Code code,
                             QString message) const;

    // A report ends the request (alreadyRecording); a refusal throws.
    std::optional<RecordingControlReport> checkRecordingStart(RecordingControlOrigin origin) const;
    std::optional<RecordingControlReport> checkMeetingStart(RecordingControlOrigin origin) const;
    void checkModelAndMicrophone(RecordingControlOrigin origin, QStringView action) const;
    // True when it had to wait and the model then loaded.
    QCoro::Task<bool> waitForModel(RecordingControlOrigin origin, QStringView action, std::stop_token stop) const;
    // The newest note of source recorded outside `skipped`; every newer note
    // of another source that it passes is added to `skipped`.
    std::optional<QUuid> newestRecordedNote(QSet<QUuid>& skipped) const;

    static RequestState s_requests;
    // Process-wide as the request state: a stop from either caller joins one
    // from the other.
    static std::shared_ptr<RecordingStop> s_recordingStop;

    std::shared_ptr<RecordingControlBackend> m_backend;
    Timing m_timing;
    Now m_now;
    Sleep m_sleep;
};
