/*
 * Runs the model manager's Parakeet download and delete against a loopback hub and checks states,
 * log lines, requests and files. A catalogue written as JSON says which files are offered and how
 * they are vouched for, and a manager is built from it. A download settles the digest first, then
 * fetches the bytes through the hub's redirect, and at the end the model folder holds the file
 * with a receipt. Bytes of a cancelled download stay on disk, outside the manager, so a new
 * manager can resume them. The manager gets its catalogue when it is built, so a changed catalogue
 * needs a new manager.
 */
#include "models/manager/ModelManager.h"

#include "ModelManagerFixture.h"
#include "models/parakeet/ParakeetInstallReceipt.h"
#include "models/parakeet/ParakeetModelFolders.h"
#include "models/parakeet/ParakeetModelLoadGate.h"
#include "models/transfer/PublishedFileDigest.h"
#include "models/transfer/ResumableModelDownloadError.h"
#include "support/LogCapture.h"
#include "support/LoopbackModelHub.h"
#include "support/PrintTo.h"
#include "support/RunTask.h"
#include "support/SpinUntil.h"
#include "support/TestFiles.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace Qt::Literals::StringLiterals;

namespace {

using State = ModelInstallationState;

// Limit for one download from start to end, resumed or whole.
constexpr auto kParakeetDownloadTimeout = std::chrono::seconds(60);
const QString kParakeetQ8Path = u"/ggml-org/parakeet-GGUF/resolve/main/ggml-parakeet-tdt-0.6b-v3-q8_0.bin"_s;
const QString kParakeetF16Path = u"/ggml-org/parakeet-GGUF/resolve/main/ggml-parakeet-tdt-0.6b-v3.bin"_s;

// Lower-case hex, so it can be compared as text with the published digest, the pinned one and the
// one in the receipt.
QString parakeetSha256(const QByteArray& bytes) {
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

// Uses lstat, so a link that points nowhere still counts as something left behind.
bool parakeetEntryExists(const QString& path) {
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0;
}

// The Parakeet model's download as a fresh profile is offered it: the shipped
// catalogue's shape, with the loopback hub as its origin and content network.
class ParakeetDownload : public ::testing::Test, protected FakeModelManagerServices {
protected:
    // Offers both weight files, the q8_0 one first, which is the one a download without a format
    // fetches.
    void SetUp() override {
        writeFileBytes(servedQ8, q8Bytes);
        writeFileBytes(servedF16, f16Bytes);
        hub.serveFile(kParakeetQ8Path, servedQ8, LoopbackModelHub::published(parakeetSha256(q8Bytes), q8Bytes.size()));
        hub.serveFile(kParakeetF16Path, servedF16,
                      LoopbackModelHub::published(parakeetSha256(f16Bytes), f16Bytes.size()));
        // The fake engine layer answers from the real folder on disk, so the manager's installed
        // state follows what a download or a delete did there. It is set before offer builds the
        // manager.
        engines.parakeetInstalledAt = [this](const QString& folder) {
            return ParakeetModelFolders::modelFilesExist(files, folder);
        };
        // The entries carry no digest or size of their own; publishedDigest sends the manager to
        // the hub for them.
        offer(uR"("ggml-parakeet-tdt-0.6b-v3-q8_0.bin": {"path": "%1", "publishedDigest": true},
                  "ggml-parakeet-tdt-0.6b-v3.bin": {"path": "%2", "publishedDigest": true})"_s.arg(kParakeetQ8Path,
                                                                                                  kParakeetF16Path));
    }

    // A catalogue of these "files" entries under the hub's origin.
    void offer(const QString& entries) {
        // One arg call with three strings fills all the places in a single pass, so text that was
        // just inserted is not searched for markers again. An empty entries string gives an empty
        // "files" object, a catalogue that offers nothing.
        const QString json = uR"({"origin": "%1", "redirectOrigins": ["%2"], "files": {%3}})"_s.arg(
            hub.origin().toString(), hub.contentOrigin().toString(), entries);
        QString problem;
        catalogue = ModelServerCatalogue::decoded(json.toUtf8(), &problem);
        ASSERT_TRUE(catalogue) << problem.toStdString();
        createManager();
    }

