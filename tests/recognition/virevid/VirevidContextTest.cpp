/*
 * Follows a model load from the request to the handles it returns: the path and flags that reach
 * the runtime, the outcome, the log and what is left behind. A test puts a model file, and where
 * it matters an encoder folder, on disk before it loads through the fixture's services. A damaged
 * encoder that gets checked sends the load through a temporary link, so the recorded path tells
 * the two routes apart. Runtime counters, log and settings last for a whole test, so loops over
 * cases clear the log and compare with counts taken beforehand.
 */
#include "recognition/virevid/VirevidContext.h"

#include "VirevidEngineFixture.h"
#include "fakes/core/FakeClock.h"
#include "fakes/core/FaultInjectingFileOps.h"
#include "fakes/platform/FakeOsFeatures.h"
#include "fakes/platform/FakeSettingsStore.h"
#include "fakes/platform/FakeTemporaryFolders.h"
#include "fakes/runtimes/FakeVirevidRuntime.h"
#include "models/CoreMLFallbackRegistry.h"
#include "models/DeviceMemoryUtil.h"
#include "recognition/virevid/VirevidError.h"
#include "recognition/virevid/VirevidModelFileProbe.h"
#include "runtimes/virevid/UnavailableVirevidRuntime.h"
#include "runtimes/virevid/VirevidRuntimeError.h"
#include "support/LogCapture.h"
#include "support/PrintTo.h"
#include "support/RunTask.h"
#include "support/TempDir.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <functional>

#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace {

using Outcome = VirevidEncoderLoadPlan::Outcome;
using LoadScript = FakeVirevidRuntime::LoadScript;

const QString kEncoderFiles[] = {u"analytics/coremldata.bin"_s, u"coremldata.bin"_s, u"metadata.json"_s,
                                 u"model.mil"_s, u"weights/weight.bin"_s};

