#pragma once

#include <QString>

#include <functional>
#include <mutex>
#include <optional>

class Clock;
class FileOps;
class SettingsStore;

// The crash breakers of the engines whose native model work can end the
// whole process instead of failing. Before such work an engine writes an
// in-flight sentinel (flag, start time, owner pid) into the settings and
// removes it afterwards; a sentinel found at the next launch counts as a
// crash only when a crash report of that very process, written after the
// sentinel's start, confirms it. Each engine has a fail count it consults
// when it decides how (or whether) to load. Every exit path clears the
// sentinels this process owns, so an orderly quit never reads as a crash;
// a sentinel of another live instance is never cleared or counted.
//
// Start times are seconds since 2001-01-01 UTC, as the stored keys have
// always held them. Every operation writes the settings to disk at its end:
// the next reader may be a later process after a crash. Any thread.
class DeviceMemoryUtil {
public:
    struct Environment {
        // Whether `pid` is a live process of another instance of this program.
        std::function<bool(qint64 pid)> isOtherLiveInstance;
        // Whether a crash report of `pid` was created after `startTime`.
        std::function<bool(qint64 pid, double startTime)> crashReportExists;
        // The build's version: a new one gives SenseVoice's GPU a re-probe.
        // Empty reads as "0".
        QString bundleVersion;
    };

    // The settings keys of one engine's breaker.
    struct EngineKeys {
        QString label;
        QString flag;
        QString since;
        QString owner;
        QString failCount;
    };
    static const EngineKeys& virevidMetal();
    static const EngineKeys& senseVoiceMLX();
    static const EngineKeys& qwen3ASR17BMLX();
    static const QString& virevidMetalCleanRunCountKey();
    static const QString& senseVoiceMLXProbeVersionKey();
    static const QString& senseVoiceMLXProbeDateKey();

    static constexpr qint64 kSenseVoiceGPUDisableFailCount = 3;
    static constexpr qint64 kSenseVoiceReprobeFailCount = 2;
    // From this count on the SenseVoice engine refuses to load at all.
    static constexpr qint64 kSenseVoiceHardDisableFailCount = 4;
    static constexpr double kSenseVoiceReprobeIntervalSeconds = 604'800;
    static constexpr qint64 kVirevidHealingCleanRuns = 5;

    // Audits the sentinels left by earlier processes (auditLaunchSentinels)
    // before anything else can use the instance.
    DeviceMemoryUtil(SettingsStore& settings, Clock& clock, Environment environment);
    DeviceMemoryUtil(const DeviceMemoryUtil&) = delete;
    DeviceMemoryUtil& operator=(const DeviceMemoryUtil&) = delete;

    // The instance of the running program, installed by the composition root
    // (which creates it at start, so its audit runs at launch); null before.
    static DeviceMemoryUtil* shared();
    static void setShared(DeviceMemoryUtil* instance);

    // The real sources: a live process of the same user whose executable has
    // this program's file name (a copy elsewhere counts), and the reports of
    // `processName` in `reportsFolder` (never a crash without a folder).
    static bool isOtherLiveInstanceOfThisProgram(qint64 pid);
    static std::function<bool(qint64, double)> crashReportsIn(FileOps& files, std::optional<QString> reportsFolder,
                                                              QString processName);

    void auditLaunchSentinels();
    // Removes the three keys only when the stored owner is this process.
    // Takes no lock; the SenseVoice and Qwen3-ASR operations call it under
    // their own.
    void clearStaleInFlightSentinel(const QString& flagKey, const QString& sinceKey, bool log);

    void setSenseVoiceMLXInFlight(bool inFlight);
    void recordSenseVoiceMLXSuccess(bool ranOnGPU);
    void recordSenseVoiceMLXError(const QString& message);
    bool isSenseVoiceMLXGPUDisabled();
    void resetSenseVoiceMLXBreaker();

    // Counted: nested operations write the sentinel once and clear it when
    // the outermost one ends.
    void setQwenMLXInFlight(bool begin);

    // The Virevid engine's write right before its library work (flag, start,
    // owner, then to disk).
    void writeVirevidMetalSentinel();
    // The run's end: clearStaleInFlightSentinel with the Virevid keys, with
    // logging, then the settings to disk.
    void clearVirevidMetalSentinel();
    void recordVirevidMetalCleanRun();

    // Every quit and exit path, right before the process ends. Logs nothing.
    void clearOwnInFlightSentinels();

    int qwen3ASR17BOperationCount() const;

private:
    void auditLaunchSentinel(const EngineKeys& keys, bool removeCleanRuns);
    void writeSentinel(const EngineKeys& keys);
    void removeSentinel(const EngineKeys& keys);
    double referenceNow() const;

    SettingsStore& m_settings;
    Clock& m_clock;
    bool m_senseVoiceSentinelHeldByThisProcess = false;
    std::mutex m_senseVoiceSentinelLock;
    Environment m_environment;
    mutable std::mutex m_qwen3ASR17BOperationLock;
    int m_qwen3ASR17BOperationCount = 0;
};
