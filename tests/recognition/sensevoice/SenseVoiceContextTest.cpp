/*
 * Drives the SenseVoice engine through loads, releases and queued requests over scripted MLX and
 * model libraries, and judges it by its log lines, the settings and what the scripts recorded. The
 * tests follow a load in its order: is the library there, is the install intact, what does the
 * crash breaker say about the device, and then one MLX scope for the work on the weights. Engines
 * made by makeContext share the fixture's settings and process state, so the failure count, the
 * sentinel and the stale-error flag outlive an engine and reach the next one.
 */
#include "SenseVoiceFixture.h"

#include "core/CancelledError.h"
#include "core/Redaction.h"
#include "runtimes/mlx/MlxError.h"
#include "support/SpinUntil.h"

#include <QDir>
#include <QFile>

#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace {

using Variant = EngineModelChecks::SenseVoiceVariant;

// Adds to the shared fixture a fixed starting memory figure and two recorders that note, call by
// call, whether the sentinel was set.
class SenseVoiceContextLoad : public SenseVoiceFixture {
protected:
    // Expected log lines are worked out from this figure: a test that raises it to 130 during the
    // load expects "delta: +30 MB".
    void SetUp() override { memory.residentMB = 100; }

    // Whether the sentinel stood in the settings during each call into MLX.
    void watchSentinel() {
        // The hook belongs to the fixture's own scripted runtime; a test that passes another one
        // to makeContext records nothing here.
        mlx.setInsideScope([this](int) { sentinelInsideScope.push_back(sentinelStands()); });
        runtime.setInsideCall([this] { sentinelInsideModel.push_back(sentinelStands()); });
    }
    bool sentinelStands() const { return settings.values().contains(senseVoiceKeys().flag); }

    // One entry is added for each hooked call, so a test can compare the whole list with a list of
    // true values and notice a single call that ran without the sentinel.
    std::vector<bool> sentinelInsideScope;
    std::vector<bool> sentinelInsideModel;
};

// The sentinel's owner entry is compared as text, so the process id is given in decimal.
QString sentinelPid() {
    return QString::number(::getpid());
}

} // namespace

// The byte counts are spelled out instead of taken from the engine, so a changed size shows up
// here. They add up as 468101574 + 11203 + 517 + 377341 = 468490635.
TEST_F(SenseVoiceContextLoad, requiredFilesAddUpToTheSizeTheDownloadChecks) {
    const std::vector<SenseVoiceContext::ModelFile> expected {
        {u"model.safetensors"_s, 468101574},
        {u"am.mvn"_s, 11203},
        {u"config.json"_s, 517},
        {u"chn_jpn_yue_eng_ko_spectok.bpe.model"_s, 377341},
    };
    EXPECT_EQ(SenseVoiceContext::requiredFiles(), expected);
    qint64 sum = 0;
    for (const SenseVoiceContext::ModelFile& file : SenseVoiceContext::requiredFiles())
        sum += file.byteCount;
    EXPECT_EQ(sum, SenseVoiceContext::expectedInstalledByteCount());
    EXPECT_EQ(SenseVoiceContext::expectedInstalledByteCount(), 468490635);
}

TEST_F(SenseVoiceContextLoad, loadsAnIntactFp16ModelAndLogsItsFigures) {
    SenseVoiceModelFolder::write(modelFolder());
    // The load takes 1.25 s and leaves 30 MB more resident.
    runtime.setInsideCall([this] {
        // The hook can run for more than one library call. Once a model is live or evaluated it
        // does nothing, so later calls cannot move the clock on and spoil the expected 1.25 s.
        if (runtime.liveModels() == 0 && runtime.evaluations() == 0) {
            clock.setMonotonicSeconds(clock.monotonicSeconds() + 1.25);
            memory.residentMB = 130;
        }
    });
    const auto engine = makeContext();
    // The stored precision is known before any load, from the files alone.
    EXPECT_EQ(engine->isModelInstalled(modelFolder()), Variant::fp16);
    runTask(engine->load());

    EXPECT_TRUE(engine->isLoaded());
    EXPECT_EQ(engine->inferenceDevice(), MlxDevice::cpu);
    const QStringList expected {
        u"[SenseVoiceContext] Loading SenseVoice Small (MLX) from "_s + redactedPath(modelFolder()),
        u"[SenseVoiceContext] RSS before load: 100 MB"_s,
        u"[SenseVoiceContext] MLX device: CPU"_s,
        u"[SenseVoice] weights on disk=fp16 compute=fp32 gpu_family=none"_s,
        u"[SenseVoiceContext] Model loaded in 1.25s"_s,
        u"[SenseVoiceContext] RSS after load: 130 MB (delta: +30 MB)"_s,
    };
    QStringList lines = log.lines();
    // The prefix has no closing bracket on purpose: it keeps both the "[SenseVoiceContext]" and
    // the "[SenseVoice]" lines, whose order relative to each other is part of the check.
    lines.removeIf([](const QString& line) { return !line.startsWith(u"[SenseVoice"_s); });
    EXPECT_EQ(lines, expected);
    EXPECT_EQ(runtime.evaluations(), 1);
    EXPECT_FALSE(hasSentinel());
    // No value at all is expected, not a zero: a load that went well writes no failure count.
    EXPECT_EQ(failCount(), std::nullopt);
}

