/*
 * Exercises the gate that decides whether an installed model folder may be loaded: tests damage or
 * age a real folder on disk and compare the outcome or refusal, the [ModelIntegrity] log lines,
 * the receipt and the number of reinstalls. A GateFixture supplies a sound folder, a bundled copy
 * and a working reinstall; a test alters the folder or the environment first and then evaluates.
 * The damage table and the file list are crossed twice, once with a manifest and once without.
 * File operations pass through a fake that counts calls, injects errors and runs hooks, so the
 * work done can be checked as well as the result.
 */
#include "recognition/parakeet/model/ParakeetModelLoadGate.h"

#include "ModelFolderFixture.h"
#include "fakes/core/FaultInjectingFileOps.h"
#include "recognition/parakeet/model/ParakeetError.h"
#include "recognition/parakeet/model/ParakeetInstallLock.h"
#include "recognition/parakeet/model/ParakeetInstallReceipt.h"
#include "recognition/parakeet/model/ParakeetModelInstall.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <cerrno>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace {

using Outcome = ParakeetModelLoadGate::Outcome;

// An installed model folder in a models folder, the program's copy of the
// same model, and an environment whose reinstall copies that copy over the
// installed folder as the engine's repair does (full hash, receipt).
struct GateFixture {
    // Members are initialised in declaration order and each path below is built from an earlier
    // one, so this must stay first. It is also destroyed last, after everything that uses the
    // folder.
    TempDir dir;
    QString models = dir.file(u"FluidAudio/Models"_s);
    QString modelDirectory = models + u"/parakeet-tdt-0.6b-v3"_s;
    QString bundle = dir.file(u"data/models/parakeet-tdt-0.6b-v3-coreml"_s);
    // Both folders get the same "v3" content, so the manifest taken from the bundle also describes
    // the installed folder. Only the model name is changed, to the "-r2" name, which lets the
    // update test tell the old release from the new one in the log.
    ParakeetModelManifest manifest = [this] {
        ParakeetModelManifest shipped = writeModelFolder(bundle, "v3");
        shipped.model = u"parakeet-tdt-0.6b-v3-r2"_s;
        writeModelFolder(modelDirectory, "v3");
        return shipped;
    }();
    // The gate and the reinstall below share this object, so its call counts cover both.
    FaultInjectingFileOps files;
    int reinstalls = 0;
    // The reinstall lambda captures this fixture's address, so a fixture must not be copied or
    // moved. Tests change single fields afterwards, such as allowsWrites or manifest, to set up
    // their case.
    ParakeetModelLoadGate::Environment environment{
        modelDirectory, bundle, manifest, modelCoreMLFolders(),
        [this] {
            // Counted before the lock and the copy, so an attempt that throws is counted too.
            ++reinstalls;
            withParakeetInstallLock(files, models, [this] {
                installModelByStagedCopy(files, modelDirectory, u"parakeet-tdt-0.6b-v3.partial-"_s, bundle, manifest,
                                         ModelIntegrityCheckMode::fullHash, {});
            });
        },
        true, {}};

    // Passes the environment as it is now, so a field changed between two calls affects the second
    // one.
    Outcome evaluate() { return ParakeetModelLoadGate::evaluate(environment, files); }
    // The refusal's issue; fails the test when the gate passes.
    std::optional<ParakeetIntegrityIssue> refusal() {
        try {
            evaluate();
        } catch (const ParakeetError& error) {
            // These checks do not stop the function, so a wrong kind or text is reported and the
            // issue is still returned for the caller to compare. An exception of another type
            // passes through and fails the test.
            EXPECT_EQ(error.kind(), ParakeetError::Kind::modelIntegrityRefused);
            EXPECT_EQ(error.userText(), u"Parakeet model repair failed: %1 (%2)"_s.arg(
                                            error.issue()->path, parakeetIntegrityReasonRawText(error.issue()->reason)));
            return error.issue();
        }
        // Reached only when evaluate() returned normally, since the handler above returns.
        ADD_FAILURE() << "the gate passed";
        return std::nullopt;
    }
    QString path(const QString& relative) const { return modelDirectory + u'/' + relative; }
    bool receiptExists() const { return QFile::exists(path(ParakeetInstallReceipt::kFileName.toString())); }
};

// The ways a model file goes bad, each with what the manifest check and the
// structural check make of it.
struct Damage {
    const char* name;
    // The lambdas use ASSERT_ macros, whose failure leaves only the lambda; the calling test goes
    // on with the file as it then is.
    std::function<void(const QString& path)> apply;
    ParakeetIntegrityReason withManifest;
    // The errno that accompanies the reason; 0 in every row except the link loop.
    int manifestErrno;
    // None when the structural check cannot tell.
    std::optional<ParakeetIntegrityReason> structural;
    int structuralErrno;
};

