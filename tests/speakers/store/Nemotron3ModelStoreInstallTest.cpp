/*
 * Runs complete installs of the speaker model from a local HTTPS server into a temporary models
 * folder. A test shapes the source folder, zips and serves it, then lets the store download,
 * announce the extraction, unpack into a staging folder, check the files and move them into place.
 * Most assertions concern what is left on disk afterwards: a refused archive takes its transfer
 * files with it, while a network error, a cancel or a failed move keeps them for the next attempt.
 * Two tests start a child process, one to kill it while unpacking and one to make it wait for the
 * install lock.
 */
#include "speakers/store/Nemotron3ModelStore.h"

#include "core/LinuxFileOps.h"
#include "core/Redaction.h"
#include "fakes/core/FakeClock.h"
#include "fakes/core/FaultInjectingFileOps.h"
#include "fakes/speakers/Nemotron3ModelArchive.h"
#include "models/parakeet/ParakeetModelInstall.h"
#include "models/transfer/ResumableModelDownloadError.h"
#include "speakers/store/Nemotron3ModelError.h"
#include "support/FileLockWaits.h"
#include "support/LogCapture.h"
#include "support/LoopbackHttpServer.h"
#include "support/RequiredTools.h"
#include "support/RunTask.h"
#include "support/SpinUntil.h"
#include "support/TempDir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace {

using Server = LoopbackHttpServer;

// The spec's URL, the served resource, the scripted faults and the request filter all use this
// path and have to agree. Its last part is also the archive name expected in the marker and in the
// log.
constexpr QStringView kArchivePath = u"/DiarizerNemotron3-c128w8a8-20261102.zip";

// lstat looks at the link itself, so a dangling link counts as existing; a check that follows
// links would report it as absent.
bool storeEntryExists(const QString& path) {
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0;
}

// Follows links and gives 0 when the path cannot be read. A different number at the same path
// shows that the folder was exchanged and not rewritten in place.
quint64 storeInodeOf(const QString& path) {
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_ino : 0;
}

// The names in `folder` that begin with the staging prefix.
QStringList stagingFoldersIn(const QString& folder) {
    // The staging names begin with a dot, so without the Hidden filter the list would be empty and
    // the "nothing left" checks would pass for nothing.
    return QDir(folder).entryList({u".DiarizerNemotron3-install-*"_s}, QDir::AllEntries | QDir::Hidden | QDir::System);
}

// Looks at the buffer first, since a line that has already arrived would not wake the wait again.
// On a timeout or an ended child the result is empty, which then fails the comparison with the
// expected word.
QByteArray storeChildLine(QProcess& child) {
    if (!child.canReadLine() && !child.waitForReadyRead(60000))
        return {};
    return child.readLine().trimmed();
}

// A speaker model folder, zipped at test time and served with ranges over
// TLS from 127.0.0.1, and a store whose models folder is in a temporary
// folder.
class Nemotron3ModelInstallTest : public ::testing::Test {
protected:
    void SetUp() override {
        REQUIRE_NOTHING_MISSING(firstMissingTool({u"zip"_s, u"unzip"_s}));
        // Every test starts from a full source folder and may change it before zipping.
        writeNemotron3ModelFiles(source());
    }

    QString source() const { return dir.file(u"source"_s); }
    QString archive() const { return dir.file(u"archive.zip"_s); }
    QString modelFolder() const { return store.modelDirectory(); }
    QString models() const { return store.modelsDirectory(); }
    // The index is a position in entryPaths(), from 0 to 7; 7 is NOTICE.txt. The installed path
    // has the same tail under another root, so the two can be compared index by index.
    QString sourceFile(int index) const { return source() + u'/' + Nemotron3ModelSpec::entryPaths().at(index); }
    QString installedFile(int index) const {
        return modelFolder() + u'/' + Nemotron3ModelSpec::entryPaths().at(index);
    }

