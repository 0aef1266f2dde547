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
#include "fakes/runtimes/mlx/ScriptedMlxRuntime.h"
#include "fakes/runtimes/mlx/qwen3/Qwen3ModelFolder.h"
#include "fakes/runtimes/mlx/qwen3/ScriptedQwen3AsrRuntime.h"
#include "fakes/runtimes/mlx/sensevoice/ScriptedSenseVoiceRuntime.h"
#include "fakes/runtimes/mlx/sensevoice/SenseVoiceModelFolder.h"
#include "fakes/runtimes/parakeet/ScriptedParakeetModelRuntime.h"
#include "fakes/text/FakeDominantLanguageRecognizer.h"
#include "models/CoreMLFallbackRegistry.h"
#include "models/DeviceMemoryUtil.h"
#include "models/ModelLoadDiagnosticAttempt.h"
#include "models/ModelStore.h"
#include "models/checks/EngineModelChecks.h"
#include "recognition/ModelLoadServices.h"
#include "recognition/parakeet/engine/ParakeetContext.h"
#include "recognition/qwen3/Qwen3ASR17BContext.h"
#include "models/onnx/OnnxModelFolderMarker.h"
#include "recognition/sensevoice/SenseVoiceContext.h"
#include "recognition/sensevoice/SenseVoiceProcessState.h"
#include "recognition/virevid/VirevidContext.h"
#include "recognition/virevid/VirevidModelLoadDiagnostics.h"
#include "runtimes/mlx/MlxRuntime.h"
#include "runtimes/mlx/qwen3/Qwen3AsrRuntime.h"
#include "runtimes/mlx/sensevoice/SenseVoiceModelRuntime.h"
#include "runtimes/parakeet/ParakeetModelRuntime.h"
#include "support/SpinUntil.h"
#include "support/TempDir.h"

