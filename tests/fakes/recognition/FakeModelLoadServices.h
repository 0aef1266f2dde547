#pragma once

#include "core/LinuxFileOps.h"
#include "core/OneShotResult.h"
#include "fakes/core/FakeClock.h"
#include "fakes/platform/FakeMemoryStatus.h"
#include "fakes/platform/FakeOsFeatures.h"
#include "fakes/platform/FakeSettingsStore.h"
#include "fakes/platform/FakeTemporaryFolders.h"
#include "fakes/platform/FakeVolumeCapacity.h"
#include "fakes/runtimes/FakeVirevidRuntime.h"
#include "fakes/runtimes/parakeet/ScriptedParakeetModelRuntime.h"
#include "fakes/text/FakeDominantLanguageRecognizer.h"
#include "models/CoreMLFallbackRegistry.h"
#include "models/DeviceMemoryUtil.h"
#include "models/ModelLoadDiagnosticAttempt.h"
#include "recognition/ModelLoadServices.h"
#include "recognition/parakeet/engine/ParakeetContext.h"
#include "recognition/virevid/VirevidContext.h"
#include "recognition/virevid/VirevidModelLoadDiagnostics.h"
#include "runtimes/parakeet/ParakeetModelRuntime.h"
#include "support/SpinUntil.h"
#include "support/TempDir.h"

#include <QFile>
#include <QObject>
#include <QSet>

#include <algorithm>

#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

// The model loads' outside world for state tests. Virevid engine objects are
// real ones over the scripted runtime, made from the files the test names
// (writeSyntheticVirevidModel writes one the runtime loads); Parakeet
// engine objects are real ones over the scripted toolkit, or over the
// unavailable one. Either family's loads can be held, so that the test
// settles each when it wants; every load, unload and measurement is
// recorded.
class FakeModelLoadServices final : public ModelLoadServices {
public:
    // --- Virevid -------------------------------------------------------------
    // A model without an entry has no file.
    std::map<VirevidModel, QString> virevidFiles;
    std::map<VirevidModel, QString> encoderFolders;
    // Paths that count as incomplete.
    QSet<QString> incompleteFiles;
    // While set, each load waits for finishVirevidLoad or failVirevidLoad.
    bool holdVirevidLoads = false;
    FakeVirevidRuntime virevidRuntime;
    VirevidModelLoadDiagnostics virevidDiagnostics;

    // A file the scripted runtime loads (or `bytes`), made the model's file.
    QString writeSyntheticVirevidModel(VirevidModel model, const QByteArray& bytes = FakeVirevidRuntime::fixtureModelBytes()) {
        const QString path = m_root.path() + u'/' + virevidModelFileName(model, VirevidModelFormat::f16);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
            throw std::runtime_error("cannot write the synthetic model");
        virevidFiles[model] = path;
        return path;
    }

    // The library the engine objects use in place of the scripted runtime.
    VirevidRuntime* virevidRuntimeOverride = nullptr;

    VirevidContext::Services virevidEngineServices() {
        VirevidRuntime& runtime = virevidRuntimeOverride ? *virevidRuntimeOverride : virevidRuntime;
        return {runtime, m_breaker, m_settings, LinuxFileOps::shared(), m_temporaryFolders, m_os,
                m_encoderFiles, m_encoderDiagnostics, m_registry, 2};
    }

    // Every load asked for, by path, in order.
    QStringList virevidLoadPaths() const { return m_virevidLoadPaths; }
    int pendingVirevidLoads() const { return static_cast<int>(m_heldVirevid.size()); }
    // Settles the oldest held load (waiting for one) with an engine object
    // made from its file.
    // Loads of different files may reach the engine in either order: with a
    // path, the load of that file is settled.
    void finishVirevidLoad(const std::optional<QString>& path = std::nullopt) {
        Held<std::shared_ptr<VirevidContext>> held = path ? takeHeld(*path) : takeFront(m_heldVirevid);
        const VirevidContext::Services made = virevidEngineServices();
        held.result->resolve(std::make_shared<VirevidContext>(made, VirevidContext::loadModel(made, held.path)));
    }
    void failVirevidLoad(std::exception_ptr error) { takeFront(m_heldVirevid).result->fail(std::move(error)); }