const std::vector<Damage>& damages() {
    // The "truncated" row relies on files of at least two bytes: halving a 1-byte file gives 0,
    // which the structural check reports as a size mismatch, while this row expects it to notice
    // nothing.
    static const std::vector<Damage> all{
        {"truncated", [](const QString& path) { ASSERT_TRUE(QFile::resize(path, QFileInfo(path).size() / 2)); },
         ParakeetIntegrityReason::sizeMismatch, 0, std::nullopt, 0},
        {"wrong header",
         [](const QString& path) {
             // ReadWrite does not truncate, so two bytes are overwritten and the size stays the
             // same. Only the hash can tell, hence hashMismatch with a manifest and nothing
             // without one. The file is flushed and closed when the lambda returns, before the
             // gate reads it.
             QFile file(path);
             ASSERT_TRUE(file.open(QIODevice::ReadWrite));
             file.write("XX");
         },
         ParakeetIntegrityReason::hashMismatch, 0, std::nullopt, 0},
        {"empty", [](const QString& path) { ASSERT_TRUE(QFile::resize(path, 0)); }, ParakeetIntegrityReason::sizeMismatch, 0,
         ParakeetIntegrityReason::sizeMismatch, 0},
        {"a folder in its place",
         [](const QString& path) {
             // The file has to go first, because a folder cannot be made at a path that a file
             // holds.
             ASSERT_TRUE(QFile::remove(path));
             ASSERT_TRUE(QDir().mkpath(path));
         },
         ParakeetIntegrityReason::notRegularFile, 0, ParakeetIntegrityReason::notRegularFile, 0},
        {"a link loop",
         [](const QString& path) {
             // The link names itself as its target, so following it fails with ELOOP. symlink()
             // does not replace an existing entry, so the file is removed first.
             ASSERT_TRUE(QFile::remove(path));
             ASSERT_EQ(::symlink(QFile::encodeName(path).constData(), QFile::encodeName(path).constData()), 0);
         },
         ParakeetIntegrityReason::unreadable, ELOOP, ParakeetIntegrityReason::unreadable, ELOOP},
        {"missing", [](const QString& path) { ASSERT_TRUE(QFile::remove(path)); }, ParakeetIntegrityReason::missing, 0,
         ParakeetIntegrityReason::missing, 0},
    };
    return all;
}

// One file in each model folder, each of the three kinds, the large
// weights among them, and the vocabulary.
QStringList damagedFiles() {
    return {u"Preprocessor.mlmodelc/model.mil"_s, u"Encoder.mlmodelc/weights/weight.bin"_s,
            u"Decoder.mlmodelc/coremldata.bin"_s, u"JointDecisionv3.mlmodelc/weights/weight.bin"_s,
            u"parakeet_vocab.json"_s};
}

} // namespace

TEST(ParakeetModelLoadGate, aSoundFolderIsVerifiedAndThenTrustedWithoutWrites) {
    GateFixture f;
    LogCapture log;
    EXPECT_EQ(f.evaluate(), Outcome::verified());
    EXPECT_TRUE(f.receiptExists());
    // Baselines taken after the first run, which had to check the folder and write the receipt.
    // The second run may add no rename and exactly two preads, fewer than the model has files, so
    // their contents cannot all have been read that way again.
    const int renames = f.files.count(FileOps::Op::rename);
    const int preads = f.files.count(FileOps::Op::pread);
    EXPECT_EQ(f.evaluate(), Outcome::verified());
    EXPECT_EQ(f.files.count(FileOps::Op::rename), renames);
    EXPECT_EQ(f.files.count(FileOps::Op::pread) - preads, 2);
    EXPECT_EQ(f.reinstalls, 0);
    EXPECT_EQ(log.countStartingWith(u"[ModelIntegrity]"_s), 0);
}

