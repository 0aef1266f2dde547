#include "import/ImportStaging.h"

#include "core/CancelledError.h"
#include "core/Clock.h"
#include "core/FileOps.h"
#include "core/GraphemeClusters.h"
#include "core/Log.h"
#include "core/OneShotResult.h"
#include "core/ScalarCategories.h"
#include "core/PosixError.h"
#include "import/AudioImportError.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QObject>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <optional>
#include <mutex>
#include <thread>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace ImportStaging {

namespace {

constexpr qsizetype kMaxExtensionCharacters = 16;

QByteArray lastComponent(const QByteArray& path) {
    const qsizetype slash = path.lastIndexOf('/');
    return slash < 0 ? path : path.mid(slash + 1);
}

QString idText(const QUuid& id) {
    return id.toString(QUuid::WithoutBraces).toLower();
}

// Removes `path`, ignoring a failure: a clean-up never hides the error that
// led to it.
void removeQuietly(FileOps& ops, const QByteArray& path) {
    const int saved = errno;
    ops.unlink(path.constData());
    errno = saved;
}

void closeQuietly(FileOps& ops, int& fd) {
    if (fd < 0)
        return;
    const int saved = errno;
    ops.close(fd);
    errno = saved;
    fd = -1;
}

[[noreturn]] void throwPosix(int errorNumber, QStringView operation, const QByteArray& path) {
    throw PosixError(errorNumber, operation, QFile::decodeName(path));
}

// mkdir -p: an existing folder is fine; anything else in the way fails.
void createFolders(FileOps& ops, const QByteArray& folder) {
    struct stat info {};
    if (ops.stat(folder.constData(), &info) == 0) {
        if (!S_ISDIR(info.st_mode))
            throwPosix(ENOTDIR, u"mkdir", folder);
        return;
    }
    const qsizetype slash = folder.lastIndexOf('/');
    if (slash > 0)
        createFolders(ops, folder.left(slash));
    if (ops.mkdir(folder.constData(), 0755) != 0 && errno != EEXIST)
        throwPosix(errno, u"mkdir", folder);
}

ssize_t readRetrying(FileOps& ops, int fd, char* buffer, size_t size) {
    for (;;) {
        const ssize_t got = ops.read(fd, buffer, size);
        if (got >= 0 || errno != EINTR)
            return got;
    }
}

// 0, or the errno of the write that failed.
int writeAll(FileOps& ops, int fd, const char* data, size_t size) {
    while (size > 0) {
        const ssize_t put = ops.write(fd, data, size);
        if (put < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        if (put == 0)
            return EIO;
        data += put;
        size -= static_cast<size_t>(put);
    }
    return 0;
}

// The new name must survive a crash too, so the folder is synchronised.
int syncFolder(FileOps& ops, const QByteArray& folder) {
    const int fd = ops.open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
    if (fd < 0)
        return errno;
    const int result = ops.fsync(fd) == 0 ? 0 : errno;
    ops.close(fd);
    return result;
}


// The staged copy is the user's alone, as every other file of the library.
constexpr mode_t kStagedFileMode = 0600;

// Zeros of a hole, fed to the digest a chunk at a time so a stop still
// ends a long run of them.
void hashZeros(QCryptographicHash& hash, qint64 count, const std::stop_token& stop) {
    static const std::vector<char> zeros(static_cast<size_t>(kChunkBytes), 0);
    while (count > 0 && !stop.stop_requested()) {
        const qint64 piece = std::min<qint64>(count, kChunkBytes);
        hash.addData(QByteArrayView(zeros.data(), piece));
        count -= piece;
    }
}

// Walks a sparse source extent by extent with SEEK_DATA and SEEK_HOLE and
// moves the copy's offset over each hole. Where the file system cannot
// tell holes (EINVAL, EOPNOTSUPP) it stands down and the copy reads every
// byte, as for a file without holes.
class SparseCopy {
public:
    struct Step {
        // Zeros to account for before the next data; 0 when the data is here.
        qint64 holeBytes = 0;
        // Bytes of data from here to the next hole; 0 at the end of the file,
        // -1 when unknown (the walk stood down).
        qint64 dataBytes = -1;
        // The errno of a failed seek, and whether it was the copy's.
        int error = 0;
        bool onTarget = false;
    };

    SparseCopy(FileOps& ops, int source, int target, const struct stat& info)
        : m_ops(ops), m_source(source), m_target(target),
          m_active(S_ISREG(info.st_mode) && static_cast<qint64>(info.st_blocks) * 512 < info.st_size) {}

    bool active() const { return m_active; }

    // Where the copy stands at `position` (the source's and the copy's offset).
    Step next(off_t position) {
        Step step;
        if (position < m_dataEnd) {
            step.dataBytes = m_dataEnd - position;
            return step;
        }
        off_t data = m_ops.lseek(m_source, position, SEEK_DATA);
        if (data < 0 && errno == ENXIO) {
            // Only a hole is left: up to the end of the file as it is now.
            data = m_ops.lseek(m_source, 0, SEEK_END);
            if (data < 0)
                return failed(step, errno, false);
            if (data <= position) {
                step.dataBytes = 0;
                return step;
            }
            return skip(step, position, data, data);
        }
        if (data < 0) {
            if (errno == EINVAL || errno == EOPNOTSUPP || errno == ENOTSUP || errno == ENOSYS)
                return standDown(step, position);
            return failed(step, errno, false);
        }
        const off_t hole = m_ops.lseek(m_source, data, SEEK_HOLE);
        if (hole < 0)
            return failed(step, errno, false);
        if (data > position)
            return skip(step, position, data, hole);
        if (m_ops.lseek(m_source, position, SEEK_SET) < 0)
            return failed(step, errno, false);
        m_dataEnd = hole;
        step.dataBytes = hole - position;
        return step;
    }

private:
    // The hole [position, data) is left out of the copy; the data after it
    // runs to `dataEnd`.
    Step skip(Step step, off_t position, off_t data, off_t dataEnd) {
        if (m_ops.lseek(m_source, data, SEEK_SET) < 0)
            return failed(step, errno, false);
        if (m_ops.lseek(m_target, data, SEEK_SET) < 0)
            return failed(step, errno, true);
        m_dataEnd = dataEnd;
        step.holeBytes = data - position;
        return step;
    }

    Step standDown(Step step, off_t position) {
        m_active = false;
        if (m_ops.lseek(m_source, position, SEEK_SET) < 0)
            return failed(step, errno, false);
        return step;
    }

    static Step failed(Step step, int error, bool onTarget) {
        step.error = error;
        step.onTarget = onTarget;
        return step;
    }

    FileOps& m_ops;
    int m_source;
    int m_target;
    bool m_active;
    // The end of the data extent being copied.
    off_t m_dataEnd = 0;
};

} // namespace

QString keptExtension(const QByteArray& sourcePath) {
    const QByteArray name = lastComponent(sourcePath);
    const qsizetype dot = name.lastIndexOf('.');
    if (dot <= 0)
        return {};
    // Bytes that are no UTF-8 decode to U+FFFD, a symbol, so they drop the
    // extension rather than come out altered.
    const QString extension = QString::fromUtf8(name.mid(dot + 1));
    if (extension.isEmpty())
        return {};
    for (char32_t scalar : extension.toUcs4())
        if (!isLetterMarkOrNumberScalar(scalar))
            return {};
    if (graphemeClusters(extension).size() > kMaxExtensionCharacters)
        return {};
    return extension;
}

QString stagedFileName(const QUuid& transactionID, const QByteArray& sourcePath) {
    const QString extension = keptExtension(sourcePath);
    const QString base = u"audio-import-"_s + idText(transactionID);
    return extension.isEmpty() ? base : base + u'.' + extension;
}

QString partialFileName(const QUuid& transactionID) {
    return u".audio-import-"_s + idText(transactionID) + u".partial"_s;
}

StagedAudioImport stageImportedAudio(const QByteArray& sourcePath, const QString& destinationFolder,
                                     const QUuid& transactionID, FileOps& ops, const Clock& clock,
                                     std::stop_token stop) {
    const QString folderPath = QDir::cleanPath(destinationFolder);
    const QByteArray folder = QFile::encodeName(folderPath);
    createFolders(ops, folder);

    const QString stagedName = stagedFileName(transactionID, sourcePath);
    const QString stagedPath = folderPath + u'/' + stagedName;
    const QByteArray staged = QFile::encodeName(stagedPath);
    const QByteArray partial = QFile::encodeName(folderPath + u'/' + partialFileName(transactionID));

    // lstat: a link of that name, even a dangling one, is taken too.
    struct stat existing {};
    if (ops.lstat(staged.constData(), &existing) == 0)
        throw AudioImportError(AudioImportError::Kind::transactionOwnsCompletedFile);

    removeQuietly(ops, partial);
    // Private as the library's other files: a recording of a meeting or an
    // interview is nobody else's to read.
    int target = ops.open(partial.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, kStagedFileMode);
    if (target < 0)
        throw AudioImportError(AudioImportError::Kind::stagingFileNotCreated);

    // Opened without blocking, so that a FIFO cannot hang the open; a FIFO
    // or a device then never reaches the copy (one would hang it, "/dev/zero"
    // would fill the disk).
    int source = ops.open(sourcePath.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC, 0);
    if (source < 0) {
        const int error = errno;
        closeQuietly(ops, target);
        removeQuietly(ops, partial);
        throwPosix(error, u"open", sourcePath);
    }

    // Every failure from here on closes both handles, removes the partial
    // file and throws what led here.
    const auto fail = [&](std::exception_ptr error) {
        closeQuietly(ops, source);
        closeQuietly(ops, target);
        removeQuietly(ops, partial);
        std::rethrow_exception(error);
    };
    const auto failPosix = [&](int errorNumber, QStringView operation, const QByteArray& path) {
        fail(std::make_exception_ptr(PosixError(errorNumber, operation, QFile::decodeName(path))));
    };

    struct stat info {};
    if (ops.fstat(source, &info) != 0)
        failPosix(errno, u"fstat", sourcePath);
    if (!S_ISREG(info.st_mode))
        fail(std::make_exception_ptr(AudioImportError(AudioImportError::Kind::sourceNotRegularFile)));

    QCryptographicHash hash(QCryptographicHash::Sha256);
    quint64 byteCount = 0;
    std::vector<char> chunk(static_cast<size_t>(kChunkBytes));
    // A file with fewer blocks than bytes has holes; its copy keeps them
    // (skipped in the copy, hashed as the zeros they read as), so a sparse
    // source of gigabytes takes no more disk than its data.
    SparseCopy sparse(ops, source, target, info);
    bool endsInHole = false;
    for (;;) {
        if (stop.stop_requested())
            fail(std::make_exception_ptr(CancelledError()));
        std::optional<qint64> hole;
        size_t want = chunk.size();
        if (sparse.active()) {
            const SparseCopy::Step step = sparse.next(static_cast<off_t>(byteCount));
            if (step.error)
                failPosix(step.error, u"lseek", step.onTarget ? partial : sourcePath);
            hole = step.holeBytes;
            if (step.dataBytes >= 0)
                want = static_cast<size_t>(std::min<qint64>(step.dataBytes, kChunkBytes));
        }
        if (hole && *hole > 0) {
            hashZeros(hash, *hole, stop);
            if (stop.stop_requested())
                fail(std::make_exception_ptr(CancelledError()));
            byteCount += static_cast<quint64>(*hole);
            endsInHole = true;
            continue;
        }
        if (want == 0)
            break;
        const ssize_t got = readRetrying(ops, source, chunk.data(), want);
        if (got < 0)
            failPosix(errno, u"read", sourcePath);
        if (got == 0)
            break;
        if (const int error = writeAll(ops, target, chunk.data(), static_cast<size_t>(got)))
            failPosix(error, u"write", partial);
        hash.addData(QByteArrayView(chunk.data(), got));
        byteCount += static_cast<quint64>(got);
        endsInHole = false;
    }
    // A hole at the end is no write: the copy is given its length.
    if (endsInHole && ops.ftruncate(target, static_cast<off_t>(byteCount)) != 0)
        failPosix(errno, u"ftruncate", partial);

    if (ops.fsync(target) != 0)
        failPosix(errno, u"fsync", partial);
    const int sourceFd = std::exchange(source, -1);
    if (ops.close(sourceFd) != 0)
        failPosix(errno, u"close", sourcePath);
    const int targetFd = std::exchange(target, -1);
    if (ops.close(targetFd) != 0)
        failPosix(errno, u"close", partial);

    if (byteCount == 0)
        fail(std::make_exception_ptr(AudioImportError(AudioImportError::Kind::emptySource)));

    // Never over a completed file, should one have appeared since the check.
    if (ops.renameNoReplace(partial.constData(), staged.constData()) != 0)
        failPosix(errno, u"rename", staged);
    if (const int error = syncFolder(ops, folder)) {
        removeQuietly(ops, staged);
        throwPosix(error, u"fsync", folder);
    }

    StagedAudioImport result;
    result.path = stagedPath;
    result.receipt.filename = stagedName;
    result.receipt.byteCount = byteCount;
    result.receipt.sha256 = QString::fromLatin1(hash.result().toHex());
    result.receipt.stagedAt = clock.nowSeconds();
    return result;
}

} // namespace ImportStaging

