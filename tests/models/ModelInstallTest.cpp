/*
 * Runs the model manager's installs, deletes and re-downloads against a loopback HTTPS server that
 * stands in for the release server, the model hub and ModelScope at once, and compares published
 * states, files on disk and requests received. The fixture serves the files, pins the small
 * archive's size and digest in a catalogue and then makes the manager, so a test that edits the
 * catalogue makes the manager again afterwards. An install is a coroutine that starts when called:
 * a test either runs it to its end, or keeps the task, stalls the server at a chosen byte, acts,
 * releases the stall and then collects the outcome. The large sparse inputs are made once per
 * process and shared between tests.
 */
#include "models/manager/ModelManager.h"

#include "ModelManagerFixture.h"
#include "ModelStoreFixture.h"
#include "core/CancelledError.h"
#include "fakes/core/FakeClock.h"
#include "fakes/core/FaultInjectingFileOps.h"
#include "fakes/models/FakeMeetingLifecycleQuery.h"
#include "fakes/platform/FakeOsFeatures.h"
#include "fakes/platform/FakeSettingsStore.h"
#include "fakes/platform/FakeTemporaryFolders.h"
#include "fakes/platform/FakeVolumeCapacity.h"
#include "fakes/recognition/FakeEngineModelChecks.h"
#include "models/ModelDiskCapacity.h"
#include "models/ModelInstallWork.h"
#include "models/ModelServerCatalogue.h"
#include "models/ModelSettings.h"
#include "models/ModelStore.h"
#include "models/onnx/OnnxModelFolderMarker.h"
#include "models/transfer/ResumableModelDownloadError.h"
#include "models/transfer/ResumableModelTransferReceipt.h"
#include "support/LogCapture.h"
#include "support/LoopbackHttpServer.h"
#include "support/LoopbackModelHub.h"
#include "support/PrintTo.h"
#include "support/RunTask.h"
#include "support/SpinUntil.h"
#include "support/TempDir.h"
#include "support/TestFiles.h"
#include "support/ZipWriter.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSemaphore>
#include <QThread>
#include <QtEndian>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace Qt::Literals::StringLiterals;
using namespace ModelStoreFixture;