// Encoder file contents of the catalogued sizes; the large weight file is
// sparse, since the quick check only probes it.
QByteArray encoderFileBytes(const QString& relativePath, qint64 size) {
    QByteArray bytes(static_cast<qsizetype>(size), '\0');
    // The pattern has to be repeatable, because the digests and the files on disk are made by
    // separate calls. The path length shifts it, so two names of different length get different
    // bytes: for "metadata.json", 13 characters, byte 0 is 13, byte 1 is 44 and byte 8 is 248 + 13
    // = 261, cut to 5.
    for (qsizetype i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>((i * 31 + relativePath.size()) & 0xff);
    return bytes;
}

// Adds to the engine fixture a catalogue whose digests match the files writeEncoder makes, so that
// an untouched folder passes the integrity check and a test damages precisely the part it is
// about.
class VirevidContextTest : public VirevidEngineFixture {
protected:
    VirevidContextTest() {
        QHash<QString, QString> digests;
        // The catalogue is built twice. This first one, without digests, is needed only for its
        // folder names, paths and sizes, from which the test contents and their hashes are worked
        // out.
        for (const auto& [folder, entries] : makeVirevidCoreMLEncoderFiles({}).asKeyValueRange()) {
            for (const ParakeetModelManifest::Entry& entry : entries) {
                // Entries over the limit get no digest. That is what allows writeEncoder to give
                // the weight file a size and no contents; with a digest here its zero bytes would
                // have to match the pattern's hash.
                if (entry.size <= kModelIntegrityHashedFileLimit)
                    digests.insert(folder + u'/' + entry.path,
                                   QString::fromLatin1(QCryptographicHash::hash(encoderFileBytes(entry.path, entry.size),
                                                                                QCryptographicHash::Sha256)
                                                           .toHex()));
            }
        }
        // The second build attaches the digests by their "folder/path" keys. The table has to be
        // complete before a test calls services(), since the load checks encoder folders against
        // it.
        table = makeVirevidCoreMLEncoderFiles(digests);
    }

    // The name matters as much as the contents: it decides the logged format and which encoder
    // folder belongs to the model. "ggml-small-q8_0.bin" logs q8_0 and goes with
    // "ggml-small-encoder.mlmodelc", the same folder as "ggml-small.bin".
    QString writeModel(const QString& name) {
        writeFileBytes(models.file(name), FakeVirevidRuntime::fixtureModelBytes());
        return models.file(name);
    }

    // The model's encoder folder with every file as catalogued, except a
    // weight file one byte short when asked.
    void writeEncoder(const QString& folderName, bool shortWeight = false) {
        // The folder name has to be one from the catalogue; any other gives an empty list here,
        // and nothing is written.
        for (const ParakeetModelManifest::Entry& entry : table.value(folderName)) {
            const QString path = models.file(folderName + u'/' + entry.path);
            if (entry.path == u"weights/weight.bin"_s) {
                // QFile creates no parent folders, so "weights" must exist before the file is
                // opened.
                QDir().mkpath(QFileInfo(path).path());
                QFile file(path);
                // A failed ASSERT leaves only this helper, not the test that called it, so the
                // test would go on with an incomplete folder and report further failures.
                ASSERT_TRUE(file.open(QIODevice::WriteOnly));
                // Resizing gives the catalogued length without writing the data. One byte less is
                // enough for the check to report size_mismatch.
                ASSERT_TRUE(file.resize(entry.size - (shortWeight ? 1 : 0)));
            } else {
                writeFileBytes(path, encoderFileBytes(entry.path, entry.size));
            }
        }
    }

    // Writes the breaker's stored count directly, without staging crashes. The value stays in the
    // fake settings until it is overwritten, so it also applies to later loads of the same test.
    void setMetalFailCount(qint64 count) { settings.setValue(DeviceMemoryUtil::virevidMetal().failCount, count); }

    // What is left of the load links in the private temporary folder.
    QStringList linkFolders() const {
        // Hidden and System are included so that a leftover dangling link is listed too. A folder
        // that was never created also gives an empty list, so an empty result means nothing is
        // left, not that a link was once there.
        return QDir(temporaryRoot.path() + u"/virevid-load-links"_s).entryList(QDir::AllEntries | QDir::NoDotAndDotDot |
                                                                               QDir::System | QDir::Hidden);
    }

    // The returned object owns the context and the state. A caller that ignores it frees both at
    // the end of the statement.
    std::unique_ptr<VirevidContext::LoadedModel> load(const QString& path) {
        return VirevidContext::loadModel(services(), path);
    }

    // The load's failure reason; fails the test when it does not throw one.
    std::optional<VirevidModelLoadFailureReason> failedLoad(const QString& path) {
        // Only VirevidError is turned into a reason. An exception of an unrelated type leaves this
        // helper and fails the test on its own.
        try {
            load(path);
        } catch (const VirevidError& error) {
            return error.reason();
        }
        // A function that returns a value cannot use the fatal macros, so the failure is recorded
        // here and the empty result then also fails the caller's comparison.
        ADD_FAILURE() << "the load did not fail";
        return std::nullopt;
    }

    // Captures from the construction of the fixture on, so lines from earlier loads stay in it
    // until a test clears it.
    LogCapture log;
};

} // namespace