// Every bad file, in every model folder and the vocabulary: refused as it
// is on a read-only host, repaired where writes are allowed.
TEST(ParakeetModelLoadGate, refusesOrRepairsEveryKindOfBadFileWithAManifest) {
    for (const QString& file : damagedFiles()) {
        for (const Damage& damage : damages()) {
            SCOPED_TRACE(file.toStdString() + ": " + damage.name);
            // A new fixture for each of the 5 x 6 = 30 pairs, so that no receipt or repair carries
            // over from the previous pair.
            GateFixture f;
            damage.apply(f.path(file));
            const ParakeetIntegrityIssue expected{file, damage.withManifest, damage.manifestErrno};

            LogCapture log;
            // The read-only pass comes first because it must leave the damage in place for the
            // repair pass below to find.
            f.environment.allowsWrites = false;
            EXPECT_EQ(f.refusal(), expected);
            EXPECT_EQ(f.reinstalls, 0);
            EXPECT_FALSE(f.receiptExists());
            // The whole filtered list is compared, so an extra integrity line fails the test as
            // surely as a missing one.
            EXPECT_EQ(log.lines().filter(u"[ModelIntegrity]"_s),
                      QStringList{u"[ModelIntegrity] component=parakeet event=refused %1 issues=1 read_only"_s.arg(expected.logFields())});

            // Drops the refusal line, so the next comparison sees only what the repair logs.
            log.clear();
            f.environment.allowsWrites = true;
            // The outcome carries the issue that caused the repair, although the folder no longer
            // has it.
            EXPECT_EQ(f.evaluate(), Outcome::repaired(expected));
            EXPECT_EQ(f.reinstalls, 1);
            EXPECT_EQ(log.lines().filter(u"[ModelIntegrity]"_s),
                      (QStringList{u"[ModelIntegrity] component=parakeet event=repair_needed %1 issues=1"_s.arg(expected.logFields()),
                                   u"[ModelIntegrity] component=parakeet event=repaired %1"_s.arg(expected.logFields())}));
            EXPECT_EQ(f.evaluate(), Outcome::verified());
        }
    }
}

TEST(ParakeetModelLoadGate, withoutAManifestChecksTheCoreMLFoldersStructure) {
    // A manifest without a bundle and a bundle without a manifest must behave alike: both leave
    // only the structural check, and both log manifest=absent on refusal.
    for (const bool noManifest : {true, false}) {
        for (const QString& file : damagedFiles()) {
            for (const Damage& damage : damages()) {
                SCOPED_TRACE(file.toStdString() + ": " + damage.name + (noManifest ? " no manifest" : " no bundle"));
                GateFixture f;
                if (noManifest)
                    f.environment.manifest.reset();
                else
                    f.environment.bundleDirectory.reset();
                damage.apply(f.path(file));
                LogCapture log;
                if (!damage.structural || file == u"parakeet_vocab.json"_s) {
                    // Only the Core ML folders' three files are looked at, and
                    // only for being there, regular, not empty and readable.
                    EXPECT_EQ(f.evaluate(), Outcome::verifiedWithoutManifest());
                    EXPECT_TRUE(log.lines().filter(u"[ModelIntegrity]"_s).isEmpty());
                } else {
                    const ParakeetIntegrityIssue expected{file, *damage.structural, damage.structuralErrno};
                    EXPECT_EQ(f.refusal(), expected);
                    EXPECT_EQ(log.lines().filter(u"[ModelIntegrity]"_s),
                              QStringList{u"[ModelIntegrity] component=parakeet event=refused %1 issues=1 manifest=absent"_s.arg(
                                  expected.logFields())});
                }
                // Writes are still allowed here, yet a folder judged by structure alone is neither
                // reinstalled nor given a receipt, whether it passed or was refused.
                EXPECT_EQ(f.reinstalls, 0);
                EXPECT_FALSE(f.receiptExists());
            }
        }
    }
}

TEST(ParakeetModelLoadGate, structuralIssuesComeInFolderThenFileOrder) {
    GateFixture f;
    // The damage is done in a different order from the expected list, so the order can come only
    // from the check itself. Preprocessor precedes Decoder, and inside Decoder model.mil precedes
    // coremldata.bin, which is not alphabetical.
    ASSERT_TRUE(QFile::remove(f.path(u"Decoder.mlmodelc/coremldata.bin"_s)));
    ASSERT_TRUE(QFile::resize(f.path(u"Preprocessor.mlmodelc/weights/weight.bin"_s), 0));
    ASSERT_TRUE(QFile::remove(f.path(u"Decoder.mlmodelc/model.mil"_s)));
    const std::vector<ParakeetIntegrityIssue> expected{
        {u"Preprocessor.mlmodelc/weights/weight.bin"_s, ParakeetIntegrityReason::sizeMismatch, 0},
        {u"Decoder.mlmodelc/model.mil"_s, ParakeetIntegrityReason::missing, 0},
        {u"Decoder.mlmodelc/coremldata.bin"_s, ParakeetIntegrityReason::missing, 0}};
    EXPECT_EQ(checkModelFoldersStructure(f.files, f.modelDirectory, modelCoreMLFolders()), expected);
    f.environment.manifest.reset();
    LogCapture log;
    // The refusal carries the first issue alone; the total of 3 appears only in the log line.
    EXPECT_EQ(f.refusal(), expected.front());
    EXPECT_TRUE(log.contains(u"[ModelIntegrity] component=parakeet event=refused %1 issues=3 manifest=absent"_s.arg(
        expected.front().logFields())));
}

