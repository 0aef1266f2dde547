/*
 * Restores a missing joint-decision network first from the bundled model and, if the model is
 * still not complete, from a downloaded archive. Both routes meet in commitJointDecisionV3, which
 * verifies a folder before it moves it into the model. The network reply and its timers live on
 * the caller's thread, while hashing, unzipping, copying and committing go to the thread pool.
 * Those jobs keep `this` or a reference to its file operations, so the object must outlive a
 * running task. The order is part of the contract: digest before unzip, verification before the
 * move, and the install lock around the commit.
 */
#include "recognition/parakeet/patch/ParakeetJointDecisionPatch.h"

#include "core/FileDescriptors.h"
#include "core/FileOps.h"
#include "core/FileTree.h"
#include "core/Log.h"
#include "core/PathParts.h"
#include "core/PosixError.h"
#include "core/StoredJson.h"
#include "core/ThreadPoolTask.h"
#include "models/ArchiveExtraction.h"
#include "models/ModelDigest.h"
#include "models/ModelInstallWork.h"
#include "models/Sha256Hex.h"
#include "models/parakeet/ParakeetError.h"
#include "models/parakeet/ParakeetInstallLock.h"
#include "models/parakeet/ParakeetModelInstall.h"
#include "models/parakeet/ParakeetModelIntegrity.h"
#include "recognition/parakeet/patch/ParakeetPatchDownloadError.h"

#include <QByteArray>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslConfiguration>
#include <QTimer>
#include <QUuid>
#include <QCoro/QCoroSignal>

#include <cerrno>
#include <chrono>
#include <memory>
#include <fcntl.h>
#include <sys/stat.h>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr QStringView kParakeetJointDecisionPatchTag = u"ParakeetContext";
constexpr int kHttpOk = 200;
// A server that stops sending ends the request after this long without a
// byte; one that trickles ends it at the overall limit. The archive is about
// 11 MB.
constexpr std::chrono::seconds kIdleTimeout{60};
// For 11 MB in 900 s the connection must average about 12 kB a second; a slower one is cut off
// even if it never goes idle.
constexpr std::chrono::minutes kRequestTimeout{15};
// 1 MiB is both the limit of the reply's read buffer and the size of a single read.
constexpr qint64 kChunkBytes = 1048576;

// The Core ML layout this patch repairs: what a load needs besides the
// joint-decision network, and the parts of each compiled network.
constexpr QStringView kCoreMLRequiredEntries[] = {u"Preprocessor.mlmodelc", u"Encoder.mlmodelc",
                                                  u"Decoder.mlmodelc", u"parakeet_vocab.json"};
constexpr QStringView kCoreMLNetworkFiles[] = {u"model.mil", u"coremldata.bin", u"weights/weight.bin"};

// Tests existence alone, so an empty or damaged file still counts as present; the first missing
// entry ends the search.
bool coreMLFilesExist(FileOps& files, const QString& folder) {
    for (QStringView entry : kCoreMLRequiredEntries) {
        if (!ParakeetModelFolders::pathExists(files, folder + u'/' + entry.toString()))
            return false;
    }
    return true;
}

// Each part of the compiled network exists, is regular, is not empty and
// reads at head and tail.
bool coreMLNetworkIsComplete(FileOps& files, const QString& network) {
    for (QStringView file : kCoreMLNetworkFiles) {
        const QString path = network + u'/' + file.toString();
        ModelFileStat info;
        // The order matters: `info` is looked at only once the stat has succeeded, and the probe
        // is then given a size that is known not to be 0.
        if (fileStatAtPath(files, path, info) != 0 || !info.isRegularFile || info.size == 0 ||
            probeFileReadable(files, path, info.size) != 0)
            return false;
    }
    return true;
}

// The program's own errors carry a text meant for users, found here by their dynamic type; other
// exceptions have just what(), whose bytes are read in the local encoding.
QString describe(const std::exception& error) {
    if (const auto* ours = dynamic_cast<const Error*>(&error))
        return ours->userText();
    return QString::fromLocal8Bit(error.what());
}

// createFolderWithParents hands the error number back as its result, so it is thrown from there
// and not from errno.
void createFolders(FileOps& files, const QString& folder) {
    if (const int error = createFolderWithParents(files, folder); error != 0)
        throw PosixError(error, u"mkdir", folder);
}



