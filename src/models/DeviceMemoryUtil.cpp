/*
 * Decides from persisted settings whether earlier native model work crashed, and keeps the fail
 * counts that result. The constructor audits leftover sentinels first; after that, engines bracket
 * their work with a sentinel write and clear, and report successes or errors that change the
 * counts. Ownership by pid decides who may clear a sentinel, with the Environment callbacks
 * answering whether another owner still lives and whether a crash report exists. The SenseVoice
 * and Qwen operations each have a mutex for their in-process state, and the settings are synced
 * after it is released.
 */
#include "models/DeviceMemoryUtil.h"

#include "core/Clock.h"
#include "core/GraphemeClusters.h"
#include "core/Log.h"
#include "core/Redaction.h"
#include "core/StoredJson.h"
#include "diagnostics/CrashReportReader.h"
#include "platform/process/ProcessInstances.h"
#include "platform/settings/SettingsStore.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// Not owned. The release store and acquire load make a fully constructed instance visible to a
// thread that reads the pointer.
std::atomic<DeviceMemoryUtil*> g_shared{nullptr};

// Derives the companion keys: "qwenMLXInFlight" gives "qwenMLXInFlightSince" and
// "qwenMLXInFlightPID". clearStaleInFlightSentinel rebuilds the owner key with the same "PID"
// suffix, so the two must stay in step.
DeviceMemoryUtil::EngineKeys engineKeys(const QString& label, const QString& flag, const QString& failCount) {
    return {label, flag, flag + u"Since"_s, flag + u"PID"_s, failCount};
}

qint64 ownProcessID() {
    return static_cast<qint64>(::getpid());
}

} // namespace

const DeviceMemoryUtil::EngineKeys& DeviceMemoryUtil::virevidMetal() {
    static const EngineKeys keys = engineKeys(u"virevidMetal"_s, u"virevidMetalInFlight"_s, u"virevidMetalFailCount"_s);
    return keys;
}

const DeviceMemoryUtil::EngineKeys& DeviceMemoryUtil::senseVoiceMLX() {
    static const EngineKeys keys =
        engineKeys(u"senseVoiceMLX"_s, u"senseVoiceMLXInFlight"_s, u"senseVoiceMLXFailCount"_s);
    return keys;
}

const DeviceMemoryUtil::EngineKeys& DeviceMemoryUtil::qwen3ASR17BMLX() {
    static const EngineKeys keys = engineKeys(u"qwen3ASR17BMLX"_s, u"qwenMLXInFlight"_s, u"qwenMLXFailCount"_s);
    return keys;
}

const QString& DeviceMemoryUtil::virevidMetalCleanRunCountKey() {
    static const QString key = u"virevidMetalCleanRunCount"_s;
    return key;
}

const QString& DeviceMemoryUtil::senseVoiceMLXProbeVersionKey() {
    static const QString key = u"senseVoiceMLXProbeVersion"_s;
    return key;
}

const QString& DeviceMemoryUtil::senseVoiceMLXProbeDateKey() {
    static const QString key = u"senseVoiceMLXProbeDate"_s;
    return key;
}

DeviceMemoryUtil::DeviceMemoryUtil(SettingsStore& settings, Clock& clock, Environment environment)
    : m_settings(settings), m_clock(clock), m_environment(std::move(environment)) {
    // Calling an empty std::function throws, so both callbacks get a default before the audit uses
    // them. With the defaults, leftover sentinels are removed but none is counted as a crash.
    if (!m_environment.isOtherLiveInstance)
        m_environment.isOtherLiveInstance = [](qint64) { return false; };
    if (!m_environment.crashReportExists)
        m_environment.crashReportExists = [](qint64, double) { return false; };
    auditLaunchSentinels();
}

DeviceMemoryUtil* DeviceMemoryUtil::shared() {
    return g_shared.load(std::memory_order_acquire);
}

void DeviceMemoryUtil::setShared(DeviceMemoryUtil* instance) {
    g_shared.store(instance, std::memory_order_release);
}

bool DeviceMemoryUtil::isOtherLiveInstanceOfThisProgram(qint64 pid) {
    // Our own pid is not another instance: at launch, a sentinel carrying it came from an earlier
    // process whose pid has been reused. The upper bound keeps the value within what a pid can
    // hold.
    if (pid <= 0 || pid > INT_MAX || pid == ownProcessID())
        return false;
    if (!ProcessInstances::exists(pid))
        return false;
    const std::optional<QString> ownName = ProcessInstances::ownExecutableFileName();
    // Without a name of our own nothing tells instances apart: a live
    // process is then given the benefit of the doubt.
    if (!ownName)
        return true;
    // Pids are reused, so existence alone proves little; the process must also belong to our user
    // and run a file of the same name.
    if (ProcessInstances::ownerOf(pid) != ::geteuid())
        return false;
    return ProcessInstances::executableFileName(pid) == ownName;
}

