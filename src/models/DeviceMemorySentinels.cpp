/*
 * Removes the in-flight markers that belong to this process from the settings and resets the
 * operation count, both under one lock, then syncs the settings.
 */
#include "models/DeviceMemorySentinels.h"

#include "platform/settings/SettingsStore.h"

#include <QString>

#include <mutex>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace {

struct SentinelKeys {
    QString flag;
    QString since;
    QString owner;
};

// Created on first use, so it does not depend on the initialisation order of other static objects.
std::mutex& operationLock() {
    static std::mutex lock;
    return lock;
}

int g_qwenOperationCount = 0;

} // namespace

void DeviceMemorySentinels::clearOwnInFlightSentinels(SettingsStore& settings) {
    {
        std::lock_guard lock(operationLock());
        g_qwenOperationCount = 0;
        // The owner and start keys are the flag plus "PID" and "Since". DeviceMemoryUtil builds
        // the same names, so a renamed key must change in both places.
        const SentinelKeys sentinels[] = {
            {u"virevidMetalInFlight"_s, u"virevidMetalInFlightSince"_s, u"virevidMetalInFlightPID"_s},
            {u"senseVoiceMLXInFlight"_s, u"senseVoiceMLXInFlightSince"_s, u"senseVoiceMLXInFlightPID"_s},
            {u"qwenMLXInFlight"_s, u"qwenMLXInFlightSince"_s, u"qwenMLXInFlightPID"_s},
        };
        const qint64 self = ::getpid();
        for (const SentinelKeys& keys : sentinels) {
            // Only an integer owner equal to us counts; another instance's
            // marker, or one without an owner, is left for its writer.
            const std::optional<qint64> owner = settings.intValue(keys.owner);
            if (!owner || *owner != self)
                continue;
            settings.remove(keys.flag);
            settings.remove(keys.since);
            settings.remove(keys.owner);
        }
    }
    // Runs after the lock is released, so readers of the count do not wait for the disk.
    settings.sync();
}

int DeviceMemorySentinels::qwenOperationCount() {
    std::lock_guard lock(operationLock());
    return g_qwenOperationCount;
}

void DeviceMemorySentinels::setQwenOperationCountForTesting(int count) {
    std::lock_guard lock(operationLock());
    g_qwenOperationCount = count;
}