// Removes the patch's own folder, with the download and whatever unzip
// wrote, when the patch ends, however it ends.
class PatchFolderRemoval {
public:
    PatchFolderRemoval(FileOps& files, QString folder) : m_files(files), m_folder(std::move(folder)) {}
    ~PatchFolderRemoval() { removeNow(); }
    PatchFolderRemoval(const PatchFolderRemoval&) = delete;
    PatchFolderRemoval& operator=(const PatchFolderRemoval&) = delete;

    // The member is emptied before the tree is removed, so a second call finds nothing to do.
    // After the explicit call at the end of a successful patch, the destructor is such a second
    // call.
    void removeNow() {
        if (!m_folder.isEmpty())
            removeFileTree(m_files, std::exchange(m_folder, QString()));
    }

private:
    FileOps& m_files;
    QString m_folder;
};

QNetworkRequest patchRequest(const QUrl& url, const QList<QSslCertificate>& extraAuthorities) {
    QNetworkRequest request(url);
    // Qt refuses a redirect from https to http itself.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    // Qt takes the limit in milliseconds: 60 s becomes 60000.
    request.setTransferTimeout(static_cast<int>(std::chrono::milliseconds(kIdleTimeout).count()));
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    // Without it Qt asks for gzip and unpacks it unseen; the digest is the
    // archive's as the server stores it.
    request.setRawHeader("Accept-Encoding", "identity");
    // Works on a copy of the default configuration, so the extra authorities are added to the
    // usual ones and apply to this request alone.
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    if (!extraAuthorities.isEmpty())
        tls.addCaCertificates(extraAuthorities);
    request.setSslConfiguration(tls);
    return request;
}

// Released from the event loop: the reply (and its manager) may be the
// sender of the signal the fetch resumed from.
struct LaterDeleter {
    void operator()(QObject* object) const {
        if (object)
            object->deleteLater();
    }
};

struct ReplyDeleter {
    // The handlers point into the fetch's frame, which is gone once the
    // reply is released.
    void operator()(QNetworkReply* reply) const {
        if (!reply)
            return;
        // Must come before abort(), which emits finished and would otherwise run handlers that
        // refer to locals of the fetch.
        QObject::disconnect(reply, nullptr, nullptr, nullptr);
        if (reply->isRunning())
            reply->abort();
        reply->deleteLater();
    }
};

} // namespace

ParakeetJointDecisionPatch::ParakeetJointDecisionPatch(Services services) : m_services(std::move(services)) {}

// False also when the network is there but another required entry, such as parakeet_vocab.json, is
// not. Nothing is opened or hashed here.
bool ParakeetJointDecisionPatch::jointDecisionV3Present() const {
    FileOps& files = m_services.files;
    const ParakeetModelFolders& folders = m_services.folders;
    return coreMLFilesExist(files, folders.modelDirectory())
        && ParakeetModelFolders::pathExists(files, folders.jointDecisionDirectory());
}

// Does not test first whether the network is already in place: a call goes straight to the
// install, which replaces what it finds.
QCoro::Task<void> ParakeetJointDecisionPatch::ensureJointDecisionV3() {
    FileOps& files = m_services.files;
    const std::optional<ParakeetModelManifest> manifest = m_services.manifest;
    const std::optional<QString>& bundled = m_services.folders.bundledModel;
    if (bundled) {
        const QString source = *bundled + u'/' + ParakeetModelFolders::kJointDecisionFolderName.toString();
        if (ParakeetModelFolders::pathExists(files, source)) {
            // A failed copy is logged and not passed on, because the download can still succeed.
            // The download runs outside this try, so its errors do reach the caller.
            try {
                auto job = [this, source, manifest] {
                    const QString modelFolder = m_services.folders.modelDirectory();
                    // For a model folder T/parakeet-tdt-0.6b-v3 the lock is taken on T, the same
                    // folder the download route locks, so the two kinds of install exclude each
                    // other.
                    withParakeetInstallLock(m_services.files, PathParts::parentFolder(modelFolder), [&] {
                        installJointDecisionV3FromBundle(modelFolder, source, manifest);
                    });
                };
                co_await runOnThreadPool(std::move(job));
            } catch (const std::exception& error) {
                logLine(kParakeetJointDecisionPatchTag, u"Bundle copy of JointDecisionv3 failed ("_s + describe(error)
                                  + u") — falling back to CDN patch"_s);
            }
            // The outcome is judged by what is on disk, not by the lack of an exception; if a
            // required entry is absent, control goes on to the download.
            if (jointDecisionV3Present()) {
                logLine(kParakeetJointDecisionPatchTag, u"JointDecisionv3 restored from app bundle ✓");
                co_return;
            }
        }
    }
    co_await downloadJointV3Patch(manifest);
}

