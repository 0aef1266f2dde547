/*
 * Checks the decision made before a Parakeet model is loaded, by building real model folders in a
 * temporary directory, spoiling them and comparing the outcome, the thrown issue and the
 * [ModelIntegrity] log lines. The shared fixture holds an installed folder, the bundle it can be
 * repaired from and one environment object, which tests edit before they evaluate. File operations
 * go through a fault-injecting layer whose counters show whether anything was hashed, locked or
 * written. Later tests switch to a folder that has no manifest but a receipt holding a verified
 * digest, which the stamp of the file on disk either confirms or sends back to hashing.
 */
#include "models/parakeet/ParakeetModelLoadGate.h"

#include "ModelFolderFixture.h"
#include "fakes/core/FaultInjectingFileOps.h"
#include "models/parakeet/ParakeetError.h"
#include "models/parakeet/ParakeetInstallLock.h"
#include "models/parakeet/ParakeetInstallReceipt.h"
#include "models/parakeet/ParakeetModelFolders.h"
#include "models/parakeet/ParakeetModelInstall.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <cerrno>
#include <memory>
#include <stdexcept>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace {

using Outcome = ParakeetModelLoadGate::Outcome;

// An installed model folder in a models folder, the program's copy of the
// same model, and an environment whose reinstall copies that copy over the
// installed folder as the engine's repair does (full hash, receipt).
struct GateFixture {
    // The members below are initialised in declaration order and build on each other: the paths
    // need the directory, the manifest needs the paths, and the environment needs them all. Moving
    // one up would read a member that is not constructed yet.
    TempDir dir;
    QString models = dir.file(u"Murmurscribe/Models"_s);
    QString modelDirectory = models + u"/parakeet-tdt-0.6b-v3"_s;
    QString bundle = dir.file(u"data/models/parakeet-tdt-0.6b-v3-coreml"_s);
    // The manifest comes from writing the bundle, and the installed folder is written by a second
    // call with the same "v3" argument. The manifest can vouch for the installed files only
    // because both calls produce the same bytes.
    ParakeetModelManifest manifest = [this] {
        ParakeetModelManifest shipped = writeModelFolder(bundle, "v3");
        // Only the name changes, not the file list, so a log line about an update can show
        // different names after from= and to=.
        shipped.model = u"parakeet-tdt-0.6b-v3-r2"_s;
        writeModelFolder(modelDirectory, "v3");
        return shipped;
    }();
    FaultInjectingFileOps files;
    int reinstalls = 0;
    // The reinstall callback captures this, so a copied or moved fixture would still repair the
    // folder of the one it came from. The environment has its own copy of the manifest: resetting
    // that one leaves the fixture's member usable.
    ParakeetModelLoadGate::Environment environment{
        modelDirectory, bundle, manifest, {},
        [this] {
            // Counted before the lock is taken and the copy starts, so an attempt that throws is
            // counted too.
            ++reinstalls;
            withParakeetInstallLock(files, models, [this] {
                installModelByStagedCopy(files, modelDirectory, u"parakeet-tdt-0.6b-v3.partial-"_s, bundle, manifest,
                                         ModelIntegrityCheckMode::fullHash, {});
            });
        },
        true, {}};

