#pragma once

#include "core/StoredJson.h"
#include "fakes/core/FakeClock.h"
#include "fakes/core/FaultInjectingFileOps.h"
#include "fakes/platform/FakeMemoryStatus.h"
#include "fakes/platform/FakeSettingsStore.h"
#include "fakes/runtimes/mlx/ScriptedMlxRuntime.h"
#include "fakes/runtimes/mlx/sensevoice/ScriptedSenseVoiceRuntime.h"
#include "fakes/runtimes/mlx/sensevoice/SenseVoiceModelFolder.h"
#include "models/DeviceMemoryUtil.h"
#include "models/checks/EngineModelChecks.h"
#include "models/ModelStore.h"
#include "recognition/sensevoice/SenseVoiceContext.h"
#include "recognition/sensevoice/SenseVoiceError.h"
#include "recognition/sensevoice/SenseVoiceProcessState.h"
#include "support/LogCapture.h"
#include "support/PrintTo.h"
#include "support/RunTask.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

// The keys of the SenseVoice crash breaker.
inline const DeviceMemoryUtil::EngineKeys& senseVoiceKeys() {
    return DeviceMemoryUtil::senseVoiceMLX();
}

// The lines of one tag ("[SenseVoiceContext] ...") in the order written.
inline QStringList linesStartingWith(const LogCapture& log, const QString& prefix) {
    QStringList found = log.lines();
    found.removeIf([&](const QString& line) { return !line.startsWith(prefix); });
    return found;
}

// The error a task throws as `E`; a test failure when it throws nothing or
// something else.
template <typename E, typename T>
E errorOf(QCoro::Task<T> task) {
    try {
        runTask(std::move(task), std::chrono::seconds(30));
    } catch (const E& error) {
        return error;
    } catch (const std::exception& other) {
        ADD_FAILURE() << "another error: " << other.what();
        throw;
    }
    ADD_FAILURE() << "no error";
    throw std::runtime_error("no error");
}

// A SenseVoice engine over a model store in a temporary folder, the real
// crash breaker over in-memory settings, scripted MLX and a scripted model
// library. The process-wide state is the fixture's own.
class SenseVoiceFixture : public ::testing::Test {
protected:
    static constexpr const char* kVersion = "2.3.0";

    QString storeModels() const { return root.path() + QStringLiteral("/share/Murmurscribe/Models"); }
    QString modelFolder() const { return storeModels() + QStringLiteral("/SenseVoiceSmallONNX"); }
    QString legacyModels() const {
        return root.path() + QStringLiteral("/home/Library/Containers/com.corvalune.Quietledger/Data/Library/"
                                            "Application Support/Murmurscribe/Models");
    }

    std::unique_ptr<SenseVoiceContext> makeContext(SenseVoiceModelRuntime& models, MlxRuntime& arrays) {
        return std::make_unique<SenseVoiceContext>(
            SenseVoiceContext::Services {models, arrays, checks, breaker, settings, memory, clock, process});
    }
    std::unique_ptr<SenseVoiceContext> makeContext() { return makeContext(runtime, mlx); }

    // A fail count the GPU gate takes as it stands: probed by this version
    // just now, so no re-probe resets it.
    void seedFailCount(qint64 count) {
        settings.seed(senseVoiceKeys().failCount, count);
        settings.seed(DeviceMemoryUtil::senseVoiceMLXProbeVersionKey(), QString::fromLatin1(kVersion));
        settings.seed(DeviceMemoryUtil::senseVoiceMLXProbeDateKey(),
                      clock.nowSeconds() - StoredJson::kReferenceDateOffset);
    }
    std::optional<qint64> failCount() const { return settings.intValue(senseVoiceKeys().failCount); }
    bool hasSentinel() const {
        const QMap<QString, QVariant> values = settings.values();
        const DeviceMemoryUtil::EngineKeys& keys = senseVoiceKeys();
        return values.contains(keys.flag) || values.contains(keys.since) || values.contains(keys.owner);
    }

    TempDir root;
    FaultInjectingFileOps files;
    FakeSettingsStore settings;
    FakeClock clock;
    FakeMemoryStatus memory;
    ModelStore store {files, settings, {root.path() + QStringLiteral("/share"), root.path() + QStringLiteral("/home")}};
    StoreEngineModelChecks checks {store};
    DeviceMemoryUtil breaker {settings, clock,
                              DeviceMemoryUtil::Environment {[](qint64) { return false; },
                                                             [](qint64, double) { return false; },
                                                             QString::fromLatin1(kVersion)}};
    ScriptedMlxRuntime mlx;
    ScriptedSenseVoiceRuntime runtime;
    SenseVoiceProcessState process;
    LogCapture log;
};