    // Zips the source folder (stored, so that a cut after a known byte
    // count falls inside it) and serves it; the description lists it.
    Nemotron3ModelSpec makeArchive() {
        // Storing without compression also leaves the files' text readable inside the zip, which
        // lets a test find a known phrase there and alter it.
        Nemotron3ModelSpec spec = zipNemotron3ModelArchive(source(), archive(), server.url(kArchivePath.toString()),
                                                           {u"-0"_s});
        serve();
        return spec;
    }
    // Zips the source folder again and serves it, keeping the given description's entries:
    // an archive whose files differ from what the description lists.
    Nemotron3ModelSpec rezipKeepingEntries(const Nemotron3ModelSpec& spec) {
        zipNemotron3Folder(source(), archive(), {u"-0"_s});
        // Size and digest are taken from the new zip, so the transfer's own checks pass. Putting
        // the old entries back moves the refusal to the check of the unpacked files, which is what
        // the callers want to reach.
        Nemotron3ModelSpec changed = nemotron3SpecOfArchive(archive(), source(), spec.archiveURL);
        changed.entries = spec.entries;
        serve();
        return changed;
    }
    void serve() {
        Server::Resource resource;
        resource.file = archive();
        resource.etag = "\"nemotron3\"";
        server.serveResource(kArchivePath.toString(), resource);
    }

    // Runs the download to its end and lets its exception through to the caller. The second
    // callback fires between the finished transfer and the unpacking, so onExtraction is the place
    // to inspect the disk or arm a fault at that moment.
    void install(const Nemotron3ModelSpec& spec) {
        runTask(store.downloadAndInstall(
                    modelFolder(), spec,
                    [this](qint64 received, qint64 expected) {
                        lastReceived = received;
                        lastExpected = expected;
                    },
                    [this] {
                        ++extractionNotices;
                        if (onExtraction)
                            onExtraction();
                    }),
                std::chrono::seconds(60));
    }
    // The error the install failed with; a failed test when it succeeded
    // or threw another type.
    template <typename E>
    E installFailure(const Nemotron3ModelSpec& spec) {
        // E is caught first and returned. Any other exception is reported and thrown on, because
        // ADD_FAILURE alone would not stop the test and there is no E to return.
        try {
            install(spec);
        } catch (const E& error) {
            return error;
        } catch (const std::exception& error) {
            ADD_FAILURE() << "the install failed otherwise: " << error.what();
            throw;
        }
        ADD_FAILURE() << "the install succeeded";
        // Thrown outside the try block, so the handlers above do not catch it.
        throw std::runtime_error("no failure");
    }

    ResumableModelDownloadArtifact artifact(const Nemotron3ModelSpec& spec) const {
        return store.artifact(modelFolder(), spec);
    }
    // One of the three files is enough to count as a remainder: the partial archive, the complete
    // one or the receipt.
    bool transferFilesRemain(const Nemotron3ModelSpec& spec) const {
        const ResumableModelDownloadArtifact what = artifact(spec);
        return storeEntryExists(what.partialFile()) || storeEntryExists(what.downloadedFile())
            || storeEntryExists(what.receiptFile());
    }
    // Keeps the order of arrival, so at(1) is the request of the second attempt.
    QList<Server::ReceivedRequest> archiveRequests() const {
        QList<Server::ReceivedRequest> requests = server.receivedRequests();
        requests.removeIf([](const Server::ReceivedRequest& r) { return r.target != kArchivePath; });
        return requests;
    }

    TempDir dir;
    Server server {Server::Scheme::https};
    FaultInjectingFileOps files;
    FakeClock clock;
    // Declared after dir and server because its initializer reads both, and after files and clock
    // because it is built on them. Faults set on files later, during a test, still reach the
    // store's calls. The extra certificate authorities let the transfer accept the local server's
    // certificate.
    Nemotron3ModelStore store {files, clock, dir.file(u"Support"_s), [this] {
        ResumableTransferOptions options;
        options.extraCertificateAuthorities = server.certificateAuthorities();
        return options;
    }()};
    std::atomic<qint64> lastReceived = 0;
    std::atomic<qint64> lastExpected = 0;
    // Adds up over all the installs of a test and is not reset between them.
    int extractionNotices = 0;
    std::function<void()> onExtraction;
};

} // namespace