TEST(ParakeetModelLoadGate, recognisesAnEarlierReleaseAndUpdatesIt) {
    GateFixture f;
    const QString encoder = u"Encoder.mlmodelc/model.mil"_s;
    writeFileBytes(f.path(encoder), "the earlier release's encoder program");
    const qint64 size = QFileInfo(f.path(encoder)).size();
    // Both entries have the file's real size, so the digest decides between them. The matching
    // entry is second, so the search has to go on past one that fails.
    f.environment.previousModels = {
        {u"other-release"_s, encoder, size, QString(64, u'0')},
        {u"parakeet-tdt-0.6b-v3"_s, encoder, size, sha256OfFile(f.path(encoder))},
    };
    LogCapture log;
    // The changed encoder also disagrees with the manifest, but a recognised earlier release is
    // reported as an update instead of a repair. The reinstall runs once either way.
    EXPECT_EQ(f.evaluate(), Outcome::updated(u"parakeet-tdt-0.6b-v3"_s));
    EXPECT_EQ(log.lines().filter(u"[ModelIntegrity]"_s),
              (QStringList{u"[ModelIntegrity] component=parakeet event=model_update from=parakeet-tdt-0.6b-v3 to=parakeet-tdt-0.6b-v3-r2"_s,
                           u"[ModelIntegrity] component=parakeet event=updated from=parakeet-tdt-0.6b-v3 to=parakeet-tdt-0.6b-v3-r2"_s}));
    EXPECT_EQ(f.reinstalls, 1);
    EXPECT_EQ(f.evaluate(), Outcome::verified());
}

TEST(ParakeetModelLoadGate, detectsAnEarlierReleaseBySizeThenDigest) {
    GateFixture f;
    const QString encoder = u"Encoder.mlmodelc/model.mil"_s;
    writeFileBytes(f.path(encoder), "earlier");
    const QString digest = sha256OfFile(f.path(encoder));
    // "earlier" is 7 bytes long, so 7 matches and 8 does not.
    const ParakeetPreviousModel match{u"match"_s, encoder, 7, digest};
    const ParakeetPreviousModel otherSize{u"size"_s, encoder, 8, digest};
    // The same digest in upper case must not match: digests are compared letter for letter, so the
    // list has to hold them in lower case.
    const ParakeetPreviousModel otherDigest{u"digest"_s, encoder, 7, digest.toUpper()};
    const ParakeetPreviousModel absent{u"absent"_s, u"nothing.mil"_s, 7, digest};
    // The match stands last, so a wrong size, a wrong digest and an absent file must each be
    // skipped without ending the search.
    EXPECT_EQ(detectInstalledPreviousModel(f.files, f.modelDirectory, {otherSize, otherDigest, absent, match}), match);
    EXPECT_EQ(detectInstalledPreviousModel(f.files, f.modelDirectory, {otherSize, otherDigest, absent}), std::nullopt);
    // A file that cannot be opened counts as no match; the error is not passed on to the caller.
    f.files.failPath(FileOps::Op::open, f.path(encoder), EACCES);
    EXPECT_EQ(detectInstalledPreviousModel(f.files, f.modelDirectory, {match}), std::nullopt);
}

TEST(ParakeetModelLoadGate, aFailedReinstallIsLoggedAndTheGateRefuses) {
    GateFixture f;
    ASSERT_TRUE(QFile::remove(f.path(u"parakeet_vocab.json"_s)));
    // Replaces the fixture's reinstall, so f.reinstalls no longer counts anything in this test.
    f.environment.reinstall = [] { throw ParakeetModelInstallError::stagedCopyIncomplete(); };
    LogCapture log;
    const ParakeetIntegrityIssue issue{u"parakeet_vocab.json"_s, ParakeetIntegrityReason::missing, 0};
    EXPECT_EQ(f.refusal(), issue);
    // The installer's error does not reach the caller. It becomes the repair_failed line, and the
    // refusal then names the original issue.
    EXPECT_EQ(log.lines().filter(u"[ModelIntegrity]"_s),
              (QStringList{u"[ModelIntegrity] component=parakeet event=repair_needed %1 issues=1"_s.arg(issue.logFields()),
                           u"[ModelIntegrity] component=parakeet event=repair_failed %1 error=staged_copy_incomplete"_s.arg(issue.logFields()),
                           u"[ModelIntegrity] component=parakeet event=refused %1 issues=1"_s.arg(issue.logFields())}));
}