// The breaker's count is read at every load: below 2 the GPU, flash
// attention and the skip request are on; from 2 on all three are off.
TEST_F(VirevidContextTest, metalFailCountDecidesGPUUseAtEachLoad) {
    const QString model = writeModel(u"ggml-small-q8_0.bin"_s);
    struct Case {
        std::optional<qint64> failCount;
        bool gpu;
        QString encoderLine;
    };
    // The case without a count has to come first: the settings keep what a case stored, so later
    // in the table it would run with its predecessor's count. 1 and 2 are the two sides of the
    // limit, and 7 shows that the GPU stays off above it.
    const Case cases[] = {
        {std::nullopt, true,
         u"[Virevid] encoder load: virevid_encoder=ggml ggml_encoder_loaded=true fallback_reload=false skip_requested=true"_s},
        {1, true,
         u"[Virevid] encoder load: virevid_encoder=ggml ggml_encoder_loaded=true fallback_reload=false skip_requested=true"_s},
        {2, false,
         u"[Virevid] encoder load: virevid_encoder=full_load_force_cpu ggml_encoder_loaded=true fallback_reload=false skip_requested=false"_s},
        {7, false,
         u"[Virevid] encoder load: virevid_encoder=full_load_force_cpu ggml_encoder_loaded=true fallback_reload=false skip_requested=false"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.failCount.value_or(-1));
        if (c.failCount)
            setMetalFailCount(*c.failCount);
        log.clear();
        // The runtime keeps the loads of earlier cases, so the check is for one more than before.
        // It also shows that turning the GPU off costs no second load.
        const std::size_t before = runtime.modelLoads().size();
        const auto loaded = load(model);
        ASSERT_EQ(runtime.modelLoads().size(), before + 1);
        const FakeVirevidRuntime::ModelLoad made = runtime.modelLoads().back();
        EXPECT_EQ(made.path, model);
        EXPECT_EQ(made.params.use_gpu, c.gpu);
        EXPECT_EQ(made.params.flash_attn, c.gpu);
        EXPECT_EQ(made.params.skip_ggml_encoder_if_coreml, c.gpu);
        // The whole log is compared, so an additional line or a changed order fails as well. The
        // encoder line comes before the model line.
        EXPECT_EQ(log.lines(),
                  QStringList({c.encoderLine,
                               u"[Virevid] model file=ggml-small-q8_0.bin format=q8_0 coreml_encoder=missing"_s}));
        // The diagnostics must hold the same outcome as the returned model, or a report would
        // describe a different load.
        EXPECT_EQ(encoderDiagnostics.latest(), loaded->outcome());
    }
}

// Without the Core ML gate (this system) no folder is checked, not even a
// damaged one, and the model's own encoder is loaded on the CPU.
TEST_F(VirevidContextTest, withoutCoreMLLoadsTheGGMLEncoderOnTheCPUAndChecksNoFolder) {
    os.coreMLEncoder = false;
    const QString model = writeModel(u"ggml-small.bin"_s);
    // The weight file is one byte short on purpose: if the folder were checked, the load would go
    // through a link and an integrity event would be recorded, and the assertions below would
    // fail.
    writeEncoder(u"ggml-small-encoder.mlmodelc"_s, true);
    const auto loaded = load(model);
    ASSERT_EQ(runtime.modelLoads().size(), 1u);
    // The path is the model's own, and GPU, flash attention and the skip request are all off. No
    // fail count is stored here, so this comes from the missing Core ML gate and not from the
    // breaker.
    EXPECT_EQ(runtime.modelLoads()[0], (FakeVirevidRuntime::ModelLoad {model, {false, false, false, 0}}));
    EXPECT_EQ(loaded->outcome(), Outcome::fullLoad(VirevidEncoderLoadPlan::FullLoadReason::noMetal));
    // The last line still says the encoder is present, because it tells what lies beside the model
    // and not whether it was checked or used.
    EXPECT_EQ(log.lines(),
              QStringList({u"[Virevid] Core ML encoder not available on this system; loading the ggml encoder on the CPU"_s,
                           u"[Virevid] encoder load: virevid_encoder=full_load_no_metal ggml_encoder_loaded=true "
                           "fallback_reload=false skip_requested=false"_s,
                           u"[Virevid] model file=ggml-small.bin format=f16 coreml_encoder=present"_s}));
    EXPECT_TRUE(registry.summary().filter(u"integrity"_s).isEmpty());
}

// A model outside the catalogue has nothing to be compared with, so even an obviously incomplete
// folder causes neither a check nor a link. The library gets the real path and decides for itself.
TEST_F(VirevidContextTest, anEncoderFolderOfAnUnknownNameIsLeftToTheLibrary) {
    const QString model = writeModel(u"my-model.bin"_s);
    writeFileBytes(models.file(u"my-model-encoder.mlmodelc/model.mil"_s), "x");
    const auto loaded = load(model);
    ASSERT_EQ(runtime.modelLoads().size(), 1u);
    EXPECT_EQ(runtime.modelLoads()[0].path, model);
    // The fake is given no script and loads its own encoder, so the outcome reports no Core ML
    // encoder although the log line below says that a folder is present.
    EXPECT_EQ(loaded->outcome(), Outcome::of(Outcome::Kind::noCoreMLEncoder));
    EXPECT_EQ(log.countStartingWith(u"[ModelIntegrity]"_s), 0);
    EXPECT_TRUE(log.contains(u"[Virevid] model file=my-model.bin format=unknown coreml_encoder=present"_s));
}