QCoro::Task<void> ParakeetJointDecisionPatch::downloadJointV3Patch(std::optional<ParakeetModelManifest> manifest) {
    FileOps& files = m_services.files;
    const ParakeetModelFolders& folders = m_services.folders;
    // The server and the digest are release data: without both nothing is
    // fetched, since an archive that cannot be checked must not be unpacked.
    if (!m_services.catalogue)
        throw ParakeetError::patchFailed(u"no model server is configured"_s);
    const ModelServerCatalogue& catalogue = *m_services.catalogue;
    const ModelServerArchive& archive = catalogue.parakeetJointDecisionPatch;
    const std::optional<ModelDigest> expectedDigest = archive.digest();
    if (!expectedDigest)
        throw ParakeetError::patchFailed(u"the model server pins no digest for the patch archive"_s);
    const QUrl url = catalogue.url(archive);
    // This covers the first address; the redirect policy set in patchRequest covers those that
    // follow.
    if (url.scheme().compare(u"https"_s, Qt::CaseInsensitive) != 0)
        throw ParakeetError::patchFailed(u"the model server is not reached over HTTPS"_s);

    logLine(kParakeetJointDecisionPatchTag, u"JointDecisionv3.mlmodelc missing — downloading 11MB patch from CDN...");

    // The download already goes into the folder the archive is unpacked in,
    // beside the resolved model folder, private to the user.
    createFolders(files, folders.toolkitModelsDirectory);
    // If the model folder is a link to /big/model, the patch folder is made in /big, not beside
    // the link, which may be on another volume where a rename could not reach the target.
    const QString resolvedModelFolder = resolvedSymlinkTarget(files, folders.modelDirectory());
    const QString patchFolder = PathParts::parentFolder(resolvedModelFolder) + u'/' + kPatchFolderPrefix.toString()
        + StoredJson::uuidText(QUuid::createUuid());
    // mkdir fails when the name exists, so success proves the folder is new. The removal guard is
    // created after that, and so cannot delete a folder this run did not make.
    if (files.mkdir(QFile::encodeName(patchFolder).constData(), 0700) != 0)
        throw PosixError(errno, u"mkdir", patchFolder);
    PatchFolderRemoval removal(files, patchFolder);

    const QString downloaded = patchFolder + u'/' + kDownloadedFileName.toString();
    co_await fetchToFile(url, downloaded);

    const DigestAlgorithm algorithm = expectedDigest->algorithm;
    // The job owns copies of the path and algorithm; hashing the whole file on the caller's thread
    // would hold up its event loop.
    auto hashJob = [&files, downloaded, algorithm] { return fileDigestHex(files, downloaded, algorithm); };
    const QString digest = co_await runOnThreadPool(std::move(hashJob));
    // The comparison is exact, letter case included, so both sides must be written in the same
    // case.
    if (digest != expectedDigest->hex)
        throw ParakeetError::patchFailed(u"checksum mismatch"_s);

    // A separate empty folder keeps archive entries from colliding with the archive file itself.
    const QString unpackFolder = patchFolder + u'/' + kUnpackFolderName.toString();
    if (files.mkdir(QFile::encodeName(unpackFolder).constData(), 0700) != 0)
        throw PosixError(errno, u"mkdir", unpackFolder);
    co_await unzipArchive(downloaded, unpackFolder);

    auto installJob = [this, unpackFolder, manifest] {
        // The lock is held for the commit alone; taking it before the fetch could block other
        // installs for as long as the download lasts.
        withParakeetInstallLock(m_services.files, m_services.folders.toolkitModelsDirectory,
                                [&] { installExtractedJointDecisionV3(unpackFolder, manifest); });
    };
    co_await runOnThreadPool(std::move(installJob));
    // The network has been moved out by now, so what goes is the archive and anything else
    // unpacked with it.
    removal.removeNow();

    // The commit creates a missing model folder, which would then hold the network and nothing
    // else; this test also needs the other required entries and throws in that case.
    if (!jointDecisionV3Present())
        throw ParakeetError::patchFailed(u"JointDecisionv3.mlmodelc still missing after extraction"_s);
    logLine(kParakeetJointDecisionPatchTag, u"JointDecisionv3 patch installed ✓");
}