std::function<bool(qint64, double)> DeviceMemoryUtil::crashReportsIn(FileOps& files,
                                                                    std::optional<QString> reportsFolder,
                                                                    QString processName) {
    // Captures `files` by reference, so it must outlive the returned function; the folder and the
    // name are moved in.
    return [&files, reportsFolder = std::move(reportsFolder), processName = std::move(processName)](
               qint64 pid, double startTime) {
        // The range check comes before the narrowing to 32 bits, which could otherwise turn a
        // large stored value into some other process's pid.
        if (!reportsFolder || pid <= 0 || pid > INT_MAX)
            return false;
        return CrashReportReader::hasReportForProcess(files, *reportsFolder, processName, static_cast<qint32>(pid),
                                                      startTime);
    };
}

double DeviceMemoryUtil::referenceNow() const {
    return m_clock.nowSeconds() - StoredJson::kReferenceDateOffset;
}

// Changes the settings only; callers sync afterwards, once they have left their lock. The same
// holds for removeSentinel.
void DeviceMemoryUtil::writeSentinel(const EngineKeys& keys) {
    m_settings.setValue(keys.flag, true);
    m_settings.setValue(keys.since, referenceNow());
    m_settings.setValue(keys.owner, ownProcessID());
}

void DeviceMemoryUtil::removeSentinel(const EngineKeys& keys) {
    m_settings.remove(keys.flag);
    m_settings.remove(keys.since);
    m_settings.remove(keys.owner);
}

void DeviceMemoryUtil::auditLaunchSentinels() {
    // Only this engine keeps a clean-run count that a confirmed crash has to reset.
    auditLaunchSentinel(virevidMetal(), true);
    auditLaunchSentinel(senseVoiceMLX(), false);
    auditLaunchSentinel(qwen3ASR17BMLX(), false);
}

// Settles one leftover sentinel. It is left alone if its owner is another live instance; otherwise
// it is removed, and it raises the fail count only with a start time, an owner and a matching
// crash report.
void DeviceMemoryUtil::auditLaunchSentinel(const EngineKeys& keys, bool removeCleanRuns) {
    if (!m_settings.boolValue(keys.flag, false))
        return;
    // Both values are read before the removal below, because the crash-report check still needs
    // them.
    const double since = m_settings.doubleValue(keys.since, 0.0);
    const std::optional<qint64> owner = m_settings.intValue(keys.owner);
    if (owner && m_environment.isOtherLiveInstance(*owner)) {
        logLine(u"DeviceMemoryUtil: %1 in-flight flag belongs to live instance pid=%2 — not clearing, not counting"_s
                    .arg(keys.label)
                    .arg(*owner));
        return;
    }
    removeSentinel(keys);
    // Written as a negation so that NaN is rejected together with zero, negative and absent start
    // times.
    if (!(since > 0)) {
        logLine(u"DeviceMemoryUtil: stale %1 in-flight flag without a start time (legacy) — not counting"_s.arg(
            keys.label));
    } else if (!owner) {
        logLine(u"DeviceMemoryUtil: stale %1 in-flight flag without a pid (pre-1.6.2) — not counting"_s.arg(
            keys.label));
    } else if (m_environment.crashReportExists(*owner, since)) {
        const qint64 count = m_settings.intValue(keys.failCount, 0) + 1;
        m_settings.setValue(keys.failCount, count);
        // Healing needs an unbroken series: four clean runs followed by a crash start again from
        // none.
        if (removeCleanRuns)
            m_settings.remove(virevidMetalCleanRunCountKey());
        logLine(u"DeviceMemoryUtil: crash report confirms %1 died mid-operation — failCount → %2"_s.arg(keys.label)
                    .arg(count));
    } else {
        logLine(u"DeviceMemoryUtil: stale %1 in-flight flag (pid=%2) with no crash report for that process — "
                u"killed, not crashed (or another process crashed); not counting"_s.arg(keys.label)
                    .arg(*owner));
    }
    m_settings.sync();
}