TEST_F(Nemotron3ModelInstallTest, installsTheCheckedArchiveWithItsMarkerAndDiscardsTheTransfer) {
    const Nemotron3ModelSpec spec = makeArchive();
    LogCapture log;
    // Both flags start at the opposite of what is expected, so a callback that never ran would
    // fail the checks. At the notice the archive must be complete on disk while the model folder
    // does not exist yet.
    bool folderAtNotice = true;
    bool archiveAtNotice = false;
    onExtraction = [&] {
        folderAtNotice = storeEntryExists(modelFolder());
        archiveAtNotice = storeEntryExists(artifact(spec).downloadedFile());
    };
    install(spec);

    EXPECT_EQ(extractionNotices, 1);
    EXPECT_FALSE(folderAtNotice);
    EXPECT_TRUE(archiveAtNotice);
    EXPECT_EQ(lastReceived, spec.archiveByteCount);
    EXPECT_EQ(lastExpected, spec.archiveByteCount);
    EXPECT_TRUE(store.isInstalledAndVerified(modelFolder(), spec));
    for (int index = 0; index < 8; ++index)
        EXPECT_EQ(nemotron3TestFileBytes(installedFile(index)), nemotron3TestFileBytes(sourceFile(index)));

    const QJsonObject marker =
        QJsonDocument::fromJson(nemotron3TestFileBytes(modelFolder() + u"/.murmurscribe-verified-v1.json"_s)).object();
    // Exactly the four keys checked below, so an added key fails here.
    EXPECT_EQ(marker.size(), 4);
    EXPECT_EQ(marker.value(u"schemaVersion"_s).toInteger(), 1);
    EXPECT_EQ(marker.value(u"archiveName"_s).toString(), u"DiarizerNemotron3-c128w8a8-20261102.zip"_s);
    EXPECT_EQ(marker.value(u"archiveSHA256"_s).toString(), spec.archiveSHA256);
    EXPECT_EQ(marker.value(u"manifestIdentity"_s).toString(), spec.manifestIdentity());

    EXPECT_FALSE(storeEntryExists(artifact(spec).transactionFolder()));
    EXPECT_TRUE(stagingFoldersIn(models()).isEmpty());
    // The folder lies under the user's home in the program: only its redacted form is logged.
    EXPECT_TRUE(log.contains(u"[Diarization] Nemotron 3 model DiarizerNemotron3-c128w8a8-20261102.zip installed → "_s
                             + redactedPath(modelFolder())));
    EXPECT_TRUE(log.linesContainingAny({modelFolder()}).isEmpty());
}

TEST_F(Nemotron3ModelInstallTest, aDigestDifferingOnlyInCaseIsRefusedAndTheTransferIsDropped) {
    Nemotron3ModelSpec spec = makeArchive();
    // The same digest value in other letters: the comparison is on the text, so the spec must
    // carry lower-case digits. The refusal also removes the downloaded bytes.
    spec.archiveSHA256 = spec.archiveSHA256.toUpper();
    const Nemotron3ModelError error = installFailure<Nemotron3ModelError>(spec);
    EXPECT_EQ(error.logCode(), u"archive_sha256_mismatch"_s);
    EXPECT_FALSE(transferFilesRemain(spec));
    EXPECT_FALSE(storeEntryExists(modelFolder()));
}