// A verified encoder that runs lets the library leave the ggml encoder out.
TEST_F(VirevidContextTest, aVerifiedEncoderThatRunsLoadsCoreMLOnly) {
    const QString model = writeModel(u"ggml-large-v3-turbo-q8_0.bin"_s);
    writeEncoder(u"ggml-large-v3-turbo-encoder.mlmodelc"_s);
    // The flags of a script are, in order: the context fails, the state fails, and the library may
    // leave out its ggml encoder. Here both handles are made and the encoder is left out, which
    // gives the Core ML outcome.
    runtime.loads = {LoadScript {false, false, true}};
    const auto loaded = load(model);
    // The model's own path shows that a folder which passes the check is not hidden behind a link.
    EXPECT_EQ(runtime.modelLoads().at(0).path, model);
    EXPECT_EQ(loaded->outcome(), Outcome::of(Outcome::Kind::coreMLOnly));
    EXPECT_TRUE(log.contains(u"[Virevid] encoder load: virevid_encoder=coreml ggml_encoder_loaded=false "
                             "fallback_reload=false skip_requested=true"_s));
    EXPECT_TRUE(log.contains(
        u"[Virevid] model file=ggml-large-v3-turbo-q8_0.bin format=q8_0 coreml_encoder=present"_s));
}

// The damaged folder is hidden behind a link in a fresh private folder,
// which is gone once the load has ended.
TEST_F(VirevidContextTest, aShortEncoderWeightFileLoadsThroughALinkThatIsThenRemoved) {
    const QString model = writeModel(u"ggml-small-q8_0.bin"_s);
    writeEncoder(u"ggml-small-encoder.mlmodelc"_s, true);
    QString linkTarget;
    QString linkFolder;
    // The link exists only while the load runs, so its target and the permissions of its folder
    // have to be read from inside the runtime's call. Afterwards there is nothing to look at.
    runtime.duringModelLoad = [&](const QString& path) {
        linkTarget = QFileInfo(path).symLinkTarget();
        linkFolder = QFileInfo(path).path();
        // Neither group nor others may read the folder that holds the link; the masked permissions
        // must come out empty.
        EXPECT_EQ(QFileInfo(linkFolder).permissions() & (QFile::ReadOther | QFile::ReadGroup), QFile::Permissions());
    };
    // The script would allow the encoder to be left out, yet the outcome below shows it loaded.
    // Hiding the folder is what makes the difference, not the script.
    runtime.loads = {LoadScript {false, false, true}};
    const auto loaded = load(model);

    ASSERT_EQ(runtime.modelLoads().size(), 1u);
    const QString linkPath = runtime.modelLoads()[0].path;
    EXPECT_NE(linkPath, model);
    EXPECT_TRUE(linkPath.startsWith(temporaryRoot.path() + u'/'));
    // The link keeps the model's file name; only the folder around it differs.
    EXPECT_EQ(QFileInfo(linkPath).fileName(), u"ggml-small-q8_0.bin"_s);
    EXPECT_TRUE(QFileInfo(linkFolder).fileName().startsWith(u"Murmurscribe-ggml-encoder-"_s));
    // The prefix checked above is 26 characters long, which leaves 36 for the part that follows
    // it.
    EXPECT_EQ(QFileInfo(linkFolder).fileName().size(), 26 + 36);
    EXPECT_EQ(linkTarget, model);
    EXPECT_TRUE(linkFolders().isEmpty());

    // Nothing beside the link, so the library had no Core ML encoder to skip to.
    EXPECT_EQ(loaded->outcome(), Outcome::of(Outcome::Kind::coreMLFailedVerification));
    // Here fallback_reload=true does not mean a second load: the runtime saw one, and it already
    // brought the ggml encoder. The integrity event names the file, the check and the reason, and
    // comes before the lines about the load.
    EXPECT_EQ(log.lines(),
              QStringList({u"[ModelIntegrity] component=virevid_encoder event=core_ml_skipped "
                           "file=ggml-small-encoder.mlmodelc/weights/weight.bin check=size reason=size_mismatch "
                           "action=ggml_encoder"_s,
                           u"[CoreMLFallback] event=virevid_encoder_integrity core_ml_skipped "
                           "ggml-small-encoder.mlmodelc/weights/weight.bin:size_mismatch action=ggml_encoder"_s,
                           u"[Virevid] encoder load: virevid_encoder=coreml_failed_verification "
                           "ggml_encoder_loaded=true fallback_reload=true skip_requested=true"_s,
                           u"[Virevid] model file=ggml-small-q8_0.bin format=q8_0 coreml_encoder=present"_s}));
}

