#include "recognition/parakeet/engine/ParakeetContext.h"

#include "../model/ModelFolderFixture.h"
#include "fakes/core/FakeClock.h"
#include "fakes/core/FaultInjectingFileOps.h"
#include "fakes/runtimes/parakeet/ScriptedParakeetModelRuntime.h"
#include "models/CoreMLFallbackRegistry.h"
#include "models/ParakeetLoadFailure.h"
#include "recognition/parakeet/model/ParakeetError.h"
#include "recognition/parakeet/model/ParakeetModelInstall.h"
#include "runtimes/parakeet/ParakeetRuntimeError.h"
#include "support/LogCapture.h"
#include "support/RunTask.h"
#include "support/TempDir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <stop_token>

using namespace Qt::Literals::StringLiterals;

namespace {

using Failure = ScriptedParakeetModelRuntime::Failure;

QStringList linesWith(const LogCapture& log, const QString& prefix) {
    QStringList found = log.lines();
    found.removeIf([&](const QString& line) { return !line.startsWith(prefix); });
    return found;
}

class ParakeetContextTest : public ::testing::Test {
protected:
    QString models() const { return root.path() + u"/share/FluidAudio/Models"_s; }
    QString modelFolder() const { return models() + u"/parakeet-tdt-0.6b-v3"_s; }
    QString bundle() const { return root.path() + u"/bundle/parakeet-tdt-0.6b-v3-coreml"_s; }

    void SetUp() override { manifest = writeModelFolder(bundle()); }

    ParakeetInstallation installation(bool withBundle = true) {
        return ParakeetInstallation {files, {models(), withBundle ? std::optional<QString>(bundle()) : std::nullopt},
                                     manifest, hostedByTestRunner};
    }

    std::unique_ptr<ParakeetContext> context(bool withBundle = true) {
        return std::make_unique<ParakeetContext>(ParakeetContext::Services {
            installation(withBundle), runtime, registry,
            [this]() -> QCoro::Task<void> {
                ++jointDecisionRestores;
                QDir().mkpath(modelFolder());
                writeModelFolder(modelFolder());
                co_return;
            },
            {}});
    }

    // The load failure, or a test failure when the load succeeded.
    ParakeetLoadFailure loadFailure(ParakeetContext& engine, std::stop_token stop = {}) {
        try {
            runTask(engine.load(stop), std::chrono::seconds(30));
        } catch (const ParakeetLoadFailure& failure) {
            return failure;
        }
        ADD_FAILURE() << "the load succeeded";
        throw std::runtime_error("no failure");
    }

    static QString underlyingText(const ParakeetLoadFailure& failure) {
        QString text;
        visitError(failure.underlyingError(), [&](const std::exception& held) {
            const auto* ours = dynamic_cast<const Error*>(&held);
            text = ours ? ours->userText() : QString::fromUtf8(held.what());
        });
        return text;
    }

    TempDir root;
    FaultInjectingFileOps files;
    FakeClock clock;
    CoreMLFallbackRegistry registry {clock};
    ScriptedParakeetModelRuntime runtime;
    std::optional<ParakeetModelManifest> manifest;
    bool hostedByTestRunner = false;
    int jointDecisionRestores = 0;
};

} // namespace

TEST_F(ParakeetContextTest, theFirstInstallCopiesTheProgramsModelThroughAStagingFolder) {
    const ParakeetInstallation install = installation();
    ASSERT_FALSE(install.modelFilesExist());
    const int renamesBefore = files.count(FileOps::Op::renameNoReplace);
    EXPECT_TRUE(install.ensureModelInstalled());
    EXPECT_TRUE(install.modelFilesExist());
    // The copy arrived by one rename of a staging folder onto the target.
    EXPECT_EQ(files.count(FileOps::Op::renameNoReplace), renamesBefore + 1);
    EXPECT_EQ(QDir(models()).entryList({u"parakeet-tdt-0.6b-v3.partial-*"_s}, QDir::AllEntries | QDir::Hidden),
              QStringList());
    const int opensBefore = files.count(FileOps::Op::open);
    EXPECT_TRUE(install.ensureModelInstalled());
    // Installed already: neither the lock file nor any model file is opened.
    EXPECT_EQ(files.count(FileOps::Op::open), opensBefore);
}