TEST_F(Nemotron3ModelInstallTest, archivesWhoseFilesDifferFromTheSpecAreRefusedAndLeaveNothing) {
    struct Case {
        const char* name;
        std::function<void()> change;
        QString logCode;
    };
    const QString notice = sourceFile(7);
    const QByteArray noticeBytes = nemotron3TestFileBytes(notice);
    QByteArray sameSize = noticeBytes;
    // One byte changes and the length stays, so the size comparison passes and the digest has to
    // catch it. That is why this case ends in integrity_refused, while the resized file already
    // fails as file_set_mismatch.
    sameSize[0] = 'F';
    const Case cases[] = {
        {"an extra visible file", [&] { nemotron3TestWriteFile(source() + u"/Nemotron3Diarizer/extra.txt"_s, "x"); },
         u"file_set_mismatch"_s},
        {"an extra file at the top", [&] { nemotron3TestWriteFile(source() + u"/README"_s, "x"); },
         u"file_set_mismatch"_s},
        {"a missing file", [&] { QFile::remove(sourceFile(4)); }, u"file_set_mismatch"_s},
        {"a resized file", [&] { nemotron3TestWriteFile(notice, noticeBytes + "more"); }, u"file_set_mismatch"_s},
        {"other content of the same size", [&] { nemotron3TestWriteFile(notice, sameSize); },
         u"integrity_refused file=Nemotron3Diarizer/NOTICE.txt check=sha256 reason=sha256_mismatch"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Undoes the previous case's change, so each case differs from the spec in one way.
        QDir(source()).removeRecursively();
        writeNemotron3ModelFiles(source());
        const Nemotron3ModelSpec good = makeArchive();
        // Has to come after makeArchive() and before the second zip. Made earlier, the change
        // would be listed in the entries and the install would succeed.
        c.change();
        const Nemotron3ModelSpec spec = rezipKeepingEntries(good);
        const Nemotron3ModelError error = installFailure<Nemotron3ModelError>(spec);
        EXPECT_EQ(error.logCode(), c.logCode);
        EXPECT_FALSE(storeEntryExists(modelFolder()));
        EXPECT_TRUE(stagingFoldersIn(models()).isEmpty());
        EXPECT_FALSE(transferFilesRemain(spec));
    }
}

TEST_F(Nemotron3ModelInstallTest, hiddenFilesInTheArchiveDoNotMatter) {
    nemotron3TestWriteFile(source() + u"/Nemotron3Diarizer/.DS_Store"_s, "finder");
    // notes.txt has a visible name, but it lies in a hidden folder, and that is enough for the
    // check to pass over it.
    nemotron3TestWriteFile(source() + u"/.hidden-folder/notes.txt"_s, "notes");
    const Nemotron3ModelSpec spec = makeArchive();
    install(spec);
    EXPECT_TRUE(store.isInstalledAndVerified(modelFolder(), spec));
    // Hidden files are ignored by the check, not removed: they reach the installed folder.
    EXPECT_TRUE(storeEntryExists(modelFolder() + u"/Nemotron3Diarizer/.DS_Store"_s));
}

TEST_F(Nemotron3ModelInstallTest, anArchiveHoldingALinkIsRefusedBeforeAnythingIsUnpacked) {
    const Nemotron3ModelSpec good = makeArchive();
    // The notice has to go first, since a link cannot be created under a name that is taken.
    ASSERT_TRUE(QFile::remove(sourceFile(7)));
    ASSERT_TRUE(QFile::link(u"LICENSE-OpenMDW-1.1.txt"_s, sourceFile(7)));
    const Nemotron3ModelSpec spec = rezipKeepingEntries(good);
    // Any exception type will do here; what counts is that neither a model folder nor a staging
    // folder is left.
    EXPECT_THROW(install(spec), std::exception);
    EXPECT_FALSE(storeEntryExists(modelFolder()));
    EXPECT_TRUE(stagingFoldersIn(models()).isEmpty());
}

TEST_F(Nemotron3ModelInstallTest, anArchiveUnzipCannotUnpackFailsWithItsExitStatus) {
    const Nemotron3ModelSpec good = makeArchive();
    // A byte of a stored file changed: the directory is sound, the CRC not.
    QByteArray bytes = nemotron3TestFileBytes(archive());
    const qsizetype at = bytes.indexOf("file 7 of the speaker model");
    ASSERT_GE(at, 0);
    bytes[at] = 'F';
    nemotron3TestWriteFile(archive(), bytes);
    // Describes the altered archive, so its size and digest match what is served. The download
    // therefore succeeds, and unzip is the first to meet the bad CRC.
    Nemotron3ModelSpec spec = nemotron3SpecOfArchive(archive(), source(), good.archiveURL);
    serve();

    const Nemotron3ModelError error = installFailure<Nemotron3ModelError>(spec);
    EXPECT_EQ(error.kind(), Nemotron3ModelError::Kind::unpackFailed);
    EXPECT_EQ(error.status(), 2);
    EXPECT_EQ(error.logCode(), u"unpack_failed status=2"_s);
    EXPECT_FALSE(storeEntryExists(modelFolder()));
    EXPECT_TRUE(stagingFoldersIn(models()).isEmpty());
    EXPECT_FALSE(transferFilesRemain(spec));
}

TEST_F(Nemotron3ModelInstallTest, afterAStoreErrorTheNextAttemptFetchesFromByteZero) {
    const Nemotron3ModelSpec good = makeArchive();
    Nemotron3ModelSpec wrong = good;
    // Only the entry's digest is wrong; the archive fields stay as they were. The download passes,
    // the unpacked notice is refused and the transfer is dropped.
    wrong.entries.back().sha256 = nemotron3TestSha256("not the notice");
    const Nemotron3ModelError error = installFailure<Nemotron3ModelError>(wrong);
    EXPECT_EQ(error.kind(), Nemotron3ModelError::Kind::integrityRefused);
    // The same archive, so the same transaction: it starts over.
    install(good);
    const QList<Server::ReceivedRequest> requests = archiveRequests();
    ASSERT_EQ(requests.size(), 2);
    // No Range header means that the whole archive is asked for again.
    EXPECT_FALSE(requests.at(1).headers.contains("range"));
    EXPECT_TRUE(store.isInstalledAndVerified(modelFolder(), good));
}

TEST_F(Nemotron3ModelInstallTest, aNetworkErrorLeavesThePartialArchiveAndTheRetryResumesIt) {
    const Nemotron3ModelSpec spec = makeArchive();
    // Makes sure that the cut at 1024 bytes falls inside the archive and not at or after its end.
    ASSERT_GT(spec.archiveByteCount, 2048);
    Server::Fault cut;
    cut.closeAfterBodyBytes = 1024;
    server.scriptNext(kArchivePath.toString(), cut);
    const ResumableModelDownloadError error = installFailure<ResumableModelDownloadError>(spec);
    EXPECT_EQ(error.kind(), ResumableModelDownloadError::Kind::network);
    EXPECT_EQ(QFileInfo(artifact(spec).partialFile()).size(), 1024);
    EXPECT_EQ(extractionNotices, 0);

    install(spec);
    const QList<Server::ReceivedRequest> requests = archiveRequests();
    ASSERT_EQ(requests.size(), 2);
    // Bytes 0 to 1023 are on disk from the first attempt, so the second one asks from 1024 on.
    EXPECT_EQ(requests.at(1).headers.value("range"), "bytes=1024-");
    EXPECT_TRUE(store.isInstalledAndVerified(modelFolder(), spec));
}

TEST_F(Nemotron3ModelInstallTest, aCancelledDownloadFailsAsCancelledAndKeepsItsBytes) {
    const Nemotron3ModelSpec spec = makeArchive();
    Server::Fault stall;
    // The server sends 1024 bytes and then holds the response open, so the transfer is still
    // running when it is cancelled.
    stall.stallAfterBodyBytes = 1024;
    server.scriptNext(kArchivePath.toString(), stall);
    QCoro::Task<> running = store.downloadAndInstall(modelFolder(), spec, {}, [this] { ++extractionNotices; });
    // Waiting for exactly 1024 bytes on disk fixes the point of the cancel; an earlier one would
    // make the size check at the end depend on timing.
    ASSERT_TRUE(spinUntil([&] { return QFileInfo(artifact(spec).partialFile()).size() == 1024; }));
    store.cancelDownloads();
    std::optional<ResumableModelDownloadError> error;
    try {
        // The cancel shows up as an exception of the running task, so it has to be awaited here to
        // be seen.
        runTask(std::move(running), std::chrono::seconds(60));
    } catch (const ResumableModelDownloadError& failure) {
        error = failure;
    }
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), ResumableModelDownloadError::Kind::cancelled);
    EXPECT_EQ(extractionNotices, 0);
    EXPECT_FALSE(storeEntryExists(modelFolder()));
    EXPECT_EQ(QFileInfo(artifact(spec).partialFile()).size(), 1024);
    server.releaseStalls();
}