// The device follows the breaker and the GPU; bf16 only on family 9 or
// newer and not when fp32 is forced. Every floating weight ends in the
// compute precision (fp16 by way of fp32), integer weights stay. The
// loader is told whether fp32 is forced.
TEST_F(SenseVoiceContextLoad, choosesDeviceAndPrecisionByGPUFamilyBreakerAndSetting) {
    // The field floatPath lists the types a floating weight passes through, from the stored one to
    // the compute precision. {float16, float32, bfloat16} therefore stands for two conversions,
    // and a single entry for none.
    struct Case {
        const char* name;
        std::optional<int> family;
        bool forceFloat32;
        qint64 failCount;
        bool fp32Weights;
        QString deviceLine;
        QString precisionLine;
        std::vector<MlxDType> floatPath;
    };
    using D = MlxDType;
    // The last two rows mark the breaker's step: with family 9 and a count of 2 the load stays on
    // the GPU in bf16, while a count of 3 moves it to the CPU in fp32. The precision line still
    // names family 9 then, because it reports the GPU present and not the device chosen.
    const Case cases[] = {
        {"no GPU", std::nullopt, false, 0, false, u"CPU"_s, u"weights on disk=fp16 compute=fp32 gpu_family=none"_s,
         {D::float16, D::float32}},
        {"family 8", 8, false, 0, false, u"GPU"_s, u"weights on disk=fp16 compute=fp32 gpu_family=8"_s,
         {D::float16, D::float32}},
        {"family 9", 9, false, 0, false, u"GPU"_s, u"weights on disk=fp16 compute=bf16 gpu_family=9"_s,
         {D::float16, D::float32, D::bfloat16}},
        {"family 10 fp32 weights", 10, false, 0, true, u"GPU"_s, u"weights on disk=fp32 compute=bf16 gpu_family=10"_s,
         {D::float32, D::bfloat16}},
        {"family 9 forced fp32", 9, true, 0, false, u"GPU"_s,
         u"weights on disk=fp16 compute=fp32 gpu_family=9 (senseVoiceForceFloat32)"_s, {D::float16, D::float32}},
        {"fp32 weights on the CPU", std::nullopt, false, 0, true, u"CPU"_s,
         u"weights on disk=fp32 compute=fp32 gpu_family=none"_s, {D::float32}},
        {"forced without a GPU", std::nullopt, true, 0, false, u"CPU"_s,
         u"weights on disk=fp16 compute=fp32 gpu_family=none (senseVoiceForceFloat32)"_s, {D::float16, D::float32}},
        {"two failures keep the GPU", 9, false, 2, false, u"GPU"_s,
         u"weights on disk=fp16 compute=bf16 gpu_family=9"_s, {D::float16, D::float32, D::bfloat16}},
        {"three failures take the CPU", 9, false, 3, false, u"CPU"_s,
         u"weights on disk=fp16 compute=fp32 gpu_family=9"_s, {D::float16, D::float32}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir folderRoot;
        // Settings, store, breaker and both scripted libraries are new for each case, because a
        // seeded count or a recorded conversion would otherwise carry over into the next row.
        FakeSettingsStore caseSettings;
        ModelStore caseStore {files, caseSettings, {folderRoot.path() + u"/share"_s, folderRoot.path() + u"/home"_s}};
        StoreEngineModelChecks caseChecks {caseStore};
        DeviceMemoryUtil caseBreaker {caseSettings, clock,
                                      DeviceMemoryUtil::Environment {[](qint64) { return false; },
                                                                     [](qint64, double) { return false; },
                                                                     QString::fromLatin1(kVersion)}};
        ScriptedMlxRuntime caseMlx;
        caseMlx.setGPU(c.family);
        ScriptedSenseVoiceRuntime caseRuntime;
        // The folder has to lie where caseStore looks, under this case's own share directory and
        // not under the fixture's.
        SenseVoiceModelFolder::write(folderRoot.path() + u"/share/Murmurscribe/Models/SenseVoiceSmallONNX"_s,
                                     c.fp32Weights);
        if (c.forceFloat32)
            caseSettings.seed(u"senseVoiceForceFloat32"_s, true);
        if (c.failCount > 0) {
            caseSettings.seed(senseVoiceKeys().failCount, c.failCount);
            // The probe entries say that this version was probed just now. Without them a re-probe
            // could fall due and lower the seeded count, and the row with three failures would no
            // longer test the CPU.
            caseSettings.seed(DeviceMemoryUtil::senseVoiceMLXProbeVersionKey(), QString::fromLatin1(kVersion));
            caseSettings.seed(DeviceMemoryUtil::senseVoiceMLXProbeDateKey(),
                              clock.nowSeconds() - StoredJson::kReferenceDateOffset);
        }
        // The log belongs to the fixture, and lines of an earlier row could satisfy the contains
        // checks below.
        log.clear();
        SenseVoiceContext engine(SenseVoiceContext::Services {caseRuntime, caseMlx, caseChecks, caseBreaker,
                                                              caseSettings, memory, clock, process});
        runTask(engine.load());

        EXPECT_TRUE(log.contains(u"[SenseVoiceContext] MLX device: "_s + c.deviceLine));
        EXPECT_TRUE(log.contains(u"[SenseVoice] "_s + c.precisionLine)) << log.lines().join(u'\n').toStdString();
        const MlxDevice device = c.deviceLine == u"GPU"_s ? MlxDevice::gpu : MlxDevice::cpu;
        EXPECT_EQ(engine.inferenceDevice(), device);
        // A whole load takes a single MLX scope, and that scope must name the same device as the
        // log line and the engine.
        ASSERT_EQ(caseMlx.scopeCalls().size(), 1u);
        EXPECT_EQ(caseMlx.scopeCalls().front().device, device);

        const D compute = c.floatPath.back();
        for (const SenseVoiceParameter& parameter : caseRuntime.lastParameters()) {
            SCOPED_TRACE(parameter.name.toStdString());
            EXPECT_EQ(parameter.dtype, isFloatingPoint(parameter.dtype) ? compute : D::int32);
            // The path starts with the stored type and grows by one entry per recorded conversion
            // of this tensor. For fp16 weights on family 9 it becomes float16, then float32, then
            // bfloat16.
            std::vector<D> path {c.floatPath.front()};
            for (const ScriptedSenseVoiceRuntime::Conversion& conversion : caseRuntime.conversions()) {
                if (conversion.name == parameter.name) {
                    // Each conversion must pick up where the one before it ended, so a step that
                    // starts again from the stored type is noticed.
                    EXPECT_EQ(conversion.from, path.back());
                    path.push_back(conversion.to);
                }
            }
            if (parameter.dtype == D::int32) {
                // Just the starting entry is left, which means that no conversion was recorded for
                // the integer tensor.
                EXPECT_EQ(path.size(), 1u);
            } else {
                EXPECT_EQ(path, c.floatPath);
            }
        }
        // The weights are evaluated once, however many conversions were set up before.
        EXPECT_EQ(caseRuntime.evaluations(), 1);
        // A runtime whose folder holds a choice of stored precision hears
        // the setting itself, GPU or not.
        EXPECT_EQ(caseRuntime.loadOptions(), (std::vector<SenseVoiceLoadOptions> {{.forceFloat32 = c.forceFloat32}}));
    }
}

TEST_F(SenseVoiceContextLoad, aModelWithBf16WeightsIsConvertedDirectly) {
    // Two tensors with different stored types share one file. Its total size is the one of fp32
    // weights, which lets the folder pass as an install although its header says something else.
    SenseVoiceModelFolder::writeSafetensors(modelFolder() + u"/model.safetensors"_s,
                                            {{u"a.weight"_s, u"BF16"_s, {4}}, {u"b.weight"_s, u"F16"_s, {4}}},
                                            u"F32"_s, SenseVoiceModelFolder::kFp32WeightBytes);
    SenseVoiceModelFolder::writeAuxiliaryFiles(modelFolder());
    // Family 8 computes in fp32, so a bf16 tensor has to change type; on family 9 the target would
    // be bf16 itself.
    mlx.setGPU(8);
    const auto engine = makeContext();
    runTask(engine->load());
    using C = ScriptedSenseVoiceRuntime::Conversion;
    // Each tensor is converted once and from its own stored type, so the choice is made per tensor
    // and not for the whole file.
    const std::vector<C> expected {{u"a.weight"_s, MlxDType::bfloat16, MlxDType::float32},
                                   {u"b.weight"_s, MlxDType::float16, MlxDType::float32}};
    EXPECT_EQ(runtime.conversions(), expected);
}

TEST_F(SenseVoiceContextLoad, aHardDisabledBreakerRefusesAfterTheDeviceLine) {
    struct Case {
        const char* name;
        std::optional<int> family;
        qint64 count;
    };
    // A count of 4 is the first that refuses the load, one above the 3 that merely moves it to the
    // CPU. The row with 11 shows that the refusal holds for larger counts too.
    for (const Case& c : {Case {"GPU", 9, 4}, Case {"no GPU", std::nullopt, 4}, Case {"far past it", 9, 11}}) {
        SCOPED_TRACE(c.name);
        SenseVoiceModelFolder::write(modelFolder());
        mlx.setGPU(c.family);
        seedFailCount(c.count);
        log.clear();
        const auto engine = makeContext();
        const SenseVoiceError error = errorOf<SenseVoiceError>(engine->load());
        EXPECT_EQ(error.kind(), SenseVoiceError::Kind::backendDisabled);
        EXPECT_EQ(error.code(), u"backend_disabled"_s);
        EXPECT_FALSE(error.userText().isEmpty());
        const QStringList lines = linesStartingWith(log, u"[SenseVoiceContext] "_s);
        ASSERT_GE(lines.size(), 2);
        // The device line reads CPU even with a family 9 GPU present, and the refusal must come
        // directly after it as the last line.
        EXPECT_EQ(lines.at(lines.size() - 2), u"[SenseVoiceContext] MLX device: CPU"_s);
        EXPECT_EQ(lines.back(),
                  u"[SenseVoiceContext] Backend hard-disabled by crash breaker — skipping model load"_s);
        EXPECT_FALSE(engine->isLoaded());
        EXPECT_EQ(runtime.loadAttempts(), 0);
        EXPECT_TRUE(mlx.scopeCalls().empty());
        // A refused load is not a new failure: the count stays as seeded, so repeated attempts do
        // not push it higher.
        EXPECT_EQ(failCount(), c.count);
    }
}

// A re-probe after an update gives the GPU another chance: the count drops
// to 2 and the load goes ahead on the GPU.
TEST_F(SenseVoiceContextLoad, aReprobeAfterAnUpdateLoadsOnTheGPUAgain) {
    SenseVoiceModelFolder::write(modelFolder());
    mlx.setGPU(9);
    // Seeding the count alone leaves the engine disabled, as the next test shows; the older
    // version stored on the following line is what makes the re-probe due.
    seedFailCount(4);
    settings.seed(DeviceMemoryUtil::senseVoiceMLXProbeVersionKey(), u"2.2.9"_s);
    const auto engine = makeContext();
    runTask(engine->load());
    EXPECT_EQ(engine->inferenceDevice(), MlxDevice::gpu);
    // The drop from 4 to 2 goes below the limit of 3, which is why the GPU is used again and not
    // just the CPU.
    EXPECT_EQ(failCount(), 2);
}

// Without a GPU the breaker is still asked, so its re-probe brings a
// hard-disabled engine back, on the CPU.
TEST_F(SenseVoiceContextLoad, aReprobeBringsAHardDisabledEngineBackWithoutAGPU) {
    SenseVoiceModelFolder::write(modelFolder());
    seedFailCount(4);
    const auto engine = makeContext();
    // The first attempt must be refused, or the success further down would prove nothing about the
    // re-probe.
    EXPECT_THROW(runTask(engine->load()), SenseVoiceError);
    settings.seed(DeviceMemoryUtil::senseVoiceMLXProbeVersionKey(), u"2.2.9"_s);
    // The same engine object loads after its refusal, so the breaker is asked on every load and
    // its answer is not kept.
    runTask(engine->load());
    EXPECT_TRUE(engine->isLoaded());
    EXPECT_EQ(engine->inferenceDevice(), MlxDevice::cpu);
    EXPECT_EQ(failCount(), 2);
}

// The turn passes to a queued request whose resumption is still to come when
// the engine goes: that request ends as cancelled instead of running on.
TEST_F(SenseVoiceContextLoad, aRequestHandedTheTurnOfADestroyedEngineEndsCancelled) {
    SenseVoiceModelFolder::write(modelFolder());
    {
        // Gone the moment the release hands its turn on. Should the next
        // request already have handed its job to the worker, the job is held
        // until then, so its result cannot come first.
        auto engine = makeContext();
        runTask(engine->load());
        // The release takes the turn first and the load queues behind it; the order in which the
        // two are started matters here.
        QCoro::Task<void> releasing = engine->release();
        runtime.holdLoads(true);
        QCoro::Task<void> reloading = engine->load();
        // The continuation runs as soon as the release has finished, and the engine is destroyed
        // inside it while the queued load is still pending.
        runTask(releasing.then([this, &engine] {
            runtime.holdLoads(false);
            engine.reset();
        }));
        EXPECT_THROW(runTask(std::move(reloading)), CancelledError);
    }
    {
        // Gone while the next request's job waits on the worker.
        auto engine = makeContext();
        runTask(engine->load());
        QCoro::Task<void> releasing = engine->release();
        // The job is held on the worker until the engine is about to go, so
        // its result can only arrive afterwards, on the event loop.
        runtime.holdLoads(true);
        QCoro::Task<void> reloading = engine->load();
        runTask(std::move(releasing));
        // A held load proves that the job has reached the worker. Without this wait the engine
        // could go earlier and the block would repeat the case above.
        ASSERT_TRUE(spinUntil([&] { return runtime.heldLoads() == 1; }));
        runtime.holdLoads(false);
        engine.reset();
        // The library may well finish its work, but the caller is told of the cancellation and
        // does not get a result from an engine that is gone.
        EXPECT_THROW(runTask(std::move(reloading)), CancelledError);
    }
}

// Anything short of an intact install fails before a line is logged and
// before the library is asked.
TEST_F(SenseVoiceContextLoad, refusesEveryIncompleteInstallAsNotLoaded) {
    struct Case {
        const char* name;
        std::function<void(const QString& folder)> damage;
    };
    // The rows fall into groups: wrong sizes, where one byte less is enough (516 for 517); missing
    // files; something other than a regular file under the right name; and attributes that cannot
    // be read. All of them must look the same to the caller.
    const Case cases[] = {
        {"no model", [](const QString& folder) { QDir(folder).removeRecursively(); }},
        {"config.json of 516 bytes", [](const QString& folder) { QFile::resize(folder + u"/config.json"_s, 516); }},
        {"weights one byte short",
         [](const QString& folder) { QFile::resize(folder + u"/model.safetensors"_s, 468101573); }},
        {"empty weights", [](const QString& folder) { QFile::resize(folder + u"/model.safetensors"_s, 0); }},
        {"weights missing", [](const QString& folder) { QFile::remove(folder + u"/model.safetensors"_s); }},
        {"a directory for am.mvn",
         [](const QString& folder) {
             QFile::remove(folder + u"/am.mvn"_s);
             QDir().mkpath(folder + u"/am.mvn"_s);
         }},
        {"a directory for the weights",
         [](const QString& folder) {
             QFile::remove(folder + u"/model.safetensors"_s);
             QDir().mkpath(folder + u"/model.safetensors"_s);
         }},
        {"a link loop for config.json",
         [](const QString& folder) {
             QFile::remove(folder + u"/config.json"_s);
             // The two links point at each other, config.json to loop-b and back, so following
             // them does not end. The targets are relative and resolve inside the model folder.
             EXPECT_EQ(::symlink("loop-b", QFile::encodeName(folder + u"/config.json"_s).constData()), 0);
             EXPECT_EQ(::symlink("config.json", QFile::encodeName(folder + u"/loop-b"_s).constData()), 0);
         }},
        {"a link loop for the weights",
         [](const QString& folder) {
             QFile::remove(folder + u"/model.safetensors"_s);
             const QByteArray weights = QFile::encodeName(folder + u"/model.safetensors"_s);
             EXPECT_EQ(::symlink("model.safetensors", weights.constData()), 0);
         }},
        {"a link to an intact tokenizer",
         [](const QString& folder) {
             // The linked file has the right bytes and the right size. The refusal therefore comes
             // from the link itself, not from what it leads to.
             const QString real = folder + u"/../tokenizer.bpe"_s;
             QFile::rename(folder + u"/chn_jpn_yue_eng_ko_spectok.bpe.model"_s, real);
             QFile::link(real, folder + u"/chn_jpn_yue_eng_ko_spectok.bpe.model"_s);
         }},
        {"the model folder is a link to an intact model",
         [](const QString& folder) {
             const QString real = folder + u"-real"_s;
             // After the rename everything is complete behind the link, so this row tests the
             // folder entry alone.
             QFile::rename(folder, real);
             QFile::link(real, folder);
         }},
        {"the weights' attributes cannot be read", [this](const QString& folder) {
             // The file is intact on disk and just asking about it fails, which must count as not
             // installed and not surface as a different error.
             files.failPath(FileOps::Op::lstat, folder + u"/model.safetensors"_s, EACCES, 100);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The whole models folder goes, not just the model, because some rows leave things beside
        // it, such as tokenizer.bpe.
        QDir(storeModels()).removeRecursively();
        QDir(storeModels() + u"/SenseVoiceSmallONNX-real"_s).removeRecursively();
        // The injected lstat error would otherwise still apply to the folder written for the next
        // row.
        files.clearFaults();
        SenseVoiceModelFolder::write(modelFolder());
        c.damage(modelFolder());
        log.clear();
        const auto engine = makeContext();
        // The install check and the load must agree: what the first reports as absent, the second
        // refuses.
        EXPECT_EQ(engine->isModelInstalled(modelFolder()), std::nullopt);
        const SenseVoiceError error = errorOf<SenseVoiceError>(engine->load());
        EXPECT_EQ(error.kind(), SenseVoiceError::Kind::modelNotLoaded);
        EXPECT_EQ(error.userText(), u"SenseVoice model not loaded"_s);
        EXPECT_TRUE(log.lines().isEmpty()) << log.lines().join(u'\n').toStdString();
        EXPECT_EQ(runtime.loadAttempts(), 0);
        EXPECT_FALSE(hasSentinel());
        EXPECT_EQ(failCount(), std::nullopt);
    }
}

TEST_F(SenseVoiceContextLoad, takesTheEarlierEditionsModelOnlyWhileItIsNotIgnored) {
    const QString legacyFolder = legacyModels() + u"/SenseVoiceSmallONNX"_s;
    SenseVoiceModelFolder::write(legacyFolder);
    // Nothing has been written to the store's own folder yet, so the engine falls back to the
    // earlier edition's folder.
    const auto engine = makeContext();
    EXPECT_EQ(engine->modelDirectory(), legacyModels());
    runTask(engine->load());
    EXPECT_TRUE(
        log.contains(u"[SenseVoiceContext] Loading SenseVoice Small (MLX) from "_s + redactedPath(legacyFolder)));
    runTask(engine->release());

    // The list also names another model, so the entry for this one has to be found among others.
    // The legacy files stay on disk untouched.
    settings.seed(u"ignoredLegacyContainerModels"_s, QStringList {u"virevid:small"_s, u"sensevoice"_s});
    EXPECT_EQ(engine->modelDirectory(), storeModels());
    EXPECT_EQ(engine->isModelInstalled(engine->modelDirectory() + u"/SenseVoiceSmallONNX"_s), std::nullopt);
    EXPECT_EQ(errorOf<SenseVoiceError>(engine->load()).kind(), SenseVoiceError::Kind::modelNotLoaded);

    // A folder in the store wins even when it is not complete.
    settings.remove(u"ignoredLegacyContainerModels"_s);
    // The legacy model is intact and no longer ignored at this point, so the empty folder in the
    // store is what turns the answer.
    QDir().mkpath(modelFolder());
    EXPECT_EQ(engine->modelDirectory(), storeModels());
}

// Files of the exact sizes that the library still cannot use: its own error
// comes through, and it counts as no MLX failure.
TEST_F(SenseVoiceContextLoad, passesTheLoadersErrorOnForFilesItCannotUse) {
    // Opening for reading and writing does not truncate the file. The damage replaces the first
    // bytes while the size stays exact, which the install check needs in order to pass.
    const auto overwrite = [](const QString& path, const QByteArray& bytes) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_EQ(file.write(bytes), bytes.size());
    };
    // A safetensors file begins with the length of its JSON header as eight little-endian bytes.
    // The value 16 becomes one byte 0x10 and seven zeros, and 1 << 40 announces a header of a
    // tebibyte, far beyond the file's end.
    const auto littleEndian = [](quint64 value) {
        QByteArray bytes(8, '\0');
        for (int i = 0; i < 8; ++i)
            bytes[i] = static_cast<char>((value >> (8 * i)) & 0xff);
        return bytes;
    };
    struct Case {
        const char* name;
        std::function<void(const QString& folder)> damage;
        MlxLoaderError::Kind kind;
    };
    const Case cases[] = {
        {"a header longer than the file",
         [&](const QString& folder) { overwrite(folder + u"/model.safetensors"_s, littleEndian(1ull << 40)); },
         MlxLoaderError::Kind::unreadableModel},
        {"a header that is not JSON",
         [&](const QString& folder) {
             // The text is exactly 16 bytes long, so the length is honest and just the parsing can
             // fail.
             overwrite(folder + u"/model.safetensors"_s, littleEndian(16) + "not json at all!");
         },
         MlxLoaderError::Kind::unreadableModel},
        {"a zeroed header",
         [&](const QString& folder) { overwrite(folder + u"/model.safetensors"_s, QByteArray(64, '\0')); },
         MlxLoaderError::Kind::unreadableModel},
        {"tensor data past the end of the file",
         [](const QString& folder) {
             // The file is first written 4096 bytes too long, with a header that describes that
             // data, and then cut to the exact size. The header stays well-formed, but the last
             // tensor data it promises is missing.
             SenseVoiceModelFolder::writeSafetensors(folder + u"/model.safetensors"_s,
                                                     SenseVoiceModelFolder::standardTensors(u"F16"_s), u"F16"_s,
                                                     468101574 + 4096);
             QFile::resize(folder + u"/model.safetensors"_s, 468101574);
         },
         MlxLoaderError::Kind::unreadableModel},
        {"an unknown dtype",
         [](const QString& folder) {
             SenseVoiceModelFolder::writeSafetensors(folder + u"/model.safetensors"_s, {{u"q.weight"_s, u"U8"_s, {8}}},
                                                     u"F16"_s, 468101574);
         },
         MlxLoaderError::Kind::unreadableModel},
        {"a configuration that is not JSON",
         [](const QString& folder) {
             // The text is not JSON but still fills 517 bytes, so the size check lets it through
             // to the loader.
             SenseVoiceModelFolder::writeFileOfSize(folder + u"/config.json"_s, "model_type = sensevoice", 517);
         },
         MlxLoaderError::Kind::invalidConfiguration},
    };
    mlx.setGPU(9);
    watchSentinel();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(modelFolder()).removeRecursively();
        SenseVoiceModelFolder::write(modelFolder());
        c.damage(modelFolder());
        const auto engine = makeContext();
        // The check goes by the files' sizes and accepts each of these folders. Were it to refuse
        // one, the load would stop before the library and the row would test the wrong thing.
        ASSERT_EQ(engine->isModelInstalled(modelFolder()), Variant::fp16);
        const MlxLoaderError error = errorOf<MlxLoaderError>(engine->load());
        EXPECT_EQ(error.kind(), c.kind);
        EXPECT_FALSE(engine->isLoaded());
        EXPECT_EQ(failCount(), std::nullopt);
        EXPECT_FALSE(hasSentinel());
        // No stream error is expected to be waiting after a bad file, so the next GPU operation
        // has nothing to drain.
        EXPECT_FALSE(process.hasStaleMLXError());
    }
    // The recorder is not reset between rows, so the list holds one entry per row: each load
    // entered one scope, with the sentinel set.
    EXPECT_EQ(sentinelInsideScope, std::vector<bool>(std::size(cases), true));
}

TEST_F(SenseVoiceContextLoad, aScriptedLoaderErrorIsNeitherCountedNorDrained) {
    SenseVoiceModelFolder::write(modelFolder());
    mlx.setGPU(9);
    // Just the next load fails; the second load below runs normally and shows what the failure
    // left behind.
    runtime.failNextLoad(std::make_exception_ptr(MlxLoaderError::invalidConfiguration(u"unknown model_type"_s)));
    const auto engine = makeContext();
    EXPECT_EQ(errorOf<MlxLoaderError>(engine->load()).kind(), MlxLoaderError::Kind::invalidConfiguration);
    EXPECT_EQ(failCount(), std::nullopt);
    EXPECT_FALSE(process.hasStaleMLXError());
    runTask(engine->load());
    // Had the error marked the stream as stale, this GPU load would have probed it before
    // starting.
    EXPECT_TRUE(mlx.probes().empty());
    EXPECT_TRUE(linesStartingWith(log, u"[SenseVoiceContext] stale MLX"_s).isEmpty());
}

// One MLX failure is counted once; the next operation on the GPU drains the
// stream first, logging what the probe found, and goes ahead whatever it
// found.
TEST_F(SenseVoiceContextLoad, anMLXErrorIsCountedOnceAndDrainedBeforeTheNextGPUOperation) {
    // The field queued says whether the failing call also leaves its error in the stream, and
    // furtherQueued how many more are added before the next load. The field probes lists the
    // values the probes are expected to carry, in order.
    struct Case {
        const char* name;
        bool queued;
        int furtherQueued;
        std::vector<int> probes;
        QStringList drainLines;
    };
    // An empty stream needs one probe, and one waiting error needs two: the first consumes it, the
    // second finds nothing. With two errors the drain ends after two probes without a "clean"
    // line, and the load still goes ahead.
    const Case cases[] = {
        {"healthy stream", false, 0, {1}, {u"[SenseVoiceContext] stale MLX stream error drain: clean on attempt 1"_s}},
        {"the error queued", true, 0, {1, 2},
         {u"[SenseVoiceContext] stale MLX stream error drain: attempt 1 consumed Metal command buffer failed"_s,
          u"[SenseVoiceContext] stale MLX stream error drain: clean on attempt 2"_s}},
        {"two errors queued", true, 1, {1, 2},
         {u"[SenseVoiceContext] stale MLX stream error drain: attempt 1 consumed Metal command buffer failed"_s}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Loads do not reset the failure count, so the count of the row before has to be removed
        // or the expected 1 would become 2.
        settings.remove(senseVoiceKeys().failCount);
        ScriptedMlxRuntime gpu;
        gpu.setGPU(9);
        // The first scope call is the one made by the load below. A fresh runtime per row makes
        // that number hold each time.
        gpu.failScopeCall(1, u"Metal command buffer failed"_s, c.queued);
        SenseVoiceModelFolder::write(modelFolder());
        log.clear();
        const auto engine = makeContext(runtime, gpu);

        const SenseVoiceError error = errorOf<SenseVoiceError>(engine->load());
        EXPECT_EQ(error.kind(), SenseVoiceError::Kind::transcriptionFailed);
        EXPECT_EQ(error.userText(), u"SenseVoice transcription failed: MLX error: Metal command buffer failed"_s);
        EXPECT_EQ(failCount(), 1);
        EXPECT_TRUE(log.contains(
            u"DeviceMemoryUtil: SenseVoice MLX error survived (failCount=1): Metal command buffer failed"_s));
        EXPECT_TRUE(process.hasStaleMLXError());
        EXPECT_FALSE(hasSentinel());
        // The failing load does not probe the stream itself; it just leaves the flag for the next
        // operation on the GPU.
        EXPECT_TRUE(gpu.probes().empty());

        if (c.furtherQueued > 0)
            gpu.queueStreamErrors(gpu.queuedErrors() + c.furtherQueued, u"Metal command buffer failed"_s);
        runTask(engine->load());
        EXPECT_EQ(gpu.probes(), c.probes);
        EXPECT_EQ(linesStartingWith(log, u"[SenseVoiceContext] stale MLX"_s), c.drainLines);
        EXPECT_TRUE(engine->isLoaded());
        EXPECT_FALSE(process.hasStaleMLXError());
        // A load records no success; the count stays until a transcription.
        EXPECT_EQ(failCount(), 1);

        // Drained once: the operation after that probes nothing.
        runTask(engine->load());
        // The probe list has not grown since the load before, as the flag was cleared by the
        // drain.
        EXPECT_EQ(gpu.probes(), c.probes);
    }
}

TEST_F(SenseVoiceContextLoad, theDrainWaitsForTheGPUAndIsSharedAcrossEngines) {
    SenseVoiceModelFolder::write(modelFolder());
    // This runtime has no GPU, so the failure happens on the CPU. It is counted and flagged in the
    // same way.
    mlx.failScopeCall(1, u"CPU stream failure"_s, true);
    const auto onCPU = makeContext();
    EXPECT_EQ(errorOf<SenseVoiceError>(onCPU->load()).kind(), SenseVoiceError::Kind::transcriptionFailed);
    EXPECT_EQ(failCount(), 1);
    runTask(onCPU->load());
    // Work on the CPU does not drain; the flag waits for the GPU.
    EXPECT_TRUE(mlx.probes().empty());
    EXPECT_TRUE(process.hasStaleMLXError());

    ScriptedMlxRuntime gpu;
    gpu.setGPU(9);
    // A different engine over a different MLX runtime picks up the flag, because it is kept in the
    // process state that both share and not in the engine that failed.
    const auto onGPU = makeContext(runtime, gpu);
    runTask(onGPU->load());
    EXPECT_EQ(gpu.probes(), std::vector<int> {1});
    EXPECT_FALSE(process.hasStaleMLXError());
}

TEST_F(SenseVoiceContextLoad, theSentinelStandsDuringEveryMLXCallAndGoesAfterEveryExit) {
    SenseVoiceModelFolder::write(modelFolder());
    mlx.setGPU(9);
    watchSentinel();
    std::vector<QString> owners;
    // This replaces the scope hook set by watchSentinel, so it has to record the sentinel itself
    // as well as the owner. The hook inside the model library stays as it was.
    mlx.setInsideScope([&](int) {
        sentinelInsideScope.push_back(settings.values().contains(senseVoiceKeys().flag));
        owners.push_back(settings.value(senseVoiceKeys().owner).toString());
    });
    const auto engine = makeContext();

    runTask(engine->load());
    EXPECT_FALSE(hasSentinel());
    // Scope calls are numbered from the runtime's start: the load above used the first, so the
    // second is the next load. The three loads cover success, an MLX failure and a loader error.
    mlx.failScopeCall(2, u"lost device"_s, false);
    EXPECT_EQ(errorOf<SenseVoiceError>(engine->load()).kind(), SenseVoiceError::Kind::transcriptionFailed);
    EXPECT_FALSE(hasSentinel());
    runtime.failNextLoad(std::make_exception_ptr(MlxLoaderError::unreadableModel(u"bad"_s)));
    EXPECT_EQ(errorOf<MlxLoaderError>(engine->load()).kind(), MlxLoaderError::Kind::unreadableModel);
    EXPECT_FALSE(hasSentinel());

    // The load after the MLX failure drains the stream first, and that probe does not count as a
    // scope.
    EXPECT_EQ(mlx.scopeCalls().size(), 3u);
    EXPECT_EQ(sentinelInsideScope, std::vector<bool>(3, true));
    EXPECT_EQ(owners, std::vector<QString>(3, sentinelPid()));
    // The comparison below takes its length from the list itself and would pass on an empty one,
    // so there must be at least one entry.
    ASSERT_FALSE(sentinelInsideModel.empty());
    EXPECT_EQ(sentinelInsideModel, std::vector<bool>(sentinelInsideModel.size(), true));
    // Every write went to disk at once.
    EXPECT_GE(settings.syncCount(), 6);
}

TEST_F(SenseVoiceContextLoad, aNewLoadAndAReleaseLetTheModelGo) {
    SenseVoiceModelFolder::write(modelFolder());
    mlx.setMemory(64ll << 20, 8ll << 20);
    const auto engine = makeContext();
    // Releasing with nothing loaded must do nothing at all, not even write a log line.
    runTask(engine->release());
    EXPECT_TRUE(log.lines().isEmpty());

    runTask(engine->load());
    runTask(engine->load());
    EXPECT_EQ(runtime.liveModels(), 1);
    const QStringList lines = linesStartingWith(log, u"[SenseVoice"_s);
    // The figures before and after the arrow are equal because the scripted memory is fixed at 64
    // MB and 8 MB, not because releasing frees nothing.
    const qsizetype released = lines.indexOf(u"[SenseVoice] released: mlx active 64 MB, cache 8 MB → active 64 MB, "
                                             u"cache 8 MB, rss 100 MB"_s);
    ASSERT_GE(released, 0);
    ASSERT_LT(released + 1, lines.size());
    // The old model's release is logged directly before the new load starts, so two sets of
    // weights are not held at once.
    EXPECT_TRUE(lines.at(released + 1).startsWith(u"[SenseVoiceContext] Loading SenseVoice Small (MLX) from "_s));

    const int clears = mlx.cacheClears();
    runTask(engine->release());
    EXPECT_FALSE(engine->isLoaded());
    EXPECT_EQ(runtime.liveModels(), 0);
    // One release that frees a model clears the MLX cache once; the repeated release below adds no
    // further clear.
    EXPECT_EQ(mlx.cacheClears(), clears + 1);
    runTask(engine->release());
    EXPECT_EQ(mlx.cacheClears(), clears + 1);
}

// One request at a time: a transcription and a release that arrive during a
// slow load wait for it, in order, instead of finding no model.
TEST_F(SenseVoiceContextLoad, requestsWaitForTheLoadAheadOfThemInOrder) {
    SenseVoiceModelFolder::write(modelFolder());
    runtime.setTimeline(SenseVoiceTimeline(16'000).say(0, 16'000, u"Hello."_s));
    runtime.holdLoads(true);
    const auto engine = makeContext();

    QCoro::Task<void> loading = engine->load();
    // From here the library is inside the load, so the install check has already passed and the
    // change to the file below cannot make it fail.
    ASSERT_TRUE(spinUntil([&] { return runtime.heldLoads() == 1; }));
    // The weights change on disk while the library reads them.
    QFile::resize(modelFolder() + u"/model.safetensors"_s, 12);
    QCoro::Task<SenseVoiceTranscriptionResult> transcribing = engine->transcribe(SenseVoiceTimeline(16'000).samples());
    QCoro::Task<void> releasing = engine->release();
    // Gives the two queued requests a chance to run too early; the next checks show that neither
    // has started.
    QCoreApplication::processEvents();
    EXPECT_EQ(mlx.scopeCalls().size(), 1u);
    EXPECT_TRUE(runtime.calls().empty());

    runtime.holdLoads(false);
    runTask(std::move(loading));
    // The transcription succeeds although a release is already queued, since the release has to
    // wait until it is done.
    EXPECT_EQ(runTask(std::move(transcribing)).text, u"Hello."_s);
    runTask(std::move(releasing));
    EXPECT_FALSE(engine->isLoaded());
    // The stored precision is read from the file after the library has finished. At 12 bytes it
    // can no longer be told, which changes the log line but does not fail the load.
    EXPECT_TRUE(log.contains(u"[SenseVoice] weights on disk=unknown compute=fp32 gpu_family=none"_s));
}

TEST_F(SenseVoiceContextLoad, theShippedRuntimeFailsOnceLoggedWithoutRetryOrCount) {
    UnavailableSenseVoiceRuntime models;
    UnavailableMlxRuntime arrays;
    EXPECT_FALSE(models.isAvailable());
    try {
        models.loadModel(modelFolder(), {});
        // Reached just when loadModel returns normally; without this line the test would pass
        // silently if nothing were thrown.
        ADD_FAILURE() << "the unavailable runtime loaded a model";
    } catch (const MlxLoaderError& error) {
        EXPECT_EQ(error.kind(), MlxLoaderError::Kind::runtimeUnavailable);
        EXPECT_EQ(error.code(), u"mlx_runtime_unavailable"_s);
    }

    const auto first = makeContext(models, arrays);
    // No model is on disk yet, but the error is the missing runtime and not "model not loaded", so
    // availability is asked before the install is checked.
    EXPECT_EQ(errorOf<MlxLoaderError>(first->load()).kind(), MlxLoaderError::Kind::runtimeUnavailable);
    SenseVoiceModelFolder::write(modelFolder());
    EXPECT_EQ(errorOf<MlxLoaderError>(first->load()).kind(), MlxLoaderError::Kind::runtimeUnavailable);
    const auto second = makeContext(models, arrays);
    EXPECT_EQ(errorOf<MlxLoaderError>(second->load()).kind(), MlxLoaderError::Kind::runtimeUnavailable);

    // Three loads on two engines leave a single line, so the note that it has been logged is not
    // kept in the engine.
    EXPECT_EQ(log.lines(), QStringList {u"[SenseVoiceContext] The SenseVoice MLX runtime is not available in this "
                                        u"build; the model is not loaded"_s});
    // Not one setting is written: the load stops before the sentinel, the count or a probe entry
    // could be touched.
    EXPECT_EQ(settings.writes(), QStringList());
    EXPECT_FALSE(first->isLoaded());
    // With no model in place a transcription reports that, and not the missing runtime.
    EXPECT_EQ(errorOf<SenseVoiceError>(first->transcribe({0.5f, 0.5f})).kind(), SenseVoiceError::Kind::modelNotLoaded);
}

TEST_F(SenseVoiceContextLoad, theScriptedLibraryWithoutMLXIsTheSameLoaderError) {
    runtime.setAvailable(false);
    SenseVoiceModelFolder::write(modelFolder());
    const auto engine = makeContext();
    EXPECT_EQ(errorOf<MlxLoaderError>(engine->load()).kind(), MlxLoaderError::Kind::runtimeUnavailable);
    // The engine asks whether the library is available and stops there, so the library never sees
    // a load.
    EXPECT_EQ(runtime.loadAttempts(), 0);
    EXPECT_EQ(log.lines().size(), 1);
}

TEST_F(SenseVoiceContextLoad, reportsMemoryAndTheGPUFamily) {
    // The cache is one byte over 5.5 MB and is shown as 6 MB, so figures are rounded to the
    // nearest megabyte and not cut off. In the same way 812.6 becomes 813.
    mlx.setMemory(3ll << 20, (5ll << 20) + (1 << 19) + 1);
    memory.residentMB = 812.6;
    mlx.setGPU(9);
    const auto engine = makeContext();
    EXPECT_EQ(engine->mlxMemoryText(), u"active 3 MB, cache 6 MB"_s);
    EXPECT_EQ(engine->residentMemoryText(), u"813 MB"_s);
    EXPECT_EQ(engine->appleGPUFamily(), 9);
    memory.residentMB = 0;
    EXPECT_EQ(engine->residentMemoryText(), u"0 MB"_s);
}
