/*
 * Runs staged model installs on real folders in a temporary directory, through a file layer that
 * counts calls and can fail a chosen one. The fixture writes a new model as the source and, on
 * request, an older one at the target. A test then injects a fault or damages the input, installs,
 * and compares the target by full hash and the models folder by its list of names. Failure tests
 * thus check two things: the old model is still whole, and no staging or backup folder is left.
 * One test kills an install in a child process instead.
 */
#include "models/parakeet/ParakeetModelInstall.h"

#include "ModelFolderFixture.h"
#include "core/PosixError.h"
#include "fakes/core/FaultInjectingFileOps.h"
#include "models/parakeet/ParakeetInstallReceipt.h"
#include "support/TempDir.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>

using namespace Qt::Literals::StringLiterals;

namespace {

// Staging names begin with the target's own name plus a suffix, so filtering by this text finds
// staging folders but not the target itself.
const QString kPrefix = u"parakeet-tdt-0.6b-v3.partial-"_s;

// A models folder, the program's copy of the model (v2) and, on request, an
// installed older one (v1) at the target.
struct InstallFixture {
    // Member order matters: the default initialisers run from top to bottom. The paths need dir,
    // and manifest writes files below source, so source must come before it.
    TempDir dir;
    QString models = dir.file(u"Models"_s);
    QString target = models + u"/parakeet-tdt-0.6b-v3"_s;
    QString source = dir.file(u"bundle/parakeet-tdt-0.6b-v3-coreml"_s);
    // The "v2" marker makes these files differ from the "v1" files of installOld(), so holds() can
    // tell which model is at the target.
    ParakeetModelManifest manifest = writeModelFolder(source, "v2");
    FaultInjectingFileOps files;

    // The source lies outside the models folder, so entries() lists only what an install left
    // beside the target.
    InstallFixture() { QDir().mkpath(models); }
    // Keep the returned manifest when a test must prove later that the old model survived.
    ParakeetModelManifest installOld() { return writeModelFolder(target, "v1"); }
    void install(ModelIntegrityCheckMode mode = ModelIntegrityCheckMode::quick) {
        installModelByStagedCopy(files, target, kPrefix, source, manifest, mode, {});
    }
    // Hashes every file of the folder and passes false for the receipt, so the check does not add
    // one to the folder it inspects. It reads through the same fault layer as the install and
    // therefore adds to its counters.
    bool holds(const QString& folder, const ParakeetModelManifest& expected) {
        return verifyModelFiles(files, folder, expected.files, {}, ModelIntegrityCheckMode::fullHash, false).empty();
    }
    // Hidden brings in names with a leading dot, such as the lock file, and System brings in links
    // whose target does not exist. Without them leftovers or a dangling target would go unnoticed.
    QStringList entries() const { return QDir(models).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot | QDir::Hidden); }
};

// Returns the caught error by value so that the test can inspect it after the call. If the call
// throws nothing, the test is marked as failed but goes on with some error object. An exception of
// an unrelated type is not caught here.
template <typename Call>
ParakeetModelInstallError installErrorOf(Call call) {
    try {
        call();
    } catch (const ParakeetModelInstallError& error) {
        return error;
    }
    ADD_FAILURE() << "no install error";
    return ParakeetModelInstallError::stagedCopyIncomplete();
}

} // namespace

// An exact list with the target alone also proves that the staging folder was renamed away, not
// copied and left behind.
TEST(InstallModelByStagedCopy, installsIntoAnAbsentTargetThroughAStagingFolder) {
    InstallFixture f;
    f.install();
    EXPECT_TRUE(f.holds(f.target, f.manifest));
    EXPECT_EQ(f.entries(), QStringList{u"parakeet-tdt-0.6b-v3"_s});
    // A quick install leaves the receipt to the first load.
    EXPECT_FALSE(QFile::exists(f.target + u'/' + ParakeetInstallReceipt::kFileName.toString()));
}