// Whatever sits at the encoder's path of a known name, short of nothing,
// must pass the check or be hidden.
TEST_F(VirevidContextTest, aDamagedEncoderFolderFailsItsCheckAndIsHidden) {
    const QString encoder = u"ggml-small-encoder.mlmodelc"_s;
    struct Case {
        const char* name;
        std::function<void()> make;
    };
    // The first four cases put something other than a usable folder at the path; the last two
    // start from a complete folder and spoil a single file. The links are made with the system
    // call, since one points to itself and the other to a target that does not exist.
    const Case cases[] = {
        {"a file", [&] { writeFileBytes(models.file(encoder), FakeVirevidRuntime::fixtureModelBytes()); }},
        {"an empty folder", [&] { QDir().mkpath(models.file(encoder)); }},
        {"a link loop",
         [&] { ::symlink(QFile::encodeName(models.file(encoder)).constData(), QFile::encodeName(models.file(encoder)).constData()); }},
        {"a dangling link", [&] { ::symlink("nowhere", QFile::encodeName(models.file(encoder)).constData()); }},
        {"a truncated metadata file",
         [&] {
             writeEncoder(encoder);
             // One byte is left of the file, so its size already gives it away.
             writeFileBytes(models.file(encoder + u"/metadata.json"_s), "{");
         }},
        {"a changed metadata file",
         [&] {
             writeEncoder(encoder);
             QByteArray bytes = readFileBytes(models.file(encoder + u"/metadata.json"_s));
             // Flipping the lowest bit keeps the size, so only the digest can notice: the
             // pattern's first byte for this name is 13 and becomes 12.
             bytes[0] = static_cast<char>(bytes[0] ^ 1);
             writeFileBytes(models.file(encoder + u"/metadata.json"_s), bytes);
         }},
    };
    const QString model = writeModel(u"ggml-small.bin"_s);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ::unlink(QFile::encodeName(models.file(encoder)).constData());
        // The unlink above removes a file or the link itself, even a looping one, but cannot
        // remove a real folder; this call does that. Both are needed because each case leaves a
        // different kind of entry for the next.
        QDir(models.file(encoder)).removeRecursively();
        c.make();
        const std::size_t before = runtime.modelLoads().size();
        log.clear();
        const auto loaded = load(model);
        ASSERT_EQ(runtime.modelLoads().size(), before + 1);
        EXPECT_NE(runtime.modelLoads().back().path, model);
        EXPECT_EQ(loaded->outcome(), Outcome::of(Outcome::Kind::coreMLFailedVerification));
        // One event for each load, whatever the damage. The prefix ends in a slash, so the event
        // names an entry of the folder even where a plain file or a link stands in its place.
        EXPECT_EQ(log.countStartingWith(u"[ModelIntegrity] component=virevid_encoder event=core_ml_skipped file="_s +
                                        encoder + u'/'),
                  1);
        EXPECT_TRUE(linkFolders().isEmpty());
    }
}

