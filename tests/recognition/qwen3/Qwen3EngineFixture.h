#pragma once

#include "recognition/qwen3/Qwen3ASR17BContext.h"

#include "fakes/core/FakeClock.h"
#include "fakes/core/FaultInjectingFileOps.h"
#include "fakes/platform/FakeSettingsStore.h"
#include "fakes/runtimes/mlx/ScriptedMlxRuntime.h"
#include "fakes/runtimes/mlx/qwen3/Qwen3ModelFolder.h"
#include "fakes/runtimes/mlx/qwen3/ScriptedQwen3AsrRuntime.h"
#include "models/DeviceMemoryUtil.h"
#include "models/ModelStore.h"
#include "models/onnx/OnnxModelFolderMarker.h"
#include "recognition/qwen3model/Qwen3ASR17BError.h"
#include "core/CancelledError.h"
#include "support/LogCapture.h"
#include "support/PrintTo.h"
#include "support/RunTask.h"
#include "support/SpinUntil.h"
#include "support/TempDir.h"

#include <QThreadPool>

#include <gtest/gtest.h>

#include <algorithm>
#include <exception>
#include <functional>
#include <optional>

// A task started now and collected later, so a test can act while it waits.
template <typename T>
class StartedTask {
public:
    explicit StartedTask(QCoro::Task<T> task) : m_driver(runtask_detail::drive(std::move(task), &m_value, &m_error, &m_done)) {}
    StartedTask(const StartedTask&) = delete;
    StartedTask& operator=(const StartedTask&) = delete;
    ~StartedTask() { spinUntil([this] { return m_done; }); }

    bool done() const { return m_done; }
    T result() {
        if (!spinUntil([this] { return m_done; }))
            throw std::runtime_error("the task did not finish in time");
        if (m_error)
            std::rethrow_exception(m_error);
        return std::move(*m_value);
    }
    std::exception_ptr error() {
        spinUntil([this] { return m_done; });
        return m_error;
    }

private:
    std::optional<T> m_value;
    std::exception_ptr m_error;
    bool m_done = false;
    QCoro::Task<> m_driver;
};

struct Unit {};
QCoro::Task<Unit> asUnit(QCoro::Task<void> task);

// The Qwen3-ASR error a call ended with; none when it ended otherwise.
template <typename Call>
std::optional<Qwen3ASR17BError> qwen3ErrorOf(Call&& call) {
    try {
        call();
    } catch (const Qwen3ASR17BError& error) {
        return error;
    } catch (...) {
    }
    return std::nullopt;
}

inline QStringList engineLines(const LogCapture& log) {
    QStringList lines = log.lines();
    lines.removeIf([](const QString& line) { return !line.startsWith(QStringLiteral("[Qwen3ASR17B] ")); });
    return lines;
}

inline Qwen3ASR17BError::Kind kindOf(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const Qwen3ASR17BError& qwen) {
        return qwen.kind();
    } catch (...) {
    }
    throw std::runtime_error("not a Qwen3ASR17BError");
}

inline bool isCancelled(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const CancelledError&) {
        return true;
    } catch (...) {
        return false;
    }
}

// The engine over a store in a temporary folder, the scripted MLX and
// Qwen3-ASR libraries, and the crash breakers over in-memory settings.
class Qwen3EngineTest : public ::testing::Test {
protected:
    static constexpr QStringView kInstalledRevision = u"5c0ffee15d1fd417c45fc9c405651ddc3180a27a";

    Qwen3EngineTest() {
        // Held loads and streams each keep a pool thread; a small machine's
        // pool must still have room for the requests that run meanwhile.
        QThreadPool::globalInstance()->setMaxThreadCount(std::max(8, QThreadPool::globalInstance()->maxThreadCount()));
    }

    // The ONNX folder of the revision the tests install, named as the model
    // manager names it; the store finds it once it is there.
    QString modelFolder() const {
        return store.speechModelsPath() + u'/' + OnnxSpeechModelFolders::qwen3FolderName(kInstalledRevision.toString());
    }
    QString licenseFile() const { return store.qwen3LicenseFileURL(); }
    QString inModel(const QString& name) const { return modelFolder() + u'/' + name; }
    QString markerFile() const { return inModel(kOnnxModelFolderMarkerName.toString()); }

    // The folder as a finished download leaves it.
    void install(const std::vector<Qwen3AsrParameter>& parameters = Qwen3ModelFolder::defaultParameters()) {
        Qwen3ModelFolder::installAsOnnxFolder(files, store.speechModelsPath(), kInstalledRevision.toString(),
                                              parameters);
    }
    // The marker over what the folder holds now, as an install records it.
    void markInstalled() {
        Qwen3ModelFolder::markOnnxFolderInstalled(files, modelFolder(), kInstalledRevision.toString());
    }
    bool isInstalled() { return OnnxSpeechModelFolders::isQwen3FolderInstalled(files, modelFolder()); }

    std::unique_ptr<Qwen3ASR17BContext> makeEngine(Qwen3AsrRuntime& library) {
        return std::make_unique<Qwen3ASR17BContext>(
            Qwen3ASR17BContext::Services {library, mlx, *breakers, settings, files, store, clock});
    }
    Qwen3ASR17BContext& engine() {
        if (!m_engine)
            m_engine = makeEngine(runtime);
        return *m_engine;
    }
    void loadEngine() { runTask(engine().load()); }

    // No Qwen3-ASR operation holds a mark and the sentinel is gone.
    void expectNoMarks() const {
        EXPECT_EQ(breakers->qwen3ASR17BOperationCount(), 0);
        EXPECT_FALSE(settings.values().contains(DeviceMemoryUtil::qwen3ASR17BMLX().flag));
    }
    // A failure is never counted as a crash by the engine.
    void expectNoFailCount() const {
        EXPECT_FALSE(settings.values().contains(DeviceMemoryUtil::qwen3ASR17BMLX().failCount));
    }

    TempDir root;
    FaultInjectingFileOps files;
    FakeSettingsStore settings;
    FakeClock clock;
    ModelStore store {files, settings, {root.path() + QStringLiteral("/share"), root.path() + QStringLiteral("/home")}};
    std::unique_ptr<DeviceMemoryUtil> breakers = std::make_unique<DeviceMemoryUtil>(
        settings, clock,
        DeviceMemoryUtil::Environment {[](qint64) { return false; }, [](qint64, double) { return false; }, QStringLiteral("1.0")});
    ScriptedMlxRuntime mlx;
    ScriptedQwen3AsrRuntime runtime;

private:
    std::unique_ptr<Qwen3ASR17BContext> m_engine;
};