// The receipt is written into the staged copy; the rename keeps the stamps
// valid, so the first load after a repair hashes nothing large.
TEST(InstallModelByStagedCopy, aFullHashInstallBringsAReceiptThatStaysValid) {
    InstallFixture f;
    f.installOld();
    f.install(ModelIntegrityCheckMode::fullHash);
    const std::optional<ParakeetInstallReceipt> receipt = ParakeetInstallReceipt::read(f.files, f.target);
    ASSERT_TRUE(receipt);
    // Only files above the size limit are stamped, and the generated model has one such file.
    EXPECT_EQ(receipt->files.size(), 1u);
    const int preadsBefore = f.files.count(FileOps::Op::pread);
    const std::vector<std::string> openedBefore = f.files.openedPaths();
    EXPECT_TRUE(verifyModelFiles(f.files, f.target, f.manifest.files, computeManifestIdentity(f.manifest.files),
                                 ModelIntegrityCheckMode::trustReceipt, true)
                    .empty());
    // Two preads are the head and the tail of the one large file. The small files are hashed with
    // read, which this counter does not include.
    EXPECT_EQ(f.files.count(FileOps::Op::pread) - preadsBefore, 2);
    EXPECT_EQ(ParakeetInstallReceipt::read(f.files, f.target), receipt);
}

// Two leftovers carry the prefix, one of them with an ".old" ending; both must go. The lock file
// and the other model do not carry it and must stay, so the sweep may match by prefix only.
TEST(InstallModelByStagedCopy, deletesEveryLeftoverStagingFolderFirst) {
    InstallFixture f;
    writeFileBytes(f.models + u'/' + kPrefix + u"5A1C2E0B-0000-4000-8000-000000000001/Encoder.mlmodelc/model.mil"_s, "old");
    writeFileBytes(f.models + u'/' + kPrefix + u"5A1C2E0B-0000-4000-8000-000000000002.old/x"_s, "old");
    writeFileBytes(f.models + u"/.parakeet-install.lock"_s, {});
    writeFileBytes(f.models + u"/other-model/file"_s, "kept");
    f.install();
    QStringList expected{u".parakeet-install.lock"_s, u"other-model"_s, u"parakeet-tdt-0.6b-v3"_s};
    EXPECT_EQ(f.entries(), expected);
}

// One exchange swaps old and new in a single step, so the target path is never absent. The count
// of plain renames can be zero only because a quick install writes no receipt, which would itself
// need a rename.
TEST(InstallModelByStagedCopy, replacesAnExistingModelByAnAtomicExchange) {
    InstallFixture f;
    f.installOld();
    f.install();
    EXPECT_TRUE(f.holds(f.target, f.manifest));
    EXPECT_EQ(f.files.count(FileOps::Op::renameExchange), 1);
    EXPECT_EQ(f.files.count(FileOps::Op::rename), 0);
    EXPECT_EQ(f.entries(), QStringList{u"parakeet-tdt-0.6b-v3"_s});
}

// File systems without the exchange answer EINVAL (Linux), ENOTSUP, or
// ENOSYS on kernels without renameat2: two renames through a backup.
TEST(CommitStagedDirectory, fallsBackToTwoRenamesThroughABackupWithoutExchange) {
    for (const int unsupported : {EINVAL, ENOTSUP, ENOSYS}) {
        SCOPED_TRACE(unsupported);
        InstallFixture f;
        f.installOld();
        f.files.failNext(FileOps::Op::renameExchange, unsupported);
        f.install();
        EXPECT_TRUE(f.holds(f.target, f.manifest));
        // One rename moves the old model to the backup, the other moves the staged copy to the
        // target. The name list below then shows that the backup was deleted.
        EXPECT_EQ(f.files.count(FileOps::Op::rename), 2);
        EXPECT_EQ(f.entries(), QStringList{u"parakeet-tdt-0.6b-v3"_s});
    }
}