// Clears by ownership: our own pid removes all three keys, while another pid or no owner changes
// nothing and at most logs.
void DeviceMemoryUtil::clearStaleInFlightSentinel(const QString& flagKey, const QString& sinceKey, bool log) {
    const QString ownerKey = flagKey + u"PID"_s;
    const std::optional<qint64> owner = m_settings.intValue(ownerKey);
    if (owner && *owner == ownProcessID()) {
        m_settings.remove(flagKey);
        m_settings.remove(sinceKey);
        m_settings.remove(ownerKey);
    } else if (owner) {
        if (log)
            logLine(u"DeviceMemoryUtil: %1 owned by pid=%2 — not clearing another instance's sentinel"_s.arg(flagKey)
                        .arg(*owner));
    } else if (log && m_settings.boolValue(flagKey, false)) {
        logLine(u"DeviceMemoryUtil: %1 has no owner pid — left for its writer / next launch"_s.arg(flagKey));
    }
}

void DeviceMemoryUtil::setSenseVoiceMLXInFlight(bool inFlight) {
    {
        // Covers the held flag and the settings keys together, so that resetSenseVoiceMLXBreaker
        // on another thread cannot remove a sentinel between the two changes.
        std::lock_guard lock(m_senseVoiceSentinelLock);
        m_senseVoiceSentinelHeldByThisProcess = inFlight;
        const EngineKeys& keys = senseVoiceMLX();
        if (inFlight)
            writeSentinel(keys);
        else
            clearStaleInFlightSentinel(keys.flag, keys.since, true);
    }
    m_settings.sync();
}

void DeviceMemoryUtil::recordSenseVoiceMLXSuccess(bool ranOnGPU) {
    // A run off the GPU says nothing about whether the GPU works, so the count stays.
    if (!ranOnGPU)
        return;
    const QString& key = senseVoiceMLX().failCount;
    const qint64 count = m_settings.intValue(key, 0);
    if (count < 1)
        return;
    m_settings.remove(key);
    m_settings.sync();
    logLine(u"DeviceMemoryUtil: SenseVoice MLX GPU completed successfully — cleared previous fail count (%1)"_s.arg(
        count));
}

// Counts a failure the process survived in the same fail count as confirmed crashes, so either
// kind can open the breaker.
void DeviceMemoryUtil::recordSenseVoiceMLXError(const QString& message) {
    const QString& key = senseVoiceMLX().failCount;
    const qint64 count = m_settings.intValue(key, 0) + 1;
    m_settings.setValue(key, count);
    m_settings.sync();
    // A native library's error text may quote the model's path.
    const QString shown = leadingUserPerceivedCharacters(redactedPathsInText(message), 200).toString();
    // The message is substituted last, so place markers inside it are not filled by a later arg
    // call.
    logLine(u"DeviceMemoryUtil: SenseVoice MLX error survived (failCount=%1): %2"_s.arg(count).arg(shown));
}

// Not a pure query: once the count reaches 3 it may grant a new trial and store that. With the
// same version probed two days ago it answers true. With another version, no earlier probe, or
// seven days passed (604,800 seconds), it lowers the count to 2 and answers false.
bool DeviceMemoryUtil::isSenseVoiceMLXGPUDisabled() {
    const QString& failKey = senseVoiceMLX().failCount;
    const qint64 count = m_settings.intValue(failKey, 0);
    if (count < kSenseVoiceGPUDisableFailCount)
        return false;
    const QString version = m_environment.bundleVersion.isEmpty() ? u"0"_s : m_environment.bundleVersion;
    const double now = referenceNow();
    const std::optional<QString> probedVersion = m_settings.stringValue(senseVoiceMLXProbeVersionKey());
    const double probedAt = m_settings.doubleValue(senseVoiceMLXProbeDateKey(), 0.0);
    // An absent probe version equals no version, so the first time the limit is reached leads to a
    // probe and not to a block.
    if (probedVersion == version && now - probedAt < kSenseVoiceReprobeIntervalSeconds) {
        logLine(u"DeviceMemoryUtil: SenseVoice MLX GPU DISABLED (repeated failure detected, failCount=%1 ≥ %2)"_s
                    .arg(count)
                    .arg(kSenseVoiceGPUDisableFailCount));
        return true;
    }
    const QString reason = probedVersion == version ? u"timed"_s : u"version "_s + version;
    // Storing version and time with the lowered count limits the trial: one more failure brings 2
    // back to 3, and the GPU then stays off until the interval ends or the version changes.
    m_settings.setValue(senseVoiceMLXProbeVersionKey(), version);
    m_settings.setValue(senseVoiceMLXProbeDateKey(), now);
    m_settings.setValue(failKey, kSenseVoiceReprobeFailCount);
    m_settings.sync();
    logLine(u"DeviceMemoryUtil: SenseVoice MLX GPU re-probe (%1) — failCount %2 → %3"_s.arg(reason)
                .arg(count)
                .arg(kSenseVoiceReprobeFailCount));
    return false;
}