    std::optional<QString> virevidModelFile(VirevidModel model) const override {
        const auto found = virevidFiles.find(model);
        return found == virevidFiles.end() ? std::nullopt : std::optional<QString>(found->second);
    }
    std::optional<QString> virevidCoreMLEncoderFolder(VirevidModel model) const override {
        const auto found = encoderFolders.find(model);
        return found == encoderFolders.end() ? std::nullopt : std::optional<QString>(found->second);
    }
    bool isVirevidModelFileComplete(VirevidModel, const QString& path) const override {
        return !incompleteFiles.contains(path);
    }
    QString speechModelsDirectory() const override { return m_root.path(); }
    std::optional<QString> legacyContainerModelsDirectory() const override { return std::nullopt; }
    QCoro::Task<std::shared_ptr<VirevidContext>> createVirevidContext(QString modelPath) override {
        m_virevidLoadPaths.append(modelPath);
        if (!holdVirevidLoads) {
            QCoro::Task<std::shared_ptr<VirevidContext>> creating =
                VirevidContext::createContext(virevidEngineServices(), modelPath);
            co_return co_await std::move(creating);
        }
        auto result = std::make_shared<OneShotResult<std::shared_ptr<VirevidContext>>>();
        m_heldVirevid.push_back({modelPath, result});
        QObject anchor;
        co_return co_await result->wait(anchor);
    }
    VirevidModelFileProbe probeVirevidModelFile(const QString& path, qint64 byteCount) const override {
        return VirevidModelFileProbe::run(LinuxFileOps::shared(), path, byteCount);
    }
    VirevidModelLoadDiagnostics& virevidLoadDiagnostics() override { return virevidDiagnostics; }

    // --- Parakeet ------------------------------------------------------------
    bool parakeetCached = true;
    // Engine objects over the unavailable toolkit, as the shipped program has.
    bool unavailableParakeetToolkit = false;
    // While set, each load waits for finishParakeetLoad or failParakeetLoad.
    bool holdParakeetLoads = false;
    QString toolkitVersionTag = QStringLiteral("scripted-1");
    ScriptedParakeetModelRuntime parakeetRuntime;
    UnavailableParakeetModelRuntime unavailableParakeetRuntime;

    int ensureInstalledCalls() const { return m_ensureInstalledCalls; }
    int parakeetLoadCalls() const { return m_parakeetLoadCalls; }
    // The engine objects unloaded, in order.
    const std::vector<std::shared_ptr<ParakeetContext>>& unloadedParakeet() const { return m_unloaded; }
    int pendingParakeetLoads() const { return static_cast<int>(m_heldParakeet.size()); }
    // The engine object of the oldest held load, before it is settled.
    std::shared_ptr<ParakeetContext> heldParakeetEngine() const { return m_heldParakeet.front().engine; }
    // Settles the oldest held load: its engine counts as holding a model.
    void finishParakeetLoad() {
        HeldParakeet held = takeFront(m_heldParakeet);
        m_scriptedLoaded.insert(held.engine.get());
        held.result->resolve();
    }
    void failParakeetLoad(std::exception_ptr error) { takeFront(m_heldParakeet).result->fail(std::move(error)); }
    // An engine object that counts as holding a model without a load.
    std::shared_ptr<ParakeetContext> loadedParakeetEngine() {
        std::shared_ptr<ParakeetContext> engine = makeParakeetContext();
        m_scriptedLoaded.insert(engine.get());
        return engine;
    }

    std::shared_ptr<ParakeetContext> makeParakeetContext() override {
        ParakeetModelRuntime& runtime =
            unavailableParakeetToolkit ? static_cast<ParakeetModelRuntime&>(unavailableParakeetRuntime)
                                       : static_cast<ParakeetModelRuntime&>(parakeetRuntime);
        return std::make_shared<ParakeetContext>(ParakeetContext::Services {
            parakeetInstallation(), runtime, m_registry, {}, {}, m_clock, m_clock, m_settings, m_memory, m_languages});
    }
    bool ensureParakeetModelInstalled() override {
        ++m_ensureInstalledCalls;
        return parakeetCached;
    }
    QString parakeetModelDirectory() const override { return parakeetInstallation().folders.modelDirectory(); }
    bool parakeetModelFilesExist() const override { return parakeetCached; }
    QString parakeetToolkitVersionTag() const override { return toolkitVersionTag; }
    QCoro::Task<void> loadParakeetModel(std::shared_ptr<ParakeetContext> engine, std::stop_token stop) override {
        ++m_parakeetLoadCalls;
        if (!holdParakeetLoads) {
            QCoro::Task<void> loading = engine->load(stop);
            co_await std::move(loading);
            co_return;
        }
        auto result = std::make_shared<OneShotResult<void>>();
        m_heldParakeet.push_back({engine, result});
        QObject anchor;
        co_await result->wait(anchor);
    }
    QCoro::Task<void> unloadParakeetModel(std::shared_ptr<ParakeetContext> engine) override {
        m_unloaded.push_back(engine);
        m_scriptedLoaded.erase(engine.get());
        QCoro::Task<void> unloading = engine->unload();
        co_await std::move(unloading);
    }
    QCoro::Task<bool> parakeetHoldsLoadedModel(std::shared_ptr<ParakeetContext> engine) override {
        co_return m_scriptedLoaded.count(engine.get()) > 0 || engine->isLoaded();
    }

