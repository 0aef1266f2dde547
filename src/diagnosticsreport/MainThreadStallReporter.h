#pragma once

#include "diagnostics/DiagnosticsHooks.h"
#include "diagnostics/MainThreadStallActivity.h"
#include "diagnostics/MainThreadStallDetector.h"
#include "diagnostics/MainThreadStallStore.h"
#include "diagnosticsreport/ProgramVersion.h"

#include <QString>
#include <QStringList>
#include <QUuid>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

class Clock;
class MainThreadStackCapture;
class QObject;
class SerialExecutor;
class SettingsStore;

// Watches the GUI thread from the watchdog's thread: numbered pings posted
// to the GUI thread, a stall declared when one stays unanswered beyond the
// threshold, the GUI thread's stack sampled then, and the stall logged and
// kept in the stall file from start through its checkpoints to its end.
// Made on the GUI thread and kept for the life of the process; ticks come
// from the watchdog thread, pongs run on the GUI thread, log lines and the
// file's work run on a serial queue of its own. No modal heartbeat: Qt's
// nested event loops serve posted pings.
class MainThreadStallReporter final : public StallReporter {
public:
    struct Services {
        MainThreadStallStore store;
        MainThreadStackCapture& capture;
        // Read and written on the GUI thread only.
        SettingsStore& settings;
        // Wall time for a stall's start, monotonic time for the pongs (the
        // watchdog's tick time is monotonic too).
        const Clock& clock;
        ProgramVersion version;
        // The debug stall's block of the GUI thread; empty: a real sleep.
        std::function<void(std::chrono::seconds)> blockCurrentThread;
    };

    static constexpr int kPongsPerDebugCheck = 5;
    static constexpr qint64 kDebugStallLimitSeconds = 60;

    explicit MainThreadStallReporter(Services services);
    ~MainThreadStallReporter() override;
    MainThreadStallReporter(const MainThreadStallReporter&) = delete;
    MainThreadStallReporter& operator=(const MainThreadStallReporter&) = delete;

    // Made once per process on first use; every record of this run has it.
    static QUuid launchID();

    // "not_started", "active", "no_main_thread_port" or the watchdog's
    // "watchdog_thread_failed(<n>)". Any thread.
    QString monitorState() const;
    // The stall block of the diagnostics report, from the stored records.
    // Any thread.
    QStringList summaryLines() const;

    void setActivityProvider(ActivityProvider provider) override;
    void attachMainThread() override;
    void setMonitorState(const QString& state) override;
    void tick(bool quitRequested, bool enforcementSuspended, double monotonicSeconds) override;

private:
    struct StallStart {
        QUuid id;
        double elapsed = 0;
        double startedAt = 0;
        QString stackStatus;
        std::vector<quintptr> addresses;
        QStringList activity;
    };

    void handlePong(quint64 sequence);
    void simulateStallIfRequested();
    void handleStallBegan(double elapsed, bool quitRequested, bool suspended, MainThreadStallActivity activity);
    static void recordStallStart(const MainThreadStallStore& store, const MainThreadStackCapture& capture,
                                 const ProgramVersion& version, const StallStart& start);

    Services m_services;
    // Lives on the GUI thread: the pings and the debug stall's block are
    // queued calls on it.
    std::unique_ptr<QObject> m_mainThread;

    // Guards exactly the pong fields below it.
    mutable std::mutex m_pongLock;
    quint64 m_latestPongSeq = 0;
    double m_latestPongAt = 0;
    MainThreadStallActivity m_latestActivity;

    // Watchdog thread only.
    MainThreadStallDetector m_detector;
    std::optional<QUuid> m_currentRecordID;

    // GUI thread only.
    int m_pongCount = 0;
    ActivityProvider m_activityProvider;

    std::atomic<bool> m_monitoring {false};
    mutable std::mutex m_stateLock;
    QString m_monitorState;

    // Last: destroyed first, it finishes the running job before the rest goes.
    std::unique_ptr<SerialExecutor> m_queue;
};