    Outcome evaluate() { return ParakeetModelLoadGate::evaluate(environment, files); }
    // The refusal's issue; fails the test when the gate passes.
    std::optional<ParakeetIntegrityIssue> refusal() {
        try {
            // A refusal arrives as an exception, so the returned outcome is of no interest here.
            // Exceptions of another type are not caught and fail the test by themselves.
            evaluate();
        } catch (const ParakeetError& error) {
            EXPECT_EQ(error.kind(), ParakeetError::Kind::modelIntegrityRefused);
            EXPECT_EQ(error.userText(), u"Parakeet model repair failed: %1 (%2)"_s.arg(
                                            error.issue()->path, parakeetIntegrityReasonRawText(error.issue()->reason)));
            return error.issue();
        }
        // This failure does not stop the test. The empty result then also differs from the issue
        // the caller expects.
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
    // Returns void because the ASSERT macros leave the function with a plain return. A failed
    // ASSERT ends only this callback, and the test that called it carries on.
    std::function<void(const QString& path)> apply;
    ParakeetIntegrityReason withManifest;
    // The errno the issue must carry. It is 0 where the file's state gave the verdict and not a
    // failed system call; of the kinds below, only the link loop sets it.
    int manifestErrno;
    // None when the structural check cannot tell.
    std::optional<ParakeetIntegrityReason> structural;
    int structuralErrno;
};

const std::vector<Damage>& damages() {
    // The first two kinds leave a regular file that is not empty, so the structural check has
    // nothing to object to. The other four are visible without a manifest, and there both checks
    // give the same reason.
    static const std::vector<Damage> all{
        {"truncated", [](const QString& path) { ASSERT_TRUE(QFile::resize(path, QFileInfo(path).size() / 2)); },
         ParakeetIntegrityReason::sizeMismatch, 0, std::nullopt, 0},
        {"wrong header",
         [](const QString& path) {
             QFile file(path);
             // ReadWrite does not truncate, so the two bytes replace the first two and the size
             // stays the same. That is why the manifest check reports a hash mismatch here and not
             // a size mismatch.
             ASSERT_TRUE(file.open(QIODevice::ReadWrite));
             file.write("XX");
         },
         ParakeetIntegrityReason::hashMismatch, 0, std::nullopt, 0},
        {"empty", [](const QString& path) { ASSERT_TRUE(QFile::resize(path, 0)); }, ParakeetIntegrityReason::sizeMismatch, 0,
         ParakeetIntegrityReason::sizeMismatch, 0},
        {"a folder in its place",
         [](const QString& path) {
             // The file has to go first, since a folder cannot be created at a path that a file
             // occupies.
             ASSERT_TRUE(QFile::remove(path));
             ASSERT_TRUE(QDir().mkpath(path));
         },
         ParakeetIntegrityReason::notRegularFile, 0, ParakeetIntegrityReason::notRegularFile, 0},
        {"a link loop",
         [](const QString& path) {
             ASSERT_TRUE(QFile::remove(path));
             // The link points to its own path, so following it never ends and opening it fails
             // with ELOOP.
             ASSERT_EQ(::symlink(QFile::encodeName(path).constData(), QFile::encodeName(path).constData()), 0);
         },
         ParakeetIntegrityReason::unreadable, ELOOP, ParakeetIntegrityReason::unreadable, ELOOP},
        {"missing", [](const QString& path) { ASSERT_TRUE(QFile::remove(path)); }, ParakeetIntegrityReason::missing, 0,
         ParakeetIntegrityReason::missing, 0},
    };
    return all;
}

// One file in each model folder, each of the three kinds, the large
// weights among them, the vocabulary and the ggml weight file.
QStringList damagedFiles() {
    return {u"Preprocessor.mlmodelc/model.mil"_s, u"Encoder.mlmodelc/weights/weight.bin"_s,
            u"Decoder.mlmodelc/coremldata.bin"_s, u"JointDecisionv3.mlmodelc/weights/weight.bin"_s,
            u"parakeet_vocab.json"_s, kWeightFile};
}

// A header check that answers as told and records the paths it was given.
struct FakeWeightFileCheck {
    std::optional<ParakeetWeightFileProblem> answer;
    bool throws = false;
    // Shared with the closures that make() returns, so a test can still read the paths through its
    // own fake after the gate has called its copy.
    std::shared_ptr<QStringList> asked = std::make_shared<QStringList>();

    ParakeetWeightFileCheck make() const {
        return [answer = answer, throws = throws, asked = asked](const QString& path) {
            // Recorded before the throw, so a check that fails this way still shows that it was
            // asked.
            asked->append(path);
            if (throws)
                throw std::runtime_error("header unreadable");
            return answer;
        };
    }
};

} // namespace