TEST_F(ParakeetContextTest, theToolkitsOlderFolderIsMovedInsteadOfCopied) {
    writeModelFolder(models() + u"/parakeet-tdt-0.6b-v3-coreml"_s, "legacy");
    LogCapture log;
    EXPECT_TRUE(installation().ensureModelInstalled());
    EXPECT_TRUE(linesWith(log, u"[ParakeetContext] Migrated cache: "_s).size() == 1);
    EXPECT_FALSE(QFileInfo::exists(models() + u"/parakeet-tdt-0.6b-v3-coreml"_s));
    // The moved files, not the program's.
    EXPECT_EQ(readFileBytes(modelFolder() + u"/Encoder.mlmodelc/model.mil"_s),
              smallFileContent(u"Encoder.mlmodelc/model.mil"_s, "legacy"));
}

TEST_F(ParakeetContextTest, withoutAnyModelTheLoadFailsAsNotLoadedAndNotPersistent) {
    EXPECT_FALSE(installation(false).ensureModelInstalled());
    const std::unique_ptr<ParakeetContext> engine = context(false);
    LogCapture log;
    const ParakeetLoadFailure failure = loadFailure(*engine);
    EXPECT_FALSE(failure.isPersistent());
    EXPECT_EQ(failure.reason(), u"propagate(reason: \"cache_unverifiable\")"_s);
    EXPECT_EQ(underlyingText(failure), u"Parakeet model not loaded"_s);
    EXPECT_EQ(linesWith(log, u"[ParakeetContext] Model load failed"_s),
              QStringList {u"[ParakeetContext] Model load failed error=ParakeetError#3 class=other "
                           u"cache=unverifiable mode=cpuAndNeuralEngine decision=propagate(reason: "
                           u"\"cache_unverifiable\")"_s});
    EXPECT_TRUE(runtime.loads().empty());
    EXPECT_FALSE(engine->isLoaded());
}

TEST_F(ParakeetContextTest, aLoadSetsUpTheManagerAndAnotherLoadReleasesTheFirst) {
    ASSERT_TRUE(installation().ensureModelInstalled());
    const std::unique_ptr<ParakeetContext> engine = context();
    runTask(engine->load(), std::chrono::seconds(30));
    EXPECT_TRUE(engine->isLoaded());
    EXPECT_EQ(engine->computeMode(), ParakeetComputeUnitsMode::standard);
    ASSERT_EQ(runtime.loads().size(), 1u);
    // The standard mode hands no configuration: the toolkit's default applies.
    EXPECT_FALSE(runtime.loads().front());
    runTask(engine->load(), std::chrono::seconds(30));
    EXPECT_EQ(runtime.releases(), 1);
    runTask(engine->unload());
    EXPECT_FALSE(engine->isLoaded());
    EXPECT_EQ(runtime.releases(), 2);
    runTask(engine->unload());
    EXPECT_EQ(runtime.releases(), 2);
}

TEST_F(ParakeetContextTest, anExecutionFailureOnAnIntactCacheIsRetriedOnceOnCpuAndGpuForTheRestOfTheLaunch) {
    ASSERT_TRUE(installation().ensureModelInstalled());
    const std::unique_ptr<ParakeetContext> engine = context();
    runtime.failNextLoad(ParakeetComputeUnits::cpuAndNeuralEngine, Failure::coreMLExecution);
    LogCapture log;
    runTask(engine->load(), std::chrono::seconds(30));
    EXPECT_EQ(engine->computeMode(), ParakeetComputeUnitsMode::gpuFallback);
    const auto loads = runtime.loads();
    ASSERT_EQ(loads.size(), 2u);
    ASSERT_TRUE(loads[1]);
    EXPECT_EQ(loads[1]->computeUnits, ParakeetComputeUnits::cpuAndGPU);
    EXPECT_TRUE(loads[1]->allowLowPrecisionAccumulationOnGPU);
    EXPECT_EQ(linesWith(log, u"[ParakeetContext] Model load failed"_s),
              QStringList {u"[ParakeetContext] Model load failed error=com.apple.CoreML#0 class=coreml_execution "
                           u"cache=intact mode=cpuAndNeuralEngine decision=retryWithGPU"_s});
    EXPECT_TRUE(log.lines().contains(u"[CoreMLFallback] Parakeet loaded with cpuAndGPU compute units"_s));
    EXPECT_EQ(registry.parakeetMode(), ParakeetComputeUnitsMode::gpuFallback);
    EXPECT_TRUE(registry.summary().join(u'\n').contains(u"parakeet_fallback_active trigger=load error=com.apple.CoreML#0"_s));

    // The next load of this launch starts on the fallback; the same error
    // there is not retried.
    runtime.failNextLoad(ParakeetComputeUnits::cpuAndGPU, Failure::coreMLExecution);
    const ParakeetLoadFailure failure = loadFailure(*engine);
    EXPECT_EQ(failure.reason(), u"propagate(reason: \"cache_intact\")"_s);
    EXPECT_FALSE(failure.isPersistent());
    EXPECT_EQ(runtime.loads().size(), 3u);
}

