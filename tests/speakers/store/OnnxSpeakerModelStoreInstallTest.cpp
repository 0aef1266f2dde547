/*
 * Runs complete installs of a two-file model store against a loopback hub, then checks the
 * installed folder, the requests the hub received and the transfers kept for a later attempt. The
 * fixture serves both files with their digests and sizes and points the store's spec at the hub;
 * install() drives the download to its end and records progress and verify notices, with hooks
 * that let a test act midway. Most tests change what the hub publishes or how it sends a body, and
 * the last one sets a second process against the same folder to show that installs take turns.
 */
#include "speakers/store/OnnxSpeakerModelStore.h"

#include "core/Clock.h"
#include "core/LinuxFileOps.h"
#include "models/transfer/ResumableModelDownloadError.h"
#include "speakers/store/OnnxSpeakerModelError.h"
#include "support/FileLockWaits.h"
#include "support/LogCapture.h"
#include "support/LoopbackModelHub.h"
#include "support/PrintTo.h"
#include "support/RunTask.h"
#include "support/SpinUntil.h"
#include "support/TempDir.h"
#include "support/TestFiles.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QProcess>

#include <gtest/gtest.h>

#include <atomic>
#include <sys/stat.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// These two locate the files on the hub, while the two below name the same files inside the model
// folder. spec() pairs them up.
const QString kSegmentationHubPath = u"/csukuangfj/sherpa-onnx-pyannote-segmentation-3-0/resolve/main/model.onnx"_s;
const QString kEmbeddingHubPath =
    u"/csukuangfj/speaker-embedding-models/resolve/main/3dspeaker_speech_eres2net_base_sv_zh-cn_3dspeaker_16k.onnx"_s;
const QString kInstalledSegmentationPath = u"segmentation/model.onnx"_s;
const QString kInstalledEmbeddingPath = u"embedding/3dspeaker_speech_eres2net_base_sv_zh-cn_3dspeaker_16k.onnx"_s;

