/*
 * Checks a model folder against its manifest at three depths, and checks when a stored receipt
 * spares the large files a new hash. The fixture generates the folder, its manifest and the
 * manifest's identity, and sends file calls through a layer that counts them and can fail them.
 * What was hashed is read from those counts: a probe opens a file once, and a probe followed by a
 * hash opens it twice. Receipt tests first run a check that writes the receipt, then change
 * something and check again. The remaining tests cover link handling, errno reporting, log texts
 * and the probe itself.
 */
#include "models/parakeet/ParakeetModelIntegrity.h"

#include "ModelFolderFixture.h"
#include "fakes/core/FakeClock.h"
#include "fakes/core/FaultInjectingFileOps.h"
#include "models/CoreMLFallbackRegistry.h"
#include "models/parakeet/ParakeetInstallReceipt.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// The one generated file above the size limit, so the only one that gets a stamp in the receipt.
const QString kEncoderWeights = u"Encoder.mlmodelc/weights/weight.bin"_s;
// A weight file that stays within the limit: it gets no stamp and is hashed at each trusting
// check.
const QString kJointWeights = u"JointDecisionv3.mlmodelc/weights/weight.bin"_s;

// A generated model folder and its manifest, checked through the fault layer.
struct IntegrityFixture {
    // The initialisers below depend on each other in this order: the folder needs dir, writing the
    // model needs the folder, and the identity needs the manifest.
    TempDir dir;
    QString folder = dir.file(u"model"_s);
    ParakeetModelManifest manifest = writeModelFolder(folder);
    // Computed once from the unchanged entries. A test that edits manifest.files keeps this old
    // identity unless it computes a new one.
    QString identity = computeManifestIdentity(manifest.files);
    FaultInjectingFileOps files;

    // Takes manifest and identity as they are at the time of the call, so a test can alter either
    // one first.
    std::vector<ParakeetIntegrityIssue> verify(ModelIntegrityCheckMode mode, bool writeReceipt = true) {
        return verifyModelFiles(files, folder, manifest.files, identity, mode, writeReceipt);
    }
    std::optional<ParakeetInstallReceipt> receipt() { return ParakeetInstallReceipt::read(files, folder); }
    QString path(const QString& relative) const { return folder + u'/' + relative; }
    // How often the file was opened since the faults were last cleared: once
    // for a head-and-tail probe, twice when it is hashed too.
    int opens(const QString& relative) const {
        // Paths are compared as exact encoded bytes. Callers take the difference of two results,
        // since earlier checks may have opened the file as well.
        const std::vector<std::string> opened = files.openedPaths();
        return static_cast<int>(std::count(opened.begin(), opened.end(), QFile::encodeName(path(relative)).toStdString()));
    }
};

// Sets access and modification time to a whole second and leaves size, content and inode alone. A
// failed ASSERT leaves only this helper, not the calling test.
void setModificationTime(const QString& path, time_t seconds) {
    const timeval times[2] = {{seconds, 0}, {seconds, 0}};
    ASSERT_EQ(::utimes(QFile::encodeName(path).constData(), times), 0);
}

} // namespace

// An errno of 0 means that no system call failed, and the field is left out. With EACCES, which is
// 13 on Linux, the text ends in "errno=13".
TEST(ParakeetIntegrityIssue, logFieldsNameTheCheckAndOnlyARealErrno) {
    EXPECT_EQ((ParakeetIntegrityIssue{u"a/b"_s, ParakeetIntegrityReason::hashMismatch, 0}).logFields(),
              u"file=a/b check=sha256 reason=sha256_mismatch"_s);
    EXPECT_EQ((ParakeetIntegrityIssue{u"a"_s, ParakeetIntegrityReason::unreadable, EACCES}).logFields(),
              u"file=a check=read reason=unreadable errno=%1"_s.arg(EACCES));
    for (const auto reason : {ParakeetIntegrityReason::missing, ParakeetIntegrityReason::notRegularFile,
                              ParakeetIntegrityReason::sizeMismatch, ParakeetIntegrityReason::unreadable,
                              ParakeetIntegrityReason::hashMismatch})
        EXPECT_EQ(parakeetIntegrityReasonFromRaw(parakeetIntegrityReasonRawText(reason)), reason);
    // An unknown text gives no reason at all instead of a default one.
    EXPECT_EQ(parakeetIntegrityReasonFromRaw(u"Missing"), std::nullopt);
}