TEST_F(Nemotron3ModelInstallTest, aFailedCommitKeepsTheDownloadedArchiveForTheNextAttempt) {
    const Nemotron3ModelSpec spec = makeArchive();
    // Past the transfer's own moves: the commit's rename into place fails.
    onExtraction = [&] { files.failNext(FileOps::Op::renameNoReplace, EIO); };
    // An error of the move, not of the archive's content, which is why the downloaded file is
    // kept.
    EXPECT_THROW(install(spec), ParakeetModelInstallError);
    EXPECT_FALSE(storeEntryExists(modelFolder()));
    EXPECT_TRUE(stagingFoldersIn(models()).isEmpty());
    EXPECT_TRUE(storeEntryExists(artifact(spec).downloadedFile()));

    // Left in place, the hook would arm the same fault again for the second install.
    onExtraction = nullptr;
    install(spec);
    // Still the one request from the first attempt: the second install used the archive already on
    // disk.
    EXPECT_EQ(archiveRequests().size(), 1);
    EXPECT_TRUE(store.isInstalledAndVerified(modelFolder(), spec));
}

TEST_F(Nemotron3ModelInstallTest, aLinkedModelFolderIsReplacedAtItsTargetAndTheLinkStays) {
    const QString target = dir.file(u"volume/Speakers"_s);
    nemotron3TestWriteFile(target + u"/old-model.bin"_s, "old");
    ASSERT_TRUE(QDir().mkpath(models()));
    // The model folder is a link to a folder elsewhere that holds an old model. The install must
    // replace what the link points to and leave the link itself alone.
    ASSERT_TRUE(QFile::link(target, modelFolder()));
    const Nemotron3ModelSpec spec = makeArchive();
    install(spec);

    EXPECT_TRUE(QFileInfo(modelFolder()).isSymLink());
    EXPECT_EQ(QFileInfo(modelFolder()).symLinkTarget(), target);
    EXPECT_FALSE(storeEntryExists(target + u"/old-model.bin"_s));
    EXPECT_TRUE(storeEntryExists(target + u"/.murmurscribe-verified-v1.json"_s));
    EXPECT_TRUE(store.isInstalledAndVerified(modelFolder(), spec));
    EXPECT_TRUE(stagingFoldersIn(dir.file(u"volume"_s)).isEmpty());
    // The target is the single entry beside itself, so neither a staging folder nor a copy of the
    // old tree stays behind there.
    EXPECT_EQ(QDir(dir.file(u"volume"_s)).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList {u"Speakers"_s});
    EXPECT_TRUE(stagingFoldersIn(models()).isEmpty());
}

