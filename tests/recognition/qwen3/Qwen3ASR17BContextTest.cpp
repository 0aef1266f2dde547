/*
 * Tests how the engine loads and drops its model: the checks before a load, the library load
 * itself, and what happens when loads and unloads overlap. A load passes the system gate and the
 * crash count, then checks the installed folder against its marker, and only then drops the old
 * model and enters the library under an in-flight mark. A refusal before that point leaves a
 * loaded model alone, while a failure after it leaves none. A newer load or an unload cancels a
 * load still on its way, and the tests stop loads at chosen points to make these overlaps
 * repeatable.
 */
#include "recognition/qwen3/Qwen3ASR17BContext.h"

#include "Qwen3EngineFixture.h"
#include "core/CancelledError.h"
#include "runtimes/mlx/MlxError.h"
#include "support/LogCapture.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

using namespace Qt::Literals::StringLiterals;

namespace {

// Lists names only, one level deep and sorted, so two lists compare equal when no entry came or
// went. Hidden and system entries are included, so a leftover temporary file or a broken link
// would show up too. Changed contents do not show; tests that care read the file itself.
QStringList folderEntries(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot | QDir::System, QDir::Name);
}

// Returns null when the load succeeds, so callers assert that there is an error before they look
// into it.
std::exception_ptr loadError(Qwen3ASR17BContext& engine) {
    try {
        runTask(engine.load());
    } catch (...) {
        return std::current_exception();
    }
    return nullptr;
}

class Qwen3ContextTest : public Qwen3EngineTest {
protected:
    // Only installs the files. Each test decides itself when the engine loads, unlike the live
    // session and transcription fixtures, which start with a loaded model.
    void SetUp() override { install(); }