#include <QDir>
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
// unavailable one; SenseVoice and Qwen3-ASR engine objects are real ones
// over the scripted model libraries, loading from model folders the test
// installs. Every family's loads can be held, so that the test settles each
// when it wants; every load, unload and measurement is recorded.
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
    QCoro::Task<std::shared_ptr<VirevidContext>> createVirevidContext(QString modelPath) override;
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
            parakeetInstallation(), runtime, m_registry, {}, m_clock, m_clock, m_settings, m_memory, m_languages});
    }
    bool ensureParakeetModelInstalled() override {
        ++m_ensureInstalledCalls;
        return parakeetCached;
    }
    QString parakeetModelDirectory() const override { return parakeetInstallation().folders.modelDirectory(); }
    // The compute-unit registry of the Parakeet engines made here.
    CoreMLFallbackRegistry& coreMLFallbackRegistry() { return m_registry; }
    bool parakeetModelFilesExist() const override { return parakeetCached; }
    QString parakeetToolkitVersionTag() const override { return toolkitVersionTag; }
    QCoro::Task<void> loadParakeetModel(std::shared_ptr<ParakeetContext> engine, std::stop_token stop) override;
    QCoro::Task<void> unloadParakeetModel(std::shared_ptr<ParakeetContext> engine) override;
    QCoro::Task<bool> parakeetHoldsLoadedModel(std::shared_ptr<ParakeetContext> engine) override;
    // While set, each "holds a loaded model" question waits for
    // finishParakeetHoldsCheck.
    bool holdParakeetHoldsChecks = false;
    int pendingParakeetHoldsChecks() const { return static_cast<int>(m_heldHoldsChecks.size()); }
    // Answers the oldest held question as the engine object would.
    void finishParakeetHoldsCheck() { takeFront(m_heldHoldsChecks)->resolve(true); }

    // --- SenseVoice ----------------------------------------------------------
    // Engine objects over the unavailable MLX and model libraries, as the
    // shipped program has (SenseVoice and Qwen3-ASR alike).
    bool unavailableModelLibraries = false;
    // While set, each load waits for finishSenseVoiceLoad or failSenseVoiceLoad.
    bool holdSenseVoiceLoads = false;
    ScriptedSenseVoiceRuntime senseVoiceRuntime;

    // A model folder the scripted library loads, where the engine looks.
    void installSenseVoiceModel() {
        SenseVoiceModelFolder::write(m_checks.senseVoiceModelDirectory() + u'/' + SenseVoiceContext::modelFolderName());
    }
    void removeSenseVoiceModel() {
        QDir(m_checks.senseVoiceModelDirectory() + u'/' + SenseVoiceContext::modelFolderName()).removeRecursively();
    }
    int senseVoiceLoadCalls() const { return m_senseVoiceLoadCalls; }
    int senseVoiceBreakerResets() const { return m_senseVoiceBreakerResets; }
    int pendingSenseVoiceLoads() const { return static_cast<int>(m_heldSenseVoice.size()); }
    // The engine objects unloaded, in order.
    const std::vector<std::shared_ptr<SenseVoiceContext>>& unloadedSenseVoice() const { return m_unloadedSenseVoice; }
    // The engine object of the oldest held load.
    std::shared_ptr<SenseVoiceContext> heldSenseVoiceEngine() const { return m_heldSenseVoice.front().engine; }
    // Lets the oldest held load go on into the engine's own load.
    void finishSenseVoiceLoad() { takeFront(m_heldSenseVoice).result->resolve(); }
    void failSenseVoiceLoad(std::exception_ptr error) { takeFront(m_heldSenseVoice).result->fail(std::move(error)); }

    std::shared_ptr<SenseVoiceContext> makeSenseVoiceContext() override {
        SenseVoiceModelRuntime& runtime = unavailableModelLibraries
                                              ? static_cast<SenseVoiceModelRuntime&>(m_unavailableSenseVoice)
                                              : static_cast<SenseVoiceModelRuntime&>(senseVoiceRuntime);
        return std::make_shared<SenseVoiceContext>(SenseVoiceContext::Services {
            runtime, mlx(), m_checks, m_breaker, m_settings, m_memory, m_clock, m_senseVoiceProcess});
    }
    bool senseVoiceModelInstalled() const override {
        return m_checks
            .senseVoiceInstalledVariant(m_checks.senseVoiceModelDirectory() + u'/' +
                                        SenseVoiceContext::modelFolderName())
            .has_value();
    }
    void resetSenseVoiceCrashBreaker() override { ++m_senseVoiceBreakerResets; }
    QCoro::Task<void> loadSenseVoiceModel(std::shared_ptr<SenseVoiceContext> engine) override;
    QCoro::Task<void> unloadSenseVoiceModel(std::shared_ptr<SenseVoiceContext> engine) override;

    // --- Qwen3-ASR -----------------------------------------------------------
    // While set, each load waits for finishQwen3Load or failQwen3Load.
    bool holdQwen3Loads = false;
    ScriptedQwen3AsrRuntime qwen3Runtime;

    // The folder as a finished download leaves it: files, licence, marker.
    // The ONNX folder as the model manager installs it, for the scripted library.
    void installQwen3Model() {
        Qwen3ModelFolder::installAsOnnxFolder(LinuxFileOps::shared(), m_store.speechModelsPath(),
                                              QStringLiteral("0123abcd0123abcd0123abcd0123abcd0123abcd"));
    }
    QString qwen3MarkerPath() const {
        return m_store.qwen3ModelDirectory() + u'/' + kOnnxModelFolderMarkerName.toString();
    }
    int qwen3LoadCalls() const { return m_qwen3LoadCalls; }
    int pendingQwen3Loads() const { return static_cast<int>(m_heldQwen3.size()); }
    const std::vector<std::shared_ptr<Qwen3ASR17BContext>>& unloadedQwen3() const { return m_unloadedQwen3; }
    std::shared_ptr<Qwen3ASR17BContext> heldQwen3Engine() const { return m_heldQwen3.front().engine; }
    void finishQwen3Load() { takeFront(m_heldQwen3).result->resolve(); }
    void failQwen3Load(std::exception_ptr error) { takeFront(m_heldQwen3).result->fail(std::move(error)); }

    std::shared_ptr<Qwen3ASR17BContext> makeQwen3ASR17BContext() override {
        Qwen3AsrRuntime& runtime = unavailableModelLibraries ? static_cast<Qwen3AsrRuntime&>(m_unavailableQwen3)
                                                             : static_cast<Qwen3AsrRuntime&>(qwen3Runtime);
        return std::make_shared<Qwen3ASR17BContext>(Qwen3ASR17BContext::Services {
            runtime, mlx(), m_breaker, m_settings, LinuxFileOps::shared(), m_store, m_clock});
    }
    bool qwen3ModelInstalled() const override {
        return OnnxSpeechModelFolders::isQwen3FolderInstalled(LinuxFileOps::shared(), m_store.qwen3ModelDirectory());
    }
    QCoro::Task<void> loadQwen3ASR17BModel(std::shared_ptr<Qwen3ASR17BContext> engine) override;
    QCoro::Task<void> unloadQwen3ASR17BModel(std::shared_ptr<Qwen3ASR17BContext> engine) override;

    // --- Every load -----------------------------------------------------------
    // The Parakeet loads and the SenseVoice and Qwen3-ASR engine calls under way. Their engine
    // objects work on the runtimes and breaker of this fake, and a load the
    // state started runs on after the state has gone: nothing of this fake
    // may go while one is under way. A load still waiting in a hold does not
    // count, since nothing of it runs unless it is let go; one let go counts
    // from then on.
    int runningEngineCalls() const {
        return m_engineCalls - static_cast<int>(m_heldSenseVoice.size() + m_heldQwen3.size());
    }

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

    // --- The meeting's context rebuild -----------------------------------------
    // While set, each Parakeet reload waits for finishParakeetReload or
    // failParakeetReload; otherwise it reloads the engine object itself.
    bool holdParakeetReloads = false;
    int parakeetReloadCalls() const { return m_parakeetReloadCalls; }
    int pendingParakeetReloads() const { return static_cast<int>(m_heldParakeetReloads.size()); }
    // Settles the oldest held reload: its engine counts as holding a model.
    void finishParakeetReload() {
        HeldParakeet held = takeFront(m_heldParakeetReloads);
        m_scriptedLoaded.insert(held.engine.get());
        held.result->resolve();
    }
    void failParakeetReload(std::exception_ptr error) {
        HeldParakeet held = takeFront(m_heldParakeetReloads);
        m_scriptedLoaded.erase(held.engine.get());
        held.result->fail(std::move(error));
    }
    QCoro::Task<void> reloadParakeetModels(std::shared_ptr<ParakeetContext> engine) override;