TEST_F(Nemotron3ModelInstallTest, aDanglingModelFolderLinkFailsBeforeAnythingIsCreated) {
    // The parent folder "volume" is not created either, so the check below can show that the
    // install made nothing on the way to the missing target.
    const QString target = dir.file(u"volume/Missing"_s);
    ASSERT_TRUE(QDir().mkpath(models()));
    ASSERT_TRUE(QFile::link(target, modelFolder()));
    const Nemotron3ModelSpec spec = makeArchive();
    const ParakeetModelInstallError error = installFailure<ParakeetModelInstallError>(spec);
    EXPECT_EQ(error.kind(), ParakeetModelInstallError::Kind::symlinkTargetMissing);
    EXPECT_FALSE(storeEntryExists(dir.file(u"volume"_s)));
    EXPECT_TRUE(QFileInfo(modelFolder()).isSymLink());
    EXPECT_TRUE(stagingFoldersIn(models()).isEmpty());
    // Not the archive's fault: it stays for the next attempt.
    EXPECT_TRUE(storeEntryExists(artifact(spec).downloadedFile()));
}

TEST_F(Nemotron3ModelInstallTest, aProcessKilledWhileUnpackingLeavesOneStagingFolderThatCleanUpRemoves) {
    const Nemotron3ModelSpec spec = makeArchive();
    const QString specFile = dir.file(u"spec.json"_s);
    nemotron3TestWriteFile(specFile, nemotron3SpecToJson(spec));
    QProcess child;
    child.start(QString::fromLocal8Bit(NEMOTRON3_STORE_CHILD_PATH),
                {u"unpack"_s, modelFolder(), archive(), specFile});
    ASSERT_TRUE(child.waitForStarted());
    // Once this line arrives, unzip has filled the staging folder and the check of its files is
    // still held back, so the kill lands at a known point.
    ASSERT_EQ(storeChildLine(child), "paused");
    // SIGKILL cannot be caught, so the child gets no chance to tidy up after itself.
    ASSERT_EQ(::kill(static_cast<pid_t>(child.processId()), SIGKILL), 0);
    // The cleanup below must not start while the child still runs, so its end is awaited first.
    ASSERT_TRUE(child.waitForFinished());

    const QStringList staging = stagingFoldersIn(models());
    ASSERT_EQ(staging.size(), 1);
    // The part after the prefix is a UUID in upper-case hex, grouped 8-4-4-4-12 and without
    // braces.
    const QRegularExpression name(u"^\\.DiarizerNemotron3-install-[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-"
                                  "[0-9A-F]{12}$"_s);
    EXPECT_TRUE(name.match(staging.front()).hasMatch()) << staging.front().toStdString();
    EXPECT_TRUE(storeEntryExists(models() + u'/' + staging.front() + u"/Nemotron3Diarizer/NOTICE.txt"_s));
    EXPECT_FALSE(storeEntryExists(modelFolder()));

    // Takes the model folder, which does not exist here, and clears the staging folder that lies
    // beside it.
    store.cleanUpStaleStaging(modelFolder());
    EXPECT_TRUE(stagingFoldersIn(models()).isEmpty());
    EXPECT_FALSE(storeEntryExists(modelFolder()));
}