void ParakeetJointDecisionPatch::installJointDecisionV3FromBundle(
    const QString& modelFolder, const QString& sourceFolder, const std::optional<ParakeetModelManifest>& manifest) {
    FileOps& files = m_services.files;
    const QString resolved = resolvedSymlinkTarget(files, modelFolder);
    const QString parent = PathParts::parentFolder(resolved);
    // The prefix matches the staging folder of any run, so this relies on the caller's lock:
    // without it, a copy in progress elsewhere would be deleted. It also has to run before this
    // call creates its own staging folder.
    removeStaleJointDecisionV3Staging(parent);
    const QString staging = parent + u'/' + kStagingPrefix.toString() + StoredJson::uuidText(QUuid::createUuid());
    try {
        // The commit moves its source away, so it is given a copy and the bundled model stays
        // whole.
        copyModelFolder(files, sourceFolder, staging);
        commitJointDecisionV3(staging, modelFolder, manifest);
    } catch (...) {
        // Covers a half-finished copy as well as a failed verification or move; the original
        // exception is then passed on unchanged.
        removeFileTree(files, staging);
        throw;
    }
}

void ParakeetJointDecisionPatch::installExtractedJointDecisionV3(
    const QString& unpackFolder, const std::optional<ParakeetModelManifest>& manifest) {
    // The network must lie at the top level of the unpacked tree; if it does not, verification
    // fails. Cleaning up is left to the guard in downloadJointV3Patch.
    commitJointDecisionV3(unpackFolder + u'/' + ParakeetModelFolders::kJointDecisionFolderName.toString(),
                          m_services.folders.modelDirectory(), manifest);
}

void ParakeetJointDecisionPatch::commitJointDecisionV3(const QString& sourceFolder, const QString& modelFolder,
                                                       const std::optional<ParakeetModelManifest>& manifest) {
    FileOps& files = m_services.files;
    const QString folderName = ParakeetModelFolders::kJointDecisionFolderName.toString();
    std::vector<ParakeetModelManifest::Entry> entries;
    if (manifest)
        entries = manifestEntriesUnderFolder(folderName, manifest->files);
    // No manifest and a manifest that lists nothing below this folder end the same way, in the
    // structural check. Either check runs before the model folder is touched, so a bad source
    // leaves the installed model as it was.
    if (!entries.empty()) {
        const std::vector<ParakeetIntegrityIssue> issues =
            verifyModelFiles(files, sourceFolder, entries, QString(), ModelIntegrityCheckMode::fullHash, false);
        if (!issues.empty()) {
            ParakeetIntegrityIssue issue = issues.front();
            // The check reports paths relative to the network, so model.mil becomes
            // JointDecisionv3.mlmodelc/model.mil, as seen from the model folder. Only the first
            // issue is reported.
            issue.path = folderName + u'/' + issue.path;
            throw ParakeetModelInstallError::stagedCopyFailedVerification(issue);
        }
    } else if (!coreMLNetworkIsComplete(files, sourceFolder)) {
        throw ParakeetModelInstallError::stagedCopyIncomplete();
    }

    const QString resolvedModelFolder = resolvedSymlinkTarget(files, modelFolder);
    createFolders(files, resolvedModelFolder);
    // Resolved once more because the network's own path may be a link; the move then goes to the
    // place it points to.
    const QString target = resolvedSymlinkTarget(files, resolvedModelFolder + u'/' + folderName);
    commitStagedDirectory(files, sourceFolder, target);
}

void ParakeetJointDecisionPatch::removeStaleJointDecisionV3Staging(const QString& folder) {
    FileOps& files = m_services.files;
    // Names are compared as the raw bytes the file system gives, so the prefix is encoded the same
    // way first.
    const QByteArray prefix = QFile::encodeName(kStagingPrefix.toString());
    const std::optional<std::vector<QByteArray>> names = listFolderNames(files, folder);
    if (!names)
        return;
    for (const QByteArray& name : *names) {
        if (name.startsWith(prefix))
            removeFileTree(files, folder + u'/' + QFile::decodeName(name));
    }
}

QCoro::Task<void> ParakeetJointDecisionPatch::unzipArchive(const QString& archive, const QString& destination) {
    FileOps& files = m_services.files;
    // Both parameters are references to the caller's strings, so the job takes copies to use on
    // the other thread.
    auto job = [&files, archive, destination] { return runUnzipForExitStatus(files, archive, destination); };
    const int status = co_await runOnThreadPool(std::move(job));
    if (status != 0)
        throw ParakeetError::patchFailed(u"unzip exit "_s + QString::number(status));
}