private:
    // Counts one engine call from its start on the engine object to its end.
    class RunningEngineCall {
    public:
        explicit RunningEngineCall(int& count) : m_count(count) { ++m_count; }
        ~RunningEngineCall() { --m_count; }
        RunningEngineCall(const RunningEngineCall&) = delete;
        RunningEngineCall& operator=(const RunningEngineCall&) = delete;

    private:
        int& m_count;
    };

    template <typename T>
    struct Held {
        QString path;
        std::shared_ptr<OneShotResult<T>> result;
    };
    struct HeldParakeet {
        std::shared_ptr<ParakeetContext> engine;
        std::shared_ptr<OneShotResult<void>> result;
    };
    template <typename Engine>
    struct HeldEngine {
        std::shared_ptr<Engine> engine;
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

    MlxRuntime& mlx() {
        return unavailableModelLibraries ? static_cast<MlxRuntime&>(m_unavailableMlx) : static_cast<MlxRuntime&>(m_mlx);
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
    ScriptedMlxRuntime m_mlx;
    UnavailableMlxRuntime m_unavailableMlx;
    UnavailableSenseVoiceRuntime m_unavailableSenseVoice;
    UnavailableQwen3AsrRuntime m_unavailableQwen3;
    ModelStore m_store {LinuxFileOps::shared(), m_settings,
                        {m_root.path() + QStringLiteral("/share"), m_root.path() + QStringLiteral("/home")}};
    StoreEngineModelChecks m_checks {m_store};
    SenseVoiceProcessState m_senseVoiceProcess;
    ModelLoadDiagnosticEnvironment m_environment {LinuxFileOps::shared(), m_volumes, {}, QString(), m_root.path(),
                                                  m_root.path()};

    QStringList m_virevidLoadPaths;
    std::vector<Held<std::shared_ptr<VirevidContext>>> m_heldVirevid;
    int m_ensureInstalledCalls = 0;
    int m_parakeetLoadCalls = 0;
    std::vector<HeldParakeet> m_heldParakeet;
    std::vector<std::shared_ptr<OneShotResult<bool>>> m_heldHoldsChecks;
    std::set<const ParakeetContext*> m_scriptedLoaded;
    std::vector<std::shared_ptr<ParakeetContext>> m_unloaded;
    int m_senseVoiceLoadCalls = 0;
    int m_senseVoiceBreakerResets = 0;
    std::vector<HeldEngine<SenseVoiceContext>> m_heldSenseVoice;
    std::vector<std::shared_ptr<SenseVoiceContext>> m_unloadedSenseVoice;
    int m_qwen3LoadCalls = 0;
    std::vector<HeldEngine<Qwen3ASR17BContext>> m_heldQwen3;
    std::vector<std::shared_ptr<Qwen3ASR17BContext>> m_unloadedQwen3;
    // Started and not yet ended, held ones included.
    int m_engineCalls = 0;
    int m_parakeetReloadCalls = 0;
    std::vector<HeldParakeet> m_heldParakeetReloads;

    mutable std::mutex m_diskLock;
    ModelDiskSpacePolicy::Assessment m_diskSpace = ModelDiskSpacePolicy::Assessment::sufficient(100'000'000'000);
    mutable QList<QStringList> m_measured;
};