TEST_F(ParakeetContextTest, aFailedGpuRetryIsPersistent) {
    ASSERT_TRUE(installation().ensureModelInstalled());
    const std::unique_ptr<ParakeetContext> engine = context();
    runtime.failNextLoad(ParakeetComputeUnits::cpuAndNeuralEngine, Failure::coreMLExecution);
    runtime.failNextInitialise(Failure::other);
    const ParakeetLoadFailure failure = loadFailure(*engine);
    EXPECT_TRUE(failure.isPersistent());
    EXPECT_EQ(failure.reason(), u"retryWithGPU"_s);
    EXPECT_EQ(underlyingText(failure), u"Model load failed."_s);
    EXPECT_EQ(registry.parakeetMode(), ParakeetComputeUnitsMode::standard);
}

TEST_F(ParakeetContextTest, aMissingNetworkFolderOnADamagedCacheIsReinstalledFullyHashedAndLoadedAgain) {
    ASSERT_TRUE(installation().ensureModelInstalled());
    ASSERT_TRUE(QDir(modelFolder() + u"/Decoder.mlmodelc"_s).removeRecursively());
    const std::unique_ptr<ParakeetContext> engine = context();
    LogCapture log;
    runTask(engine->load(), std::chrono::seconds(30));
    EXPECT_TRUE(engine->isLoaded());
    EXPECT_EQ(engine->computeMode(), ParakeetComputeUnitsMode::standard);
    const QStringList failed = linesWith(log, u"[ParakeetContext] Model load failed"_s);
    ASSERT_EQ(failed.size(), 1);
    EXPECT_TRUE(failed[0].contains(u" class=other cache=damaged("_s)) << failed[0].toStdString();
    EXPECT_TRUE(failed[0].endsWith(u" decision=wipeAndRebootstrap"_s));
    EXPECT_TRUE(log.lines().contains(u"[ParakeetContext] Model cache damaged — reinstalling from bundle"_s));
    // A repair hashes everything and leaves its receipt in the model folder.
    EXPECT_TRUE(QFileInfo::exists(modelFolder() + u"/.murmurscribe-parakeet-receipt.json"_s));
    EXPECT_TRUE(QFileInfo::exists(modelFolder() + u"/Decoder.mlmodelc/weights/weight.bin"_s));
}

TEST_F(ParakeetContextTest, afterAReinstallAnExecutionFailureGetsOneGpuAttempt) {
    ASSERT_TRUE(installation().ensureModelInstalled());
    ASSERT_TRUE(QDir(modelFolder() + u"/Decoder.mlmodelc"_s).removeRecursively());
    const std::unique_ptr<ParakeetContext> engine = context();
    runtime.failNextLoad(ParakeetComputeUnits::cpuAndNeuralEngine, Failure::coreMLExecution);
    runTask(engine->load(), std::chrono::seconds(30));
    EXPECT_EQ(engine->computeMode(), ParakeetComputeUnitsMode::gpuFallback);
    EXPECT_TRUE(registry.summary().join(u'\n').contains(
        u"parakeet_fallback_active trigger=load_after_rebootstrap error=com.apple.CoreML#0"_s));
}

TEST_F(ParakeetContextTest, aFolderTheGateCannotRepairIsRefusedOnceAndPersistently) {
    ASSERT_TRUE(installation().ensureModelInstalled());
    // Same size, other bytes; and a test runner lets the gate write nothing.
    writeFileBytes(modelFolder() + u"/Encoder.mlmodelc/model.mil"_s,
                   smallFileContent(u"Encoder.mlmodelc/model.mil"_s, "v2"));
    hostedByTestRunner = true;
    const std::unique_ptr<ParakeetContext> engine = context();
    LogCapture log;
    const ParakeetLoadFailure failure = loadFailure(*engine);
    EXPECT_TRUE(failure.isPersistent());
    EXPECT_EQ(failure.reason(), u"model_integrity_refused"_s);
    EXPECT_TRUE(runtime.loads().empty());
    EXPECT_TRUE(linesWith(log, u"[ParakeetContext] Model load failed"_s).isEmpty());
}