TEST(ParakeetIntegrityIssue, isLoggedAndRecordedForDiagnostics) {
    FakeClock clock;
    CoreMLFallbackRegistry registry(clock);
    LogCapture log;
    logModelIntegrityIssues(u"refused",
                            ParakeetIntegrityIssue{u"Encoder.mlmodelc/weights/weight.bin"_s,
                                                   ParakeetIntegrityReason::sizeMismatch, 0},
                            u"issues=1 read_only"_s, u"parakeet", registry);
    // Without an issue the line goes straight from the event to the detail text.
    logModelIntegrityIssues(u"model_update", std::nullopt, u"from=a to=b"_s, u"parakeet", registry);
    logModelIntegrityIssues(u"repaired", ParakeetIntegrityIssue{u"x"_s, ParakeetIntegrityReason::unreadable, EIO},
                            QString(), u"parakeet", registry);
    EXPECT_TRUE(log.contains(u"[ModelIntegrity] component=parakeet event=refused file=Encoder.mlmodelc/weights/weight.bin "
                             u"check=size reason=size_mismatch issues=1 read_only"_s));
    EXPECT_TRUE(log.contains(u"[ModelIntegrity] component=parakeet event=model_update from=a to=b"_s));
    EXPECT_TRUE(log.contains(u"[ModelIntegrity] component=parakeet event=repaired file=x check=read reason=unreadable errno=%1"_s.arg(EIO)));
    const QStringList summary = registry.summary();
    // Three events give four lines; the events begin at index 1, in the order in which they were
    // logged.
    ASSERT_EQ(summary.size(), 4);
    EXPECT_TRUE(summary[1].endsWith(
        u" parakeet_integrity refused Encoder.mlmodelc/weights/weight.bin:size_mismatch issues=1 read_only"_s));
    EXPECT_TRUE(summary[2].endsWith(u" parakeet_integrity model_update from=a to=b"_s));
    // The summary leaves out the errno that the log line above carries.
    EXPECT_TRUE(summary[3].endsWith(u" parakeet_integrity repaired x:unreadable"_s));
}

// The order of modes matters a little: quick writes no receipt, so the trusting check that follows
// starts with nothing to trust and must hash.
TEST(VerifyModelFiles, soundFolderPassesAtEveryDepth) {
    IntegrityFixture f;
    for (const auto mode : {ModelIntegrityCheckMode::quick, ModelIntegrityCheckMode::trustReceipt,
                            ModelIntegrityCheckMode::fullHash})
        EXPECT_TRUE(f.verify(mode).empty());
}

// The first check hashes the large files once and stamps them; a later one
// trusts the stamps: one probe per large file, no hash, nothing written.
TEST(VerifyModelFiles, trustsAnUnchangedReceiptWithoutHashingOrWriting) {
    IntegrityFixture f;
    EXPECT_TRUE(f.verify(ModelIntegrityCheckMode::trustReceipt).empty());
    const std::optional<ParakeetInstallReceipt> receipt = f.receipt();
    ASSERT_TRUE(receipt);
    EXPECT_EQ(receipt->manifestIdentity, f.identity);
    ASSERT_EQ(receipt->files.size(), 1u);
    EXPECT_EQ(receipt->files[0].path, kEncoderWeights);

    f.files.clearFaults();
    // A receipt is put in place by a rename, so an unchanged count shows that none was written.
    const int renamesBefore = f.files.count(FileOps::Op::rename);
    const int preadsBefore = f.files.count(FileOps::Op::pread);
    const std::vector<std::string> openedBefore = f.files.openedPaths();
    EXPECT_TRUE(f.verify(ModelIntegrityCheckMode::trustReceipt).empty());
    EXPECT_EQ(f.files.count(FileOps::Op::rename), renamesBefore);
    // Head and tail of the single large file. A third pread would mean that a file without a stamp
    // was probed too.
    EXPECT_EQ(f.files.count(FileOps::Op::pread) - preadsBefore, 2);
    const std::vector<std::string> opened = f.files.openedPaths();
    const auto opensOf = [&](const QString& relative) {
        const std::string path = QFile::encodeName(f.path(relative)).toStdString();
        return std::count(opened.begin(), opened.end(), path) - std::count(openedBefore.begin(), openedBefore.end(), path);
    };
    EXPECT_EQ(opensOf(kEncoderWeights), 1);
    // This file and the decoder weights are opened once as well, but to be hashed: they have no
    // stamp to trust.
    EXPECT_EQ(opensOf(kJointWeights), 1);
    EXPECT_EQ(opensOf(u"Decoder.mlmodelc/weights/weight.bin"_s), 1);
    EXPECT_EQ(f.receipt(), receipt);
}