TEST_F(Nemotron3ModelInstallTest, twoProcessesInstallInTurnAndTheSecondSwapsTheFirstsTreeOut) {
    const Nemotron3ModelSpec first = makeArchive();
    const QString firstArchive = dir.file(u"first.zip"_s);
    // The next makeArchive() writes to the same archive path, so the first zip is kept under
    // another name.
    ASSERT_TRUE(QFile::copy(archive(), firstArchive));
    QDir(source()).removeRecursively();
    writeNemotron3ModelFiles(source(), "b");
    const Nemotron3ModelSpec second = makeArchive();
    // With equal archives the checks below could not tell which of the two is installed.
    ASSERT_NE(first.archiveSHA256, second.archiveSHA256);
    const QString specFile = dir.file(u"second.json"_s);
    nemotron3TestWriteFile(specFile, nemotron3SpecToJson(second));

    QProcess child;
    quint64 firstInode = 0;
    // The child is started while this process holds the lock, so it cannot install before the
    // block ends. Inside the lambda the checks are EXPECT and not ASSERT, because ASSERT returns
    // without a value and the lambda has to return a bool.
    store.withInstallLock(models(), [&] {
        store.installArchive(modelFolder(), firstArchive, first);
        firstInode = storeInodeOf(modelFolder());
        child.start(QString::fromLocal8Bit(NEMOTRON3_STORE_CHILD_PATH),
                    {u"install"_s, modelFolder(), archive(), specFile});
        EXPECT_TRUE(child.waitForStarted());
        EXPECT_EQ(storeChildLine(child), "waiting");
        // The second installer waits on the file lock while the first holds it.
        EXPECT_TRUE(spinUntil([&] { return waitsOnFileLock(child.processId()); }));
        // The waiting child has not touched the first tree.
        EXPECT_TRUE(store.isInstalledAndVerified(modelFolder(), first));
        return true;
    });
    // Can arrive only after the lock has been released at the end of the block above.
    EXPECT_EQ(storeChildLine(child), "installed");
    ASSERT_TRUE(child.waitForFinished());
    EXPECT_EQ(child.exitCode(), 0);

    EXPECT_TRUE(store.isInstalledAndVerified(modelFolder(), second));
    EXPECT_FALSE(store.isInstalledAndVerified(modelFolder(), first));
    // Another inode at the same path: the folder was exchanged as a whole and not written over
    // file by file.
    EXPECT_NE(storeInodeOf(modelFolder()), firstInode);
    EXPECT_EQ(nemotron3TestFileBytes(installedFile(7)), nemotron3TestFileBytes(sourceFile(7)));
    // The swapped-out tree is gone, and so is every staging folder.
    const QStringList left = QDir(models()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    // The lock file stays after the installs. Both lists are sorted so that the listing order does
    // not matter.
    QStringList expected {u".nemotron3-install.lock"_s, u"DiarizerNemotron3"_s};
    QStringList sortedLeft = left;
    sortedLeft.sort();
    expected.sort();
    EXPECT_EQ(sortedLeft, expected);
}