void DeviceMemoryUtil::resetSenseVoiceMLXBreaker() {
    const EngineKeys& keys = senseVoiceMLX();
    const qint64 count = m_settings.intValue(keys.failCount, 0);
    // Lowered to 2 and not to 0, so the retry gets one attempt before the limit of 3 is met again.
    // Counts of 2 or less stay as they are.
    if (count > kSenseVoiceReprobeFailCount)
        m_settings.setValue(keys.failCount, kSenseVoiceReprobeFailCount);
    const std::optional<qint64> owner = m_settings.intValue(keys.owner);
    const bool ownerLive = owner && m_environment.isOtherLiveInstance(*owner);
    bool cleared = false;
    {
        std::lock_guard lock(m_senseVoiceSentinelLock);
        // The held flag is needed besides the owner check, because
        // isOtherLiveInstanceOfThisProgram answers false for our own pid and our running work
        // would look stale. Unlike the ordinary clear, this also removes a sentinel without an
        // owner.
        if (m_settings.boolValue(keys.flag, false) && !ownerLive && !m_senseVoiceSentinelHeldByThisProcess) {
            removeSentinel(keys);
            cleared = true;
        }
    }
    m_settings.sync();
    logLine(u"DeviceMemoryUtil: SenseVoice MLX breaker reset by user retry — failCount %1 → %2, stale sentinel "
            u"cleared=%3"_s.arg(count)
                .arg(std::min(count, kSenseVoiceReprobeFailCount))
                .arg(cleared ? u"true"_s : u"false"_s));
}

// For two overlapping operations the count goes 1, 2, 1, 0: the first begin writes the sentinel
// and the last end clears it. The start time is therefore that of the first operation.
void DeviceMemoryUtil::setQwenMLXInFlight(bool begin) {
    {
        std::lock_guard lock(m_qwen3ASR17BOperationLock);
        const EngineKeys& keys = qwen3ASR17BMLX();
        const int before = m_qwen3ASR17BOperationCount;
        if (begin) {
            m_qwen3ASR17BOperationCount = before + 1;
            if (before == 0)
                writeSentinel(keys);
        } else {
            // An end without a begin leaves the count at 0, so the next begin still writes its
            // sentinel.
            m_qwen3ASR17BOperationCount = std::max(before - 1, 0);
            if (before <= 1)
                clearStaleInFlightSentinel(keys.flag, keys.since, true);
        }
    }
    m_settings.sync();
}

void DeviceMemoryUtil::writeVirevidMetalSentinel() {
    writeSentinel(virevidMetal());
    m_settings.sync();
}

void DeviceMemoryUtil::clearVirevidMetalSentinel() {
    clearStaleInFlightSentinel(virevidMetal().flag, virevidMetal().since, true);
    m_settings.sync();
}

// Heals the breaker: while a fail count exists, clean runs one to four are stored, and the fifth
// removes both keys. Without a fail count nothing is written.
void DeviceMemoryUtil::recordVirevidMetalCleanRun() {
    const QString& failKey = virevidMetal().failCount;
    if (m_settings.intValue(failKey, 0) <= 0)
        return;
    const qint64 cleanRuns = m_settings.intValue(virevidMetalCleanRunCountKey(), 0) + 1;
    if (cleanRuns < kVirevidHealingCleanRuns) {
        m_settings.setValue(virevidMetalCleanRunCountKey(), cleanRuns);
    } else {
        m_settings.remove(failKey);
        m_settings.remove(virevidMetalCleanRunCountKey());
    }
    m_settings.sync();
}

void DeviceMemoryUtil::clearOwnInFlightSentinels() {
    {
        std::lock_guard lock(m_qwen3ASR17BOperationLock);
        // Zeroed together with the sentinels, so a later begin would count as the first and write
        // a new one.
        m_qwen3ASR17BOperationCount = 0;
        const qint64 self = ownProcessID();
        // The keys are function-local statics, so these pointers stay valid.
        for (const EngineKeys* keys : {&virevidMetal(), &senseVoiceMLX(), &qwen3ASR17BMLX()}) {
            // Another instance's sentinel, or one without an owner, is left
            // for its writer.
            if (m_settings.intValue(keys->owner) == self)
                removeSentinel(*keys);
        }
    }
    m_settings.sync();
}

int DeviceMemoryUtil::qwen3ASR17BOperationCount() const {
    std::lock_guard lock(m_qwen3ASR17BOperationLock);
    return m_qwen3ASR17BOperationCount;
}