// Whichever step of the commit fails, the error must carry that step's errno, and the target must
// hold the old model with nothing beside it.
TEST(CommitStagedDirectory, keepsTheOldModelWhenTheCommitFails) {
    struct Case {
        const char* name;
        std::function<void(FaultInjectingFileOps&)> inject;
        int errorNumber;
    };
    // EIO from the exchange is not one of the "unsupported" answers, so it must be reported and
    // not start the fallback. The no-replace rename fails although a model exists, which shows
    // that the commit tries it even then.
    const Case cases[] = {
        {"second rename of the fallback",
         [](FaultInjectingFileOps& files) {
             files.failNext(FileOps::Op::renameExchange, EINVAL);
             // The last argument lets one rename pass. The old model is then already in the backup
             // when the second rename fails, so it has to be moved back for the checks below to
             // hold.
             files.failNext(FileOps::Op::rename, EXDEV, 1);
         },
         EXDEV},
        {"first rename of the fallback",
         [](FaultInjectingFileOps& files) {
             files.failNext(FileOps::Op::renameExchange, EINVAL);
             // Here the first rename fails, so the old model has not left the target yet.
             files.failNext(FileOps::Op::rename, EACCES);
         },
         EACCES},
        {"exchange", [](FaultInjectingFileOps& files) { files.failNext(FileOps::Op::renameExchange, EIO); }, EIO},
        {"no-replace rename", [](FaultInjectingFileOps& files) { files.failNext(FileOps::Op::renameNoReplace, EROFS); }, EROFS},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InstallFixture f;
        const ParakeetModelManifest old = f.installOld();
        c.inject(f.files);
        const ParakeetModelInstallError error = installErrorOf([&] { f.install(); });
        EXPECT_EQ(error.kind(), ParakeetModelInstallError::Kind::commitFailed);
        EXPECT_EQ(error.errorNumber(), c.errorNumber);
        EXPECT_EQ(error.userText(), u"could not move the verified model into place (errno %1)"_s.arg(c.errorNumber));
        EXPECT_TRUE(f.holds(f.target, old));
        EXPECT_EQ(f.entries(), QStringList{u"parakeet-tdt-0.6b-v3"_s});
    }
}

// The install has to resolve the link and stage next to the real folder, because a rename cannot
// cross file systems.
TEST(InstallModelByStagedCopy, installsBesideTheTargetOfALinkedModelFolder) {
    InstallFixture f;
    const QString elsewhere = f.dir.file(u"other-volume/parakeet-tdt-0.6b-v3"_s);
    writeModelFolder(elsewhere, "v1");
    ASSERT_TRUE(QFile::link(elsewhere, f.target));
    f.install();
    // Renaming onto the link's own path would have replaced the link with a folder.
    EXPECT_TRUE(QFileInfo(f.target).isSymLink());
    EXPECT_TRUE(f.holds(elsewhere, f.manifest));
    EXPECT_EQ(QDir(f.dir.file(u"other-volume"_s)).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
              QStringList{u"parakeet-tdt-0.6b-v3"_s});
}

TEST(InstallModelByStagedCopy, refusesADanglingLinkBeforeCreatingAnything) {
    InstallFixture f;
    ASSERT_TRUE(QFile::link(f.dir.file(u"unmounted/parakeet-tdt-0.6b-v3"_s), f.target));
    const ParakeetModelInstallError error = installErrorOf([&] { f.install(); });
    EXPECT_EQ(error.kind(), ParakeetModelInstallError::Kind::symlinkTargetMissing);
    EXPECT_EQ(error.userText(), u"the model folder is a link to a location that is not available"_s);
    EXPECT_EQ(f.entries(), QStringList{u"parakeet-tdt-0.6b-v3"_s});
    // The fixture makes its folders through QDir, outside the counted layer, so zero means that
    // the install itself made none.
    EXPECT_EQ(f.files.count(FileOps::Op::mkdir), 0);
}

