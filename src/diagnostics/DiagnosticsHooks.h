#pragma once

#include <QString>

#include <functional>

// The diagnostics calls the shell makes at start-up and from the watchdog.
// The diagnostics subsystem implements them; the nulls do nothing.
class DiagnosticsHooks {
public:
    virtual ~DiagnosticsHooks() = default;
    // Reads the build receipt; the executable's digest waits for the first
    // report that asks for it.
    virtual void prepareBuildProvenance() = 0;
    // Retries queued crash-report uploads and looks for a report of the last
    // run; does its work at most once per launch.
    virtual void checkCrashReportsAtLaunch() = 0;
    // "[PersistenceBench] ---- <label> ----" and the counters.
    virtual void printPersistenceSummary(const QString& label) = 0;
};

class NullDiagnosticsHooks final : public DiagnosticsHooks {
public:
    void prepareBuildProvenance() override {}
    void checkCrashReportsAtLaunch() override {}
    void printPersistenceSummary(const QString&) override {}
};

// The main-thread stall reporter as the watchdog feeds it.
class StallReporter {
public:
    using ActivityProvider = std::function<unsigned()>;
    virtual ~StallReporter() = default;
    virtual void setActivityProvider(ActivityProvider provider) = 0;
    // GUI thread only.
    virtual void attachMainThread() = 0;
    virtual void setMonitorState(const QString& state) = 0;
    // From the watchdog thread, once per cycle.
    virtual void tick(bool quitRequested, bool enforcementSuspended, double monotonicSeconds) = 0;
};

class NullStallReporter final : public StallReporter {
public:
    void setActivityProvider(ActivityProvider) override {}
    void attachMainThread() override {}
    void setMonitorState(const QString&) override {}
    void tick(bool, bool, double) override {}
};