// The limit is 4 * 1024 * 1024 = 4194304 bytes, and only a file larger than that is stamped. The
// two sizes sit on either side of this edge.
TEST(VerifyModelFiles, hashesExactlyFourMebibytesEveryTimeAndStampsOneByteMore) {
    for (const qint64 size : {qint64(4194304), qint64(4194305)}) {
        SCOPED_TRACE(size);
        TempDir dir;
        const QString folder = dir.file(u"m"_s);
        writeSparseFile(folder + u"/w.bin"_s, size, "mark");
        const std::vector<ParakeetModelManifest::Entry> entries{{u"w.bin"_s, size, sha256OfFile(folder + u"/w.bin"_s)}};
        const QString identity = computeManifestIdentity(entries);
        FaultInjectingFileOps files;
        // The first round finds no receipt and writes one; the second round reads it back.
        for (int round = 0; round < 2; ++round)
            EXPECT_TRUE(verifyModelFiles(files, folder, entries, identity, ModelIntegrityCheckMode::trustReceipt, true).empty());
        const std::optional<ParakeetInstallReceipt> receipt = ParakeetInstallReceipt::read(files, folder);
        ASSERT_TRUE(receipt);
        const std::vector<std::string> opened = files.openedPaths();
        const auto opens = std::count(opened.begin(), opened.end(), QFile::encodeName(folder + u"/w.bin"_s).toStdString());
        if (size == 4194304) {
            // The receipt exists even when no file qualifies for a stamp; its list is just empty.
            EXPECT_TRUE(receipt->files.empty());
            EXPECT_EQ(opens, 2);  // hashed in both rounds
        } else {
            ASSERT_EQ(receipt->files.size(), 1u);
            EXPECT_EQ(receipt->files[0].size, size);
            EXPECT_EQ(opens, 3);  // probed and hashed, then only probed
        }
    }
}

