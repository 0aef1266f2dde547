#pragma once

#include <QString>

#include <functional>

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