// Gives lower case hex, the form in which the tests publish digests and compare identities.
QString installSha256(const QByteArray& bytes) {
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

bool installEntryExists(const QString& path) {
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0;
}

// Returns the child's next line, or an empty one if nothing arrives within 60 seconds, so a stuck
// child fails a comparison instead of hanging the test. Buffered lines are looked for first,
// because waitForReadyRead waits for new data and would miss a line that has already been read in.
QByteArray installChildLine(QProcess& child) {
    if (!child.canReadLine() && !child.waitForReadyRead(60000))
        return {};
    return child.readLine().trimmed();
}

// The two speaker models on a loopback model hub: the segmentation model in
// its large-file store, the embedding model as a Xet-backed file (the same
// published SHA-256 and size, with the Xet headers beside them), and a store
// whose Application Support folder is temporary.
class OnnxSpeakerModelInstallTest : public ::testing::Test {
protected:
    void SetUp() override {
        writeFileBytes(servedSegmentation, segmentationBytes);
        writeFileBytes(servedEmbedding, embeddingBytes);
        hub.serveFile(kSegmentationHubPath, servedSegmentation,
                      LoopbackModelHub::published(installSha256(segmentationBytes), segmentationBytes.size()));
        serveXetEmbedding(LoopbackModelHub::published(installSha256(embeddingBytes), embeddingBytes.size()));
    }

    // The hub answers for the embedding model with a 302 to the content server, which holds the
    // bytes. The digest and the size travel in the X-Linked headers of that redirect, so the store
    // can learn them before it fetches the body.
    void serveXetEmbedding(const LoopbackModelHub::Published& published) {
        hub.serveFile(kEmbeddingHubPath, servedEmbedding, published, "\"xet-content\"");
        LoopbackHttpServer::Resource redirect;
        redirect.fault.status = 302;
        redirect.fault.headers.append(
            {"Location", hub.content.url(LoopbackModelHub::contentPathOf(kEmbeddingHubPath)).toEncoded()});
        // A value that is not published leaves its header out altogether. The test without a
        // digest depends on this.
        if (published.etag)
            redirect.fault.headers.append({"X-Linked-Etag", *published.etag});
        if (published.size)
            redirect.fault.headers.append({"X-Linked-Size", *published.size});
        redirect.fault.headers.append({QByteArray("X-Xet-Hash"), QByteArray(64, 'c')});
        redirect.fault.headers.append({QByteArray("X-Xet-Refresh-Route"), QByteArray("/api/models/e/xet-read-token/main")});
        hub.hub.serveResource(kEmbeddingHubPath, redirect);
    }

    // Called from the store's member initialiser, so it may use nothing but members declared
    // before the store, such as the hub.
    OnnxSpeakerModelSpec spec() const {
        return OnnxSpeakerModelSpec {
            {kInstalledSegmentationPath, hub.origin().resolved(QUrl(kSegmentationHubPath)), std::nullopt, 0},
            {kInstalledEmbeddingPath, hub.origin().resolved(QUrl(kEmbeddingHubPath)), std::nullopt, 0},
            {hub.contentOrigin()}};
    }

    // Blocks until the install ends, for at most 60 seconds, and lets its exception through to the
    // caller. Progress and notices add up over several installs in one test, as nothing clears
    // them.
    void install() {
        runTask(store.downloadAndInstall(
                    [this](qint64 received, qint64 expected) {
                        // Progress can be reported from a transfer's thread. The lock is still
                        // held when onProgress runs, so a hook must not lock progressMutex itself:
                        // std::mutex does not nest.
                        const std::lock_guard lock(progressMutex);
                        progress.emplace_back(received, expected);
                        if (onProgress)
                            onProgress(received);
                    },
                    [this] {
                        ++verifyingNotices;
                        if (onVerifying)
                            onVerifying();
                    }),
                std::chrono::seconds(60));
    }
    template <typename E>
    E installFailure() {
        // Handlers are tried in order, so the expected type comes before the broader
        // std::exception. Another error is reported and thrown on, and a successful install ends
        // in a throw as well, because there is no E to return.
        try {
            install();
        } catch (const E& error) {
            return error;
        } catch (const std::exception& error) {
            ADD_FAILURE() << "the install failed otherwise: " << error.what();
            throw;
        }
        ADD_FAILURE() << "the install succeeded";
        throw std::runtime_error("no failure");
    }

    // The transfers of the file still kept in ".downloads".
    bool transferKept(const QString& relativePath) const {
        // The identifier and the folder name derived from it have to match the store's own, or the
        // checks that nothing was kept would pass for the wrong reason. A folder that exists but
        // is empty counts as not kept.
        const QString root = store.modelsDirectory() + u"/.downloads"_s;
        const QString identifier = u"speaker-diarization-onnx-"_s + relativePath;
        const QString folder = root + u'/' + transactionPathComponent(identifier);
        return QDir(folder).exists() &&
               !QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty();
    }
    // 60,009 and 150,009 bytes, so 210,018 in all: each file is a nine-character prefix plus its
    // filler.
    qint64 total() const { return segmentationBytes.size() + embeddingBytes.size(); }

    TempDir dir;
    LoopbackModelHub hub;
    // Before the store, which keeps its own copy.
    const ResumableTransferOptions options = [this] {
        ResumableTransferOptions trusting;
        trusting.extraCertificateAuthorities = hub.certificateAuthorities();
        return trusting;
    }();
    const QByteArray segmentationBytes = QByteArray("pyannote ") + QByteArray(60'000, 's');
    const QByteArray embeddingBytes = QByteArray("eres2net ") + QByteArray(150'000, 'e');
    const QString servedSegmentation = dir.file(u"served-segmentation.onnx"_s);
    const QString servedEmbedding = dir.file(u"served-embedding.onnx"_s);
    // Has to follow the folder, the hub and the options, which its initialiser uses. The served
    // files need not exist yet, since the spec carries only their addresses; SetUp writes them.
    OnnxSpeakerModelStore store {LinuxFileOps::shared(), SystemClock::shared(), dir.file(u"support"_s), spec(),
                                 options};
    std::mutex progressMutex;
    std::vector<std::pair<qint64, qint64>> progress;
    // Both hooks are empty unless a test sets them, and install() checks for that before calling.
    std::function<void(qint64)> onProgress;
    int verifyingNotices = 0;
    std::function<void()> onVerifying;
};

} // namespace

TEST_F(OnnxSpeakerModelInstallTest, installsBothFilesCheckedAgainstWhatTheHubPublishes) {
    const LogCapture log;
    bool folderBeforeVerifying = true;
    qsizetype contentAnswersBeforeVerifying = 0;
    // Captures the state in the middle of the install, at the verify notice; the values are
    // checked once the install has ended.
    onVerifying = [&] {
        folderBeforeVerifying = installEntryExists(store.modelFolder());
        contentAnswersBeforeVerifying =
            hub.contentRequests(kSegmentationHubPath).size() + hub.contentRequests(kEmbeddingHubPath).size();
    };
    install();

    EXPECT_TRUE(store.isInstalledAndVerified());
    EXPECT_EQ(readFileBytes(store.segmentationModelPath()), segmentationBytes);
    EXPECT_EQ(readFileBytes(store.embeddingModelPath()), embeddingBytes);
    // The revision is the "main" that stands after "resolve" in both hub paths.
    EXPECT_EQ(onnxModelFolderRevision(LinuxFileOps::shared(), store.modelFolder()), u"main"_s);
    // The identity is the SHA-256 of one line per file, holding path, size and digest separated by
    // tabs and each ended by a newline. The embedding line comes first, so swapping the two lines
    // would give another identity.
    const QByteArray lines = (kInstalledEmbeddingPath + u'\t' + QString::number(embeddingBytes.size()) + u'\t' +
                              installSha256(embeddingBytes) + u'\n' + kInstalledSegmentationPath + u'\t' +
                              QString::number(segmentationBytes.size()) + u'\t' + installSha256(segmentationBytes) +
                              u'\n')
                                 .toUtf8();
    EXPECT_EQ(store.installedFilesIdentity(), installSha256(lines));

    // The verify step comes once, after both transfers and before the folder.
    EXPECT_EQ(verifyingNotices, 1);
    EXPECT_FALSE(folderBeforeVerifying);
    EXPECT_EQ(contentAnswersBeforeVerifying, 2);
    // Both published sizes make the total from the first report on.
    ASSERT_FALSE(progress.empty());
    // With these files the reports run from (0, 210018) to (210018, 210018), and the second number
    // holds still throughout.
    EXPECT_EQ(progress.front(), std::make_pair(qint64(0), total()));
    EXPECT_EQ(progress.back(), std::make_pair(total(), total()));
    for (const auto& [received, expected] : progress)
        EXPECT_EQ(expected, total());
    // Both were asked of the hub before any byte was fetched.
    EXPECT_EQ(hub.hubRequests(kEmbeddingHubPath).front().method, QByteArray("HEAD"));
    EXPECT_EQ(hub.hubRequests(kSegmentationHubPath).front().method, QByteArray("HEAD"));

    // Nothing is left to resume, and no staging folder.
    EXPECT_FALSE(transferKept(kInstalledSegmentationPath));
    EXPECT_FALSE(transferKept(kInstalledEmbeddingPath));
    EXPECT_TRUE(QDir(store.modelsDirectory())
                    .entryList({u".SpeakerDiarizationONNX-install-*"_s}, QDir::AllEntries | QDir::Hidden)
                    .isEmpty());
    const QStringList lines2 = log.linesContainingAny({u"[Diarization]"_s});
    ASSERT_EQ(lines2.size(), 1);
    EXPECT_TRUE(lines2.front().startsWith(u"[Diarization] ONNX speaker models model.onnx,3dspeaker_speech_eres2net_"
                                          "base_sv_zh-cn_3dspeaker_16k.onnx installed → "_s))
        << lines2.front().toStdString();
    // The log line shows where the model went without giving away the full path of the folder
    // above it.
    EXPECT_FALSE(lines2.front().contains(dir.path())) << lines2.front().toStdString();
    EXPECT_TRUE(lines2.front().endsWith(u"/SpeakerDiarizationONNX"_s)) << lines2.front().toStdString();
}

// Bytes the hub does not vouch for are refused; only that file is fetched
// afresh next time, the other is kept.
TEST_F(OnnxSpeakerModelInstallTest, aFileWhoseDigestDiffersIsRefusedAndFetchedAfreshNextTime) {
    struct Case {
        QString relativePath;
        QString hubPath;
        QString otherRelativePath;
        QString otherHubPath;
    };
    // The two cases mirror each other, so each file is once the refused one and once the one that
    // is kept.
    const Case cases[] = {{kInstalledSegmentationPath, kSegmentationHubPath, kInstalledEmbeddingPath, kEmbeddingHubPath},
                          {kInstalledEmbeddingPath, kEmbeddingHubPath, kInstalledSegmentationPath, kSegmentationHubPath}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.relativePath.toStdString());
        // Takes the kept transfers away along with the installed model, so the second case does
        // not resume from the first.
        QDir(dir.file(u"support"_s)).removeRecursively();
        hub.hub.serveResource(u"/reset"_s, {});
        const bool segmentation = c.relativePath == kInstalledSegmentationPath;
        const QByteArray& bytes = segmentation ? segmentationBytes : embeddingBytes;
        // Has the length of a SHA-256 in hex but does not match the file. The size stays right, so
        // the install gets as far as comparing digests.
        const LoopbackModelHub::Published wrong = LoopbackModelHub::published(QString(64, u'0'), bytes.size());
        if (segmentation)
            hub.serveFile(kSegmentationHubPath, servedSegmentation, wrong);
        else
            serveXetEmbedding(wrong);

        const OnnxSpeakerModelError error = installFailure<OnnxSpeakerModelError>();
        EXPECT_EQ(error.kind(), OnnxSpeakerModelError::Kind::fileChecksumMismatch);
        EXPECT_EQ(error.logCode(), u"file_sha256_mismatch "_s + c.relativePath);
        EXPECT_FALSE(installEntryExists(store.modelFolder()));
        EXPECT_FALSE(transferKept(c.relativePath));
        EXPECT_TRUE(transferKept(c.otherRelativePath));

        // Published right again: the refused file comes from byte 0, the
        // other is not fetched again.
        const qsizetype otherFetches = hub.contentRequests(c.otherHubPath).size();
        const qsizetype fetches = hub.contentRequests(c.hubPath).size();
        const LoopbackModelHub::Published right = LoopbackModelHub::published(installSha256(bytes), bytes.size());
        if (segmentation)
            hub.serveFile(kSegmentationHubPath, servedSegmentation, right);
        else
            serveXetEmbedding(right);
        install();
        EXPECT_TRUE(store.isInstalledAndVerified());
        const QList<LoopbackHttpServer::ReceivedRequest> asked = hub.contentRequests(c.hubPath);
        ASSERT_EQ(asked.size(), fetches + 1);
        // Without a Range header the request asks for the whole file, so none of the refused bytes
        // are built upon.
        EXPECT_FALSE(asked.back().headers.contains("range"));
        EXPECT_EQ(hub.contentRequests(c.otherHubPath).size(), otherFetches);
    }
}

TEST_F(OnnxSpeakerModelInstallTest, aHubThatPublishesNoDigestIsRefusedBeforeAnyByteIsFetched) {
    // The size is still published; the digest alone is missing.
    serveXetEmbedding(LoopbackModelHub::Published {std::nullopt, QByteArray::number(embeddingBytes.size())});
    const OnnxSpeakerModelError error = installFailure<OnnxSpeakerModelError>();
    EXPECT_EQ(error.kind(), OnnxSpeakerModelError::Kind::publishedDigestRefused);
    EXPECT_EQ(error.logCode(), u"published_digest_refused no_published_digest"_s);
    EXPECT_EQ(verifyingNotices, 0);
    // The segmentation model does have a published digest, yet it is not fetched either: both
    // files must be vouched for before the first transfer starts.
    EXPECT_TRUE(hub.contentRequests(kSegmentationHubPath).isEmpty());
    EXPECT_TRUE(hub.contentRequests(kEmbeddingHubPath).isEmpty());
    EXPECT_FALSE(store.isInstalledAndVerified());
}

TEST_F(OnnxSpeakerModelInstallTest, aCutTransferResumesFromTheBytesItKept) {
    LoopbackHttpServer::Fault cut;
    // Integer division: 150,009 / 2 gives 75,004 bytes before the connection closes.
    cut.closeAfterBodyBytes = embeddingBytes.size() / 2;
    // Applies to the next answer for this path, so the second install gets the rest of the file
    // undisturbed.
    hub.content.scriptNext(LoopbackModelHub::contentPathOf(kEmbeddingHubPath), cut);
    EXPECT_THROW(install(), ResumableModelDownloadError);
    EXPECT_EQ(verifyingNotices, 0);
    EXPECT_FALSE(installEntryExists(store.modelFolder()));
    EXPECT_TRUE(transferKept(kInstalledEmbeddingPath));

    install();
    EXPECT_TRUE(store.isInstalledAndVerified());
    const QList<LoopbackHttpServer::ReceivedRequest> asked = hub.contentRequests(kEmbeddingHubPath);
    ASSERT_EQ(asked.size(), 2);
    // The range starts at the first byte not yet held. Byte positions count from 0, so after
    // 75,004 bytes that is "bytes=75004-".
    EXPECT_EQ(asked.back().headers.value("range"), "bytes=" + QByteArray::number(embeddingBytes.size() / 2) + '-');
    // The segmentation model was complete and was not fetched again.
    EXPECT_EQ(hub.contentRequests(kSegmentationHubPath).size(), 1);
}

TEST_F(OnnxSpeakerModelInstallTest, aCancelEndsTheDownloadAndKeepsItsBytes) {
    LoopbackHttpServer::Fault stall;
    // The body stops after 50,003 of 150,009 bytes and the connection stays open, so the transfer
    // cannot finish before the cancel arrives.
    stall.stallAfterBodyBytes = embeddingBytes.size() / 3;
    hub.content.scriptNext(LoopbackModelHub::contentPathOf(kEmbeddingHubPath), stall);
    // exchange returns the earlier value, so one cancel is posted however often progress is
    // reported. It is evaluated only once the hub has seen the embedding request; otherwise an
    // early report would use up the flag.
    std::atomic<bool> cancelled = false;
    onProgress = [&](qint64) {
        // Once the embedding model's transfer has its answer, the cancel is
        // posted to the test thread, never called from the transfer's own.
        if (!hub.contentRequests(kEmbeddingHubPath).isEmpty() && !cancelled.exchange(true))
            QMetaObject::invokeMethod(QCoreApplication::instance(), [this] { store.cancelDownloads(); },
                                      Qt::QueuedConnection);
    };
    const ResumableModelDownloadError error = installFailure<ResumableModelDownloadError>();
    EXPECT_EQ(error.kind(), ResumableModelDownloadError::Kind::cancelled);
    // Lets the server's held answer go, now that the cancelled install has returned.
    hub.content.releaseStalls();
    EXPECT_EQ(verifyingNotices, 0);
    EXPECT_FALSE(installEntryExists(store.modelFolder()));
    EXPECT_TRUE(transferKept(kInstalledEmbeddingPath));
}

TEST_F(OnnxSpeakerModelInstallTest, twoProcessesInstallInTurnAndTheSecondSwapsTheFirstsFilesOut) {
    install();
    const std::optional<QString> first = store.installedFilesIdentity();
    ASSERT_TRUE(first);
    const QString segmentation = dir.file(u"second-segmentation.onnx"_s);
    const QString embedding = dir.file(u"second-embedding.onnx"_s);
    // One extra byte per file gives the second install other sizes and digests, so its identity
    // must differ from the first.
    writeFileBytes(segmentation, segmentationBytes + "2");
    writeFileBytes(embedding, embeddingBytes + "2");

    QProcess child;
    // Errors of the child go to the test's own output, while its standard output stays readable
    // here line by line.
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // The lock is taken before the child starts, so the child cannot get in first.
    store.withInstallLock([&] {
        // The child is given the same support folder as this store, so both installers compete for
        // one lock file and one model folder.
        child.start(QString::fromLocal8Bit(ONNX_SPEAKER_STORE_CHILD_PATH),
                    {u"install"_s, dir.file(u"support"_s), segmentation, embedding});
        EXPECT_TRUE(child.waitForStarted());
        // The child prints this before it asks for the lock, so the line alone does not prove that
        // it is waiting. The spin below looks for the wait itself.
        EXPECT_EQ(installChildLine(child), "waiting");
        // The second installer waits on the file lock while the first holds it.
        EXPECT_TRUE(spinUntil([&] { return waitsOnFileLock(child.processId()); }));
        EXPECT_EQ(store.installedFilesIdentity(), first);
        return true;
    });
    // Read after the hold has ended: the child cannot finish its install before that, so reading
    // inside the body would just run into the timeout.
    EXPECT_EQ(installChildLine(child), "installed");
    ASSERT_TRUE(child.waitForFinished());
    EXPECT_EQ(child.exitCode(), 0);

    EXPECT_TRUE(store.isInstalledAndVerified());
    EXPECT_NE(store.installedFilesIdentity(), first);
    EXPECT_EQ(readFileBytes(store.embeddingModelPath()), embeddingBytes + "2");
    QStringList left = QDir(store.modelsDirectory()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    // Taken out of the list before comparing, so the test holds whether or not the first install
    // left this folder behind.
    left.removeAll(u".downloads"_s);
    left.sort();
    // The lock file stays after both installs, but no staging folder and no copy of the first
    // model remain beside the new one.
    EXPECT_EQ(left, (QStringList {u".speaker-onnx-install.lock"_s, u"SpeakerDiarizationONNX"_s}));
}
