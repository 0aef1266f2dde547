#pragma once

#include <QString>

#include <functional>

class TimerSource;

// The one-shot notice after start-up recovery restored an interrupted
// meeting: shown once per launch, and never before start-up has finished.
// GUI thread only.
class MeetingRecoveryNotice {
public:
    using Present = std::function<void(const QString& text)>;

    MeetingRecoveryNotice() = default;
    explicit MeetingRecoveryNotice(Present present) : present(std::move(present)) {}

    bool pending = false;
    bool startupDone = false;
    bool shownThisLaunch = false;
    Present present;

    // The start-up meeting recovery restored at least one session.
    void markPending();
    // The deferred start-up has finished.
    void markStartupDone();

    // "Recovered Meeting Recording", localised.
    static QString text();

private:
    void showIfDue();
};

// How the application shows the notice: under a test runner it only logs
// that the toast was skipped; otherwise, 1.5 s later, the text as a toast of
// 4 s and as a high-priority announcement. A pending toast goes with the
// returned action. GUI thread.
struct RecoveredMeetingToast {
    bool hostedByTestRunner = false;
    TimerSource* timers = nullptr;
    std::function<void(const QString& text, double durationSeconds)> showToast;
    std::function<void(const QString& text)> announce;
};
MeetingRecoveryNotice::Present recoveredMeetingToastPresent(RecoveredMeetingToast toast);