    // --- Every load -----------------------------------------------------------
    void setDiskSpace(ModelDiskSpacePolicy::Assessment assessment) {
        std::lock_guard lock(m_diskLock);
        m_diskSpace = assessment;
    }
    QList<QStringList> measuredPaths() const {
        std::lock_guard lock(m_diskLock);
        return m_measured;
    }
    ModelDiskSpacePolicy::Assessment assessDiskSpace(const QStringList& paths) const override {
        std::lock_guard lock(m_diskLock);
        m_measured.append(paths);
        return m_diskSpace;
    }
    const ModelLoadDiagnosticEnvironment& diagnosticEnvironment() const override { return m_environment; }

private:
    template <typename T>
    struct Held {
        QString path;
        std::shared_ptr<OneShotResult<T>> result;
    };
    struct HeldParakeet {
        std::shared_ptr<ParakeetContext> engine;
        std::shared_ptr<OneShotResult<void>> result;
    };
    // The oldest held load; the event loop runs until one is held, since a
    // load reaches the engine only after its first background step.
    template <typename T>
    static T takeFront(std::vector<T>& held) {
        spinUntil([&] { return !held.empty(); });
        if (held.empty())
            throw std::logic_error("no held load to settle");
        T front = held.front();
        held.erase(held.begin());
        return front;
    }

    Held<std::shared_ptr<VirevidContext>> takeHeld(const QString& path) {
        const auto matches = [&](const Held<std::shared_ptr<VirevidContext>>& held) { return held.path == path; };
        spinUntil([&] { return std::any_of(m_heldVirevid.begin(), m_heldVirevid.end(), matches); });
        const auto found = std::find_if(m_heldVirevid.begin(), m_heldVirevid.end(), matches);
        if (found == m_heldVirevid.end())
            throw std::logic_error("no held load of that file");
        Held<std::shared_ptr<VirevidContext>> held = *found;
        m_heldVirevid.erase(found);
        return held;
    }

    ParakeetInstallation parakeetInstallation() const {
        return ParakeetInstallation {LinuxFileOps::shared(), {m_root.path() + QStringLiteral("/toolkit"), std::nullopt},
                                     std::nullopt, true};
    }

    TempDir m_root;
    TempDir m_temporaryRoot;
    FakeSettingsStore m_settings;
    FakeClock m_clock;
    DeviceMemoryUtil m_breaker {m_settings, m_clock, {[](qint64) { return false; }, [](qint64, double) { return false; }, {}}};
    FakeTemporaryFolders m_temporaryFolders {m_temporaryRoot.path()};
    FakeOsFeatures m_os;
    VirevidCoreMLEncoderFiles m_encoderFiles;
    VirevidEncoderLoadDiagnostics m_encoderDiagnostics;
    CoreMLFallbackRegistry m_registry {m_clock};
    FakeMemoryStatus m_memory;
    FakeDominantLanguageRecognizer m_languages;
    FakeVolumeCapacity m_volumes;
    ModelLoadDiagnosticEnvironment m_environment {LinuxFileOps::shared(), m_volumes, {}, QString(), m_root.path(),
                                                  m_root.path()};

    QStringList m_virevidLoadPaths;
    std::vector<Held<std::shared_ptr<VirevidContext>>> m_heldVirevid;
    int m_ensureInstalledCalls = 0;
    int m_parakeetLoadCalls = 0;
    std::vector<HeldParakeet> m_heldParakeet;
    std::set<const ParakeetContext*> m_scriptedLoaded;
    std::vector<std::shared_ptr<ParakeetContext>> m_unloaded;

    mutable std::mutex m_diskLock;
    ModelDiskSpacePolicy::Assessment m_diskSpace = ModelDiskSpacePolicy::Assessment::sufficient(100'000'000'000);
    mutable QList<QStringList> m_measured;
};