TEST(ParakeetModelLoadGate, aReinstallThatLeavesIssuesIsRefusedWithWhatRemains) {
    GateFixture f;
    ASSERT_TRUE(QFile::remove(f.path(u"parakeet_vocab.json"_s)));
    ASSERT_TRUE(QFile::remove(f.path(u"Decoder.mlmodelc/model.mil"_s)));
    // Puts only the vocabulary back.
    f.environment.reinstall = [&f] { writeFileBytes(f.path(u"parakeet_vocab.json"_s), readFileBytes(f.bundle + u"/parakeet_vocab.json"_s)); };
    LogCapture log;
    // The Decoder file comes before the vocabulary in the check's order, so it is the first issue
    // both before and after the partial repair. Only the count, 2 and then 1, shows that something
    // was put back.
    const ParakeetIntegrityIssue remaining{u"Decoder.mlmodelc/model.mil"_s, ParakeetIntegrityReason::missing, 0};
    EXPECT_EQ(f.refusal(), remaining);
    EXPECT_TRUE(log.contains(u"[ModelIntegrity] component=parakeet event=repair_needed %1 issues=2"_s.arg(remaining.logFields())));
    EXPECT_TRUE(log.contains(u"[ModelIntegrity] component=parakeet event=refused %1 issues=1"_s.arg(remaining.logFields())));
}

// Another instance repairs the folder while this one waits for the lock:
// the locked re-check finds it sound and nothing is copied.
TEST(ParakeetModelLoadGate, aRepairByAnotherProcessWhileWaitingIsNotRepeated) {
    GateFixture f;
    const QString vocab = u"parakeet_vocab.json"_s;
    ASSERT_TRUE(QFile::remove(f.path(vocab)));
    // The hook runs once the lock has been obtained and stands for the other process's finished
    // repair. The gate must therefore check again under the lock instead of acting on what it
    // found before.
    f.files.runAfter(FileOps::Op::flock, [&f, vocab] {
        writeFileBytes(f.path(vocab), readFileBytes(f.bundle + u'/' + vocab));
    });
    // The outcome is still repaired, with the issue seen before the lock. As no reinstall ran, the
    // receipt checked below was written by the gate itself.
    EXPECT_EQ(f.evaluate(), Outcome::repaired({vocab, ParakeetIntegrityReason::missing, 0}));
    EXPECT_EQ(f.reinstalls, 0);
    EXPECT_TRUE(f.receiptExists());
}

TEST(ParakeetModelLoadGate, takesTheInstallLockOnTheModelsFolderOnlyToRepair) {
    GateFixture f;
    EXPECT_EQ(f.evaluate(), Outcome::verified());
    EXPECT_EQ(f.files.count(FileOps::Op::flock), 0);
    // The first evaluation left a receipt, so this also shows that a receipt does not hide a file
    // whose size has changed since.
    ASSERT_TRUE(QFile::resize(f.path(u"Encoder.mlmodelc/weights/weight.bin"_s), 0));
    EXPECT_EQ(f.evaluate().kind, Outcome::Kind::repaired);
    // The lock file lies in the parent models folder, outside the model folder that a reinstall
    // replaces, and it stays there after the lock is released.
    EXPECT_TRUE(QFile::exists(f.models + u"/.parakeet-install.lock"_s));
}

TEST(ParakeetCacheIntegrity, reportsWithoutWriting) {
    GateFixture f;
    EXPECT_EQ(parakeetCacheIntegrity(f.files, f.modelDirectory, std::nullopt), ParakeetModelCacheState::unverifiable());
    EXPECT_EQ(parakeetCacheIntegrity(f.files, f.modelDirectory, f.manifest), ParakeetModelCacheState::intact());
    ASSERT_TRUE(QFile::remove(f.path(u"parakeet_vocab.json"_s)));
    // One byte is left, so the file is not empty and only the manifest's size or hash can expose
    // it.
    ASSERT_TRUE(QFile::resize(f.path(u"Decoder.mlmodelc/model.mil"_s), 1));
    // The order is the check's own: the Decoder file comes first although the vocabulary was
    // removed before it.
    EXPECT_EQ(parakeetCacheIntegrity(f.files, f.modelDirectory, f.manifest),
              ParakeetModelCacheState::damaged({u"Decoder.mlmodelc/model.mil"_s, u"parakeet_vocab.json"_s}));
    EXPECT_FALSE(f.receiptExists());
}