TEST(ParakeetModelLoadGate, aSoundFolderIsVerifiedAndThenTrustedWithoutWrites) {
    GateFixture f;
    LogCapture log;
    EXPECT_EQ(f.evaluate(), Outcome::verified());
    EXPECT_TRUE(f.receiptExists());
    // The counters add up over the fixture's life, so the second evaluation is measured against
    // these values. It may add no rename and exactly two preads, far fewer than hashing every file
    // again would need.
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
        // Six files and six kinds of damage give 36 cases. Each builds its own fixture, so no
        // damage or receipt carries over from the case before.
        for (const Damage& damage : damages()) {
            SCOPED_TRACE(file.toStdString() + ": " + damage.name);
            GateFixture f;
            damage.apply(f.path(file));
            const ParakeetIntegrityIssue expected{file, damage.withManifest, damage.manifestErrno};

            LogCapture log;
            // The read-only run has to come first: it leaves the damage in place, and the writable
            // run below needs that same damage to repair.
            f.environment.allowsWrites = false;
            EXPECT_EQ(f.refusal(), expected);
            EXPECT_EQ(f.reinstalls, 0);
            EXPECT_FALSE(f.receiptExists());
            EXPECT_EQ(log.lines().filter(u"[ModelIntegrity]"_s),
                      QStringList{u"[ModelIntegrity] component=parakeet event=refused %1 issues=1 read_only"_s.arg(expected.logFields())});

            log.clear();
            f.environment.allowsWrites = true;
            // The outcome names the issue found before the repair, not the state after it. The
            // evaluation at the end of the loop shows that the folder really matches the manifest
            // again.
            EXPECT_EQ(f.evaluate(), Outcome::repaired(expected));
            EXPECT_EQ(f.reinstalls, 1);
            EXPECT_EQ(log.lines().filter(u"[ModelIntegrity]"_s),
                      (QStringList{u"[ModelIntegrity] component=parakeet event=repair_needed %1 issues=1"_s.arg(expected.logFields()),
                                   u"[ModelIntegrity] component=parakeet event=repaired %1"_s.arg(expected.logFields())}));
            EXPECT_EQ(f.evaluate(), Outcome::verified());
        }
    }
}

TEST(ParakeetModelLoadGate, withoutAManifestChecksTheWeightFileAlone) {
    // Losing either the manifest or the bundle is enough to fall back to the structural check, so
    // both set-ups must give the same results and the same manifest=absent in the log.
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
                // Of the 72 cases, 8 take the refusing branch: the weight file with one of the
                // four structurally visible kinds of damage, in each of the two set-ups. A
                // truncated weight file, for example, has no structural reason and passes.
                if (!damage.structural || file != kWeightFile) {
                    // Only the weight file is looked at, and only for being
                    // there, regular, not empty and readable.
                    EXPECT_EQ(f.evaluate(), Outcome::verifiedWithoutManifest());
                    EXPECT_TRUE(log.lines().filter(u"[ModelIntegrity]"_s).isEmpty());
                } else {
                    const ParakeetIntegrityIssue expected{file, *damage.structural, damage.structuralErrno};
                    EXPECT_EQ(f.refusal(), expected);
                    EXPECT_EQ(log.lines().filter(u"[ModelIntegrity]"_s),
                              QStringList{u"[ModelIntegrity] component=parakeet event=refused %1 issues=1 manifest=absent"_s.arg(
                                  expected.logFields())});
                }
                // Writes are still allowed in this environment, yet even a refused folder is not
                // reinstalled, because a repair needs both the manifest and the bundle. No receipt
                // is written either, since nothing was compared with a digest.
                EXPECT_EQ(f.reinstalls, 0);
                EXPECT_FALSE(f.receiptExists());
            }
        }
    }
}