// The library skipped its encoder but the Core ML one cannot start: the
// model is loaded again with the skip request cleared and the GPU kept.
TEST_F(VirevidContextTest, aCoreMLEncoderThatCannotStartIsReloadedWithTheGGMLEncoder) {
    const QString model = writeModel(u"ggml-small.bin"_s);
    writeEncoder(u"ggml-small-encoder.mlmodelc"_s);
    // Only the first load is scripted: it leaves out the ggml encoder and then gets no state. The
    // reload finds no script and takes the fake's normal course, which succeeds.
    runtime.loads = {LoadScript {false, true, true}};
    {
        const auto loaded = load(model);
        const auto loads = runtime.modelLoads();
        ASSERT_EQ(loads.size(), 2u);
        EXPECT_EQ(loads[0], (FakeVirevidRuntime::ModelLoad {model, {true, true, true, 0}}));
        // Compared with the first load only the third flag changes. The path stays the model's
        // own, since the folder passed its check and there is nothing to hide.
        EXPECT_EQ(loads[1], (FakeVirevidRuntime::ModelLoad {model, {true, true, false, 0}}));
        EXPECT_EQ(loaded->outcome(), Outcome::of(Outcome::Kind::coreMLFailedFullReload));
        // The first context is already freed while the second is in use, so two copies of the
        // model do not stay in memory. The second goes with `loaded` at the end of this block,
        // which makes two.
        EXPECT_EQ(runtime.modelContextsFreed(), 1);
        EXPECT_EQ(log.lines(),
                  QStringList({u"[Virevid] Core ML encoder failed to load; reloading model with the ggml encoder (fallback)"_s,
                               u"[Virevid] encoder load: virevid_encoder=coreml_failed_full_reload "
                               "ggml_encoder_loaded=true fallback_reload=true skip_requested=true"_s,
                               u"[Virevid] model file=ggml-small.bin format=f16 coreml_encoder=present"_s}));
    }
    EXPECT_EQ(runtime.modelContextsFreed(), 2);
    EXPECT_EQ(runtime.statesFreed(), runtime.statesCreated());
    EXPECT_EQ(runtime.badFrees(), 0);
}