TEST(InstallModelByStagedCopy, aCorruptedBundleFileFailsVerificationAndLeavesNoStaging) {
    InstallFixture f;
    const ParakeetModelManifest old = f.installOld();
    // The changed content has the same length as the original, so the size check passes and only
    // the hash can find it. The manifest was taken before this change.
    writeFileBytes(f.source + u"/Decoder.mlmodelc/model.mil"_s,
                   smallFileContent(u"Decoder.mlmodelc/model.mil"_s, "v9"));
    const ParakeetModelInstallError error = installErrorOf([&] { f.install(ModelIntegrityCheckMode::fullHash); });
    EXPECT_EQ(error.kind(), ParakeetModelInstallError::Kind::stagedCopyFailedVerification);
    EXPECT_EQ(error.issue(),
              (ParakeetIntegrityIssue{u"Decoder.mlmodelc/model.mil"_s, ParakeetIntegrityReason::hashMismatch, 0}));
    EXPECT_EQ(error.userText(), u"bundled model failed verification (Decoder.mlmodelc/model.mil: sha256_mismatch)"_s);
    EXPECT_TRUE(f.holds(f.target, old));
    EXPECT_EQ(f.entries(), QStringList{u"parakeet-tdt-0.6b-v3"_s});
}

// With no manifest to compare against, the caller's callback alone decides whether the staged copy
// may be committed.
TEST(InstallModelByStagedCopy, withoutAManifestAsksTheCompletenessTest) {
    for (const bool complete : {false, true}) {
        SCOPED_TRACE(complete);
        InstallFixture f;
        QString asked;
        const auto isComplete = [&](const QString& folder) {
            asked = folder;
            return complete;
        };
        if (complete) {
            installModelByStagedCopy(f.files, f.target, kPrefix, f.source, std::nullopt, ModelIntegrityCheckMode::quick,
                                     isComplete);
            EXPECT_TRUE(f.holds(f.target, f.manifest));
        } else {
            const ParakeetModelInstallError error = installErrorOf([&] {
                installModelByStagedCopy(f.files, f.target, kPrefix, f.source, std::nullopt,
                                         ModelIntegrityCheckMode::quick, isComplete);
            });
            EXPECT_EQ(error.kind(), ParakeetModelInstallError::Kind::stagedCopyIncomplete);
            EXPECT_EQ(error.userText(), u"bundled model is incomplete"_s);
            EXPECT_TRUE(f.entries().isEmpty());
        }
        // The callback must be asked about the staging folder, before the commit; asking about the
        // target would come too late.
        EXPECT_TRUE(QFileInfo(asked).fileName().startsWith(kPrefix));
    }
}