namespace {

using Server = LoopbackHttpServer;
using State = ModelInstallationState;

// A ceiling for one whole install, not a delay. It has to cover unpacking and hashing a weight
// file of hundreds of megabytes.
constexpr auto kInstallTimeout = std::chrono::seconds(60);


// Gives 64 lower-case hex digits, the one form used here for catalogue pins, list entries and
// entity tags, so they can be compared as plain strings.
QString installSha256(const QByteArray& bytes) {
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

// Uses lstat so that a link counts as an entry even when its target is missing. A check that
// follows links would report a dangling link left in the store as absent.
bool installEntryExists(const QString& path) {
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0;
}

// Zips the named entries of `folder` with the zip tool, as a release does.
QString zipFolder(const QString& folder, const QStringList& entries, const QString& archive) {
    QProcess zip;
    // Entry names are stored relative to this folder, so the entries land at the root of the
    // archive. A relative `archive` path would also be resolved against it.
    zip.setWorkingDirectory(folder);
    zip.start(u"/usr/bin/zip"_s, QStringList {u"-q"_s, u"-r"_s, archive} + entries);
    // A zip tool that cannot start also ends here, since waitForFinished() returns false then. The
    // limit is in milliseconds, so two minutes.
    if (!zip.waitForFinished(120'000) || zip.exitCode() != 0)
        throw std::runtime_error("zip failed");
    return archive;
}

// A file to serve together with the size and digest the catalogue has to pin for it.
struct Archive {
    QString path;
    qint64 size = 0;
    QString sha256;
};

// Reads the whole file into memory. That is affordable for the zipped archive, because its long
// runs of zeros compress to little.
Archive describe(const QString& path) {
    const QByteArray bytes = readFileBytes(path);
    return {path, bytes.size(), installSha256(bytes)};
}

// The licence ModelScope lists in the Qwen3-ASR folder.
const QByteArray kQwen3License = "Apache License, Version 2.0";

// What the hub and ModelScope serve for the ONNX model folders.
const QString kSenseVoiceHubPath = u"/csukuangfj/sherpa-onnx-sense-voice-zh-en-ja-ko-yue-2024-07-17/resolve/main/"_s;
// 10 + 120,000 = 120,010 bytes, so the tests that stop halfway stop at 60,005.
const QByteArray kSenseVoiceModel = QByteArray("onnx int8 ") + QByteArray(120'000, 'm');
const QByteArray kSenseVoiceTokens = "<blk> 0\n<sos/eos> 1\nhello 2\n";
const QString kQwen3OnnxRepository = u"zengshuishui/Qwen3-ASR-onnx"_s;
const QString kQwen3ListPath = u"/api/v1/models/zengshuishui/Qwen3-ASR-onnx/repo/files"_s;
// Forty hex digits; the installed folder is named by the first eight, here 0123abcd.
const QString kQwen3OnnxRevision = u"0123abcd456789ef0123abcd456789ef0123abcd"_s;
const std::vector<std::pair<QString, QByteArray>> kQwen3OnnxFiles {
    {u"model_1.7B/encoder.int8.onnx"_s, QByteArray(90'000, 'e')},
    {u"model_1.7B/decoder.int8.onnx"_s, QByteArray(30'000, 'd')},
    {u"model_1.7B/tokenizer/vocab.json"_s, "{\"a\": 1}"},
    {u"model_1.7B/LICENSE"_s, kQwen3License},
};

// Made once for every test: zipping the model's sparse weight file reads
// hundreds of megabytes of zeros.
struct InstallArchives {
    // Owns the archive on disk. As part of a static object it lives until the process ends, so the
    // path in `small` stays valid for each test.
    TempDir folder;
    Archive small;

    InstallArchives() {
        const QString models = folder.path() + u"/content"_s;
        // Name and size come from the list of expected files, so the file meets the store's
        // expectations although it holds nothing but zeros.
        const VirevidDownloadedModelFile weight = virevidModelExpectedFiles(VirevidModel::small, VirevidModelFormat::q8_0).front();
        makeSparseFile(models + u"/virevid/"_s + weight.relativePath, weight.byteCount);
        writeFileBytes(models + u"/virevid/"_s + virevidModelEncoderFolderName(VirevidModel::small) + u"/metadata.json"_s,
                         "{}");
        // Both names are relative to the virevid folder: the weight file and the encoder folder
        // sit side by side at the root of the archive, which is where the install finds them.
        small = describe(zipFolder(models + u"/virevid"_s,
                                   {weight.relativePath, virevidModelEncoderFolderName(VirevidModel::small)},
                                   folder.path() + u"/small.zip"_s));

    }

    // Built by the first caller. If building throws, the static stays unbuilt and the next call
    // tries again, so each test that needs the archive reports the failure itself.
    static InstallArchives& shared() {
        static InstallArchives archives;
        return archives;
    }
};

// Turns a bool task into flags that a test can poll while it moves the clock or the server. The
// result is written before `done`, so a test that sees `done` can read it. If the task throws,
// `done` stays false and the exception is held by the returned task. Both pointers must stay valid
// until the coroutine has ended.
QCoro::Task<> installWatch(QCoro::Task<bool> task, bool* done, bool* result) {
    *result = co_await std::move(task);
    *done = true;
}

// The fakes come from a base class, so they are built before the manager and outlive it. The
// inheritance is protected, which still lets the test bodies, being subclasses, reach them.
class ModelInstall : public ::testing::Test, protected FakeModelManagerServices {
protected:
    // The order matters: the resources are served and the digest pinned before createManager()
    // hands the catalogue over.
    void SetUp() override {
        const InstallArchives& archives = InstallArchives::shared();
        serveArchive(u"/VirevidSmall-q8_0.zip"_s, archives.small.path);
        serveSenseVoice();
        serveQwen3Listing(kQwen3OnnxRevision);
        catalogue = ModelServerCatalogue::published(server.url());
        // The same server also plays ModelScope, so a single request log covers both sources.
        catalogue->modelScopeOrigin = server.url();
        pin(catalogue->small, archives.small);

        engines.senseVoiceRoot = storePath();
        // The fake asks the real folder check, so SenseVoice counts as installed only when the
        // files on disk say so.
        engines.senseVoiceInstalledAt = [this](const QString& folder) {
            return OnnxSpeechModelFolders::isSenseVoiceFolderInstalled(files, folder);
        };
        engines.markerOnDisk = true;
        createManager();
    }

    // The hub's SenseVoice files: the large one through a redirect that
    // publishes its SHA-256 and size, the token table by its git blob name.
    void serveSenseVoice(const QByteArray& modelEtag = {}) {
        const QString model = root.path() + u"/served-model.int8.onnx"_s;
        const QString tokens = root.path() + u"/served-tokens.txt"_s;
        writeFileBytes(model, kSenseVoiceModel);
        writeFileBytes(tokens, kSenseVoiceTokens);
        // The hub path answers with a redirect only; the bytes live under another path. Tests can
        // therefore stall, cut and count the transfer of the large file apart from the hub's own
        // answer.
        Server::Resource redirect;
        redirect.fault.status = 302;
        redirect.fault.headers.append({"Location", server.url(senseVoiceObjectPath()).toEncoded()});
        // A passed `modelEtag` is sent as it stands, so it has to bring its own quotes. Without
        // one, the true SHA-256 of the served bytes is quoted here.
        redirect.fault.headers.append(
            {"X-Linked-Etag", modelEtag.isEmpty() ? '"' + installSha256(kSenseVoiceModel).toLatin1() + '"' : modelEtag});
        redirect.fault.headers.append({"X-Linked-Size", QByteArray::number(kSenseVoiceModel.size())});
        server.serveResource(kSenseVoiceHubPath + u"model.int8.onnx"_s, redirect);
        server.serveResource(senseVoiceObjectPath(), Server::Resource {{}, model, "\"object-1\"", {}, {}});
        server.serveResource(kSenseVoiceHubPath + u"tokens.txt"_s,
                             Server::Resource {{}, tokens, '"' + LoopbackModelHub::gitBlobName(kSenseVoiceTokens).toLatin1() + '"', {}, {}});
    }
    static QString senseVoiceObjectPath() { return u"/objects/sensevoice-model"_s; }

    // ModelScope's list of the Qwen3-ASR folder at `revision`, each file as
    // `describe` has it (a JSON object to change), and the files themselves.
    void serveQwen3Listing(const QString& revision,
                           const std::function<void(QJsonObject&)>& describe = {}, bool success = true) {
        // The list starts with a folder entry that has neither size nor digest. The install has to
        // pass over it, although the same gaps in a file's entry make it refuse the model.
        QJsonArray list {QJsonObject {{u"Path"_s, u"model_1.7B"_s}, {u"Type"_s, u"tree"_s}}};
        for (const auto& [path, bytes] : kQwen3OnnxFiles) {
            QJsonObject file {{u"Path"_s, path}, {u"Type"_s, u"blob"_s}, {u"Size"_s, bytes.size()},
                              {u"Sha256"_s, installSha256(bytes)}, {u"Revision"_s, revision}};
            // Runs on the finished entry, so it can remove or overwrite a field. The file served
            // below stays correct, which leaves the list as the only thing a case changes.
            if (describe)
                describe(file);
            list.append(file);
            // The revision is part of the path, so listing a later revision adds files at new
            // paths and does not touch those of the earlier one.
            server.serveResource(qwen3FilePath(revision, path), Server::Resource {bytes, {}, "\"ms-1\"", {}, {}});
        }
        server.serve(kQwen3ListPath, QJsonDocument(QJsonObject {{u"Success"_s, success},
                                                                {u"Data"_s, QJsonObject {{u"Files"_s, list}}}})
                                         .toJson());
    }
    static QString qwen3FilePath(const QString& revision, const QString& path) {
        return u"/models/"_s + kQwen3OnnxRepository + u"/resolve/"_s + revision + u'/' + path;
    }
    // For the revision 0123abcd456789ef… this ends in Qwen3-ASR-1.7B-ONNX-0123abcd.
    QString qwen3Folder(const QString& revision) const {
        return storePath() + u"/Qwen3-ASR-1.7B-ONNX-"_s + revision.left(8);
    }
    // A missing .downloads folder gives an empty list too, so "no transfers kept" does not depend
    // on whether the folder itself was removed.
    QStringList transferFolders() const {
        return QDir(storePath() + u"/.downloads"_s).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    }

    void serveArchive(const QString& path, const QString& file) {
        // The entity tag stays the same for each file served this way. The re-download test writes
        // the same tag into a receipt by hand, so that its kept bytes belong to what the server
        // offers.
        server.serveResource(path, Server::Resource {{}, file, "\"release-1\"", {}, {}});
    }

    // The small model's download is these bytes, pinned as they are.
    void offerSmallArchive(const QByteArray& bytes, const QString& fileName) {
        // Size and digest are taken from the bytes themselves, so the download and its
        // verification succeed and a failure has to come from the unpacking stage. The new manager
        // also starts an empty state history.
        const QString path = root.path() + u'/' + fileName;
        writeFileBytes(path, bytes);
        serveArchive(u"/VirevidSmall-q8_0.zip"_s, path);
        catalogue->small.byteCount = bytes.size();
        catalogue->small.sha256 = installSha256(bytes);
        createManager();
    }

    static void pin(ModelServerArchive& archive, const Archive& made) {
        archive.byteCount = made.size;
        archive.sha256 = made.sha256;
    }

    void createManager() {
        // The old manager has to be gone first. Assigning straight to the pointer would build the
        // new one while the old one still worked on the same store.
        manager.reset();
        ResumableTransferOptions options;
        // The loopback server presents a certificate from its own authority, which the transfer
        // would otherwise have no reason to accept.
        options.extraCertificateAuthorities = server.certificateAuthorities();
        manager = std::make_unique<ModelManager>(services(catalogue, options));
        smallStates.clear();
        // The manager is also the context object, so the connection ends with it. Only changes
        // after this point are recorded; the state the manager starts in is not.
        QObject::connect(manager.get(), &ModelManager::smallStateChanged, manager.get(),
                         [this] { smallStates.push_back(manager->smallState()); });
    }

    // Every published state of the small model, in order, ends with `last`
    // and never says failed.
    void expectCleanRun(const State& last) const {
        // back() on an empty vector is undefined, hence the assert. It leaves only this helper;
        // the calling test goes on.
        ASSERT_FALSE(smallStates.empty());
        EXPECT_EQ(smallStates.back(), last);
        for (const State& state : smallStates)
            EXPECT_NE(state.kind, State::Kind::failed) << state.error.toStdString();
    }

    // Looks through the history, not at the current state, so a phase that has already passed is
    // still found.
    bool published(State::Kind kind) const {
        return std::any_of(smallStates.begin(), smallStates.end(), [kind](const State& s) { return s.kind == kind; });
    }

    // Counts entries whose name ends in '-' or contains "-install-": .virevid-install-small-late
    // is one, .downloads is not. Hidden entries have to be listed, because staging names can start
    // with a dot.
    QStringList stagingLeftovers() const {
        QStringList found = QDir(storePath()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        found.removeIf([](const QString& name) { return !name.endsWith(u'-') && !name.contains(u"-install-"_s); });
        return found;
    }

    // Asks the current manager, so the result follows the latest pin. It needs a manager that
    // exists and a catalogue that offers the small model.
    ResumableModelDownloadArtifact smallArtifact() const { return *manager->virevidArtifact(VirevidModel::small); }
    // Makes a fresh QFileInfo for each call, so a polling loop sees the file grow. A file that
    // does not exist yet counts as 0 bytes.
    qint64 smallPartialSize() const { return QFileInfo(smallArtifact().partialFile()).size(); }

    // Compares the whole target, query included, so a request with a query string has to be
    // spelled out in full.
    QList<Server::ReceivedRequest> requestsOf(const QString& path) const {
        QList<Server::ReceivedRequest> all = server.receivedRequests();
        all.removeIf([&](const Server::ReceivedRequest& r) { return r.target != path; });
        return all;
    }

    // Expects the install to fail with a T and returns a copy of it. An exception of another type
    // passes through and fails the test. If nothing is thrown, the failure is recorded first and
    // the throw below then ends the test, as there is no T to return.
    template <typename T>
    static T failureOf(QCoro::Task<> task) {
        try {
            runTask(std::move(task), kInstallTimeout);
        } catch (const T& error) {
            return error;
        }
        ADD_FAILURE() << "the install did not fail as expected";
        throw std::runtime_error("no failure");
    }

    // Members are destroyed in reverse order, so the manager goes before the catalogue and before
    // the server it may still be talking to.
    Server server {Server::Scheme::https};
    std::optional<ModelServerCatalogue> catalogue;
    std::unique_ptr<ModelManager> manager;
    std::vector<State> smallStates;
};

} // namespace

TEST_F(ModelInstall, aVirevidArchiveIsDownloadedCheckedUnpackedAndPlaced) {
    runTask(manager->downloadSmallModel(), kInstallTimeout);

    expectCleanRun(State::installed());
    // Nothing was kept from an earlier attempt, so the first published state is a download at
    // zero.
    EXPECT_EQ(smallStates.front(), State::downloading(0));
    const auto at = [&](State::Kind kind) {
        return std::find_if(smallStates.begin(), smallStates.end(), [kind](const State& s) { return s.kind == kind; });
    };
    // The positions are those of the first entry of each kind, so this compares the order of
    // publication: the digest is checked before anything is unpacked.
    EXPECT_LT(at(State::Kind::verifying), at(State::Kind::extracting));
    EXPECT_TRUE(store.hasValidFiles(VirevidModel::small, VirevidModelFormat::q8_0, storePath()));
    EXPECT_TRUE(installEntryExists(store.storeEncoderURL(VirevidModel::small) + u"/metadata.json"_s));
    EXPECT_TRUE(stagingLeftovers().isEmpty());
    // After a successful install the transfer's own folder goes as well; nothing is left to
    // resume.
    EXPECT_FALSE(installEntryExists(smallArtifact().transactionFolder()));
    EXPECT_FALSE(manager->downloadingTarget());
    EXPECT_EQ(manager->downloadProgress(), 1.0);
}

TEST_F(ModelInstall, aCancelledDownloadKeepsItsBytesAndTheNextInstallResumesThem) {
    const qint64 size = InstallArchives::shared().small.size;
    Server::Fault stall;
    // The server sends half of the body and then holds the connection open. The script covers the
    // next request only, so the second install is served normally.
    stall.stallAfterBodyBytes = size / 2;
    server.scriptNext(u"/VirevidSmall-q8_0.zip"_s, stall);
    QCoro::Task<> first = manager->downloadSmallModel();
    // Waiting for the exact size puts the cancel at a known byte, which the range asserted at the
    // end depends on.
    ASSERT_TRUE(spinUntil([&] { return smallPartialSize() == size / 2; }));
    const double progress = manager->downloadProgress();

    manager->cancelDownload();
    // The state changes inside cancelDownload() itself, before the stalled task has had a chance
    // to end.
    EXPECT_EQ(manager->smallState(), State::notInstalled());
    EXPECT_EQ(manager->downloadSpeedBytesPerSecond(), 0);
    // The progress stays where it was, because the bytes are kept.
    EXPECT_EQ(manager->downloadProgress(), progress);
    EXPECT_FALSE(manager->downloadingTarget());
    // The cancelled task still has to be run to its end. It reports the cancel as a transfer
    // error, since the transfer was what it was waiting for.
    EXPECT_THROW(runTask(std::move(first), kInstallTimeout), ResumableModelDownloadError);
    // Nothing the cancelled install still reports changes the state.
    EXPECT_EQ(manager->smallState(), State::notInstalled());
    expectCleanRun(State::notInstalled());

    server.releaseStalls();
    smallStates.clear();
    QCoro::Task<> second = manager->downloadSmallModel();
    // The halving is in whole bytes: for 1001 bytes the fraction is 500 / 1001, not 0.5, so it has
    // to be worked out the same way as the stall.
    const double resumed = static_cast<double>(size / 2) / size;
    // Already true before the event loop runs, because the coroutine publishes the kept bytes
    // before it first suspends.
    EXPECT_EQ(manager->smallState(), State::downloading(resumed));
    EXPECT_EQ(manager->downloadProgress(), resumed);
    runTask(std::move(second), kInstallTimeout);
    expectCleanRun(State::installed());
    // The range starts at the number of bytes kept, which is the offset of the first missing one:
    // with 500 bytes on disk it is "bytes=500-".
    EXPECT_EQ(requestsOf(u"/VirevidSmall-q8_0.zip"_s).last().headers.value("range"),
              "bytes=" + QByteArray::number(size / 2) + '-');
}

TEST_F(ModelInstall, aCancelWhileUnpackingPublishesNoFailureAndKeepsTheCheckedArchive) {
    // Cancels from inside the signal, so the manager has to cope with a cancel while it is still
    // publishing the state that triggered it.
    QObject::connect(manager.get(), &ModelManager::smallStateChanged, manager.get(), [this] {
        if (manager->smallState().kind == State::Kind::extracting)
            manager->cancelDownload();
    });
    // The transfer was over by then, so this ends as a plain cancel and not as a download error.
    EXPECT_THROW(runTask(manager->downloadSmallModel(), kInstallTimeout), CancelledError);
    expectCleanRun(State::notInstalled());
    EXPECT_TRUE(stagingLeftovers().isEmpty());
    EXPECT_FALSE(store.hasValidFiles(VirevidModel::small, VirevidModelFormat::q8_0, storePath()));
    // The archive has already matched its digest, so it is kept as a complete download, ready to
    // be unpacked by the next install.
    EXPECT_EQ(smallArtifact().resumableBytes(files).state, ResumableTransferState::downloaded);

    // The next install hashes the kept archive again without a request.
    QObject::disconnect(manager.get(), &ModelManager::smallStateChanged, manager.get(), nullptr);
    smallStates.clear();
    QObject::connect(manager.get(), &ModelManager::smallStateChanged, manager.get(),
                     [this] { smallStates.push_back(manager->smallState()); });
    QCoro::Task<> again = manager->downloadSmallModel();
    // The hash runs on the pool and may be done before the install awaits
    // it, so the install can be past verifying already; it went through it.
    ASSERT_FALSE(smallStates.empty());
    EXPECT_EQ(smallStates.front(), State::verifying());
    runTask(std::move(again), kInstallTimeout);
    expectCleanRun(State::installed());
    // One request across both installs, the one made by the cancelled install.
    EXPECT_EQ(requestsOf(u"/VirevidSmall-q8_0.zip"_s).size(), 1);
}

TEST_F(ModelInstall, anArchiveWithTheWrongDigestIsDeletedWithItsReceiptAndNeverUnpacked) {
    // The pinned size still fits the served archive, so the transfer completes and the digest
    // alone decides.
    catalogue->small.sha256 = installSha256("another archive");
    createManager();
    const ModelError error = failureOf<ModelError>(manager->downloadSmallModel());
    EXPECT_EQ(error.kind(), ModelError::Kind::verificationFailed);
    EXPECT_EQ(manager->smallState(), State::failed(u"Model verification failed"_s));
    EXPECT_FALSE(published(State::Kind::extracting));
    const ResumableModelDownloadArtifact artifact = smallArtifact();
    // All three have to go. A kept file or receipt would let the next attempt pick up bytes that
    // can never match.
    for (const QString& file : {artifact.partialFile(), artifact.downloadedFile(), artifact.receiptFile()})
        EXPECT_FALSE(installEntryExists(file)) << file.toStdString();
    EXPECT_EQ(manager->downloadProgress(), 0);
    EXPECT_FALSE(manager->downloadingTarget());
}

namespace {

// The small model's quantised weight file as a model server may publish it
// unpacked: a sparse file of the listed size, made once, with its SHA-1
// taken by Qt's own hash so that the install's hashing is checked against
// another implementation.
struct SmallWeightFile {
    static inline const QString kServerPath = u"/models/ggml-small-q8_0.bin"_s;

    TempDir folder;
    // Initialisers run in declaration order, so `folder` has to stay above this member.
    QString path = folder.path() + u"/ggml-small-q8_0.bin"_s;
    qint64 size = virevidModelExpectedFiles(VirevidModel::small, VirevidModelFormat::q8_0).front().byteCount;
    QString sha1;

    SmallWeightFile() {
        makeSparseFile(path, size);
        QFile file(path);
        // The file is hashed as a stream, not read into memory first, because it has the full size
        // of the weights.
        QCryptographicHash hash(QCryptographicHash::Sha1);
        if (!file.open(QIODevice::ReadOnly) || !hash.addData(&file))
            throw std::runtime_error("cannot hash the weight file");
        sha1 = QString::fromLatin1(hash.result().toHex());
    }

    static SmallWeightFile& shared() {
        static SmallWeightFile file;
        return file;
    }
};

} // namespace

TEST_F(ModelInstall, aWeightFilePinnedBySha1IsFetchedCheckedAndMovedIntoTheStoreAsItIs) {
    const SmallWeightFile& weight = SmallWeightFile::shared();
    serveArchive(SmallWeightFile::kServerPath, weight.path);
    // The entry pins a SHA-1 and no SHA-256, and names a weight format. With that format set the
    // download is itself the weight file, so there is no extracting phase.
    catalogue->small = ModelServerArchive {.path = SmallWeightFile::kServerPath,
                                           .byteCount = weight.size,
                                           .sha1 = weight.sha1,
                                           .weightFile = VirevidModelFormat::q8_0};
    createManager();
    runTask(manager->downloadSmallModel(), kInstallTimeout);

    expectCleanRun(State::installed());
    EXPECT_FALSE(published(State::Kind::extracting));
    EXPECT_TRUE(store.hasValidFiles(VirevidModel::small, VirevidModelFormat::q8_0, storePath()));
    EXPECT_TRUE(store.isDownloaded(VirevidModel::small));
    // No encoder folder comes with a bare weight file, yet the model counts as downloaded: the
    // weights alone are enough.
    EXPECT_FALSE(installEntryExists(store.storeEncoderURL(VirevidModel::small)));
    EXPECT_TRUE(stagingLeftovers().isEmpty());
    EXPECT_FALSE(installEntryExists(smallArtifact().transactionFolder()));
    EXPECT_EQ(requestsOf(SmallWeightFile::kServerPath).size(), 1);
    // The zip is still served by SetUp(), so this shows that the install followed the catalogue
    // entry alone.
    EXPECT_TRUE(requestsOf(u"/VirevidSmall-q8_0.zip"_s).isEmpty());
}

TEST_F(ModelInstall, aWeightFileWithAnotherSha1IsDeletedAndNeverPlaced) {
    // The digest fails before the size the store checks could matter.
    const QByteArray bytes(4096, 'w');
    const QString served = root.path() + u"/served.bin"_s;
    writeFileBytes(served, bytes);
    serveArchive(SmallWeightFile::kServerPath, served);
    // The byte count matches the served file, so the transfer itself succeeds and the refusal
    // comes from the SHA-1.
    catalogue->small = ModelServerArchive {
        .path = SmallWeightFile::kServerPath,
        .byteCount = bytes.size(),
        .sha1 = QString::fromLatin1(QCryptographicHash::hash("another file", QCryptographicHash::Sha1).toHex()),
        .weightFile = VirevidModelFormat::q8_0};
    createManager();

    const ModelError error = failureOf<ModelError>(manager->downloadSmallModel());
    EXPECT_EQ(error.kind(), ModelError::Kind::verificationFailed);
    EXPECT_EQ(manager->smallState(), State::failed(u"Model verification failed"_s));
    EXPECT_FALSE(installEntryExists(storePath() + u"/ggml-small-q8_0.bin"_s));
    EXPECT_TRUE(stagingLeftovers().isEmpty());
    const ResumableModelDownloadArtifact artifact = smallArtifact();
    for (const QString& file : {artifact.partialFile(), artifact.downloadedFile(), artifact.receiptFile()})
        EXPECT_FALSE(installEntryExists(file)) << file.toStdString();
}

// One archive entry that has to be refused. The name becomes part of the test's name, so it must
// be unique and made of letters, digits or underscores.
struct UnsafeEntryCase {
    const char* name;
    ZipWriter::Entry entry;
};

class ModelInstallUnsafeArchive : public ModelInstall, public ::testing::WithParamInterface<UnsafeEntryCase> {};

TEST_P(ModelInstallUnsafeArchive, isRefusedBeforeUnzipRunsAndLeavesEverythingAroundTheStoreAlone) {
    // Known bytes that the entries pointing at ../../canary would overwrite or link to if they
    // were ever unpacked.
    const QString canary = appSupport() + u"/Murmurscribe/canary"_s;
    writeFileBytes(canary, "keep");
    ZipWriter writer;
    // An ordinary entry comes first, so looking at the first entry is not enough, and unpacking up
    // to the bad one would leave an encoder folder that the checks below look for.
    writer.entries.push_back(ZipWriter::file("ggml-small-encoder.mlmodelc/metadata.json", "{}"));
    writer.entries.push_back(GetParam().entry);
    const QByteArray bytes = writer.bytes();
    offerSmallArchive(bytes, u"unsafe.zip"_s);

    const ModelError error = failureOf<ModelError>(manager->downloadSmallModel());
    EXPECT_EQ(error.kind(), ModelError::Kind::extractionFailed);
    EXPECT_TRUE(manager->smallState().error.startsWith(u"Extraction failed: "_s));
    EXPECT_EQ(readFileBytes(canary), "keep");
    EXPECT_TRUE(stagingLeftovers().isEmpty());
    EXPECT_FALSE(installEntryExists(store.storeEncoderURL(VirevidModel::small)));
    // The archive matched its digest, but no later attempt could unpack it either.
    EXPECT_EQ(smallArtifact().resumableBytes(files), ResumableBytes {});
    EXPECT_FALSE(installEntryExists(smallArtifact().transactionFolder()));
}

namespace {

// A zip stores a link as a file whose data is the target path. The octal mode marks it as one:
// 0120000 is the link type and 0777 the permissions.
ZipWriter::Entry installLinkEntry(QByteArray name, QByteArray target) {
    return ZipWriter::file(std::move(name), std::move(target), 0120777);
}

} // namespace

// The first two cases are regular files refused for their names, one absolute and one climbing out
// with "..". The others have ordinary names and are refused for their type: two links, and a
// character device with mode 0020644.
INSTANTIATE_TEST_SUITE_P(
    Entries, ModelInstallUnsafeArchive,
    ::testing::Values(UnsafeEntryCase {"absoluteName", ZipWriter::file("/tmp/ggml-small-q8_0.bin", "x")},
                      UnsafeEntryCase {"parentFolder", ZipWriter::file("../../canary", "overwritten")},
                      UnsafeEntryCase {"linkOutside", installLinkEntry("ggml-small-q8_0.bin", "../../canary")},
                      // Even a link that stays inside would be moved into the store as it stands.
                      UnsafeEntryCase {"linkInside", installLinkEntry("ggml-small-q8_0.bin",
                                                                      "ggml-small-encoder.mlmodelc/metadata.json")},
                      UnsafeEntryCase {"device", ZipWriter::file("ggml-small-q8_0.bin", {}, 0020644)}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ModelInstall, aCheckedArchiveThatUnzipCannotUnpackIsClearedAndTheOldModelStays) {
    // Puts a working model in place first, which the failed re-download must leave alone.
    runTask(manager->downloadSmallModel(), kInstallTimeout);
    ZipWriter writer;
    ZipWriter::Entry damaged = ZipWriter::file("ggml-small-q8_0.bin", "not the weights");
    // The stored checksum does not belong to the data. Names, types and sizes are all in order, so
    // only unzip itself can notice it, after the earlier checks have passed.
    damaged.crc = 0x12345678;
    writer.entries.push_back(damaged);
    const QByteArray bytes = writer.bytes();
    offerSmallArchive(bytes, u"damaged.zip"_s);

    QCoro::Task<bool> redownload = manager->redownloadVirevidModel(VirevidModel::small);
    // failureOf() takes a task without a value, so this coroutine awaits the bool task and drops
    // its result. The task is a parameter and moves into the coroutine's frame; the lambda
    // captures nothing, so it may be gone before the coroutine ends.
    const ModelError error = failureOf<ModelError>([](QCoro::Task<bool> task) -> QCoro::Task<> {
        co_await std::move(task);
    }(std::move(redownload)));
    EXPECT_EQ(error.kind(), ModelError::Kind::extractionFailed);
    EXPECT_EQ(smallArtifact().resumableBytes(files), ResumableBytes {});
    EXPECT_TRUE(stagingLeftovers().isEmpty());
    EXPECT_TRUE(store.hasValidFiles(VirevidModel::small, VirevidModelFormat::q8_0, storePath()));
}

TEST_F(ModelInstall, anArchiveThatDeclaresMoreThanTheModelIsNeverUnpackedAndIsCleared) {
    ZipWriter writer;
    writer.entries.push_back(ZipWriter::file("ggml-small-q8_0.bin", "tiny"));
    QByteArray bytes = writer.bytes();
    // The central directory claims nearly 4 GiB for it.
    const qsizetype central = bytes.indexOf("PK\x01\x02");
    ASSERT_GE(central, 0);
    // 0xFFFFFFF0 is 4,294,967,280, just under 0xFFFFFFFF, which zip reserves to say that the size
    // is in a Zip64 field. The patch has to come before the archive is offered, so that the pinned
    // digest covers it.
    qToLittleEndian<quint32>(0xFFFFFFF0u, bytes.data() + central + 24);
    offerSmallArchive(bytes, u"bomb.zip"_s);

    const ModelError error = failureOf<ModelError>(manager->downloadSmallModel());
    EXPECT_EQ(error.kind(), ModelError::Kind::extractionFailed);
    EXPECT_EQ(manager->smallState(),
              State::failed(u"Extraction failed: the archive declares more than the model holds"_s));
    EXPECT_EQ(smallArtifact().resumableBytes(files), ResumableBytes {});
    EXPECT_TRUE(stagingLeftovers().isEmpty());
}

TEST_F(ModelInstall, senseVoiceInstallsIntoItsFolderInTheStore) {
    runTask(manager->downloadSenseVoiceModel(), kInstallTimeout);
    EXPECT_EQ(manager->senseVoiceState(), State::installed());
    const QString folder = storePath() + u"/SenseVoiceSmallONNX"_s;
    EXPECT_EQ(readFileBytes(folder + u"/model.int8.onnx"_s), kSenseVoiceModel);
    EXPECT_EQ(readFileBytes(folder + u"/tokens.txt"_s), kSenseVoiceTokens);
    EXPECT_TRUE(OnnxSpeechModelFolders::isSenseVoiceFolderInstalled(files, folder));
    EXPECT_TRUE(stagingLeftovers().isEmpty());
    // The kept transfer is removed once the folder is in place.
    EXPECT_FALSE(manager->hasKeptOnnxFolderDownload(ModelManager::DownloadTarget::senseVoice));

    // Installed: nothing more is fetched, also by a manager made afresh.
    createManager();
    EXPECT_EQ(manager->senseVoiceState(), State::installed());
    runTask(manager->downloadSenseVoiceModel(), kInstallTimeout);
    // Still the one transfer from the first install: the second call finished without asking for
    // the model again.
    EXPECT_EQ(requestsOf(senseVoiceObjectPath()).size(), 1);
}

TEST_F(ModelInstall, qwen3InstallsTheListedFolderNamedByItsRevision) {
    runTask(manager->downloadQwen3ASRModel(), kInstallTimeout);
    EXPECT_EQ(manager->qwen3ASR17BState(), State::installed());
    const QString folder = qwen3Folder(kQwen3OnnxRevision);
    // The store finds the folder by itself, so its name and its marker have to agree with what the
    // list said.
    EXPECT_EQ(store.qwen3ModelDirectory(), folder);
    EXPECT_EQ(onnxModelFolderRevision(files, folder), kQwen3OnnxRevision);
    EXPECT_EQ(readFileBytes(folder + u"/tokenizer/vocab.json"_s), "{\"a\": 1}");
    // The licence the list names is one of the folder's checked files.
    EXPECT_EQ(readFileBytes(folder + u"/LICENSE"_s), kQwen3License);
    EXPECT_TRUE(stagingLeftovers().isEmpty());
    EXPECT_TRUE(transferFolders().isEmpty());

    // A later revision replaces the folder of the earlier one.
    const QString later = u"fedcba9876543210fedcba9876543210fedcba98"_s;
    serveQwen3Listing(later);
    // The model has to count as not installed, or the next download would return without reading
    // the new list.
    manager->deleteQwen3ASR17B();
    // Makes sure a folder of the earlier revision is on disk, with a file but without a new
    // marker, so that its removal below is really put to the test.
    writeFileBytes(folder + u"/config.json"_s, "kept from before");
    runTask(manager->downloadQwen3ASRModel(), kInstallTimeout);
    EXPECT_EQ(store.qwen3ModelDirectory(), qwen3Folder(later));
    EXPECT_FALSE(installEntryExists(folder));
}

// A list or a file that does not vouch for the model installs nothing.
TEST_F(ModelInstall, aQwen3FolderItsListDoesNotVouchForIsRefused) {
    struct Case {
        const char* label;
        std::function<void(QJsonObject&)> describe;
        bool success;
    };
    // Each case changes one thing in an otherwise valid list. The first keeps every file entry
    // intact and only reports no success.
    const Case cases[] = {
        {"no Success", {}, false},
        {"no Sha256", [](QJsonObject& file) { file.remove(u"Sha256"_s); }, true},
        {"no Size", [](QJsonObject& file) { file.remove(u"Size"_s); }, true},
        {"wrong Sha256", [](QJsonObject& file) { file[u"Sha256"_s] = QString(64, u'0'); }, true},
    };
    // One manager goes through all cases, so each failure must also leave it free to start again;
    // the last check in the loop covers that.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        serveQwen3Listing(kQwen3OnnxRevision, c.describe, c.success);
        const ModelError error = failureOf<ModelError>(manager->downloadQwen3ASRModel());
        EXPECT_EQ(error.kind(), ModelError::Kind::verificationFailed);
        EXPECT_EQ(manager->qwen3ASR17BState().kind, State::Kind::failed);
        EXPECT_FALSE(installEntryExists(qwen3Folder(kQwen3OnnxRevision)));
        EXPECT_TRUE(stagingLeftovers().isEmpty());
        EXPECT_FALSE(manager->downloadingTarget());
    }
}

TEST_F(ModelInstall, aSenseVoiceFileThatIsNotWhatTheHubPublishesIsRefused) {
    // The tag has the right length and form for a SHA-256 but is not the digest of the served
    // bytes, so the refusal has to come from hashing them.
    serveSenseVoice('"' + QByteArray(64, 'a') + '"');
    const ModelError error = failureOf<ModelError>(manager->downloadSenseVoiceModel());
    EXPECT_EQ(error.kind(), ModelError::Kind::verificationFailed);
    EXPECT_EQ(manager->senseVoiceState().kind, State::Kind::failed);
    EXPECT_FALSE(installEntryExists(storePath() + u"/SenseVoiceSmallONNX"_s));
    EXPECT_TRUE(stagingLeftovers().isEmpty());
}

// A cut connection installs nothing; the next attempt resumes the kept bytes.
TEST_F(ModelInstall, aCutSenseVoiceDownloadResumesAndOnlyThenInstalls) {
    Server::Fault cut;
    // The connection closes after 60,005 of 120,010 bytes. Nobody cancelled, so the state becomes
    // failed and not notInstalled, but the bytes are kept all the same.
    cut.closeAfterBodyBytes = kSenseVoiceModel.size() / 2;
    server.scriptNext(senseVoiceObjectPath(), cut);
    EXPECT_THROW(runTask(manager->downloadSenseVoiceModel(), kInstallTimeout), ResumableModelDownloadError);
    EXPECT_EQ(manager->senseVoiceState().kind, State::Kind::failed);
    EXPECT_FALSE(installEntryExists(storePath() + u"/SenseVoiceSmallONNX"_s));
    EXPECT_TRUE(manager->hasKeptOnnxFolderDownload(ModelManager::DownloadTarget::senseVoice));

    runTask(manager->downloadSenseVoiceModel(), kInstallTimeout);
    EXPECT_EQ(manager->senseVoiceState(), State::installed());
    // Only the object path is looked at, since the redirect in front of it is answered anew each
    // time. The range here is "bytes=60005-".
    EXPECT_EQ(requestsOf(senseVoiceObjectPath()).last().headers.value("range"),
              "bytes=" + QByteArray::number(kSenseVoiceModel.size() / 2) + '-');
}

TEST_F(ModelInstall, withoutAModelScopeServerQwen3IsNotOffered) {
    // The other entries of the catalogue stay, so this is "not offered" for one model and not a
    // missing server for all.
    catalogue->modelScopeOrigin = QUrl();
    createManager();
    EXPECT_EQ(failureOf<ModelError>(manager->downloadQwen3ASRModel()).kind(), ModelError::Kind::notOffered);
    EXPECT_TRUE(server.receivedRequests().isEmpty());
}

TEST_F(ModelInstall, anInstalledQwen3FolderIsNotFetchedAgain) {
    const QString revision = QString(40, u'c');
    const QString folder = storePath() + u'/' + OnnxSpeechModelFolders::qwen3FolderName(revision);
    writeFileBytes(folder + u"/encoder.int8.onnx"_s, "encoder");
    // The marker lists the file with its true size, 7 bytes for "encoder", and its digest. The
    // file is written first, which also creates the folder the marker goes into.
    writeOnnxModelFolderMarker(files, folder, revision, {{u"encoder.int8.onnx"_s, 7, installSha256("encoder")}});
    // The manager was made before this folder existed, so the call has to look at the disk again
    // before it decides to fetch.
    runTask(manager->downloadQwen3ASRModel(), kInstallTimeout);
    EXPECT_EQ(manager->qwen3ASR17BState(), State::installed());
    EXPECT_TRUE(server.receivedRequests().isEmpty());

    // The system check comes before the check for an installed folder: the same call now fails,
    // while the state still says installed.
    os.qwen3ASRSystem = false;
    EXPECT_EQ(failureOf<ModelError>(manager->downloadQwen3ASRModel()).kind(), ModelError::Kind::runtimeUnsupported);
    EXPECT_EQ(manager->qwen3ASR17BState(), State::installed());
}

TEST_F(ModelInstall, oneInstallRunsAtATimeAndRepeatedStartsAreIgnored) {
    Server::Fault stall;
    stall.stallAfterBodyBytes = 1000;
    server.scriptNext(u"/VirevidSmall-q8_0.zip"_s, stall);
    QCoro::Task<> small = manager->downloadSmallModel();
    // Set as soon as the call returns, so the starts below meet a running install even if no byte
    // has arrived yet.
    ASSERT_EQ(manager->downloadingTarget(), ModelManager::DownloadTarget::small);
    // An unchanged generation shows that the ignored starts did not begin an operation and then
    // drop it.
    const quint64 generation = manager->downloadOperationGeneration();

    // Each returns at once, changing nothing.
    runTask(manager->downloadSmallModel());
    runTask(manager->downloadSenseVoiceModel());
    runTask(manager->downloadLargeTurboModel());
    EXPECT_EQ(manager->downloadingTarget(), ModelManager::DownloadTarget::small);
    EXPECT_EQ(manager->downloadOperationGeneration(), generation);
    EXPECT_EQ(manager->senseVoiceState(), State::notInstalled());
    EXPECT_EQ(manager->largeTurboState(), State::notInstalled());
    // The small model's own request may or may not have reached the server by now, so the counts
    // are compared: whatever has arrived was for that archive.
    EXPECT_TRUE(server.receivedRequests().size() == requestsOf(u"/VirevidSmall-q8_0.zip"_s).size());

    // A cancel names only the model that was installing.
    manager->cancelDownload();
    server.releaseStalls();
    EXPECT_THROW(runTask(std::move(small), kInstallTimeout), ResumableModelDownloadError);
    EXPECT_EQ(manager->smallState(), State::notInstalled());
}

TEST_F(ModelInstall, notEnoughDiskSpaceFailsWithTheSpaceText) {
    // Far less than the archive needs. The fake is asked during the install, so the manager does
    // not have to be made again.
    volume.available = 1000;
    const ModelError error = failureOf<ModelError>(manager->downloadSmallModel());
    EXPECT_EQ(error.kind(), ModelError::Kind::insufficientDiskSpace);
    EXPECT_EQ(manager->smallState(), State::failed(error.userText()));
    // The room is checked before the server is asked for anything.
    EXPECT_TRUE(requestsOf(u"/VirevidSmall-q8_0.zip"_s).isEmpty());
}

// The ONNX folders are checked for room before any of their files is asked
// for: SenseVoice before the hub is asked, Qwen3-ASR once its list gave the sizes.
TEST_F(ModelInstall, notEnoughDiskSpaceFailsTheOnnxFolderInstallsBeforeAnyFile) {
    volume.available = 1000;
    const ModelError senseVoice = failureOf<ModelError>(manager->downloadSenseVoiceModel());
    EXPECT_EQ(senseVoice.kind(), ModelError::Kind::insufficientDiskSpace);
    EXPECT_EQ(manager->senseVoiceState(), State::failed(senseVoice.userText()));
    EXPECT_TRUE(server.receivedRequests().isEmpty());

    // Also shows that the failed SenseVoice install has released the manager.
    const ModelError qwen3 = failureOf<ModelError>(manager->downloadQwen3ASRModel());
    EXPECT_EQ(qwen3.kind(), ModelError::Kind::insufficientDiskSpace);
    EXPECT_EQ(manager->qwen3ASR17BState(), State::failed(qwen3.userText()));
    // Every request made was for the list. The next check rules out that this holds only because
    // there were none.
    EXPECT_EQ(server.receivedRequests().size(), requestsOf(kQwen3ListPath + u"?Revision=master&Recursive=true"_s).size());
    EXPECT_FALSE(server.receivedRequests().isEmpty());
}

TEST_F(ModelInstall, withoutAModelServerNothingIsOfferedOrFetched) {
    // In place before the manager is made again, so the refused re-download has an installed model
    // to lose.
    makeVirevidInstall(storePath(), VirevidModel::small, VirevidModelFormat::q8_0);
    catalogue.reset();
    createManager();
    EXPECT_FALSE(manager->downloadsAvailable());
    EXPECT_FALSE(manager->downloadsUnavailableText().isEmpty());

    LogCapture log;
    EXPECT_EQ(failureOf<ModelError>(manager->downloadLargeTurboModel()).kind(), ModelError::Kind::serverUnavailable);
    EXPECT_EQ(failureOf<ModelError>(manager->downloadSenseVoiceModel()).kind(), ModelError::Kind::serverUnavailable);
    EXPECT_EQ(failureOf<ModelError>(manager->downloadQwen3ASRModel()).kind(), ModelError::Kind::serverUnavailable);
    EXPECT_EQ(failureOf<ModelError>(manager->downloadParakeetModel()).kind(), ModelError::Kind::serverUnavailable);
    // The installed model would be deleted with nothing to replace it.
    try {
        // The re-download returns a bool task, which failureOf() does not take, hence the
        // written-out try.
        runTask(manager->redownloadVirevidModel(VirevidModel::small));
        ADD_FAILURE() << "the re-download was not refused";
    } catch (const ModelError& error) {
        EXPECT_EQ(error.kind(), ModelError::Kind::serverUnavailable);
    }
    EXPECT_TRUE(store.hasValidFiles(VirevidModel::small, VirevidModelFormat::q8_0, storePath()));
    // The whole log is compared, so each refused call has to write exactly one line, in the order
    // of the calls.
    EXPECT_EQ(log.lines(), (QStringList {
                               u"[ModelManager] downloadLargeTurboModel refused: this build has no model server"_s,
                               u"[ModelManager] downloadSenseVoiceModel refused: this build has no model server"_s,
                               u"[ModelManager] downloadQwen3ASRModel refused: this build has no model server"_s,
                               u"[ModelManager] downloadParakeetModel refused: this build has no model server"_s,
                               u"[ModelManager] redownloadVirevidModel(Virevid Small) refused: this build has no "
                               u"model server"_s,
                           }));
    EXPECT_EQ(manager->largeTurboState(), State::notInstalled());
    EXPECT_TRUE(server.receivedRequests().isEmpty());
}

TEST_F(ModelInstall, aReDownloadResumesTheKeptBytesAndKeepsTheOldModelUntilTheNewOneIsIn) {
    runTask(manager->downloadSmallModel(), kInstallTimeout);
    // What an interrupted earlier re-download kept.
    const ResumableModelDownloadArtifact artifact = smallArtifact();
    const qint64 size = InstallArchives::shared().small.size;
    // These are the true first 5000 bytes of the archive. Other bytes would be resumed just the
    // same, but the finished file would then miss its digest.
    writeFileBytes(artifact.partialFile(), readFileBytes(InstallArchives::shared().small.path).left(5000));
    // The receipt ties the kept bytes to the entity tag that serveArchive() sends, so the server
    // still offers the object they came from.
    writeFileBytes(artifact.receiptFile(),
                     ResumableModelTransferReceipt::forAcceptedResponse(
                         artifact, ResumableModelRemoteValidator {u"\"release-1\""_s, {}}, 5000, 0, std::nullopt, 0)
                         .encoded());
    Server::Fault stall;
    // The stall counts the bytes of this response, which starts at offset 5000. For an archive of
    // 105,000 bytes it sends 50,000 and the partial file stops at 55,000.
    stall.stallAfterBodyBytes = (size - 5000) / 2;
    server.scriptNext(u"/VirevidSmall-q8_0.zip"_s, stall);
    LogCapture log;
    bool done = false;
    bool result = false;
    // Polling needs the task to run on while the test looks at the disk, so it is watched and not
    // run to its end here.
    QCoro::Task<> watching = installWatch(manager->redownloadVirevidModel(VirevidModel::small), &done, &result);
    ASSERT_TRUE(spinUntil([&] { return smallPartialSize() == 5000 + (size - 5000) / 2; }));
    // Halfway through, the model that is being replaced is still whole.
    EXPECT_TRUE(store.hasValidFiles(VirevidModel::small, VirevidModelFormat::q8_0, storePath()));
    server.releaseStalls();
    ASSERT_TRUE(spinUntil([&] { return done; }, kInstallTimeout));
    EXPECT_TRUE(result);
    EXPECT_TRUE(log.lines().contains(u"[ModelManager] re-downloading Virevid Small after a load failure"_s));
    EXPECT_EQ(manager->smallState(), State::installed());
    EXPECT_EQ(requestsOf(u"/VirevidSmall-q8_0.zip"_s).last().headers.value("range"), "bytes=5000-");
    EXPECT_TRUE(store.hasValidFiles(VirevidModel::small, VirevidModelFormat::q8_0, storePath()));
    EXPECT_TRUE(stagingLeftovers().isEmpty());

    stall = {};
    stall.stallAfterBodyBytes = kSenseVoiceModel.size() / 2;
    // Keeps a SenseVoice install busy, so the re-download below has to give way to it.
    server.scriptNext(senseVoiceObjectPath(), stall);
    QCoro::Task<> senseVoice = manager->downloadSenseVoiceModel();
    // Cleared after the start, so that only what the re-download writes is compared.
    log.clear();
    // A busy manager is an answer, not an error: the call returns false and does not throw, and
    // the installed model stays.
    EXPECT_FALSE(runTask(manager->redownloadVirevidModel(VirevidModel::small)));
    EXPECT_EQ(log.lines(),
              QStringList {u"[ModelManager] redownloadVirevidModel(Virevid Small): another download is running"_s});
    EXPECT_TRUE(store.hasValidFiles(VirevidModel::small, VirevidModelFormat::q8_0, storePath()));
    manager->cancelDownload();
    server.releaseStalls();
    // Cut off in its transfer, or before it began.
    EXPECT_ANY_THROW(runTask(std::move(senseVoice), kInstallTimeout));
}

TEST_F(ModelInstall, deletingTheCurrentModelSelectsTheOtherOnlyWhenItIsInstalled) {
    makeVirevidInstall(storePath(), VirevidModel::small, VirevidModelFormat::q8_0);
    makeVirevidInstall(storePath(), VirevidModel::largeTurbo, VirevidModelFormat::q8_0);
    createManager();
    // Selects the model that is about to be deleted; deleting one that is not selected would not
    // show the switch.
    manager->selectModel(VirevidModel::largeTurbo);
    manager->deleteLargeTurbo();
    EXPECT_EQ(manager->currentModel(), VirevidModel::small);
    EXPECT_EQ(ModelSettings::selectedVirevidModel.read(settings), u"ggml-small"_s);
    EXPECT_EQ(manager->largeTurboState(), State::notInstalled());

    manager->deleteSmall();
    // The other model is gone too, so there is nothing to switch to. The selection stays on small,
    // but the stored setting is removed, where the first delete had written ggml-small.
    EXPECT_EQ(manager->currentModel(), VirevidModel::small);
    EXPECT_FALSE(settings.contains(ModelSettings::selectedVirevidModel.name));
    EXPECT_FALSE(store.isDownloaded(VirevidModel::small));
    EXPECT_EQ(manager->downloadProgress(), 0);
}

TEST_F(ModelInstall, deletesWaitForNoMeetingButACancelDoes) {
    makeVirevidInstall(storePath(), VirevidModel::small, VirevidModelFormat::q8_0);
    createManager();
    // During a meeting the deletes are refused at once, not queued. Each logs a line and returns
    // with the files untouched.
    meetings.active = true;
    os.meetingCapture = true;
    LogCapture log;
    manager->deleteSmall();
    // Only the small model is installed. The other deletes are logged as blocked as well, so the
    // meeting is checked before the files are.
    manager->deleteLargeTurbo();
    manager->deleteSenseVoice();
    manager->deleteQwen3ASR17B();
    EXPECT_FALSE(runTask(manager->redownloadVirevidModel(VirevidModel::small)));
    EXPECT_EQ(log.lines(), (QStringList {
                               u"[ModelManager] deleteSmall blocked: meeting lifecycle in progress"_s,
                               u"[ModelManager] deleteLargeTurbo blocked: meeting lifecycle in progress"_s,
                               u"[ModelManager] deleteSenseVoice blocked: meeting lifecycle in progress"_s,
                               u"[ModelManager] deleteQwen3ASR17B blocked: meeting lifecycle in progress"_s,
                               u"[ModelManager] redownloadVirevidModel(Virevid Small) blocked: meeting lifecycle in "
                               u"progress"_s,
                           }));
    EXPECT_TRUE(store.isDownloaded(VirevidModel::small));

    log.clear();
    // A cancel is not held back by the meeting, so no blocked line appears.
    manager->cancelDownload();
    EXPECT_TRUE(log.lines().isEmpty());
}

TEST_F(ModelInstall, deletingDuringADownloadCancelsItAndDiscardsItsBytes) {
    const qint64 half = kSenseVoiceModel.size() / 2;
    Server::Fault stall;
    stall.stallAfterBodyBytes = half;
    server.scriptNext(senseVoiceObjectPath(), stall);
    QCoro::Task<> install = manager->downloadSenseVoiceModel();
    // Waits until bytes are really kept, as otherwise there would be nothing for the delete to
    // discard.
    ASSERT_TRUE(spinUntil([&] { return manager->hasKeptOnnxFolderDownload(ModelManager::DownloadTarget::senseVoice); },
                          kInstallTimeout));
    manager->deleteSenseVoice();
    EXPECT_EQ(manager->senseVoiceState(), State::notInstalled());
    EXPECT_FALSE(manager->downloadingTarget());
    server.releaseStalls();
    EXPECT_THROW(runTask(std::move(install), kInstallTimeout), ResumableModelDownloadError);
    // Checked only after the install task has ended, so a transfer that wrote its files or receipt
    // once more on the way out would be found.
    EXPECT_TRUE(transferFolders().isEmpty());
    EXPECT_FALSE(manager->hasKeptOnnxFolderDownload(ModelManager::DownloadTarget::senseVoice));
}

TEST_F(ModelInstall, aSenseVoiceCopyOutsideTheStoreIsIgnoredRatherThanDeleted) {
    const QString legacy = root.path() + u"/legacy"_s;
    writeFileBytes(legacy + u"/SenseVoiceSmallONNX/model.int8.onnx"_s, "{}");
    // Moves the root the engine uses to a folder that is not the store, so the copy there is not
    // the manager's to remove.
    engines.senseVoiceRoot = legacy;
    manager->deleteSenseVoice();
    // The second delete must not add a second entry: the list below still holds "sensevoice" once.
    manager->deleteSenseVoice();
    EXPECT_TRUE(QFile::exists(legacy + u"/SenseVoiceSmallONNX/model.int8.onnx"_s));
    EXPECT_EQ(ModelSettings::ignoredLegacyContainerModels.read(settings), QStringList {u"sensevoice"_s});
}

// The checks come at 0 s, 1 s and 3 s. The fake clock stops 1 ms before each due time to show that
// nothing fires early, and the files appear between the second and the third check.
TEST_F(ModelInstall, stagedFilesThatAppearLateAreFoundByTheThirdCheck) {
    const QString staging = storePath() + u"/.virevid-install-small-late"_s;
    QDir().mkpath(staging);
    bool done = false;
    bool result = false;
    QCoro::Task<> watched = installWatch(
        manager->verifyStagedVirevidFiles(VirevidModel::small, VirevidModelFormat::q8_0, staging), &done, &result);
    // A pending timer means that the first check has found the staging folder empty and the wait
    // for the second has begun.
    ASSERT_TRUE(spinUntil([&] { return clock.pendingTimerCount() == 1; }));
    clock.advance(std::chrono::milliseconds(999));
    EXPECT_EQ(clock.pendingTimerCount(), 1);
    clock.advance(std::chrono::milliseconds(1));
    // The second check fails too; the third comes 2 s after it.
    ASSERT_TRUE(spinUntil([&] { return clock.pendingTimerCount() == 1; }));
    makeVirevidInstall(staging, VirevidModel::small, VirevidModelFormat::q8_0);
    clock.advance(std::chrono::milliseconds(1999));
    // Gives a check that had fired too early the chance to finish, so that `done` would show it.
    QCoreApplication::processEvents();
    EXPECT_FALSE(done);
    clock.advance(std::chrono::milliseconds(1));
    ASSERT_TRUE(spinUntil([&] { return done; }));
    EXPECT_TRUE(result);
}

TEST_F(ModelInstall, aManagerGoneDuringADownloadStopsTheTransferAndPublishesNothing) {
    Server::Fault stall;
    stall.stallAfterBodyBytes = InstallArchives::shared().small.size / 2;
    server.scriptNext(u"/VirevidSmall-q8_0.zip"_s, stall);
    // Taken now, because smallArtifact() asks the manager, which is gone by the time the receipt
    // is read.
    const ResumableModelDownloadArtifact artifact = smallArtifact();
    QCoro::Task<> install = manager->downloadSmallModel();
    ASSERT_TRUE(spinUntil([&] { return QFileInfo(artifact.partialFile()).size() == stall.stallAfterBodyBytes; }));
    // The install is suspended in its transfer here, and its task outlives the manager, so it has
    // to end without touching it.
    manager.reset();
    EXPECT_THROW(runTask(std::move(install), kInstallTimeout), std::exception);
    // The transfer ended as cancelled; its bytes stay for a later start.
    const std::optional<ResumableModelTransferReceipt> receipt =
        ResumableModelTransferReceipt::read(files, artifact.receiptFile());
    // The receipt is dereferenced next, so a missing one has to end the test here.
    ASSERT_TRUE(receipt);
    EXPECT_EQ(receipt->errorClass, ResumableTransferErrorClass::cancel);
}