// Every failed attempt frees what it made, removes the link folder, names
// its error and leaves the last successful outcome in place.
TEST_F(VirevidContextTest, failedLoadsFreeEverythingAndKeepTheLatestOutcome) {
    const QString model = writeModel(u"ggml-small.bin"_s);
    // The result is dropped at once, so its handles are freed before the cases start. What remains
    // is the recorded outcome, which the failures below must not replace.
    load(model);
    const Outcome previous = Outcome::of(Outcome::Kind::noCoreMLEncoder);
    ASSERT_EQ(encoderDiagnostics.latest(), previous);

    struct Case {
        const char* name;
        std::vector<LoadScript> script;
        bool damagedEncoder;
        VirevidModelLoadFailureReason reason;
        QString line;
    };
    // In the two reload rows the first script leaves out the encoder and fails the state, which
    // triggers the reload, and the second script makes that reload fail. A state that fails with
    // the ggml encoder loaded is not retried. The line says skip_requested=true even after a
    // reload, because it reports what the load first asked for.
    const Case cases[] = {
        {"no context", {{true, false, false}}, false, VirevidModelLoadFailureReason::contextLoadFailed,
         u"[Virevid] model load failed: contextLoadFailed skip_requested=true"_s},
        {"no state", {{false, true, false}}, false, VirevidModelLoadFailureReason::stateInitFailed,
         u"[Virevid] model load failed: stateInitFailed skip_requested=true"_s},
        {"no context on the reload", {{false, true, true}, {true, false, false}}, false,
         VirevidModelLoadFailureReason::contextLoadFailed,
         u"[Virevid] model load failed: contextLoadFailed skip_requested=true"_s},
        {"no state on the reload", {{false, true, true}, {false, true, false}}, false,
         VirevidModelLoadFailureReason::stateInitFailed,
         u"[Virevid] model load failed: stateInitFailed skip_requested=true"_s},
        {"no context through the link", {{true, false, false}}, true, VirevidModelLoadFailureReason::contextLoadFailed,
         u"[Virevid] model load failed: contextLoadFailed skip_requested=true"_s},
        {"no state through the link", {{false, true, false}}, true, VirevidModelLoadFailureReason::stateInitFailed,
         u"[Virevid] model load failed: stateInitFailed skip_requested=true"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Removes the damaged folder of an earlier case, so that only the rows marked for it go
        // through a link.
        QDir(models.file(u"ggml-small-encoder.mlmodelc"_s)).removeRecursively();
        if (c.damagedEncoder)
            writeEncoder(u"ggml-small-encoder.mlmodelc"_s, true);
        // Replaces the whole script, so nothing an earlier case left unused can reach this one.
        runtime.loads.assign(c.script.begin(), c.script.end());
        log.clear();
        EXPECT_EQ(failedLoad(model), c.reason);
        EXPECT_EQ(log.count(c.line), 1);
        EXPECT_EQ(log.countStartingWith(u"[Virevid] encoder load:"_s), 0);
        // The counters run over all cases and the first load, so equality here means that no
        // earlier attempt kept a handle either.
        EXPECT_EQ(runtime.modelContextsFreed(), runtime.modelContextsCreated());
        EXPECT_EQ(runtime.statesFreed(), runtime.statesCreated());
        EXPECT_EQ(encoderDiagnostics.latest(), previous);
        EXPECT_TRUE(linkFolders().isEmpty());
    }
    EXPECT_EQ(runtime.badFrees(), 0);
}

// The weight file is short, so this load needs a link, and each case takes away one thing needed
// to make it. Falling back to the model's own path would let the library find the damaged encoder,
// so the load has to end here.
TEST_F(VirevidContextTest, aLinkThatCannotBeMadeFailsBeforeAnyLoad) {
    const QString model = writeModel(u"ggml-small.bin"_s);
    writeEncoder(u"ggml-small-encoder.mlmodelc"_s, true);
    struct Case {
        const char* name;
        std::function<void()> fault;
    };
    const Case cases[] = {
        {"no private folder", [&] { temporaryFolders.unavailable = true; }},
        {"no link folder", [&] { files.failNext(FileOps::Op::mkdir, ENOSPC); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.fault();
        log.clear();
        // The failure has its own reason and its own log line; the general "model load failed"
        // line belongs to attempts that reached the runtime.
        EXPECT_EQ(failedLoad(model), VirevidModelLoadFailureReason::linkPrepFailed);
        EXPECT_EQ(log.countStartingWith(u"[Virevid] could not prepare the ggml-encoder load path: "_s), 1);
        EXPECT_EQ(log.countStartingWith(u"[Virevid] model load failed"_s), 0);
        // Both faults are cleared after every case, or the first would still be in force during
        // the second and hide whether its own fault works.
        temporaryFolders.unavailable = false;
        files.clearFaults();
    }
    EXPECT_TRUE(runtime.modelLoads().empty());
    // No load of this test succeeded, so the diagnostics are still empty.
    EXPECT_EQ(encoderDiagnostics.latest(), std::nullopt);
    EXPECT_TRUE(linkFolders().isEmpty());
}

// Damaged model files give no context, a named failure and a probe that
// tells why; a damaged encoder beside them is still hidden.
TEST_F(VirevidContextTest, badModelFilesFailAsContextLoadFailedWithTheirProbe) {
    struct Case {
        const char* name;
        std::function<void(const QString& path)> make;
        QString probe;
    };
    // The probe separates the causes that the load reports alike. Ten bytes are enough to hold a
    // good magic; a directory can be opened but not read, error 21 (EISDIR); a link to itself
    // cannot be opened, error 40 (ELOOP on Linux); a missing file gives 2 (ENOENT).
    const Case cases[] = {
        {"truncated", [](const QString& path) { writeFileBytes(path, FakeVirevidRuntime::fixtureModelBytes().left(10)); },
         u"read=ok magic=ok"_s},
        {"wrong magic",
         [](const QString& path) { writeFileBytes(path, QByteArray("GGUF") + FakeVirevidRuntime::fixtureModelBytes().mid(4)); },
         u"read=ok magic=bad"_s},
        {"empty", [](const QString& path) { writeFileBytes(path, {}); }, u"read=short magic=unknown"_s},
        {"a directory", [](const QString& path) { QDir().mkpath(path); }, u"read=read_errno_21 magic=unknown"_s},
        {"a link loop",
         [](const QString& path) { ::symlink(QFile::encodeName(path).constData(), QFile::encodeName(path).constData()); },
         u"read=open_errno_40 magic=unknown"_s},
        {"missing", [](const QString&) {}, u"read=open_errno_2 magic=unknown"_s},
    };
    for (const bool damagedEncoder : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (damagedEncoder ? " beside a damaged encoder" : ""));
            // A new folder for each pass, so no file, directory or link of the previous case is in
            // the way.
            TempDir folder;
            const QString model = folder.file(u"ggml-small.bin"_s);
            c.make(model);
            if (damagedEncoder)
                writeFileBytes(folder.file(u"ggml-small-encoder.mlmodelc"_s), "not a folder");
            const std::size_t before = runtime.modelLoads().size();
            log.clear();
            EXPECT_EQ(failedLoad(model), VirevidModelLoadFailureReason::contextLoadFailed);
            ASSERT_EQ(runtime.modelLoads().size(), before + 1);
            // Compares two truths at once: the path differs from the model's when the encoder is
            // damaged, and is the same when it is not.
            EXPECT_EQ(runtime.modelLoads().back().path != model, damagedEncoder);
            EXPECT_EQ(log.count(u"[Virevid] model load failed: contextLoadFailed skip_requested=true"_s), 1);
            EXPECT_EQ(log.countStartingWith(u"[ModelIntegrity]"_s), damagedEncoder ? 1 : 0);
            // The probe gets the model's path and not the link's, which is gone by now, and it
            // runs after the load has failed.
            EXPECT_EQ(VirevidModelFileProbe::run(files, model, 4096).summary(), c.probe);
            EXPECT_FALSE(isVirevidModelFileComplete(files, VirevidModel::small, model));
            EXPECT_TRUE(linkFolders().isEmpty());
        }
    }
    EXPECT_EQ(runtime.modelContextsCreated(), 0);
}

// A build without the library fails with its own persistent error, never
// as a damaged file, and leaves no link behind.
TEST_F(VirevidContextTest, aBuildWithoutTheLibraryFailsAsUnavailable) {
    UnavailableVirevidRuntime unavailable;
    const QString model = writeModel(u"ggml-small.bin"_s);
    // The damaged encoder makes the load prepare a link before the runtime refuses, so the check
    // for leftovers also covers the way out by this exception.
    writeEncoder(u"ggml-small-encoder.mlmodelc"_s, true);
    // The services are filled by position: everything but the runtime comes from the fixture, and
    // 8 is the number of logical processors.
    VirevidContext::Services withoutLibrary {unavailable, breaker,           settings, files, temporaryFolders, os,
                                             table,       encoderDiagnostics, registry, 8};
    EXPECT_THROW(VirevidContext::loadModel(withoutLibrary, model), VirevidRuntimeError);
    EXPECT_EQ(log.countStartingWith(u"[Virevid] model load failed"_s), 0);
    EXPECT_TRUE(linkFolders().isEmpty());
}

// The engine object is made on the caller's thread, fits prompts on its
// own context in its turn, and frees its handles when it goes.
TEST_F(VirevidContextTest, createContextMakesAnEngineObjectThatOwnsItsHandles) {
    const QString model = writeModel(u"ggml-small.bin"_s);
    // Loading is a task here, and runTask returns its result once it has finished.
    std::shared_ptr<VirevidContext> context = runTask(VirevidContext::createContext(services(), model));
    ASSERT_TRUE(context);
    EXPECT_EQ(context->thread(), QThread::currentThread());
    EXPECT_NE(context->context(), nullptr);
    EXPECT_NE(context->state(), nullptr);
    EXPECT_EQ(context->logicalProcessorCount(), 8);

    const VirevidVocabularyPromptFit fit = runTask(context->promptFit(u"alpha, beta"_s));
    EXPECT_EQ(fit.prompt, u"alpha, beta"_s);
    EXPECT_EQ(fit.tokenCount, 4);
    EXPECT_EQ(runtime.foreignContextCalls(), 0);

    // This is the last owner, so the context and the state must be freed exactly once, right here.
    context.reset();
    EXPECT_EQ(runtime.modelContextsFreed(), 1);
    EXPECT_EQ(runtime.statesFreed(), 1);
    EXPECT_EQ(runtime.badFrees(), 0);

    // An emptied model file makes the next load fail, and the error has to come out of the task as
    // the same exception type that a direct load throws.
    writeFileBytes(model, {});
    EXPECT_THROW(runTask(VirevidContext::createContext(services(), model)), VirevidError);
}