TEST(InstallModelByStagedCopy, aFailedCopyDeletesTheStagingFolderAndKeepsTheOldModel) {
    struct Case {
        const char* name;
        FileOps::Op op;
        int errorNumber;
        int skip;
    };
    // The last number is how many calls succeed first: with 3, the fourth write fails. The copy is
    // thus already under way and there is something to clean up.
    const Case cases[] = {{"disk full", FileOps::Op::write, ENOSPC, 3},
                          {"unreadable source", FileOps::Op::read, EIO, 2},
                          {"sync", FileOps::Op::fsync, EIO, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InstallFixture f;
        const ParakeetModelManifest old = f.installOld();
        f.files.failNext(c.op, c.errorNumber, c.skip);
        try {
            f.install();
            ADD_FAILURE() << "installed";
        } catch (const PosixError& error) {
            EXPECT_EQ(error.errorNumber(), c.errorNumber);
            EXPECT_EQ(installErrorLogCode(error), u"posix#%1"_s.arg(c.errorNumber));
        }
        // This check reads through the same layer, so it relies on the injected fault having been
        // used up by the install.
        EXPECT_TRUE(f.holds(f.target, old));
        EXPECT_EQ(f.entries(), QStringList{u"parakeet-tdt-0.6b-v3"_s});
    }
}

TEST(InstallModelByStagedCopy, refusesALinkToAFolderInsideTheSource) {
    InstallFixture f;
    // The link leads back to the folder that contains it, so a copy that followed it would never
    // end.
    ASSERT_TRUE(QFile::link(f.source, f.source + u"/Encoder.mlmodelc/loop"_s));
    EXPECT_THROW(f.install(), PosixError);
    EXPECT_TRUE(f.entries().isEmpty());
}

// These texts are compared whole, so a change of wording breaks this test. On Linux ENOSPC is 28,
// which makes the last code "posix#28"; the operation and path are not part of it.
TEST(ParakeetModelInstallError, logCodesAreStable) {
    const ParakeetIntegrityIssue issue{u"Encoder.mlmodelc/model.mil"_s, ParakeetIntegrityReason::sizeMismatch, 0};
    EXPECT_EQ(installErrorLogCode(ParakeetModelInstallError::stagedCopyFailedVerification(issue)),
              u"staged_copy_failed:Encoder.mlmodelc/model.mil:size_mismatch"_s);
    EXPECT_EQ(installErrorLogCode(ParakeetModelInstallError::commitFailed(EXDEV)), u"commit_failed:errno=%1"_s.arg(EXDEV));
    EXPECT_EQ(installErrorLogCode(ParakeetModelInstallError::stagedCopyIncomplete()), u"staged_copy_incomplete"_s);
    EXPECT_EQ(installErrorLogCode(ParakeetModelInstallError::symlinkTargetMissing()), u"symlink_target_missing"_s);
    EXPECT_EQ(installErrorLogCode(PosixError(ENOSPC, u"write", u"/x"_s)), u"posix#%1"_s.arg(ENOSPC));
}

// A killed install never leaves a partial folder at the target: the target
// is what it was before, and the next install sweeps the leftover.
TEST(InstallModelByStagedCopy, aKillMidInstallLeavesTheTargetWhole) {
    for (const bool hadModel : {false, true}) {
        SCOPED_TRACE(hadModel);
        InstallFixture f;
        std::optional<ParakeetModelManifest> old;
        if (hadModel)
            old = f.installOld();
        // The child is a separate process and can get the manifest only through a file.
        const QString manifestPath = f.dir.file(u"manifest.json"_s);
        writeFileBytes(manifestPath, f.manifest.toJson());
        QProcess child;
        child.start(QString::fromLocal8Bit(PARAKEET_MODEL_CHILD_PATH),
                    {u"install"_s, f.target, kPrefix, f.source, manifestPath});
        ASSERT_TRUE(child.waitForStarted());
        // The child prints "paused" after its first write and then sleeps, so the kill lands at a
        // known point, with the staging folder begun.
        ASSERT_TRUE(child.waitForReadyRead(30000));
        ASSERT_EQ(child.readLine().trimmed(), "paused");
        // SIGKILL cannot be caught, so no destructor or cleanup code runs in the child.
        ASSERT_EQ(::kill(static_cast<pid_t>(child.processId()), SIGKILL), 0);
        ASSERT_TRUE(child.waitForFinished());
        EXPECT_EQ(child.exitStatus(), QProcess::CrashExit);

        const QStringList entries = f.entries();
        // The staging folder is left in both rounds; the old model adds the second entry.
        ASSERT_EQ(entries.size(), hadModel ? 2 : 1);
        EXPECT_EQ(entries.filter(kPrefix).size(), 1);
        if (hadModel)
            EXPECT_TRUE(f.holds(f.target, *old));
        else
            EXPECT_FALSE(QFileInfo::exists(f.target));

        f.install();
        EXPECT_TRUE(f.holds(f.target, f.manifest));
        EXPECT_EQ(f.entries(), QStringList{u"parakeet-tdt-0.6b-v3"_s});
    }
}