    // Also used alone, to act as a restart of the app: the store on disk stays while all that the
    // manager held in memory is gone.
    void createManager() {
        // The old manager goes before the new one is built, so two never work on one store at the
        // same time.
        manager.reset();
        ResumableTransferOptions options;
        options.extraCertificateAuthorities = hub.certificateAuthorities();
        manager = std::make_unique<ModelManager>(services(catalogue, options));
        // Cleared and connected after construction, so the list holds just the changes that
        // follow. The manager is also the context object, so the connection ends with it.
        states.clear();
        QObject::connect(manager.get(), &ModelManager::parakeetStateChanged, manager.get(),
                         [this] { states.push_back(manager->parakeetState()); });
    }

    QString folder() const { return store.parakeetModelDirectory(); }
    QStringList folderEntries() const {
        return QDir(folder()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    }
    // Staging folders lie in the store itself, beside the model folder, and are known by
    // "-install-" in their names. A store that does not exist gives an empty list.
    QStringList stagingLeftovers() const {
        QStringList found = QDir(storePath()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        found.removeIf([](const QString& name) { return !name.contains(u"-install-"_s); });
        return found;
    }
    // Reads the size from disk on each call and gives 0 while the file is absent. It needs a
    // catalogue that offers a file, since the artifact is dereferenced.
    qint64 partialSize() const { return QFileInfo(manager->parakeetArtifact()->partialFile()).size(); }
    // A download held once half the file has come, until releaseStalls.
    QCoro::Task<> downloadHeldAtHalf() {
        LoopbackHttpServer::Fault stall;
        // 300,019 bytes divided as integers: the stall comes after 150,009.
        stall.stallAfterBodyBytes = q8Bytes.size() / 2;
        hub.content.scriptNext(LoopbackModelHub::contentPathOf(kParakeetQ8Path), stall);
        // A QCoro task starts to run when it is called, so the transfer is under way before the
        // caller waits for it. The caller has to take the returned task to its end.
        QCoro::Task<> download = manager->downloadParakeetModel();
        // Waits for the bytes on disk and not for a progress report, so the half is really written
        // when the caller cancels or deletes.
        EXPECT_TRUE(spinUntil([&] { return partialSize() == stall.stallAfterBodyBytes; }));
        return download;
    }
    // A download that stalls at half the file and is cancelled there: its
    // bytes are kept for a resume.
    void cancelAfterHalf() {
        // The stall is released after the cancelled task has ended, so the rest of the body cannot
        // be added to the kept half.
        QCoro::Task<> first = downloadHeldAtHalf();
        manager->cancelDownload();
        EXPECT_THROW(runTask(std::move(first), kParakeetDownloadTimeout), ResumableModelDownloadError);
        hub.content.releaseStalls();
    }

    // Runs the task and gives back a copy of the expected exception. Another type passes through
    // and fails the test; a success is recorded as a failure and ended with a throw, as there is
    // no T to return.
    template <typename T>
    static T failureOf(QCoro::Task<> task) {
        try {
            runTask(std::move(task), kParakeetDownloadTimeout);
        } catch (const T& error) {
            return error;
        }
        ADD_FAILURE() << "the download did not fail as expected";
        throw std::runtime_error("no failure");
    }

    // The paths below use the root of the services base class, which is constructed before these
    // members. The manager is declared after the hub and the catalogue, so it is destroyed before
    // them.
    LoopbackModelHub hub;
    // The two files differ in text, filler and length (300,019 and 500,018 bytes), so one cannot
    // pass for the other.
    const QByteArray q8Bytes = QByteArray("ggml parakeet q8_0 ") + QByteArray(300'000, 'q');
    const QByteArray f16Bytes = QByteArray("ggml parakeet f16 ") + QByteArray(500'000, 'f');
    const QString servedQ8 = root.path() + u"/served-q8.bin"_s;
    const QString servedF16 = root.path() + u"/served-f16.bin"_s;
    std::optional<ModelServerCatalogue> catalogue;
    std::unique_ptr<ModelManager> manager;
    std::vector<State> states;
};

} // namespace

TEST_F(ParakeetDownload, theFirstOfferedFileComesThroughTheHubsRedirectCheckedAgainstWhatTheHubPublishes) {
    // A folder of an older layout: the new folder replaces it whole.
    writeFileBytes(folder() + u"/Encoder.mlmodelc/model.mil"_s, "old layout");
    runTask(manager->downloadParakeetModel(), kParakeetDownloadTimeout);

    EXPECT_EQ(manager->parakeetState(), State::installed());
    ASSERT_FALSE(states.empty());
    // The first change a listener hears is a download at zero, before any byte has come.
    EXPECT_EQ(states.front(), State::downloading(0));
    // A failure that was shown briefly and then overwritten by a later state would still be in
    // this list.
    for (const State& state : states)
        EXPECT_NE(state.kind, State::Kind::failed) << state.error.toStdString();
    EXPECT_EQ(readFileBytes(folder() + u"/ggml-parakeet-tdt-0.6b-v3-q8_0.bin"_s), q8Bytes);
    // The exact list also proves that the old layout's folder is gone.
    EXPECT_EQ(folderEntries(), (QStringList {ParakeetInstallReceipt::kFileName.toString(),
                                             u"ggml-parakeet-tdt-0.6b-v3-q8_0.bin"_s}));
    EXPECT_TRUE(stagingLeftovers().isEmpty());
    // The transfer's own working folder is removed once the file is in place.
    EXPECT_FALSE(parakeetEntryExists(manager->parakeetArtifact()->transactionFolder()));

    // The hub was asked for the digest, then for the file, which its
    // content network served; the digest request went nowhere else.
    const QList<LoopbackHttpServer::ReceivedRequest> asked = hub.hubRequests(kParakeetQ8Path);
    // A HEAD for digest and size, then the GET that the hub answers with a redirect. The content
    // network therefore sees one request, the redirected GET.
    ASSERT_EQ(asked.size(), 2);
    EXPECT_EQ(asked[0].method, QByteArray("HEAD"));
    EXPECT_EQ(asked[1].method, QByteArray("GET"));
    const QList<LoopbackHttpServer::ReceivedRequest> fetched = hub.contentRequests(kParakeetQ8Path);
    ASSERT_EQ(fetched.size(), 1);
    EXPECT_EQ(fetched[0].method, QByteArray("GET"));
    // Nothing is asked about the other offered file.
    EXPECT_TRUE(hub.hubRequests(kParakeetF16Path).isEmpty());

    // The digest stays with the file: a later load checks it without the hub.
    const std::optional<ParakeetInstallReceipt> receipt = ParakeetInstallReceipt::read(files, folder());
    ASSERT_TRUE(receipt);
    ASSERT_EQ(receipt->files.size(), 1u);
    EXPECT_EQ(receipt->files[0].path, u"ggml-parakeet-tdt-0.6b-v3-q8_0.bin"_s);
    EXPECT_EQ(receipt->files[0].sha256, parakeetSha256(q8Bytes));
    // The check returns what it found wrong, so nullopt means that the file matches the digest
    // kept in the receipt.
    EXPECT_EQ(checkWeightFileAgainstKeptDigest(files, folder(), false), std::nullopt);

    // Installed: another call asks nothing.
    runTask(manager->downloadParakeetModel(), kParakeetDownloadTimeout);
    // Still the HEAD and the GET of the first download.
    EXPECT_EQ(hub.hubRequests(kParakeetQ8Path).size(), 2);
}

TEST_F(ParakeetDownload, theF16FileIsFetchedOnRequest) {
    runTask(manager->downloadParakeetModel(VirevidModelFormat::f16), kParakeetDownloadTimeout);
    EXPECT_EQ(manager->parakeetState(), State::installed());
    EXPECT_EQ(folderEntries(), (QStringList {ParakeetInstallReceipt::kFileName.toString(),
                                             u"ggml-parakeet-tdt-0.6b-v3.bin"_s}));
    EXPECT_EQ(readFileBytes(folder() + u"/ggml-parakeet-tdt-0.6b-v3.bin"_s), f16Bytes);
    // at(0) throws on an empty list, where an index would be undefined.
    EXPECT_EQ(ParakeetInstallReceipt::read(files, folder())->files.at(0).sha256, parakeetSha256(f16Bytes));
    EXPECT_TRUE(hub.hubRequests(kParakeetQ8Path).isEmpty());
    // Each format is a transfer of its own.
    EXPECT_NE(manager->parakeetArtifact(VirevidModelFormat::f16)->identifierFolder(),
              manager->parakeetArtifact(VirevidModelFormat::q8_0)->identifierFolder());
}

// Whatever cannot be vouched for is refused with the manager's own text,
// and nothing reaches the model folder.
TEST_F(ParakeetDownload, aFileTheHubDoesNotVouchForIsRefusedAndNothingIsInstalled) {
    // A well-formed digest of other bytes, so it can be told from the right one only by hashing
    // the file.
    const QString otherDigest = parakeetSha256(QByteArray(q8Bytes.size(), 'x'));
    struct Case {
        const char* label;
        LoopbackModelHub::Published published;
        // A size the catalogue pins, 0 for none.
        qint64 pinned;
        // The exact log lines of the attempt. The last case expects none: its refusal comes after
        // the transfer and logs nothing here.
        QStringList lines;
        // Whether the content network was asked for the bytes.
        bool fetched;
    };
    // The first three cases are refused on the hub's answer alone, before any byte is asked for.
    // In the third the catalogue pins 300,020 bytes and the hub publishes 300,019. The wrong
    // digest of the last case can be found only once the whole file has come.
    const Case cases[] = {
        {"no digest published",
         {std::nullopt, QByteArray::number(q8Bytes.size())},
         0,
         {u"[ModelManager] downloadParakeetModel refused: the model server publishes no digest of the file"_s},
         false},
        {"no size published",
         {'"' + parakeetSha256(q8Bytes).toLatin1() + '"', std::nullopt},
         0,
         {u"[ModelManager] downloadParakeetModel refused: the model server publishes no digest of the file"_s},
         false},
        {"a size other than the pinned one",
         LoopbackModelHub::published(parakeetSha256(q8Bytes), q8Bytes.size()),
         q8Bytes.size() + 1,
         {u"[ModelManager] downloadParakeetModel refused: the published size is not the one the catalogue pins"_s},
         false},
        {"another digest than the bytes have",
         LoopbackModelHub::published(otherDigest, q8Bytes.size()),
         0,
         {},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // The response is replaced before offer builds this case's manager, so each case starts
        // with a new manager and an empty list of states.
        hub.serveFile(kParakeetQ8Path, servedQ8, c.published);
        // A pinned size adds a "byteCount" entry with its own comma; 0 leaves that place in the
        // JSON empty, so both forms parse.
        offer(uR"("ggml-parakeet-tdt-0.6b-v3-q8_0.bin": {"path": "%1", %2"publishedDigest": true})"_s.arg(
            kParakeetQ8Path, c.pinned > 0 ? u"\"byteCount\": %1, "_s.arg(c.pinned) : QString()));
        // The hub's request log runs on through all the cases, so each one counts from where the
        // last ended.
        const qsizetype fetchedBefore = hub.contentRequests(kParakeetQ8Path).size();

        // Opened after offer, so that it holds the lines of this download alone.
        LogCapture log;
        const ModelError error = failureOf<ModelError>(manager->downloadParakeetModel());
        EXPECT_EQ(error.kind(), ModelError::Kind::verificationFailed);
        // The state shows the same text in all four cases; what differs between them goes to the
        // log.
        EXPECT_EQ(manager->parakeetState(), State::failed(u"Model verification failed"_s));
        EXPECT_EQ(log.lines(), c.lines);
        EXPECT_FALSE(parakeetEntryExists(folder()));
        EXPECT_TRUE(stagingLeftovers().isEmpty());
        // The progress and the target are reset on failure too, so the manager does not look busy
        // afterwards.
        EXPECT_EQ(manager->downloadProgress(), 0);
        EXPECT_FALSE(manager->downloadingTarget());
        EXPECT_EQ(hub.contentRequests(kParakeetQ8Path).size() - fetchedBefore, c.fetched ? 1 : 0);
        // Nothing of it is kept for a resume.
        EXPECT_EQ(withKeptPublishedDigest(files, *manager->parakeetArtifact()).resumableBytes(files).bytes, 0);
    }
}

TEST_F(ParakeetDownload, aResumeAsksTheContentNetworkForTheRestWhileTheDigestStays) {
    const qint64 half = q8Bytes.size() / 2;
    ASSERT_NO_FATAL_FAILURE(cancelAfterHalf());
    EXPECT_FALSE(parakeetEntryExists(folder()));

    // The next manager shows the kept bytes before the hub is asked again.
    createManager();
    QCoro::Task<> second = manager->downloadParakeetModel();
    // Checked between the start of the task and its wait: the first stretch of the coroutine has
    // already set the state from the kept bytes, 150,009 of 300,019, about 0.5. The cast comes
    // before the division, which would otherwise give 0.
    EXPECT_EQ(manager->parakeetState(), State::downloading(static_cast<double>(half) / q8Bytes.size()));
    runTask(std::move(second), kParakeetDownloadTimeout);
    EXPECT_EQ(manager->parakeetState(), State::installed());
    EXPECT_EQ(readFileBytes(folder() + u"/ggml-parakeet-tdt-0.6b-v3-q8_0.bin"_s), q8Bytes);
    const QList<LoopbackHttpServer::ReceivedRequest> fetched = hub.contentRequests(kParakeetQ8Path);
    // The stalled request of the first manager and the resume of the second.
    ASSERT_EQ(fetched.size(), 2);
    EXPECT_EQ(fetched.last().headers.value("range"), "bytes=" + QByteArray::number(half) + '-');
    // The tag that came with the first half. With If-Range a server sends the rest only while the
    // file still has this tag, and the whole file otherwise, so halves of two files are not
    // joined.
    EXPECT_EQ(fetched.last().headers.value("if-range"), QByteArray("\"content-1\""));
}

TEST_F(ParakeetDownload, aDigestChangedBetweenResumeAndFinishIsRefusedAndTheKeptBytesGo) {
    ASSERT_NO_FATAL_FAILURE(cancelAfterHalf());

    // The hub now stores another file under the same name.
    const QByteArray replaced = QByteArray("ggml parakeet q8_0 ") + QByteArray(300'000, 'r');
    writeFileBytes(servedQ8, replaced);
    hub.serveFile(kParakeetQ8Path, servedQ8, LoopbackModelHub::published(parakeetSha256(replaced), replaced.size()),
                  "\"content-2\"");
    LogCapture log;
    const ModelError error = failureOf<ModelError>(manager->downloadParakeetModel());
    EXPECT_EQ(error.kind(), ModelError::Kind::verificationFailed);
    EXPECT_EQ(manager->parakeetState(), State::failed(u"Model verification failed"_s));
    EXPECT_EQ(log.lines(), QStringList {u"[ModelManager] downloadParakeetModel refused: the published digest changed "
                                        u"since the kept bytes were fetched; they are deleted"_s});
    // Both the bytes and the record of their digest go. If the record stayed, the next attempt
    // would be compared with the old digest again.
    EXPECT_FALSE(parakeetEntryExists(manager->parakeetArtifact()->partialFile()));
    EXPECT_FALSE(parakeetEntryExists(manager->parakeetArtifact()->receiptFile()));
    EXPECT_FALSE(parakeetEntryExists(folder()));
    EXPECT_EQ(manager->downloadProgress(), 0);
    // Just the stalled request from before: the changed digest was noticed before the content
    // network was asked for the rest.
    EXPECT_EQ(hub.contentRequests(kParakeetQ8Path).size(), 1);

    // The next attempt fetches the new file whole.
    runTask(manager->downloadParakeetModel(), kParakeetDownloadTimeout);
    EXPECT_EQ(readFileBytes(folder() + u"/ggml-parakeet-tdt-0.6b-v3-q8_0.bin"_s), replaced);
    // With no range header the file was fetched from its first byte, and no old bytes are mixed
    // in.
    EXPECT_FALSE(hub.contentRequests(kParakeetQ8Path).last().headers.contains("range"));
}

// A digest written in the catalogue wins: the hub is not asked for one.
TEST_F(ParakeetDownload, aPinnedDigestIsUsedAndTheHubNotAsked) {
    // Chained arg calls fill the lowest marker that is left, so their order has to follow %1, %2,
    // %3.
    offer(uR"("ggml-parakeet-tdt-0.6b-v3-q8_0.bin": {"path": "%1", "byteCount": %2, "sha256": "%3",
                                                     "publishedDigest": true})"_s.arg(kParakeetQ8Path)
              .arg(q8Bytes.size())
              .arg(parakeetSha256(q8Bytes)));
    // What the hub says would refuse the file.
    hub.serveFile(kParakeetQ8Path, servedQ8, {std::nullopt, std::nullopt});
    runTask(manager->downloadParakeetModel(), kParakeetDownloadTimeout);
    EXPECT_EQ(manager->parakeetState(), State::installed());
    // No HEAD among the requests means that no digest was asked for; the GET is still needed for
    // the redirect.
    for (const LoopbackHttpServer::ReceivedRequest& request : hub.hubRequests(kParakeetQ8Path))
        EXPECT_EQ(request.method, QByteArray("GET"));
    // The receipt holds the digest in the same way whether it came from the catalogue or the hub.
    EXPECT_EQ(ParakeetInstallReceipt::read(files, folder())->files.at(0).sha256, parakeetSha256(q8Bytes));

    // A pinned digest the bytes do not have: never placed.
    offer(uR"("ggml-parakeet-tdt-0.6b-v3-q8_0.bin": {"path": "%1", "byteCount": %2, "sha256": "%3"})"_s
              .arg(kParakeetQ8Path)
              .arg(q8Bytes.size())
              .arg(parakeetSha256("another file")));
    // The file installed above has to go first, or the last check would find it. The manager is
    // then built again, because offer had built one while that folder still existed.
    QDir(folder()).removeRecursively();
    createManager();
    EXPECT_EQ(failureOf<ModelError>(manager->downloadParakeetModel()).kind(), ModelError::Kind::verificationFailed);
    EXPECT_FALSE(ParakeetModelFolders::modelFilesExist(files, folder()));
}

TEST_F(ParakeetDownload, aCatalogueThatNamesNoParakeetFileOffersNoneAndFetchesNothing) {
    // Only the f16 file is offered here, and a request for q8_0 is refused without falling back to
    // it.
    offer(uR"("ggml-parakeet-tdt-0.6b-v3.bin": {"path": "%1", "publishedDigest": true})"_s.arg(kParakeetF16Path));
    LogCapture log;
    EXPECT_EQ(failureOf<ModelError>(manager->downloadParakeetModel(VirevidModelFormat::q8_0)).kind(),
              ModelError::Kind::notOffered);
    offer(QString());
    EXPECT_EQ(failureOf<ModelError>(manager->downloadParakeetModel()).kind(), ModelError::Kind::notOffered);
    // One line for each of the two attempts, the same text for a missing format and for an empty
    // catalogue.
    EXPECT_EQ(log.lines(), (QStringList {
                               u"[ModelManager] downloadParakeetModel refused: the model server offers no Parakeet "
                               u"weight file"_s,
                               u"[ModelManager] downloadParakeetModel refused: the model server offers no Parakeet "
                               u"weight file"_s,
                           }));
    // An offer that is missing leaves the state at not installed, unlike a failed verification,
    // which shows as failed.
    EXPECT_EQ(manager->parakeetState(), State::notInstalled());
    // With nothing offered there is no artifact, so helpers that dereference it cannot be used in
    // this test.
    EXPECT_FALSE(manager->parakeetArtifact());
    EXPECT_TRUE(hub.hub.receivedRequests().isEmpty());
    EXPECT_FALSE(parakeetEntryExists(folder()));
}

TEST_F(ParakeetDownload, aDeleteRemovesTheInstalledFolderAndTheCardCanFetchItAgain) {
    runTask(manager->downloadParakeetModel(), kParakeetDownloadTimeout);
    ASSERT_EQ(manager->parakeetState(), State::installed());
    // Drops the states of the download, so the list below shows that a delete makes exactly one
    // change.
    states.clear();

    manager->deleteParakeet();
    EXPECT_EQ(manager->parakeetState(), State::notInstalled());
    EXPECT_EQ(states, (std::vector<State> {State::notInstalled()}));
    EXPECT_FALSE(parakeetEntryExists(folder()));
    EXPECT_TRUE(parakeetEntryExists(storePath())) << "only the Parakeet folder goes";
    // A second delete finds nothing and says nothing.
    LogCapture log;
    manager->deleteParakeet();
    EXPECT_TRUE(log.lines().isEmpty());

    // The same manager downloads again, so the delete left nothing in it that blocks a new
    // install.
    runTask(manager->downloadParakeetModel(), kParakeetDownloadTimeout);
    EXPECT_EQ(manager->parakeetState(), State::installed());
}

TEST_F(ParakeetDownload, aDeleteDuringTheDownloadCancelsItAndDiscardsTheKeptBytes) {
    QCoro::Task<> install = downloadHeldAtHalf();
    ASSERT_EQ(partialSize(), q8Bytes.size() / 2);

    manager->deleteParakeet();
    // The delete takes effect at once: state and target are checked before the cancelled task has
    // been run to its end.
    EXPECT_EQ(manager->parakeetState(), State::notInstalled());
    EXPECT_FALSE(manager->downloadingTarget());
    hub.content.releaseStalls();
    // The caller waiting on the download still gets the cancel as an exception, although the
    // delete itself was a success.
    EXPECT_THROW(runTask(std::move(install), kParakeetDownloadTimeout), ResumableModelDownloadError);
    // Looked at after the task has ended, so anything it wrote late would show. A plain cancel
    // keeps these bytes for a resume; a delete does not.
    EXPECT_FALSE(parakeetEntryExists(manager->parakeetArtifact()->transactionFolder()));
    EXPECT_FALSE(parakeetEntryExists(folder()));
}

TEST_F(ParakeetDownload, aDeleteWaitsForNoMeeting) {
    runTask(manager->downloadParakeetModel(), kParakeetDownloadTimeout);
    // Set after the install, so the meeting meets the delete and not the download.
    meetings.active = true;
    os.meetingCapture = true;
    LogCapture log;
    manager->deleteParakeet();
    // The delete is refused at once and not put off until the meeting ends; the state and the file
    // stay as they were.
    EXPECT_EQ(log.lines(), QStringList {u"[ModelManager] deleteParakeet blocked: meeting lifecycle in progress"_s});
    EXPECT_EQ(manager->parakeetState(), State::installed());
    EXPECT_EQ(readFileBytes(folder() + u"/ggml-parakeet-tdt-0.6b-v3-q8_0.bin"_s), q8Bytes);
}