QString ParakeetJointDecisionPatch::hexDigest(QByteArrayView digest) { return sha256Hex(digest.toByteArray()); }

// Takes its arguments by value, because the coroutine's frame still needs them after it has been
// suspended.
QCoro::Task<void> ParakeetJointDecisionPatch::fetchToFile(QUrl url, QString path) {
    FileOps& files = m_services.files;
    // O_EXCL makes the open fail if anything already has this name, so the bytes hashed later come
    // from this fetch and are not mixed with older content.
    FileOpsDescriptor out{files, files.open(QFile::encodeName(path).constData(),
                                     O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600)};
    if (out.fd < 0)
        throw PosixError(errno, u"open", path);

    const QNetworkRequest request = patchRequest(url, m_services.extraCertificateAuthorities);
    const std::unique_ptr<QNetworkAccessManager, LaterDeleter> network(new QNetworkAccessManager);
    // Declared after the manager and therefore released first: the reply is disconnected and
    // stopped before the manager is given up.
    const std::unique_ptr<QNetworkReply, ReplyDeleter> reply(network->get(request));
    QNetworkReply* raw = reply.get();
    // Keeps a fast server from filling memory. In return the reply has to be read continually, or
    // the transfer stalls once the buffer is full.
    raw->setReadBufferSize(kChunkBytes);

    int writeError = 0;
    bool timedOut = false;
    const int fd = out.fd;
    // Only the final answer's body is the archive; a redirect's or an error
    // page's bytes are drained and dropped.
    auto drain = [raw, &files, fd, &writeError] {
        const QVariant status = raw->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        for (;;) {
            const QByteArray chunk = raw->read(kChunkBytes);
            if (chunk.isEmpty())
                return;
            // Unwanted bytes are still read before being dropped; left in the bounded buffer, they
            // could keep the reply from finishing.
            if (writeError != 0 || !status.isValid() || status.toInt() != kHttpOk)
                continue;
            try {
                writeFully(files, fd, chunk.constData(), chunk.size(), {});
            } catch (const PosixError& error) {
                // An exception must not escape into Qt's signal delivery, so the error number is
                // kept and thrown after the wait. It is stored before abort(), which emits
                // finished and can resume the waiting code at once.
                writeError = error.errorNumber();
                raw->abort();
                return;
            }
        }
    };
    QObject::connect(raw, &QNetworkReply::readyRead, raw, drain);
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, raw, [raw, &timedOut] {
        // Set before abort() for the same reason as writeError: the code after the wait reads it.
        timedOut = true;
        raw->abort();
    });
    deadline.start(kRequestTimeout);
    co_await qCoro(raw, &QNetworkReply::finished);
    deadline.stop();
    // Bytes can still be buffered when finished arrives; without this last pass the end of the
    // archive could be lost.
    if (writeError == 0)
        drain();

    // Tested first, since the abort() after a failed write leaves a cancelled operation behind,
    // which would be reported as a time-out below.
    if (writeError != 0)
        throw PosixError(writeError, u"write", path);
    const QNetworkReply::NetworkError error = raw->error();
    // Precedes the status test because a refused redirect can carry a status such as 302 and would
    // be reported as a bad server response.
    if (error == QNetworkReply::InsecureRedirectError || error == QNetworkReply::TooManyRedirectsError)
        throw ParakeetPatchDownloadError::network(raw->errorString());
    const QVariant status = raw->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // Comes before the general errors: Qt also sets an error for a 404, and the status says more.
    // A 200 cut off midway passes this test and is caught by the next ones.
    if (status.isValid() && status.toInt() != kHttpOk)
        throw ParakeetPatchDownloadError::badServerResponse(status.toInt());
    // Qt reports both time-outs as a cancelled operation.
    if (timedOut || error == QNetworkReply::OperationCanceledError || error == QNetworkReply::TimeoutError)
        throw ParakeetPatchDownloadError::timedOut();
    if (error != QNetworkReply::NoError)
        throw ParakeetPatchDownloadError::network(raw->errorString());
    if (!status.isValid())
        throw ParakeetPatchDownloadError::badServerResponse(0);

    // Some write failures show up only when data is flushed or the file is closed, so both results
    // are checked before the file counts as downloaded.
    if (files.fsync(out.fd) != 0)
        throw PosixError(errno, u"fsync", path);
    if (files.close(out.release()) != 0)
        throw PosixError(errno, u"close", path);
}
