/*
 * Checks the decoding of a build receipt, the single reading of its file and the single hash of
 * the executable. The helpers hold one minimal receipt both as JSON and as the decoded struct; the
 * decoding test changes the JSON a little at a time and compares. The tests of overlapping
 * requests put in a hasher that they can hold shut, so the number of runs is counted and not
 * guessed from timing. Receipt and digest stay as first obtained for the life of a
 * JsonBuildProvenance, and a failed hash counts as obtained.
 */
#include "diagnostics/JsonBuildProvenance.h"

#include "support/HangBound.h"
#include "support/LogCapture.h"
#include "support/PrintTo.h"
#include "support/RunTask.h"
#include "support/SpinUntil.h"
#include "support/TempDir.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSemaphore>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <atomic>

using namespace Qt::Literals::StringLiterals;

namespace {

// The nine keys every receipt has, as the build writes them.
QJsonObject provenanceRequiredKeys() {
    return QJsonObject{
        {u"schemaVersion"_s, u"1"_s},
        {u"sourceCommit"_s, u"0f1e2d3c"_s},
        {u"sourceTree"_s, u"4b5a6978"_s},
        {u"trackedSourceDirty"_s, false},
        {u"configuration"_s, u"Release"_s},
        {u"sdkName"_s, u"GNU 12.2.0, Qt 6.4.2"_s},
        {u"architectures"_s, u"x86_64"_s},
        {u"virevidFrameworkSHA256"_s, u"abc123"_s},
        {u"sileroModelSHA256"_s, u"none"_s},
    };
}

// The decoded form of provenanceRequiredKeys, with the optional fields left empty. The two must be
// changed together, or the decoding tests compare different receipts.
BuildProvenanceReceipt provenanceRequiredReceipt() {
    return BuildProvenanceReceipt{.schemaVersion = u"1"_s,
                                  .sourceCommit = u"0f1e2d3c"_s,
                                  .sourceTree = u"4b5a6978"_s,
                                  .trackedSourceDirty = false,
                                  .configuration = u"Release"_s,
                                  .sdkName = u"GNU 12.2.0, Qt 6.4.2"_s,
                                  .architectures = u"x86_64"_s,
                                  .virevidFrameworkSHA256 = u"abc123"_s,
                                  .sileroModelSHA256 = u"none"_s};
}

// Works on its own copy, so calls can start from the same base. A key that is already there gets
// the new value.
QJsonObject provenanceWith(QJsonObject object, const QString& key, const QJsonValue& value) {
    object.insert(key, value);
    return object;
}

QJsonObject provenanceWithout(QJsonObject object, const QString& key) {
    object.remove(key);
    return object;
}

QByteArray provenanceText(const QJsonObject& object) { return QJsonDocument(object).toJson(); }

// Replaces the whole content, which matters where a test overwrites a receipt with the much
// shorter "{}". Returns void because the ASSERT macros need that.
void provenanceWriteFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// The reference for the hashes: it takes the bytes in one piece, where the code under test reads a
// file in blocks. The digits are in lower case.
QString provenanceSha256Of(const QByteArray& bytes) {
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

// A hasher held shut until the test opens it; counts how often it ran.
struct GatedHasher {
    // Atomic because the hash runs away from the test's thread, which reads the count.
    std::atomic<int> runs{0};
    // Released when a run begins, so a test can wait until a hash is really under way.
    QSemaphore running;
    // Starts without permits, and a run takes one. A single release therefore lets a single run
    // through, and a second run would stay stuck.
    QSemaphore gate;

    JsonBuildProvenance::FileHasher hasher() {
        // Refers to this object, which must outlive the hash. The tests declare it before the
        // JsonBuildProvenance, so it is destroyed after it.
        return [this](const QString& path) -> std::optional<QString> {
            // Counted before the signal, so a test that has seen the signal also sees the count.
            ++runs;
            running.release();
            gate.acquire();
            return u"digest of "_s + path;
        };
    }
};

} // namespace

TEST(JsonBuildProvenance, decodesTheRequiredKeysAndEachOptionalOneThatIsThere) {
    BuildProvenanceReceipt whole = provenanceRequiredReceipt();
    whole.speechToolkitRevision = u"toolkit"_s;
    whole.speechModelLibraryRevision = u"library"_s;
    whole.arrayFrameworkRevision = u"binding"_s;
    whole.languageModelLibraryRevision = u"companion"_s;
    whole.tokenizerRevision = u"tokenizer"_s;
    whole.mlxMetallibManifestSHA256 = u"manifest"_s;
    whole.qwenModelRevision = u"qwen"_s;
    whole.qwenArtifactMerkleSHA256 = u"merkle"_s;
    // The nine required keys plus the eight optional ones below make the seventeen of the second
    // case.
    QJsonObject wholeObject = provenanceRequiredKeys();
    for (const auto& [key, value] : std::initializer_list<std::pair<QString, QString>>{
             {u"speechToolkitRevision"_s, u"toolkit"_s},
             {u"speechModelLibraryRevision"_s, u"library"_s},
             {u"arrayFrameworkRevision"_s, u"binding"_s},
             {u"languageModelLibraryRevision"_s, u"companion"_s},
             {u"tokenizerRevision"_s, u"tokenizer"_s},
             {u"mlxMetallibManifestSHA256"_s, u"manifest"_s},
             {u"qwenModelRevision"_s, u"qwen"_s},
             {u"qwenArtifactMerkleSHA256"_s, u"merkle"_s},
         })
        wholeObject.insert(key, value);
    BuildProvenanceReceipt dirty = provenanceRequiredReceipt();
    dirty.trackedSourceDirty = true;
    BuildProvenanceReceipt oneRevision = provenanceRequiredReceipt();
    oneRevision.tokenizerRevision = u"tokenizer"_s;

    struct Case {
        const char* what;
        QByteArray text;
        std::optional<BuildProvenanceReceipt> expected;
    };
    // Null counts as missing: harmless for an optional key, fatal for a required one. A value of
    // the wrong type rejects the whole receipt, even under an optional key, while unknown keys are
    // ignored. Cutting three characters takes away the closing brace with the line breaks around
    // it, so the object is left open.
    const Case cases[] = {
        {"the nine required keys only", provenanceText(provenanceRequiredKeys()), provenanceRequiredReceipt()},
        {"all seventeen keys", provenanceText(wholeObject), whole},
        {"dirty sources", provenanceText(provenanceWith(provenanceRequiredKeys(), u"trackedSourceDirty"_s, true)),
         dirty},
        {"one revision", provenanceText(provenanceWith(provenanceRequiredKeys(), u"tokenizerRevision"_s, u"tokenizer"_s)),
         oneRevision},
        {"keys of no meaning here", provenanceText(provenanceWith(provenanceRequiredKeys(), u"signedBy"_s, 7)),
         provenanceRequiredReceipt()},
        {"an optional key written as null",
         provenanceText(provenanceWith(provenanceRequiredKeys(), u"qwenModelRevision"_s, QJsonValue::Null)),
         provenanceRequiredReceipt()},
        {"the flag as text", provenanceText(provenanceWith(provenanceRequiredKeys(), u"trackedSourceDirty"_s, u"false"_s)),
         std::nullopt},
        {"the layout version as a number",
         provenanceText(provenanceWith(provenanceRequiredKeys(), u"schemaVersion"_s, 1)), std::nullopt},
        {"a required key written as null",
         provenanceText(provenanceWith(provenanceRequiredKeys(), u"sourceCommit"_s, QJsonValue::Null)), std::nullopt},
        {"an optional key of the wrong type",
         provenanceText(provenanceWith(provenanceRequiredKeys(), u"qwenArtifactMerkleSHA256"_s, 12)), std::nullopt},
        {"a list at the top", "[" + provenanceText(provenanceRequiredKeys()) + "]", std::nullopt},
        {"a text at the top", "\"receipt\"", std::nullopt},
        {"cut short", provenanceText(provenanceRequiredKeys()).chopped(3), std::nullopt},
        {"empty", QByteArray(), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(JsonBuildProvenance::decodeReceipt(c.text), c.expected);
    }
    // Leaves out each required key in turn, so none of them can become optional unnoticed.
    for (const QString& key : provenanceRequiredKeys().keys()) {
        SCOPED_TRACE(key.toStdString());
        EXPECT_FALSE(JsonBuildProvenance::decodeReceipt(provenanceText(provenanceWithout(provenanceRequiredKeys(), key))));
    }
}

TEST(JsonBuildProvenance, readsTheReceiptOnceAndSaysNothingWhenThereIsNone) {
    TempDir folder;
    const QString path = folder.file(JsonBuildProvenance::kFileName.toString());
    provenanceWriteFile(path, provenanceText(provenanceRequiredKeys()));
    // The empty second argument means that there is no executable to hash; this test is about the
    // receipt alone.
    const JsonBuildProvenance present(path, QString());
    EXPECT_EQ(present.loadBundleReceipt(), provenanceRequiredReceipt());
    // Fixed for the process, whatever becomes of the file.
    provenanceWriteFile(path, "{}");
    EXPECT_EQ(present.loadBundleReceipt(), provenanceRequiredReceipt());

    LogCapture log;
    // A new object reads the file for itself and finds "{}", which lacks the required keys.
    const JsonBuildProvenance broken(path, QString());
    EXPECT_FALSE(broken.loadBundleReceipt());
    const JsonBuildProvenance missing(folder.file(u"elsewhere.json"_s), QString());
    EXPECT_FALSE(missing.loadBundleReceipt());
    const JsonBuildProvenance folderInstead(folder.path(), QString());
    EXPECT_FALSE(folderInstead.loadBundleReceipt());
    // A receipt that is broken, missing or a folder counts as no receipt, without a line in the
    // log.
    EXPECT_EQ(log.lines(), QStringList());
}

TEST(JsonBuildProvenance, hashesFilesInBlocksAsOneDigest) {
    TempDir folder;
    // Across three reads, the last one short.
    QByteArray large(2 * 1024 * 1024 + 12345, Qt::Uninitialized);
    // Fills the buffer, which starts uninitialized, with a computed pattern that is the same in
    // each run. The size is two full MiB and 12345 bytes, 2109497 in total.
    for (qsizetype i = 0; i < large.size(); ++i)
        large[i] = static_cast<char>((i * 7919) >> 3);
    provenanceWriteFile(folder.file(u"large"_s), large);
    provenanceWriteFile(folder.file(u"empty"_s), QByteArray());

    EXPECT_EQ(JsonBuildProvenance::fileSHA256Hex(folder.file(u"large"_s)), provenanceSha256Of(large));
    // An empty file is not a failure: it has a digest, unlike the missing file and the folder
    // below.
    EXPECT_EQ(JsonBuildProvenance::fileSHA256Hex(folder.file(u"empty"_s)),
              u"e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"_s);
    EXPECT_FALSE(JsonBuildProvenance::fileSHA256Hex(folder.file(u"missing"_s)));
    EXPECT_FALSE(JsonBuildProvenance::fileSHA256Hex(folder.path()));
    // Opens, but its first read fails: nothing is mapped at address 0.
    EXPECT_FALSE(JsonBuildProvenance::fileSHA256Hex(u"/proc/self/mem"_s));
}

TEST(JsonBuildProvenance, hashesTheRunningExecutableByDefault) {
    // Without a second argument the object takes the running program, here the test executable
    // itself, which is then read whole for comparison.
    const JsonBuildProvenance provenance(u"/nonexistent/BuildProvenance.json"_s);
    QFile program(QCoreApplication::applicationFilePath());
    ASSERT_TRUE(program.open(QIODevice::ReadOnly));
    EXPECT_EQ(runTask(provenance.executableSHA256()), provenanceSha256Of(program.readAll()));
}

// The launch reads the receipt and leaves the executable alone: the first
// status starts the one hash, and a status asking while it runs waits for it
// with the GUI thread free.
TEST(JsonBuildProvenance, theLaunchHashesNothingAndLaterStatusesWaitForTheFirstStatusHash) {
    TempDir folder;
    const QString receiptPath = folder.file(JsonBuildProvenance::kFileName.toString());
    provenanceWriteFile(receiptPath, provenanceText(provenanceRequiredKeys()));
    GatedHasher gated;
    // Nothing is read at this path: the gated hasher builds its answer from the path's text.
    const JsonBuildProvenance provenance(receiptPath, u"/opt/program"_s, gated.hasher());
    provenance.prepareAtLaunch();
    // The receipt is the launch's, whatever becomes of the file.
    provenanceWriteFile(receiptPath, "{}");
    EXPECT_EQ(provenance.loadBundleReceipt(), provenanceRequiredReceipt());
    // If the launch had queued a hash on the global pool, it would start during this wait and be
    // stuck at the gate; the wait would then end at its bound and the count would be 1.
    QThreadPool::globalInstance()->waitForDone(kHangBoundMs);
    EXPECT_EQ(gated.runs, 0) << "the launch hashed the executable";

    RunningTask<std::optional<QString>> first(provenance.executableSHA256());
    // Waits until the first hash has begun, so the second request surely comes while it runs.
    ASSERT_TRUE(gated.running.tryAcquire(1, kHangBoundMs));
    RunningTask<std::optional<QString>> second(provenance.executableSHA256());
    // The GUI thread goes on while the hash is held shut.
    QCoreApplication::processEvents();
    // Both requests are unfinished and yet this line is reached, which shows that asking did not
    // block the thread.
    EXPECT_FALSE(first.done());
    EXPECT_FALSE(second.done());

    // One permit for two requests is enough only if both share one run.
    gated.gate.release();
    ASSERT_TRUE(spinUntil([&] { return first.done() && second.done(); }));
    EXPECT_EQ(first.result(), u"digest of /opt/program"_s);
    EXPECT_EQ(second.result(), u"digest of /opt/program"_s);
    // Asked after the hash is finished, this gets the kept digest. The gate has no permit left, so
    // a new run would not come through.
    EXPECT_EQ(runTask(provenance.executableSHA256()), u"digest of /opt/program"_s);
    EXPECT_EQ(gated.runs, 1);
}

TEST(JsonBuildProvenance, callersWithoutAStartShareTheFirstCallersHash) {
    GatedHasher gated;
    // No prepareAtLaunch here: a request must be able to start the hash without it.
    const JsonBuildProvenance provenance(u"/nonexistent/BuildProvenance.json"_s, u"/opt/program"_s, gated.hasher());
    RunningTask<std::optional<QString>> first(provenance.executableSHA256());
    // Made without waiting for the first hash to begin, so sharing must not depend on how far that
    // hash has come.
    RunningTask<std::optional<QString>> second(provenance.executableSHA256());
    ASSERT_TRUE(gated.running.tryAcquire(1, kHangBoundMs));
    gated.gate.release();
    ASSERT_TRUE(spinUntil([&] { return first.done() && second.done(); }));
    EXPECT_EQ(first.result(), second.result());
    EXPECT_EQ(gated.runs, 1);
}

TEST(JsonBuildProvenance, anExecutableThatCannotBeReadStaysWithoutDigest) {
    TempDir folder;
    const QString executable = folder.file(u"program"_s);
    const JsonBuildProvenance provenance(u"/nonexistent/BuildProvenance.json"_s, executable);
    provenance.prepareAtLaunch();
    // The file does not exist yet, so this first request fails, and that failure is what is kept.
    EXPECT_EQ(runTask(provenance.executableSHA256()), std::nullopt);
    // A failed hash is not tried again, even once the file could be read.
    provenanceWriteFile(executable, "program");
    EXPECT_EQ(runTask(provenance.executableSHA256()), std::nullopt);

    // An empty path gives no digest either, and both the launch step and the request still finish
    // normally.
    const JsonBuildProvenance nothingToHash(u"/nonexistent/BuildProvenance.json"_s, QString());
    nothingToHash.prepareAtLaunch();
    EXPECT_EQ(runTask(nothingToHash.executableSHA256()), std::nullopt);
}