TEST_F(ParakeetContextTest, underATestRunnerTheRepairNeverTouchesTheModelFolder) {
    ASSERT_TRUE(installation().ensureModelInstalled());
    hostedByTestRunner = true;
    const QByteArray before = readFileBytes(modelFolder() + u"/Encoder.mlmodelc/model.mil"_s);
    LogCapture log;
    try {
        installation().repairFromBundle();
        FAIL() << "the repair ran";
    } catch (const ParakeetModelInstallError& error) {
        EXPECT_EQ(error.kind(), ParakeetModelInstallError::Kind::stagedCopyIncomplete);
        EXPECT_EQ(error.userText(), u"bundled model is incomplete"_s);
    }
    EXPECT_TRUE(log.lines().contains(u"[ParakeetContext] hosting XCTest — not repairing the real model folder"_s));
    EXPECT_EQ(readFileBytes(modelFolder() + u"/Encoder.mlmodelc/model.mil"_s), before);
}

TEST_F(ParakeetContextTest, aCancelledLoadIsNotExaminedNorRetried) {
    ASSERT_TRUE(installation().ensureModelInstalled());
    const std::unique_ptr<ParakeetContext> engine = context();
    runtime.failNextLoad(ParakeetComputeUnits::cpuAndNeuralEngine, Failure::coreMLExecution);
    std::stop_source stop;
    stop.request_stop();
    LogCapture log;
    const ParakeetLoadFailure failure = loadFailure(*engine, stop.get_token());
    EXPECT_EQ(failure.reason(), u"propagate(reason: \"cancelled\")"_s);
    EXPECT_FALSE(failure.isPersistent());
    const QStringList failed = linesWith(log, u"[ParakeetContext] Model load failed"_s);
    ASSERT_EQ(failed.size(), 1);
    EXPECT_TRUE(failed[0].contains(u" cache=unverifiable "_s));
    EXPECT_EQ(runtime.loads().size(), 1u);
}

TEST_F(ParakeetContextTest, aMissingJointDecisionNetworkIsRestoredBeforeTheLoad) {
    ASSERT_TRUE(installation().ensureModelInstalled());
    ASSERT_TRUE(QDir(modelFolder() + u"/JointDecisionv3.mlmodelc"_s).removeRecursively());
    const std::unique_ptr<ParakeetContext> engine = context();
    EXPECT_FALSE(engine->jointDecisionV3Present());
    runTask(engine->load(), std::chrono::seconds(30));
    EXPECT_EQ(jointDecisionRestores, 1);
    EXPECT_TRUE(engine->jointDecisionV3Present());
    EXPECT_TRUE(engine->isLoaded());
}

TEST_F(ParakeetContextTest, withoutARuntimeEveryLoadFailsAtOnceTheSameWayAndTouchesNothing) {
    ASSERT_TRUE(installation().ensureModelInstalled());
    ASSERT_TRUE(QDir(modelFolder() + u"/JointDecisionv3.mlmodelc"_s).removeRecursively());
    runtime.setAvailable(false);
    const std::unique_ptr<ParakeetContext> engine = context();
    LogCapture log;
    const int opensBefore = files.count(FileOps::Op::open);
    for (int attempt = 0; attempt < 3; ++attempt) {
        const ParakeetLoadFailure failure = loadFailure(*engine);
        EXPECT_TRUE(failure.isPersistent());
        EXPECT_EQ(failure.reason(), u"runtime_unavailable"_s);
        visitError(failure.underlyingError(), [](const std::exception& held) {
            const auto* runtimeError = dynamic_cast<const ParakeetRuntimeError*>(&held);
            ASSERT_TRUE(runtimeError);
            EXPECT_EQ(runtimeError->kind(), ParakeetRuntimeError::Kind::runtimeUnavailable);
        });
    }
    // Logged once per process at most (an earlier test may have logged it).
    EXPECT_LE(linesWith(log, u"[ParakeetContext] The Parakeet speech runtime is not available"_s).size(), 1);
    EXPECT_EQ(jointDecisionRestores, 0);
    EXPECT_TRUE(runtime.loads().empty());
    EXPECT_EQ(files.count(FileOps::Op::open), opensBefore);
}
