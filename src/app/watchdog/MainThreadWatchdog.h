#pragma once

#include "app/watchdog/WatchdogCycle.h"
#include "core/OpenEditDraftFile.h"
#include "diagnostics/DiagnosticsHooks.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

class DeviceMemoryUtil;
class InFlightEditFlusher;
class QTimer;

// Makes sure the process can always be ended, even with a blocked GUI thread:
// a heartbeat timer on the GUI thread and a detached thread that checks the
// heartbeat's age every half second. Heartbeats, suspension and the quit mark
// may come from any thread.
class MainThreadWatchdog {
public:
    using ThreadEntry = void* (*)(void*);
    // Empty members take the real thing.
    struct Hooks {
        // Starts a detached thread; 0 or the error number, as pthread_create.
        std::function<int(ThreadEntry entry, void* argument)> createDetachedThread;
        std::function<double()> monotonicSeconds;
        // Replaces the forced exit (which never returns).
        std::function<void()> forceExit;
    };

    static constexpr std::chrono::milliseconds kHeartbeatInterval{300};
    static constexpr std::chrono::milliseconds kCycleInterval{500};
    // Clearing the sentinels on a forced exit needs the settings lock, which
    // the blocked GUI thread may hold; the exit happens after this at the latest.
    static constexpr double kForcedExitBackstopSeconds = 2.0;
    // The status of an exit before the quit's save of the library answered
    // that the index holds the notes: whoever ended the process learns that
    // something may be lost.
    static constexpr int kUnsavedExitStatus = 1;

    // Never destroyed: its thread runs until the process ends.
    static MainThreadWatchdog& shared();

    MainThreadWatchdog();
    explicit MainThreadWatchdog(Hooks hooks);
    // A started instance must outlive its thread; only test instances whose
    // thread never ran are destroyed.
    ~MainThreadWatchdog();
    MainThreadWatchdog(const MainThreadWatchdog&) = delete;
    MainThreadWatchdog& operator=(const MainThreadWatchdog&) = delete;

    // GUI thread, once per instance; later calls do nothing. The forced exit
    // clears this process's in-flight sentinels of the given breakers.
    void start(DeviceMemoryUtil& deviceMemory, StallReporter& stallReporter,
               StallReporter::ActivityProvider activityProvider = {});
    bool isRunning() const { return m_isRunning.load(); }
    // GUI thread, before start: the forced exit writes the drafts of the
    // registry's open edits into the file before it ends the process, and
    // so does an ordered exit whose save of the library failed.
    void keepOpenEditDraftsAtForcedExit(const InFlightEditFlusher& edits, OpenEditDraftFile file);
    // How many drafts went to the file, and 0 or the errno of the write.
    struct OpenEditDraftsWritten {
        qsizetype count = 0;
        int error = 0;
    };
    // Unless the quit's save of the library succeeded (the edits its flush
    // committed are then stored), writes the drafts kept, when there are
    // any, into the file; none when there was nothing to write. Any thread;
    // it never waits for the GUI thread.
    std::optional<OpenEditDraftsWritten> writeOpenEditDraftsUnlessSaved() const;
    // What the forced exit does for the open edits: the write above, its
    // outcome as a line for standard error, empty when there was nothing to
    // write.
    QByteArray writeOpenEditDrafts() const;
    // Before the reporter given to start goes (the thread outlives it): no
    // cycle reaches it once this returns. Another reporter is left alone.
    void detachStallReporter(StallReporter& stallReporter);

    void recordHeartbeat();
    // Long transcriptions bracket themselves with these; resume renews the
    // heartbeat so the suspended time does not count as a stall.
    void suspend();
    void resume();
    // A quit is under way; never undone.
    void markQuitRequested();
    // While set, a quit under way is given the longer termination window.
    void beginTerminationGrace();
    void endTerminationGrace();
    bool isQuitRequested() const;
    bool isInTerminationGrace() const;
    // The quit's save of the library succeeded (or had nothing to save);
    // a forced exit from now on reports success. Never undone.
    void markTerminationSaved();
    // 0 once the save is marked, kUnsavedExitStatus before. Any thread.
    int forcedExitStatus() const;

    // One cycle of the watchdog thread: decide, feed the stall reporter, and
    // run the forced exit when due. True when the forced exit ran.
    bool runCycle();

private:
    static void* threadMain(void* self);
    void cycleLoop();
    void forceExitNow();
    double now() const;

    Hooks m_hooks;
    std::atomic<bool> m_isRunning{false};
    // Read by the forced exit, which takes no lock.
    std::atomic<bool> m_terminationSaved{false};
    DeviceMemoryUtil* m_deviceMemory = nullptr;
    // Set before the thread starts and never changed after.
    const InFlightEditFlusher* m_openEdits = nullptr;
    std::optional<OpenEditDraftFile> m_openEditDraftFile;
    // Held through each tick, so that a detach waits for one under way.
    std::mutex m_stallReporterLock;
    StallReporter* m_stallReporter = nullptr;
    std::unique_ptr<QTimer> m_heartbeatTimer;
    bool m_applicationQuitting = false;

    mutable std::mutex m_heartbeatLock;
    double m_lastHeartbeat = 0.0;
    bool m_suspended = false;

    mutable std::mutex m_quitLock;
    bool m_quitRequested = false;
    bool m_inTerminationGrace = false;

    // Only the watchdog thread (or a test driving runCycle) touches it.
    WatchdogCycle m_cycle;
};