// Each of these makes a stamp stop applying: the file is hashed again, and
// the receipt rewritten when its content still matches.
TEST(VerifyModelFiles, hashesAgainWhenTheStampNoLongerApplies) {
    struct Case {
        const char* name;
        std::function<void(IntegrityFixture&)> change;
    };
    // No case changes the content of the weights, so the check must pass each time and only its
    // cost differs. The last one leaves a lone brace as the receipt, which must be treated like
    // having none.
    const Case cases[] = {
        {"receipt of another manifest",
         [](IntegrityFixture& f) {
             // The stamps in this copy stay correct and only the identity differs, so hashing
             // again shows that the identity has to match as well.
             ParakeetInstallReceipt other = *f.receipt();
             other.manifestIdentity = QString(64, u'0');
             ParakeetInstallReceipt::writeReceipt(f.files, f.folder, other);
         }},
        {"modification time only", [](IntegrityFixture& f) { setModificationTime(f.path(kEncoderWeights), 1000000); }},
        {"new inode",
         [](IntegrityFixture& f) {
             // The copy is made while the original still exists, so the two cannot share an inode
             // number. Removing first could let the file system hand out the old number again.
             const QString copy = f.path(kEncoderWeights) + u".copy"_s;
             ASSERT_TRUE(QFile::copy(f.path(kEncoderWeights), copy));
             ASSERT_TRUE(QFile::remove(f.path(kEncoderWeights)));
             ASSERT_TRUE(QFile::rename(copy, f.path(kEncoderWeights)));
         }},
        {"unreadable receipt", [](IntegrityFixture& f) { writeFileBytes(f.path(ParakeetInstallReceipt::kFileName.toString()), "{"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        IntegrityFixture f;
        ASSERT_TRUE(f.verify(ModelIntegrityCheckMode::trustReceipt).empty());
        c.change(f);
        f.files.clearFaults();
        // The change itself and the first check may have opened the file, so only opens after this
        // point count.
        const int before = f.opens(kEncoderWeights);
        EXPECT_TRUE(f.verify(ModelIntegrityCheckMode::trustReceipt).empty());
        // One open for the probe and one for the hash; a trusted stamp would give just 1.
        EXPECT_EQ(f.opens(kEncoderWeights) - before, 2);
        const std::optional<ParakeetInstallReceipt> rewritten = f.receipt();
        ASSERT_TRUE(rewritten);
        EXPECT_EQ(rewritten->manifestIdentity, f.identity);
        ModelFileStat now;
        ASSERT_EQ(fileStatAtPath(f.files, f.path(kEncoderWeights), now), 0);
        // The new receipt must hold the file's current inode and time. Had it kept the old values,
        // each later check would hash again.
        EXPECT_EQ(rewritten->files.at(0).inode, now.inode);
        EXPECT_EQ(rewritten->files.at(0).mtimeNanoseconds, now.mtimeNanoseconds);
        // Trusted again from here on.
        const int afterRewrite = f.opens(kEncoderWeights);
        EXPECT_TRUE(f.verify(ModelIntegrityCheckMode::trustReceipt).empty());
        EXPECT_EQ(f.opens(kEncoderWeights) - afterRewrite, 1);
    }
}

// Size, head and tail cannot be relied on to show a change; this test separates what a stamp, a
// full hash and a quick check each notice.
TEST(VerifyModelFiles, aChangedLargeFileBehindAStaleStampIsCaught) {
    IntegrityFixture f;
    ASSERT_TRUE(f.verify(ModelIntegrityCheckMode::trustReceipt).empty());
    // Writing the same size rules out the size check, so only the hash can report this.
    writeSparseFile(f.path(kEncoderWeights), kLargeWeightSize, "other bytes, same size");
    // The rewrite may land in the same coarse timestamp tick.
    setModificationTime(f.path(kEncoderWeights), 2000000);
    const std::vector<ParakeetIntegrityIssue> expected{{kEncoderWeights, ParakeetIntegrityReason::hashMismatch, 0}};
    // The failed check must not stamp the changed file, or the file would pass the next time.
    EXPECT_EQ(f.verify(ModelIntegrityCheckMode::trustReceipt), expected);
    EXPECT_EQ(f.verify(ModelIntegrityCheckMode::fullHash), expected);
    // The quick check looks at size, head and tail only.
    QFile file(f.path(kEncoderWeights));
    // Puts back the generated content, so that head and tail are right again before the middle is
    // changed.
    writeSparseFile(f.path(kEncoderWeights), kLargeWeightSize, "weights " + kEncoderWeights.toUtf8() + " v1");
    // ReadWrite keeps the existing bytes, whereas opening with WriteOnly alone would truncate the
    // file and change its size.
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    // Half of the file size lies far from both probed ends, so quick passes and only the full hash
    // finds the change.
    file.seek(kLargeWeightSize / 2);
    file.write("changed in the middle");
    file.close();
    EXPECT_TRUE(f.verify(ModelIntegrityCheckMode::quick).empty());
    EXPECT_EQ(f.verify(ModelIntegrityCheckMode::fullHash), expected);
}

// The type that counts is that of the link's final target. A missing target is reported without an
// errno, while a loop is unreadable and keeps ELOOP.
TEST(VerifyModelFiles, followsLinksToRegularFilesOnly) {
    struct Case {
        const char* name;
        std::function<void(const QString& path, const QString& folder)> make;
        std::optional<ParakeetIntegrityIssue> issue;
    };
    const QString vocab = u"parakeet_vocab.json"_s;
    const Case cases[] = {
        {"link to the right file",
         [](const QString& path, const QString& folder) {
             // The file moves out of the model folder but stays inside the temporary directory, so
             // it is still cleaned up with it.
             ASSERT_TRUE(QFile::rename(path, folder + u"/../vocab-elsewhere"_s));
             ASSERT_TRUE(QFile::link(folder + u"/../vocab-elsewhere"_s, path));
         },
         std::nullopt},
        {"link to a folder",
         [](const QString& path, const QString& folder) {
             QFile::remove(path);
             ASSERT_TRUE(QFile::link(folder + u"/Encoder.mlmodelc"_s, path));
         },
         ParakeetIntegrityIssue{vocab, ParakeetIntegrityReason::notRegularFile, 0}},
        {"dangling link",
         [](const QString& path, const QString& folder) {
             QFile::remove(path);
             ASSERT_TRUE(QFile::link(folder + u"/nothing"_s, path));
         },
         ParakeetIntegrityIssue{vocab, ParakeetIntegrityReason::missing, 0}},
        {"link loop",
         [](const QString& path, const QString&) {
             QFile::remove(path);
             // The link names itself, so resolving it cannot end and stat fails with ELOOP.
             ASSERT_EQ(::symlink(QFile::encodeName(path).constData(), QFile::encodeName(path).constData()), 0);
         },
         ParakeetIntegrityIssue{vocab, ParakeetIntegrityReason::unreadable, ELOOP}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        IntegrityFixture f;
        c.make(f.path(vocab), f.folder);
        const std::vector<ParakeetIntegrityIssue> issues = f.verify(ModelIntegrityCheckMode::fullHash);
        if (c.issue)
            EXPECT_EQ(issues, std::vector<ParakeetIntegrityIssue>{*c.issue});
        else
            EXPECT_TRUE(issues.empty());
    }
}

// Digests are compared as text, with case: a correct digest in capitals still counts as a
// mismatch.
TEST(VerifyModelFiles, upperCaseDigestsMismatchForEveryHashedFile) {
    IntegrityFixture f;
    for (ParakeetModelManifest::Entry& entry : f.manifest.files)
        entry.sha256 = entry.sha256.toUpper();
    f.identity = computeManifestIdentity(f.manifest.files);
    // No receipt exists yet, so this mode hashes the large file too and each entry fails. Quick
    // only probes that file, hence one issue less below.
    EXPECT_EQ(f.verify(ModelIntegrityCheckMode::trustReceipt).size(), f.manifest.files.size());
    // Without a hash there is nothing to compare: only the small files fail.
    EXPECT_EQ(f.verify(ModelIntegrityCheckMode::quick).size(), f.manifest.files.size() - 1);
}

TEST(VerifyModelFiles, reportsEveryBrokenFileInPathOrder) {
    IntegrityFixture f;
    // The manifest now lists the files backwards, so the expected order can only come from sorting
    // by path.
    std::reverse(f.manifest.files.begin(), f.manifest.files.end());
    ASSERT_TRUE(QFile::remove(f.path(u"parakeet_vocab.json"_s)));
    // Five bytes differ from the expected size, which is reported as such without comparing a
    // hash.
    writeFileBytes(f.path(u"Decoder.mlmodelc/model.mil"_s), "short");
    const std::vector<ParakeetIntegrityIssue> expected{
        {u"Decoder.mlmodelc/model.mil"_s, ParakeetIntegrityReason::sizeMismatch, 0},
        {u"parakeet_vocab.json"_s, ParakeetIntegrityReason::missing, 0}};
    EXPECT_EQ(f.verify(ModelIntegrityCheckMode::trustReceipt), expected);
    // A single issue is enough to prevent the receipt, even though the large file itself was
    // sound.
    EXPECT_FALSE(f.receipt());
}

// Every failing call becomes an issue with its errno; nothing throws.
TEST(VerifyModelFiles, turnsFailedCallsIntoIssues) {
    struct Case {
        const char* name;
        std::function<void(IntegrityFixture&)> inject;
        ParakeetIntegrityIssue issue;
    };
    // ENOTDIR says that part of the path is no folder, so the file counts as missing and the errno
    // is dropped. The other errors mean that the file may exist but cannot be read, and they keep
    // their number. The pread fault hits the encoder weights because quick probes only that file;
    // the read fault lets one read pass, so the file it hits depends on the order of checking and
    // the reads per file.
    const Case cases[] = {
        {"stat fails", [](IntegrityFixture& f) { f.files.failPath(FileOps::Op::stat, f.path(u"parakeet_vocab.json"_s), EACCES); },
         {u"parakeet_vocab.json"_s, ParakeetIntegrityReason::unreadable, EACCES}},
        {"stat says not a folder", [](IntegrityFixture& f) { f.files.failPath(FileOps::Op::stat, f.path(u"parakeet_vocab.json"_s), ENOTDIR); },
         {u"parakeet_vocab.json"_s, ParakeetIntegrityReason::missing, 0}},
        {"open for the hash fails", [](IntegrityFixture& f) { f.files.failPath(FileOps::Op::open, f.path(u"parakeet_vocab.json"_s), EMFILE); },
         {u"parakeet_vocab.json"_s, ParakeetIntegrityReason::unreadable, EMFILE}},
        {"probe read fails", [](IntegrityFixture& f) { f.files.failNext(FileOps::Op::pread, EIO); },
         {kEncoderWeights, ParakeetIntegrityReason::unreadable, EIO}},
        {"hash read fails", [](IntegrityFixture& f) { f.files.failNext(FileOps::Op::read, ENXIO, 1); },
         {u"Decoder.mlmodelc/coremldata.bin"_s, ParakeetIntegrityReason::unreadable, ENXIO}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        IntegrityFixture f;
        c.inject(f);
        // Exactly one issue is expected: the check goes on after a failure, and the other files
        // still pass.
        EXPECT_EQ(f.verify(ModelIntegrityCheckMode::quick), std::vector<ParakeetIntegrityIssue>{c.issue});
    }
}

TEST(VerifyModelFiles, aFailedReceiptWriteIsLoggedAndTheCheckStillPasses) {
    IntegrityFixture f;
    LogCapture log;
    // Fails the rename that would put the finished receipt in place. The receipt only saves time
    // later, so losing it must not make a sound model fail.
    f.files.failNext(FileOps::Op::rename, ENOSPC);
    EXPECT_TRUE(f.verify(ModelIntegrityCheckMode::fullHash).empty());
    // Compares only the start of the line, so the error number after "#" is left open.
    EXPECT_EQ(log.countStartingWith(u"[ModelIntegrity] component=parakeet event=receipt_write_failed error=DurableWriteError#"_s), 1);
    EXPECT_FALSE(f.receipt());
}

// Quick ignores a request to write, since it has not hashed the large file; the deeper modes obey
// the false. All three share one folder, so a single look at the end covers them.
TEST(VerifyModelFiles, writesNoReceiptInQuickModeOrWhenNotAsked) {
    IntegrityFixture f;
    EXPECT_TRUE(f.verify(ModelIntegrityCheckMode::quick, true).empty());
    EXPECT_TRUE(f.verify(ModelIntegrityCheckMode::fullHash, false).empty());
    EXPECT_TRUE(f.verify(ModelIntegrityCheckMode::trustReceipt, false).empty());
    // Tests for the file itself, because reading it would also give nothing for a receipt that
    // exists but is damaged.
    EXPECT_FALSE(QFile::exists(f.path(ParakeetInstallReceipt::kFileName.toString())));
}

TEST(ProbeFileReadable, readsHeadAndTailAndReportsShortReads) {
    TempDir dir;
    FaultInjectingFileOps files;
    writeFileBytes(dir.file(u"empty"_s), {});
    writeFileBytes(dir.file(u"small"_s), "12345");
    writeSparseFile(dir.file(u"large"_s), 200000, "x");
    // With an expected size of 0 there is nothing to read, so no pread is made.
    EXPECT_EQ(probeFileReadable(files, dir.file(u"empty"_s), 0), 0);
    EXPECT_EQ(files.count(FileOps::Op::pread), 0);
    EXPECT_EQ(probeFileReadable(files, dir.file(u"small"_s), 5), 0);
    EXPECT_EQ(probeFileReadable(files, dir.file(u"large"_s), 200000), 0);
    // One pread covers the whole 5-byte file, and the 200000-byte file needs two, head and tail: 0
    // + 1 + 2 = 3.
    EXPECT_EQ(files.count(FileOps::Op::pread), 3);
    // A file shorter than its expected size reads short.
    EXPECT_EQ(probeFileReadable(files, dir.file(u"small"_s), 6), EIO);
    // A failed open returns its own errno, unlike the short read above, which has none and is
    // reported as EIO.
    EXPECT_EQ(probeFileReadable(files, dir.file(u"absent"_s), 6), ENOENT);
}