    // Tries to run one second of audio and reports the kind of the refusal. It is meant for states
    // in which a run has to fail, such as after an unload or with a crash count.
    Qwen3ASR17BError::Kind transcriptionFailure() {
        std::exception_ptr error;
        try {
            runTask(engine().transcribe(std::vector<float>(16'000, 0.1f), std::nullopt, true));
        } catch (...) {
            error = std::current_exception();
        }
        return kindOf(error);
    }
};

} // namespace

// The shipped build: the system gate says no before anything is read,
// written or loaded, however often it is asked, and says so once.
TEST_F(Qwen3ContextTest, theShippedRuntimeRefusesEveryLoadWithOneLogLine) {
    // Without a marker an ordinary load answers modelNotLoaded. Getting runtimeUnsupported below
    // therefore proves that the system gate is asked before the folder is.
    ASSERT_TRUE(QFile::remove(markerFile()));
    const QStringList before = folderEntries(modelFolder());
    UnavailableQwen3AsrRuntime shipped;
    // The flag holds for the whole process, so it has to be read before the first load here can
    // set it.
    const bool loggedBefore = UnavailableQwen3AsrRuntime::hasLoggedUnavailability();
    LogCapture log;
    const std::unique_ptr<Qwen3ASR17BContext> unavailable = makeEngine(shipped);
    for (int attempt = 0; attempt < 3; ++attempt) {
        const std::exception_ptr error = loadError(*unavailable);
        ASSERT_TRUE(error);
        EXPECT_EQ(kindOf(error), Qwen3ASR17BError::Kind::runtimeUnsupported);
        try {
            std::rethrow_exception(error);
        } catch (const Qwen3ASR17BError& qwen) {
            EXPECT_EQ(qwen.code(), u"qwen3_runtime_unavailable"_s);
        }
    }
    // A run gives the same answer as a load, not modelNotLoaded, although no model was ever
    // loaded.
    EXPECT_EQ(qwen3ErrorOf([&] {
                  runTask(unavailable->transcribe(std::vector<float>(16'000, 0.1f), std::nullopt, true));
              })->kind(),
              Qwen3ASR17BError::Kind::runtimeUnsupported);
    // One line in the whole process: this one unless an earlier run wrote it.
    const QStringList expected {u"[Qwen3ASR17B] The Qwen3-ASR runtime is not available in this build; the model is "
                                u"not loaded"_s};
    EXPECT_EQ(engineLines(log), loggedBefore ? QStringList() : expected);
    EXPECT_TRUE(UnavailableQwen3AsrRuntime::hasLoggedUnavailability());
    EXPECT_FALSE(unavailable->isLoaded());
    EXPECT_EQ(folderEntries(modelFolder()), before) << "no marker, no tokenizer";
    // No MLX scope was entered, so the refusals came before any work in the library.
    EXPECT_EQ(mlx.scopeCalls().size(), 0u);
    expectNoMarks();
    // Asked directly, the loader has nothing to load with.
    EXPECT_THROW(shipped.loadModel(modelFolder()), MlxLoaderError);
}

// The installed ONNX folder loads as the model manager left it, without the
// MLX edition's licence beside it, and the load writes nothing into it: its
// marker stays the manager's.
TEST_F(Qwen3ContextTest, aLoadLeavesTheInstalledFolderAsItIsAndLogsTheLoad) {
    ASSERT_EQ(engine().modelDirectory(), modelFolder());
    ASSERT_FALSE(QFileInfo::exists(licenseFile()));
    const QStringList entries = folderEntries(modelFolder());
    QFile markerBefore(markerFile());
    ASSERT_TRUE(markerBefore.open(QIODevice::ReadOnly));
    const QByteArray marker = markerBefore.readAll();
    const QDateTime markerTime = QFileInfo(markerFile()).lastModified();
    // A write would be refused.
    files.failNext(FileOps::Op::rename, EIO);
    LogCapture log;
    loadEngine();
    EXPECT_TRUE(engine().isLoaded());
    EXPECT_EQ(runtime.loadCount(), 1);
    // Compares the whole list, so an extra line or another order fails as well. The last line is
    // written after the load, since it reports the type of the weights that were found.
    EXPECT_EQ(engineLines(log),
              (QStringList {u"[Qwen3ASR17B] Loading zengshuishui/Qwen3-ASR-onnx/model_1.7B@5c0ffee1"_s,
                            u"[Qwen3ASR17B] Model loaded in 0.00s"_s,
                            u"[Qwen3ASR17B] audio tower weights=bfloat16 input cast to weight dtype (speech library "
                            u"build: scripted)"_s}));
    EXPECT_EQ(folderEntries(modelFolder()), entries);
    QFile markerAfter(markerFile());
    ASSERT_TRUE(markerAfter.open(QIODevice::ReadOnly));
    EXPECT_EQ(markerAfter.readAll(), marker);
    EXPECT_EQ(QFileInfo(markerFile()).lastModified(), markerTime);
    EXPECT_TRUE(isInstalled());
    EXPECT_EQ(mlx.scopeCalls().size(), 1u);
    // Disarms the fault, which is still waiting if no rename took place.
    files.clearFaults();
    expectNoMarks();
}

TEST_F(Qwen3ContextTest, withoutTheAudioTowerWeightTheLoadStillSucceedsAndSaysUnknown) {
    // The folder does hold an audio tower tensor, but not the one the engine looks at. Its float16
    // must not be reported in place of the missing one, hence "unknown".
    install({{u"model.embed_tokens.weight"_s, MlxDType::uint32},
             {u"audio_tower.conv2d2.weight"_s, MlxDType::float16}});
    LogCapture log;
    loadEngine();
    EXPECT_TRUE(engine().isLoaded());
    EXPECT_TRUE(log.contains(u"[Qwen3ASR17B] audio tower weights=unknown input cast to weight dtype (speech library "
                             u"build: scripted)"_s));
}

TEST_F(Qwen3ContextTest, refusalsBeforeTheLoadLeaveALoadedModelInPlace) {
    loadEngine();
    // Each case breaks one condition and then puts it back, so the next case starts from a good
    // install and the same loaded model. Without the restore step an earlier refusal would hide
    // the later ones.
    struct Case {
        const char* what;
        std::function<void()> prepare;
        std::function<void()> restore;
        Qwen3ASR17BError::Kind kind;
    };
    const QString marker = markerFile();
    const QString unrecorded = inModel(u"notes.txt"_s);
    const Case cases[] = {
        {"unsupported system", [&] { runtime.setSupported(false); }, [&] { runtime.setSupported(true); },
         Qwen3ASR17BError::Kind::runtimeUnsupported},
        {"a file the marker does not list", [&] { Qwen3ModelFolder::writeBytes(unrecorded, "x", 1); },
         [&] { QFile::remove(unrecorded); }, Qwen3ASR17BError::Kind::modelNotLoaded},
        {"no marker", [&] { QFile::rename(marker, root.file(u"marker"_s)); },
         [&] { QFile::rename(root.file(u"marker"_s), marker); }, Qwen3ASR17BError::Kind::modelNotLoaded},
        {"confirmed crash", [&] { settings.seed(u"qwenMLXFailCount"_s, 1); },
         [&] { settings.remove(u"qwenMLXFailCount"_s); }, Qwen3ASR17BError::Kind::backendDisabled},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Read again for each case, because the check below compares with the state just before
        // this attempt.
        const int clears = mlx.cacheClears();
        c.prepare();
        const std::exception_ptr error = loadError(engine());
        ASSERT_TRUE(error);
        EXPECT_EQ(kindOf(error), c.kind);
        EXPECT_TRUE(engine().isLoaded());
        EXPECT_EQ(runtime.modelsAlive(), 1);
        EXPECT_EQ(mlx.cacheClears(), clears) << "nothing was dropped";
        // The count stays at the 1 of the first load through all cases, so no refused attempt
        // reached the library.
        EXPECT_EQ(runtime.loadCount(), 1);
        c.restore();
        expectNoMarks();
    }
    // With the count at 1 the loaded model stays, but runs are refused too.
    settings.seed(u"qwenMLXFailCount"_s, 1);
    // Refusing to run is separate from dropping the model: the run is turned away while isLoaded()
    // stays true.
    EXPECT_EQ(transcriptionFailure(), Qwen3ASR17BError::Kind::backendDisabled);
    EXPECT_TRUE(engine().isLoaded());
    expectNoMarks();
}

TEST_F(Qwen3ContextTest, aLoadOnALoadedEngineDropsTheOldModelBeforeLoadingTheNew) {
    loadEngine();
    // The start values of -1 cannot be real counts, so the test also fails if the hook below never
    // runs.
    int clearsBeforeScope = -1;
    int modelsAliveInScope = -1;
    // The hook runs inside the MLX scope of the second load. It sees the state at the moment the
    // new model starts to load, which could no longer be told apart once the load is done. Two
    // models in memory at once would show as 1 here.
    mlx.setInsideScope([&](int) {
        clearsBeforeScope = mlx.cacheClears();
        modelsAliveInScope = runtime.modelsAlive();
    });
    const int clears = mlx.cacheClears();
    loadEngine();
    // With, say, 1 clear before the second load, the hook must see 2: the clear belongs to
    // dropping the old model and not to the end of the load.
    EXPECT_EQ(clearsBeforeScope, clears + 1) << "the cache is cleared before the new load starts";
    EXPECT_EQ(modelsAliveInScope, 0) << "the old model is gone first";
    EXPECT_EQ(runtime.modelsAlive(), 1);
    EXPECT_EQ(runtime.loadCount(), 2);
    EXPECT_TRUE(engine().isLoaded());
    expectNoMarks();
}

// Steps after the in-flight mark: whatever fails, no model stays, the cache
// is cleared, the mark is given back and the failure is the load's
// transcriptionFailed with its description; never a crash count.
TEST_F(Qwen3ContextTest, aFailedLibraryLoadLeavesNoModel) {
    struct Case {
        const char* what;
        std::function<void()> inject;
        QString message;
    };
    const Case cases[] = {
        {"loader error",
         [&] { runtime.failNextLoad(std::make_exception_ptr(MlxLoaderError::unreadableModel(u"weights"_s))); },
         u"The speech model files could not be read."_s},
        {"MLX error", [&] { mlx.failScopeCall(static_cast<int>(mlx.scopeCalls().size()) + 1, u"Metal ran out"_s); },
         u"Metal ran out"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Every case starts with a loaded model, so the failing load has an old model to drop as
        // well as a new one to give up.
        loadEngine();
        const int clears = mlx.cacheClears();
        // Comes after loadEngine(), since the MLX case picks the next scope call by number: with 3
        // calls so far it fails the fourth.
        c.inject();
        const std::exception_ptr error = loadError(engine());
        ASSERT_TRUE(error);
        try {
            std::rethrow_exception(error);
        } catch (const Qwen3ASR17BError& qwen) {
            EXPECT_EQ(qwen.kind(), Qwen3ASR17BError::Kind::transcriptionFailed);
            EXPECT_EQ(qwen.userText(), u"Qwen3-ASR transcription failed: "_s + c.message);
        }
        EXPECT_FALSE(engine().isLoaded());
        EXPECT_EQ(runtime.modelsAlive(), 0) << "a model the library returned is not kept";
        // At least two clears: one when the old model is dropped and one after the failure.
        // Counting from 4, the cache has to stand at 6 or more.
        EXPECT_GE(mlx.cacheClears(), clears + 2);
        // The old model does not come back after a failed load, so a run finds nothing to work
        // with.
        EXPECT_EQ(transcriptionFailure(), Qwen3ASR17BError::Kind::modelNotLoaded);
        expectNoMarks();
        expectNoFailCount();
        files.clearFaults();
    }
}

// Damaged files never crash the engine or count against it: they are either
// not an install at all, or the loader's own error.
TEST_F(Qwen3ContextTest, badModelFilesGiveTheirAnswerWithoutAFailCount) {
    // The cases fall into two groups. Damage that contradicts the marker means there is no valid
    // install, so the answer is modelNotLoaded and the library is not asked. Where markInstalled()
    // follows the damage, the marker agrees with the bad file, the check passes and the loader's
    // own error comes out as transcriptionFailed.
    const QString weights = inModel(u"model.safetensors"_s);
    const QString tokenizer = inModel(u"tokenizer.json"_s);
    const QString marker = markerFile();
    // The size the install check expects for the weights. One byte less is already enough to be
    // refused.
    const qint64 weightBytes = Qwen3ModelFolder::pinnedSize(u"model.safetensors"_s);
    struct Case {
        const char* what;
        std::function<void()> damage;
        Qwen3ASR17BError::Kind kind;
        QString message;
    };
    const Case cases[] = {
        {"truncated weights", [&] { QFile(weights).resize(weightBytes - 1); }, Qwen3ASR17BError::Kind::modelNotLoaded, {}},
        {"empty weights", [&] { QFile(weights).resize(0); }, Qwen3ASR17BError::Kind::modelNotLoaded, {}},
        {"weights behind a wrong header",
         [&] {
             // Written at the full expected size, because a shorter file would be refused by the
             // check and the wrong header would never be read.
             Qwen3ModelFolder::writeBytes(weights, "not a safetensors header at all", weightBytes);
             markInstalled();
         },
         Qwen3ASR17BError::Kind::transcriptionFailed, u"The speech model files could not be read."_s},
        {"weights folder",
         [&] {
             // A folder under the file's name exists as a path but is not a regular file, so a
             // bare existence check would not be enough.
             QFile::remove(weights);
             QDir().mkpath(weights);
         },
         Qwen3ASR17BError::Kind::modelNotLoaded, {}},
        {"weights link loop",
         [&] {
             // The link points at itself, so following it never arrives at a file. The check has
             // to end with a refusal here and not with an endless walk.
             QFile::remove(weights);
             QFile::link(weights, weights);
         },
         Qwen3ASR17BError::Kind::modelNotLoaded, {}},
        {"configuration of another model",
         [&] {
             // A readable configuration that names another kind of model. The marker is renewed,
             // so the loader has to notice it, and it answers with a message of its own.
             Qwen3ModelFolder::writeConfig(modelFolder(), u"whisper"_s);
             markInstalled();
         },
         Qwen3ASR17BError::Kind::transcriptionFailed, u"The speech model's configuration is not valid."_s},
        {"empty marker", [&] { Qwen3ModelFolder::writeBytes(marker, {}, 0); }, Qwen3ASR17BError::Kind::modelNotLoaded, {}},
        {"garbled marker", [&] { Qwen3ModelFolder::writeBytes(marker, "{\"files\": [", 11); },
         Qwen3ASR17BError::Kind::modelNotLoaded, {}},
        {"unrecorded tokenizer",
         [&] {
             // The order matters: the marker is written while the tokenizer is missing, and the
             // file is added afterwards. The folder then holds a file the marker does not list.
             QFile::remove(tokenizer);
             markInstalled();
             Qwen3ModelFolder::writeTokenizer(modelFolder(), "{}");
         },
         Qwen3ASR17BError::Kind::modelNotLoaded, {}},
        {"tokenizer changed since the install",
         [&] { Qwen3ModelFolder::writeTokenizer(modelFolder(), "{\"stale\": 1}"); },
         Qwen3ASR17BError::Kind::modelNotLoaded, {}},
        {"garbled tokenizer the marker vouches for",
         [&] {
             // The text breaks off in the middle of the JSON, but the marker is renewed to match
             // it. So the loader is the one to refuse it, in contrast to the changed tokenizer
             // above.
             Qwen3ModelFolder::writeTokenizer(modelFolder(), "{\"model\": ");
             markInstalled();
         },
         Qwen3ASR17BError::Kind::transcriptionFailed, u"The speech model files could not be read."_s},
        {"tokenizer folder",
         [&] {
             // The same as the weights folder, for the small file: the kind of entry is checked
             // for the tokenizer too.
             QFile::remove(tokenizer);
             QDir().mkpath(tokenizer);
         },
         Qwen3ASR17BError::Kind::modelNotLoaded, {}},
        {"folder of another revision's name",
         [&] {
             // The files are intact but under another folder name. The engine looks only at its
             // own name and does not take a neighbouring folder instead.
             QDir().rename(modelFolder(), store.speechModelsPath() + u"/Qwen3-ASR-1.7B-ONNX-00000000"_s);
         },
         Qwen3ASR17BError::Kind::modelNotLoaded, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Removes the whole models folder, not single files, because cases leave behind a link
        // loop, folders in place of files or a renamed install. Some of these would be in the way
        // of a new install.
        QDir(store.speechModelsPath()).removeRecursively();
        install();
        c.damage();
        // A new engine per case, so neither a model nor any other state is carried from one damage
        // to the next.
        const std::unique_ptr<Qwen3ASR17BContext> fresh = makeEngine(runtime);
        const std::exception_ptr error = loadError(*fresh);
        ASSERT_TRUE(error);
        try {
            std::rethrow_exception(error);
        } catch (const Qwen3ASR17BError& qwen) {
            EXPECT_EQ(qwen.kind(), c.kind);
            // An empty message means that only the kind is checked; the modelNotLoaded cases leave
            // it empty.
            if (!c.message.isEmpty()) {
                EXPECT_EQ(qwen.userText(), u"Qwen3-ASR transcription failed: "_s + c.message);
            }
        }
        EXPECT_FALSE(fresh->isLoaded());
        expectNoMarks();
        expectNoFailCount();
    }
}

// The runner caches nothing in the folder, so a tokenizer that differs from
// the one the install recorded is a changed install: refused, and left as it
// is for the model manager to verify or download again.
TEST_F(Qwen3ContextTest, aTokenizerChangedSinceTheInstallIsRefusedAndLeftAsItIs) {
    // The text is also broken JSON, yet the answer is modelNotLoaded: the comparison with the
    // marker comes before anything parses the file.
    Qwen3ModelFolder::writeTokenizer(modelFolder(), "{\"stale\": ");
    const QStringList entries = folderEntries(modelFolder());
    EXPECT_EQ(kindOf(loadError(engine())), Qwen3ASR17BError::Kind::modelNotLoaded);
    EXPECT_FALSE(engine().isLoaded());
    EXPECT_EQ(runtime.loadCount(), 0);
    QFile tokenizer(inModel(u"tokenizer.json"_s));
    ASSERT_TRUE(tokenizer.open(QIODevice::ReadOnly));
    EXPECT_EQ(tokenizer.readAll(), QByteArray("{\"stale\": "));
    EXPECT_EQ(folderEntries(modelFolder()), entries);
    // The folder itself now counts as not installed, so the model manager sees the same state as
    // the engine.
    EXPECT_FALSE(isInstalled());
    expectNoMarks();
}

// The library's load takes seconds; whoever no longer wants its model by the
// time it arrives must not be left with 2.5 GB resident.
TEST_F(Qwen3ContextTest, anUnloadDuringASlowLoadGetsTheModelDropped) {
    runtime.holdLoads();
    StartedTask<Unit> loading(asUnit(engine().load()));
    // The load has to be inside the library before the unload comes. Earlier it would be stopped
    // before the library call, which is the case of a later test.
    ASSERT_TRUE(spinUntil([&] { return runtime.loadsWaiting() == 1; }));
    // The mark is taken for the time in the library, so the count is 1 while the load is held.
    EXPECT_EQ(breakers->qwen3ASR17BOperationCount(), 1);
    // Meanwhile other requests run: a transcription finds no model.
    EXPECT_EQ(transcriptionFailure(), Qwen3ASR17BError::Kind::modelNotLoaded);
    runTask(engine().unload());
    // Read after the unload has cleared what it clears, so the increase below comes from dropping
    // the model that arrived late.
    const int clears = mlx.cacheClears();
    runtime.releaseLoads();
    // The library call itself succeeds. The load still ends as cancelled, because the unload came
    // in between and its model is not installed in the engine.
    EXPECT_TRUE(isCancelled(loading.error()));
    EXPECT_FALSE(engine().isLoaded());
    EXPECT_EQ(runtime.modelsAlive(), 0);
    EXPECT_GT(mlx.cacheClears(), clears);
    expectNoMarks();

    // The engine loads normally afterwards.
    loadEngine();
    EXPECT_TRUE(engine().isLoaded());
    expectNoMarks();
}

// The newer load checks the folder only once the first has left the library,
// so the two models are never loading at once, and neither load changes the
// installed folder.
TEST_F(Qwen3ContextTest, aNewerLoadOvertakesOneStillLoading) {
    const QStringList entries = folderEntries(modelFolder());
    runtime.holdLoads();
    StartedTask<Unit> first(asUnit(engine().load()));
    ASSERT_TRUE(spinUntil([&] { return runtime.loadsWaiting() == 1; }));
    // Started while the first is still held in the library. From here on the first load is
    // outdated, though it can only notice once the library returns.
    StartedTask<Unit> second(asUnit(engine().load()));
    runtime.releaseLoads();
    EXPECT_TRUE(isCancelled(first.error()));
    EXPECT_NO_THROW(second.result());
    EXPECT_TRUE(engine().isLoaded());
    // Both loads entered the library, one after the other. Of the two models only the second stays
    // alive, as the next check shows.
    EXPECT_EQ(runtime.loadCount(), 2);
    EXPECT_EQ(runtime.modelsAlive(), 1);
    EXPECT_EQ(folderEntries(modelFolder()), entries);
    EXPECT_TRUE(isInstalled());
    expectNoMarks();
}

// A load still waiting for the folder when a newer one comes gives way
// without reading anything, and an unload meanwhile stops every waiting load.
TEST_F(Qwen3ContextTest, aLoadOvertakenWhileWaitingForTheFolderNeverReachesTheLibrary) {
    runtime.holdLoads();
    StartedTask<Unit> first(asUnit(engine().load()));
    ASSERT_TRUE(spinUntil([&] { return runtime.loadsWaiting() == 1; }));
    // The second load waits behind the first, and the third makes it outdated before its turn
    // comes. So only the first and the third reach the library, which gives a load count of 2.
    StartedTask<Unit> second(asUnit(engine().load()));
    StartedTask<Unit> third(asUnit(engine().load()));
    runtime.releaseLoads();
    EXPECT_TRUE(isCancelled(first.error()));
    EXPECT_TRUE(isCancelled(second.error()));
    EXPECT_NO_THROW(third.result());
    EXPECT_EQ(runtime.loadCount(), 2);
    EXPECT_EQ(runtime.modelsAlive(), 1);

    runTask(engine().unload());
    // Holds the loads again for the second half, since the release above let them through.
    runtime.holdLoads();
    StartedTask<Unit> held(asUnit(engine().load()));
    ASSERT_TRUE(spinUntil([&] { return runtime.loadsWaiting() == 1; }));
    StartedTask<Unit> waiting(asUnit(engine().load()));
    // One unload outdates both the load inside the library and the one waiting behind it.
    runTask(engine().unload());
    runtime.releaseLoads();
    EXPECT_TRUE(isCancelled(held.error()));
    EXPECT_TRUE(isCancelled(waiting.error()));
    EXPECT_FALSE(engine().isLoaded());
    // Two loads from the first half plus the held one make 3; the waiting one added none.
    EXPECT_EQ(runtime.loadCount(), 3);
    EXPECT_EQ(runtime.modelsAlive(), 0);
    expectNoMarks();
}

// The second load comes while the first one's install check still reads the
// files: the first stops there, before its library load.
TEST_F(Qwen3ContextTest, ofTwoLoadsStartedTogetherTheNewerWins) {
    // Stops the load at the moment it opens the marker, so it is still in the install check when
    // the next call comes.
    files.holdOpen(markerFile());
    StartedTask<Unit> first(asUnit(engine().load()));
    // The outcome is kept and asserted only after the release. A failing ASSERT returns at once,
    // and the open would stay blocked with the load behind it.
    const bool checking = spinUntil([&] { return files.isOpenHeld(); });
    StartedTask<Unit> second(asUnit(engine().load()));
    files.releaseHeldOpen();
    ASSERT_TRUE(checking);
    EXPECT_NO_THROW(second.result());
    EXPECT_TRUE(isCancelled(first.error()));
    EXPECT_TRUE(engine().isLoaded());
    // Only the newer load reached the library. In the test where the first was already inside, the
    // count was 2.
    EXPECT_EQ(runtime.loadCount(), 1);
    EXPECT_EQ(runtime.modelsAlive(), 1);
    expectNoMarks();
}

TEST_F(Qwen3ContextTest, anUnloadWhileTheInstallIsCheckedStopsTheLoadBeforeItStarts) {
    files.holdOpen(markerFile());
    StartedTask<Unit> loading(asUnit(engine().load()));
    // Kept and asserted after the release, for the same reason as in the test before.
    const bool checking = spinUntil([&] { return files.isOpenHeld(); });
    runTask(engine().unload());
    files.releaseHeldOpen();
    ASSERT_TRUE(checking);
    EXPECT_TRUE(isCancelled(loading.error()));
    // The load had no mark and no library call yet, so there is nothing to drop and nothing to
    // give back.
    EXPECT_EQ(runtime.loadCount(), 0);
    expectNoMarks();
}

TEST_F(Qwen3ContextTest, theLocationsAreTheStoresAndCreateNothing) {
    // With the root gone, any folder the engine made while being built or asked for its location
    // would show.
    QDir(root.path()).removeRecursively();
    const std::unique_ptr<Qwen3ASR17BContext> located = makeEngine(runtime);
    EXPECT_EQ(located->modelDirectory(), root.path() + u"/share/Murmurscribe/Models/Qwen3-ASR-1.7B-ONNX"_s);
    EXPECT_FALSE(QFileInfo::exists(root.path()));
    // Puts back the root that this test removed.
    QDir().mkpath(root.path());
}

TEST(Qwen3ASR17BError, describesEachCase) {
    // An empty detail keeps the prefix with its colon and space, so the text stays recognisable
    // even if the library gave no description.
    EXPECT_EQ(Qwen3ASR17BError::transcriptionFailed(QString()).errorDescription(),
              u"Qwen3-ASR transcription failed: "_s);
    EXPECT_EQ(Qwen3ASR17BError::transcriptionFailed(u"audio is empty"_s).errorDescription(),
              u"Qwen3-ASR transcription failed: audio is empty"_s);
    EXPECT_EQ(Qwen3ASR17BError::generationLimitReached().errorDescription(),
              u"Qwen3-ASR reached the per-chunk token limit before completion"_s);
    struct Case {
        Qwen3ASR17BError error;
        QString code;
    };
    const Case cases[] = {
        {Qwen3ASR17BError::runtimeUnsupported(), u"qwen3_runtime_unavailable"_s},
        {Qwen3ASR17BError::modelNotLoaded(), u"qwen3_not_downloaded"_s},
        {Qwen3ASR17BError::backendDisabled(), u"qwen3_backend_disabled"_s},
    };
    // The code is the fixed key for programs, the description is for people. Both are checked so
    // that a missing text does not let the key through to the user.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code.toStdString());
        EXPECT_EQ(c.error.code(), c.code);
        // An English text, never the bare key.
        EXPECT_FALSE(c.error.errorDescription().isEmpty());
        EXPECT_FALSE(c.error.errorDescription().contains(u"qwen3"_s));
    }
}