struct ImportStager::Shared {
    std::shared_ptr<FileOps> ops;
    std::shared_ptr<const Clock> clock;
    mutable std::mutex lock;
    mutable std::condition_variable idle;
    int running = 0;
    // Every staging's own stop source, so the stager can stop them all.
    std::vector<std::weak_ptr<std::stop_source>> stops;
};

ImportStager::ImportStager(std::shared_ptr<FileOps> ops, std::shared_ptr<const Clock> clock)
    : m_shared(std::make_shared<Shared>()) {
    m_shared->ops = std::move(ops);
    m_shared->clock = std::move(clock);
}

ImportStager::~ImportStager() {
    std::lock_guard lock(m_shared->lock);
    for (const std::weak_ptr<std::stop_source>& weak : m_shared->stops)
        if (const std::shared_ptr<std::stop_source> source = weak.lock())
            source->request_stop();
}

int ImportStager::runningCount() const {
    std::lock_guard lock(m_shared->lock);
    return m_shared->running;
}

void ImportStager::waitUntilIdle() const {
    std::unique_lock lock(m_shared->lock);
    m_shared->idle.wait(lock, [this] { return m_shared->running == 0; });
}

QCoro::Task<StagedAudioImport> ImportStager::stage(QByteArray sourcePath, QString destinationFolder,
                                                   QUuid transactionID, std::stop_token stop) {
    // A stop that came first starts no thread: even its open could block.
    if (stop.stop_requested())
        throw CancelledError();
    auto result = std::make_shared<OneShotResult<StagedAudioImport>>();
    // The thread's own stop source: set by the caller's token or the stager.
    auto threadStop = std::make_shared<std::stop_source>();
    {
        std::lock_guard lock(m_shared->lock);
        std::erase_if(m_shared->stops, [](const auto& weak) { return weak.expired(); });
        m_shared->stops.push_back(threadStop);
        ++m_shared->running;
    }
    const auto stopNow = [result, threadStop] {
        threadStop->request_stop();
        result->fail(std::make_exception_ptr(CancelledError()));
    };
    std::stop_callback onStop(stop, stopNow);
    // The stager's destructor stops the thread; the await ends with it. Both
    // are in place before the thread starts, so no stop can slip past.
    std::stop_callback onStagerStop(threadStop->get_token(), [result] {
        result->fail(std::make_exception_ptr(CancelledError()));
    });
    std::thread([shared = m_shared, result, threadStop, sourcePath, destinationFolder, transactionID] {
        try {
            StagedAudioImport staged = ImportStaging::stageImportedAudio(
                sourcePath, destinationFolder, transactionID, *shared->ops, *shared->clock, threadStop->get_token());
            const QString path = staged.path;
            if (!result->resolve(std::move(staged))) {
                // Stopped while the copy ran on: nobody takes this file.
                shared->ops->unlink(QFile::encodeName(path).constData());
                logLine(u"[Import] staged copy removed after its import was stopped: "_s +
                        QFileInfo(path).fileName());
            }
        } catch (...) {
            result->fail(std::current_exception());
        }
        {
            std::lock_guard lock(shared->lock);
            --shared->running;
        }
        shared->idle.notify_all();
    }).detach();

    QObject anchor;
    co_return co_await result->wait(anchor);
}