TEST(ParakeetModelLoadGate, theF16WeightFileIsLookedForBeforeTheQ8One) {
    const QString f16 = ParakeetModelFolders::kF16WeightFileName.toString();
    const QString q8 = ParakeetModelFolders::kQ8WeightFileName.toString();
    struct Case {
        const char* name;
        qint64 f16Size;  // -1: absent
        qint64 q8Size;
        std::optional<ParakeetIntegrityIssue> expected;
    };
    // An absent f16 file lets the search go on to q8_0, but an empty one ends it: with sizes 0 and
    // 64 the f16 file is refused. With neither file present, the issue names f16 as the missing
    // one.
    const Case cases[] = {
        {"f16 only", 64, -1, std::nullopt},
        {"q8_0 only", -1, 64, std::nullopt},
        // The f16 file is the one loaded, so a sound q8_0 beside it does not help.
        {"an empty f16 beside a sound q8_0", 0, 64, ParakeetIntegrityIssue{f16, ParakeetIntegrityReason::sizeMismatch, 0}},
        {"a sound f16 beside an empty q8_0", 64, 0, std::nullopt},
        {"neither", -1, -1, ParakeetIntegrityIssue{f16, ParakeetIntegrityReason::missing, 0}},
        {"an empty q8_0 only", -1, 0, ParakeetIntegrityIssue{q8, ParakeetIntegrityReason::sizeMismatch, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GateFixture f;
        f.environment.manifest.reset();
        // The fixture's folder comes with an f16 file, so each case starts by removing it and then
        // creates just the files it describes.
        ASSERT_TRUE(QFile::remove(f.path(f16)));
        for (const auto& [name, size] : {std::pair{f16, c.f16Size}, std::pair{q8, c.q8Size}}) {
            // Size 0 still creates a file, an empty one; only the -1 marker leaves it absent.
            if (size >= 0)
                writeFileBytes(f.path(name), QByteArray(static_cast<int>(size), 'w'));
        }
        // The structural check is also called directly, so that its own answer and the gate's
        // cannot drift apart.
        EXPECT_EQ(checkWeightFileStructure(f.files, f.modelDirectory, {}).has_value(), c.expected.has_value());
        if (c.expected)
            EXPECT_EQ(f.refusal(), c.expected);
        else
            EXPECT_EQ(f.evaluate(), Outcome::verifiedWithoutManifest());
    }
}

TEST(ParakeetModelLoadGate, theHeaderCheckRunsOnASoundFileAndItsProblemRefusesTheLoad) {
    using Kind = ParakeetWeightFileProblem::Kind;
    struct Case {
        const char* name;
        std::optional<ParakeetWeightFileProblem> answer;
        bool throws;
        std::optional<ParakeetIntegrityIssue> expected;
        QString detail;
    };
    // The check's answer is translated into the gate's reasons: truncated becomes sizeMismatch,
    // while a foreign file and an exception both become unreadable. The free text, or the
    // exception's message, appears only in the log line after problem=, not in the issue.
    const Case cases[] = {
        {"sound", std::nullopt, false, std::nullopt, {}},
        {"truncated", ParakeetWeightFileProblem{Kind::truncated, u"data ends at 3000 of 9000 bytes"_s}, false,
         ParakeetIntegrityIssue{kWeightFile, ParakeetIntegrityReason::sizeMismatch, 0},
         u" problem=data ends at 3000 of 9000 bytes"_s},
        {"another model", ParakeetWeightFileProblem{Kind::notParakeetModel, u"not a parakeet model file"_s}, false,
         ParakeetIntegrityIssue{kWeightFile, ParakeetIntegrityReason::unreadable, 0},
         u" problem=not a parakeet model file"_s},
        {"a check that throws", std::nullopt, true,
         ParakeetIntegrityIssue{kWeightFile, ParakeetIntegrityReason::unreadable, 0}, u" problem=header unreadable"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GateFixture f;
        f.environment.manifest.reset();
        const FakeWeightFileCheck check{c.answer, c.throws};
        f.environment.weightFileCheck = check.make();
        LogCapture log;
        if (c.expected) {
            EXPECT_EQ(f.refusal(), c.expected);
            EXPECT_EQ(log.lines().filter(u"[ModelIntegrity]"_s),
                      QStringList{u"[ModelIntegrity] component=parakeet event=refused %1 issues=1 manifest=absent%2"_s.arg(
                          c.expected->logFields(), c.detail)});
        } else {
            EXPECT_EQ(f.evaluate(), Outcome::verifiedWithoutManifest());
        }
        // Comparing the whole list shows that the check ran exactly once, on the full path of the
        // weight file, also in the cases that refuse.
        EXPECT_EQ(*check.asked, QStringList{f.path(kWeightFile)});
    }
}

TEST(ParakeetModelLoadGate, theHeaderCheckIsNotAskedOfAFileThatFailsItsOwnChecks) {
    GateFixture f;
    f.environment.manifest.reset();
    ASSERT_TRUE(QFile::resize(f.path(kWeightFile), 0));
    // The fake would report another model, which the gate turns into unreadable. If it were asked
    // too early, the reason below would therefore no longer be sizeMismatch.
    const FakeWeightFileCheck check{ParakeetWeightFileProblem{ParakeetWeightFileProblem::Kind::notParakeetModel, u"x"_s}};
    f.environment.weightFileCheck = check.make();
    EXPECT_EQ(f.refusal(), (ParakeetIntegrityIssue{kWeightFile, ParakeetIntegrityReason::sizeMismatch, 0}));
    EXPECT_TRUE(check.asked->isEmpty());
    // With a manifest the digests vouch for the file: no header check.
    GateFixture withManifest;
    // The same fake is used again, so its record of paths has to stay empty across both
    // evaluations.
    withManifest.environment.weightFileCheck = check.make();
    EXPECT_EQ(withManifest.evaluate(), Outcome::verified());
    EXPECT_TRUE(check.asked->isEmpty());
}

TEST(ParakeetModelLoadGate, recognisesAnEarlierReleaseAndUpdatesIt) {
    GateFixture f;
    const QString encoder = u"Encoder.mlmodelc/model.mil"_s;
    writeFileBytes(f.path(encoder), "the earlier release's encoder program");
    const qint64 size = QFileInfo(f.path(encoder)).size();
    // An earlier release is recognised by one file's path, size and digest. The first entry has
    // the right path and size but another digest, so the gate has to go on to the second to find
    // the name it reports.
    f.environment.previousModels = {
        {u"other-release"_s, encoder, size, QString(64, u'0')},
        {u"parakeet-tdt-0.6b-v3"_s, encoder, size, sha256OfFile(f.path(encoder))},
    };
    LogCapture log;
    EXPECT_EQ(f.evaluate(), Outcome::updated(u"parakeet-tdt-0.6b-v3"_s));
    EXPECT_EQ(log.lines().filter(u"[ModelIntegrity]"_s),
              (QStringList{u"[ModelIntegrity] component=parakeet event=model_update from=parakeet-tdt-0.6b-v3 to=parakeet-tdt-0.6b-v3-r2"_s,
                           u"[ModelIntegrity] component=parakeet event=updated from=parakeet-tdt-0.6b-v3 to=parakeet-tdt-0.6b-v3-r2"_s}));
    // An update goes through the same reinstall callback as a repair; only the outcome and the log
    // events differ. Afterwards the folder matches the shipped manifest, so the next evaluation
    // has nothing left to update.
    EXPECT_EQ(f.reinstalls, 1);
    EXPECT_EQ(f.evaluate(), Outcome::verified());
}

TEST(ParakeetModelLoadGate, detectsAnEarlierReleaseBySizeThenDigest) {
    GateFixture f;
    const QString encoder = u"Encoder.mlmodelc/model.mil"_s;
    // These are seven bytes, the size the matching entry below gives.
    writeFileBytes(f.path(encoder), "earlier");
    const QString digest = sha256OfFile(f.path(encoder));
    const ParakeetPreviousModel match{u"match"_s, encoder, 7, digest};
    const ParakeetPreviousModel otherSize{u"size"_s, encoder, 8, digest};
    // The right digest in upper case does not match: digests are compared as exact text, so the
    // entries have to hold them in lower case.
    const ParakeetPreviousModel otherDigest{u"digest"_s, encoder, 7, digest.toUpper()};
    const ParakeetPreviousModel absent{u"absent"_s, u"nothing.mil"_s, 7, digest};
    // The match stands last, so the three near misses before it must each be passed over without
    // ending the search.
    EXPECT_EQ(detectInstalledPreviousModel(f.files, f.modelDirectory, {otherSize, otherDigest, absent, match}), match);
    EXPECT_EQ(detectInstalledPreviousModel(f.files, f.modelDirectory, {otherSize, otherDigest, absent}), std::nullopt);
    // A file that cannot be opened counts as not recognised. The error is not thrown to the
    // caller.
    f.files.failPath(FileOps::Op::open, f.path(encoder), EACCES);
    EXPECT_EQ(detectInstalledPreviousModel(f.files, f.modelDirectory, {match}), std::nullopt);
}

TEST(ParakeetModelLoadGate, aFailedReinstallIsLoggedAndTheGateRefuses) {
    GateFixture f;
    ASSERT_TRUE(QFile::remove(f.path(u"parakeet_vocab.json"_s)));
    // The exception must not escape the gate. It is logged as repair_failed with its code, and the
    // refusal then carries the issue found before the attempt.
    f.environment.reinstall = [] { throw ParakeetModelInstallError::stagedCopyIncomplete(); };
    LogCapture log;
    const ParakeetIntegrityIssue issue{u"parakeet_vocab.json"_s, ParakeetIntegrityReason::missing, 0};
    EXPECT_EQ(f.refusal(), issue);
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
    // The vocabulary was removed first, yet the decoder file is the issue reported, so the
    // reported issue does not follow the order of the damage. The count drops from 2 to 1 because
    // the folder is checked again after the reinstall.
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
    // The hook runs when flock has returned, after the first check found the file missing and
    // before the check made under the lock. That is the moment at which another process would have
    // finished its repair.
    f.files.runAfter(FileOps::Op::flock, [&f, vocab] {
        writeFileBytes(f.path(vocab), readFileBytes(f.bundle + u'/' + vocab));
    });
    // The result is still a repair with the original issue, although this process copied nothing.
    // The receipt must come from the gate itself, since the hook restores only the vocabulary.
    EXPECT_EQ(f.evaluate(), Outcome::repaired({vocab, ParakeetIntegrityReason::missing, 0}));
    EXPECT_EQ(f.reinstalls, 0);
    EXPECT_TRUE(f.receiptExists());
}

TEST(ParakeetModelLoadGate, takesTheInstallLockOnTheModelsFolderOnlyToRepair) {
    GateFixture f;
    EXPECT_EQ(f.evaluate(), Outcome::verified());
    // The first evaluation verifies the folder and writes its receipt without the lock, so
    // starting with a sound folder never waits for another process.
    EXPECT_EQ(f.files.count(FileOps::Op::flock), 0);
    ASSERT_TRUE(QFile::resize(f.path(u"Encoder.mlmodelc/weights/weight.bin"_s), 0));
    EXPECT_EQ(f.evaluate().kind, Outcome::Kind::repaired);
    // The lock file lies in the models folder, beside the model's own folder and not inside it,
    // and it is still there after the repair.
    EXPECT_TRUE(QFile::exists(f.models + u"/.parakeet-install.lock"_s));
}

TEST(ParakeetCacheIntegrity, reportsWithoutWriting) {
    GateFixture f;
    EXPECT_EQ(parakeetCacheIntegrity(f.files, f.modelDirectory, std::nullopt), ParakeetModelCacheState::unverifiable());
    EXPECT_EQ(parakeetCacheIntegrity(f.files, f.modelDirectory, f.manifest), ParakeetModelCacheState::intact());
    ASSERT_TRUE(QFile::remove(f.path(u"parakeet_vocab.json"_s)));
    ASSERT_TRUE(QFile::resize(f.path(u"Decoder.mlmodelc/model.mil"_s), 1));
    // Both damaged files are listed, not just the first, and again not in the order in which they
    // were damaged. The earlier intact result left no receipt behind, which sets this query apart
    // from the gate.
    EXPECT_EQ(parakeetCacheIntegrity(f.files, f.modelDirectory, f.manifest),
              ParakeetModelCacheState::damaged({u"Decoder.mlmodelc/model.mil"_s, u"parakeet_vocab.json"_s}));
    EXPECT_FALSE(f.receiptExists());
}

namespace {

// Sets the access and modification times to a whole second. Fixed times make a changed stamp
// certain, which two writes in quick succession would not.
void gateSetModificationTime(const QString& path, time_t seconds) {
    const timeval times[2] = {{seconds, 0}, {seconds, 0}};
    ASSERT_EQ(::utimes(QFile::encodeName(path).constData(), times), 0);
}

// A folder as a download leaves it: one large weight file, no manifest, and
// the digest it was verified against kept in the folder's receipt.
struct DownloadedFolder {
    // Must stay above the weight path, whose initialiser calls the gate's path().
    GateFixture gate;
    QString weight = gate.path(kWeightFile);

    DownloadedFolder() {
        gate.environment.manifest.reset();
        writeSparseFile(weight, kLargeWeightSize, "downloaded weights");
        // Comes after the file is written, because the receipt stamps the file as it is at this
        // moment. The digest is passed in upper case on purpose: the receipt must hold it in lower
        // case, as a test below compares.
        keepVerifiedWeightFileDigest(gate.files, gate.modelDirectory, kWeightFile, sha256OfFile(weight).toUpper());
    }
};

} // namespace

TEST(ParakeetModelLoadGate, aDownloadsKeptDigestIsTrustedByStampAndCatchesAChangedFileOfTheSameSize) {
    DownloadedFolder d;
    const std::optional<ParakeetInstallReceipt> receipt = ParakeetInstallReceipt::read(d.gate.files, d.gate.modelDirectory);
    ASSERT_TRUE(receipt);
    ASSERT_EQ(receipt->files.size(), 1u);
    EXPECT_EQ(receipt->files[0].sha256, sha256OfFile(d.weight));
    EXPECT_EQ(receipt->files[0].size, kLargeWeightSize);

    // The structural check and the digest check each open the file to read
    // its head and tail; a hash opens it once more.
    const auto opensOfEvaluation = [&d] {
        const auto weightOpens = [&d] {
            const std::vector<std::string> opened = d.gate.files.openedPaths();
            return std::count(opened.begin(), opened.end(), QFile::encodeName(d.weight).toStdString());
        };
        const auto before = weightOpens();
        EXPECT_EQ(d.gate.evaluate(), Outcome::verifiedWithoutManifest());
        return weightOpens() - before;
    };
    // Unchanged: its stamp vouches for it, nothing is hashed.
    EXPECT_EQ(opensOfEvaluation(), 2);
    // Touched but the same bytes: hashed once, then trusted again.
    gateSetModificationTime(d.weight, 1000000);
    // The new time no longer fits the stamp, so the two usual opens are joined by one for the
    // hash. The bytes match the kept digest, the stamp is renewed, and the next evaluation is back
    // to two.
    EXPECT_EQ(opensOfEvaluation(), 3);
    EXPECT_EQ(opensOfEvaluation(), 2);

    // Damaged in the middle, where the header check does not look.
    QFile file(d.weight);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    // Writing a few bytes a third of the way in keeps the size and leaves both ends untouched, so
    // only a full hash can notice the change.
    file.seek(kLargeWeightSize / 3);
    file.write("flipped");
    // Closed before the time is set, because flushing the buffered bytes later would give the file
    // a new modification time.
    file.close();
    gateSetModificationTime(d.weight, 2000000);
    LogCapture log;
    const ParakeetIntegrityIssue expected {kWeightFile, ParakeetIntegrityReason::hashMismatch, 0};
    EXPECT_EQ(d.gate.refusal(), expected);
    EXPECT_EQ(log.lines().filter(u"[ModelIntegrity]"_s),
              QStringList {u"[ModelIntegrity] component=parakeet event=refused %1 issues=1 manifest=absent digest=kept"_s.arg(
                  expected.logFields())});
    // The kept digest can show that the file is bad but offers nothing to repair it from, so the
    // gate refuses even though writes are allowed.
    EXPECT_EQ(d.gate.reinstalls, 0);
}

// The receipt speaks only for the file that was verified.
TEST(ParakeetModelLoadGate, aFileTheKeptDigestDoesNotDescribeIsLeftToTheStructuralCheck) {
    struct Case {
        const char* name;
        std::function<void(DownloadedFolder&)> change;
    };
    const Case cases[] = {
        {"the user's own file of another size",
         [](DownloadedFolder& d) { writeSparseFile(d.weight, kLargeWeightSize + 4096, "converted by hand"); }},
        {"a receipt written before digests were kept",
         [](DownloadedFolder& d) {
             ParakeetInstallReceipt older = *ParakeetInstallReceipt::read(d.gate.files, d.gate.modelDirectory);
             // Without a digest the entry has nothing to compare contents with, so other bytes of
             // the same size pass.
             older.files[0].sha256.reset();
             ParakeetInstallReceipt::writeReceipt(d.gate.files, d.gate.modelDirectory, older);
             writeSparseFile(d.weight, kLargeWeightSize, "other bytes, same size");
         }},
        {"the other format's file beside it, looked for first",
         [](DownloadedFolder& d) {
             ASSERT_TRUE(QFile::rename(d.weight, d.gate.path(ParakeetModelFolders::kQ8WeightFileName.toString())));
             ParakeetInstallReceipt moved = *ParakeetInstallReceipt::read(d.gate.files, d.gate.modelDirectory);
             // The receipt now describes the q8_0 file only. The new f16 file has the same size as
             // the verified one, so its path alone tells the gate that the kept digest is not
             // about it.
             moved.files[0].path = ParakeetModelFolders::kQ8WeightFileName.toString();
             ParakeetInstallReceipt::writeReceipt(d.gate.files, d.gate.modelDirectory, moved);
             writeSparseFile(d.weight, kLargeWeightSize, "f16 put there by hand");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DownloadedFolder d;
        // The change is made after the constructor has kept the digest, so each case starts from a
        // valid receipt that no longer fits the folder.
        c.change(d);
        LogCapture log;
        EXPECT_EQ(d.gate.evaluate(), Outcome::verifiedWithoutManifest());
        EXPECT_TRUE(log.lines().filter(u"[ModelIntegrity]"_s).isEmpty());
    }
}
