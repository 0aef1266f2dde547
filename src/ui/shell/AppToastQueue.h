#pragma once

#include "core/Clock.h"

#include <QObject>
#include <QString>

#include <memory>
#include <vector>

// Shows a toast and takes it away after its duration. GUI thread.
class AppToastPresenter {
public:
    virtual ~AppToastPresenter() = default;
    virtual void presentToast(const QString& message, double durationSeconds) = 0;
};

// The application's toasts, one after the other: each starts no earlier
// than 0.4 s after the one before it ended, on the awake clock. Any
// subsystem may ask; the request returns at once. GUI thread.
class AppToastQueue final : public QObject {
    Q_OBJECT
public:
    static constexpr double kGapSeconds = 0.4;

    AppToastQueue(const Clock& clock, TimerSource& timers, AppToastPresenter& presenter, QObject* parent = nullptr);
    ~AppToastQueue() override;

    void showToast(const QString& message, double durationSeconds);

private:
    struct Scheduled {
        std::unique_ptr<TimerSource::Timer> timer;
        bool fired = false;
    };

    const Clock& m_clock;
    TimerSource& m_timers;
    AppToastPresenter& m_presenter;
    // Monotonic seconds at which the next toast may start.
    double m_nextToastAt = 0;
    std::vector<std::shared_ptr<Scheduled>> m_scheduled;
};
