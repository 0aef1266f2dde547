#include "models/ArchiveExtraction.h"

#include "core/FileOps.h"
#include "core/FileTree.h"
#include "core/Log.h"
#include "core/PosixError.h"
#include "core/Redaction.h"
#include "models/ModelCatalogue.h"
#include "models/ModelDiskCapacity.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QFile>
#include <QString>
#include <QUtf8StringView>
#include <QtEndian>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <vector>
#include <fcntl.h>
#include <signal.h>
#include <ftw.h>
#include <poll.h>
#include <sys/resource.h>
#include <time.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr quint32 kEndSignature = 0x06054b50;
constexpr quint32 kZip64EndSignature = 0x06064b50;
constexpr quint32 kZip64LocatorSignature = 0x07064b50;
constexpr quint32 kCentralHeaderSignature = 0x02014b50;
constexpr qint64 kEndRecordBytes = 22;
constexpr qint64 kMaxCommentBytes = 65'535;
constexpr qint64 kZip64LocatorBytes = 20;
constexpr qint64 kZip64EndRecordBytes = 56;
constexpr qint64 kCentralHeaderBytes = 46;
constexpr qint64 kLocalHeaderBytes = 30;
constexpr quint16 kZip64ExtraId = 0x0001;
constexpr quint16 kUnicodePathExtraId = 0x7075;
constexpr quint16 kEncryptedFlag = 0x0001;
constexpr quint64 kSaturated16 = 0xFFFF;
constexpr quint64 kSaturated32 = 0xFFFFFFFF;
// The archive's own Unix file types, whatever the host's values.
constexpr quint32 kUnixTypeMask = 0170000;
constexpr quint32 kUnixRegular = 0100000;
constexpr quint32 kUnixFolder = 0040000;
constexpr qsizetype kKeptOutputBytes = 4096;
constexpr const char* kUnzipPath = "/usr/bin/unzip";
constexpr qsizetype kLoggedOutputCharacters = 200;
constexpr QStringView kArchiveExtractionTag = u"ArchiveExtraction";

ModelError damagedArchive() { return ModelError::extractionFailed(u"the archive is damaged"_s); }
ModelError linkOrSpecialFile() { return ModelError::extractionFailed(u"the archive holds a link or special file"_s); }

quint64 le16(QByteArrayView bytes, qsizetype at) { return qFromLittleEndian<quint16>(bytes.data() + at); }
quint64 le32(QByteArrayView bytes, qsizetype at) { return qFromLittleEndian<quint32>(bytes.data() + at); }
quint64 le64(QByteArrayView bytes, qsizetype at) { return qFromLittleEndian<quint64>(bytes.data() + at); }

// The archive, open for positioned reads (lseek, then FileOps::read so that
// tests can fail the read); closed on every exit path.
class ArchiveFile {
public:
    ArchiveFile(FileOps& files, const QString& path) : m_files(files), m_path(path) {
        m_fd = files.open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC, 0);
        if (m_fd < 0)
            throw PosixError(errno, u"open", path);
        struct stat info {};
        if (files.fstat(m_fd, &info) != 0) {
            const int error = errno;
            files.close(m_fd);
            throw PosixError(error, u"fstat", path);
        }
        m_size = info.st_size;
    }
    ~ArchiveFile() { m_files.close(m_fd); }
    ArchiveFile(const ArchiveFile&) = delete;
    ArchiveFile& operator=(const ArchiveFile&) = delete;

    qint64 size() const { return m_size; }

    // Exactly `count` bytes at `offset`; a range outside the file is a damaged archive.
    QByteArray read(quint64 offset, quint64 count) {
        if (offset > quint64(m_size) || count > quint64(m_size) - offset)
            throw damagedArchive();
        if (::lseek(m_fd, off_t(offset), SEEK_SET) < 0)
            throw PosixError(errno, u"lseek", m_path);
        QByteArray bytes;
        if (const int error = readUpTo(m_files, m_fd, off_t(count), bytes); error != 0)
            throw PosixError(error, u"read", m_path);
        if (quint64(bytes.size()) != count)
            throw damagedArchive();
        return bytes;
    }

private:
    FileOps& m_files;
    QString m_path;
    int m_fd = -1;
    qint64 m_size = 0;
};

struct CentralDirectory {
    quint64 offset = 0;
    quint64 entryCount = 0;
    // Where the directory ends: the ZIP64 end record or the classic one.
    quint64 end = 0;
};

// A classic field saturated to `saturated` takes the ZIP64 value; any other
// must agree with it, since readers differ on which of two disagreeing
// records wins and the check must read the directory unzip reads.
void mergeZip64(quint64& classic, quint64 saturated, quint64 zip64) {
    if (classic == saturated)
        classic = zip64;
    else if (classic != zip64)
        throw damagedArchive();
}

CentralDirectory findCentralDirectory(ArchiveFile& file) {
    const qint64 tailBytes = std::min(file.size(), kMaxCommentBytes + kEndRecordBytes);
    const quint64 tailStart = quint64(file.size() - tailBytes);
    const QByteArray tail = file.read(tailStart, quint64(tailBytes));
    // The signature nearest the end, as Info-ZIP finds it, even where too few
    // bytes follow it: any other choice could read a different directory.
    qsizetype at = tail.size() - 4;
    while (at >= 0 && le32(tail, at) != kEndSignature)
        --at;
    if (at < 0 || tail.size() - at < kEndRecordBytes || le16(tail, at + 20) != quint64(tail.size() - at - kEndRecordBytes))
        throw damagedArchive();
    const quint64 endOffset = tailStart + quint64(at);

    quint64 disk = le16(tail, at + 4);
    quint64 directoryDisk = le16(tail, at + 6);
    quint64 entriesOnDisk = le16(tail, at + 8);
    quint64 entryCount = le16(tail, at + 10);
    quint64 size = le32(tail, at + 12);
    quint64 offset = le32(tail, at + 16);
    quint64 directoryEnd = endOffset;

    const QByteArray locator = endOffset >= quint64(kZip64LocatorBytes)
        ? file.read(endOffset - kZip64LocatorBytes, kZip64LocatorBytes)
        : QByteArray();
    if (!locator.isEmpty() && le32(locator, 0) == kZip64LocatorSignature) {
        const quint64 recordOffset = le64(locator, 8);
        const QByteArray record = file.read(recordOffset, kZip64EndRecordBytes);
        // The record runs up to its locator, as zip writes it.
        if (le32(record, 0) != kZip64EndSignature || le64(record, 4) > endOffset
            || recordOffset + 12 + le64(record, 4) != endOffset - kZip64LocatorBytes)
            throw damagedArchive();
        mergeZip64(disk, kSaturated16, le32(record, 16));
        mergeZip64(directoryDisk, kSaturated16, le32(record, 20));
        mergeZip64(entriesOnDisk, kSaturated16, le64(record, 24));
        mergeZip64(entryCount, kSaturated16, le64(record, 32));
        mergeZip64(size, kSaturated32, le64(record, 40));
        mergeZip64(offset, kSaturated32, le64(record, 48));
        directoryEnd = recordOffset;
    } else if (disk == kSaturated16 || directoryDisk == kSaturated16 || entriesOnDisk == kSaturated16
               || entryCount == kSaturated16 || size == kSaturated32 || offset == kSaturated32) {
        throw damagedArchive();
    }
    // One disk, and the directory right before its end record: unzip looks
    // for a directory misplaced by prepended bytes elsewhere, and with no gap
    // there is nowhere else to look.
    if (disk != 0 || directoryDisk != 0 || entriesOnDisk != entryCount || offset > directoryEnd
        || size != directoryEnd - offset)
        throw damagedArchive();
    return {offset, entryCount, directoryEnd};
}

// Only the ASCII meaning of '/', '\\', '.' and NUL matters here, so CP437 and
// UTF-8 names are read alike.
void checkEntryName(QByteArrayView name) {
    if (name.isEmpty() || name.contains('\0'))
        throw ModelError::extractionFailed(u"the archive holds an entry with an unusable name"_s);
    const auto isAsciiLetter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    bool outside = name.front() == '/' || name.front() == '\\'
        || (name.size() >= 2 && name[1] == ':' && isAsciiLetter(name[0]));
    qsizetype componentStart = 0;
    for (qsizetype i = 0; i <= name.size() && !outside; ++i) {
        if (i == name.size() || name[i] == '/' || name[i] == '\\') {
            outside = name.sliced(componentStart, i - componentStart) == "..";
            componentStart = i + 1;
        }
    }
    if (outside)
        throw ModelError::extractionFailed(u"the archive holds an entry outside its folder"_s);
}

struct ExtraFields {
    std::optional<QByteArrayView> zip64;
    // Info-ZIP unpacks under the Unicode path field's name, not the header's.
    std::vector<QByteArrayView> unicodePaths;
};

ExtraFields readExtraFields(QByteArrayView extra) {
    ExtraFields fields;
    qsizetype at = 0;
    while (at < extra.size()) {
        if (extra.size() - at < 4)
            throw damagedArchive();
        const quint64 id = le16(extra, at);
        const qsizetype size = qsizetype(le16(extra, at + 2));
        if (size > extra.size() - at - 4)
            throw damagedArchive();
        const QByteArrayView data = extra.sliced(at + 4, size);
        if (id == kZip64ExtraId && !fields.zip64)
            fields.zip64 = data;
        if (id == kUnicodePathExtraId) {
            // A version byte and the CRC-32 of the header's name come first.
            if (data.size() < 5)
                throw damagedArchive();
            fields.unicodePaths.push_back(data.sliced(5));
        }
        at += 4 + size;
    }
    return fields;
}

// The entry's declared unpacked size.
quint64 checkEntry(QByteArrayView header, QByteArrayView name, QByteArrayView extra, quint64 directoryOffset) {
    const ExtraFields fields = readExtraFields(extra);
    quint64 uncompressed = le32(header, 24);
    quint64 compressed = le32(header, 20);
    quint64 localOffset = le32(header, 42);
    quint64 disk = le16(header, 34);
    // The ZIP64 field holds, in this order, only the values saturated here.
    qsizetype zip64At = 0;
    const auto takeZip64 = [&](quint64& value, quint64 saturated, qsizetype width) {
        if (value != saturated)
            return;
        if (!fields.zip64 || fields.zip64->size() - zip64At < width)
            throw damagedArchive();
        value = width == 8 ? le64(*fields.zip64, zip64At) : le32(*fields.zip64, zip64At);
        zip64At += width;
    };
    takeZip64(uncompressed, kSaturated32, 8);
    takeZip64(compressed, kSaturated32, 8);
    takeZip64(localOffset, kSaturated32, 8);
    takeZip64(disk, kSaturated16, 4);
    if (disk != 0 || localOffset > directoryOffset || directoryOffset - localOffset < quint64(kLocalHeaderBytes)
        || compressed > directoryOffset - localOffset - kLocalHeaderBytes)
        throw damagedArchive();

    checkEntryName(name);
    for (const QByteArrayView path : fields.unicodePaths)
        checkEntryName(path);
    // Info-ZIP takes the Unix mode from the high half of the external
    // attributes for Unix, VMS, Atari, BeOS and AtheOS entries, and even for
    // FAT ones whose low half agrees, and makes links for all of them: the
    // type is checked whatever host made the entry.
    const quint32 type = quint32(le32(header, 38) >> 16) & kUnixTypeMask;
    if (type != 0 && type != kUnixRegular && type != kUnixFolder)
        throw linkOrSpecialFile();
    // unzip would stop to ask for a password on the terminal.
    if (le16(header, 8) & kEncryptedFlag)
        throw ModelError::extractionFailed(u"the archive holds an encrypted entry"_s);
    return uncompressed;
}

// A descriptor closed when it goes out of scope, unless released.
class Descriptor {
public:
    explicit Descriptor(int fd = -1) : m_fd(fd) {}
    ~Descriptor() { reset(); }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return m_fd; }
    void reset() {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }

private:
    int m_fd;
};

// Info-ZIP takes default options from these; one could turn on "-:" and let
// "../" through, or junk the folders.
bool isUnzipOptionVariable(const char* entry) {
    return std::strncmp(entry, "UNZIP=", 6) == 0 || std::strncmp(entry, "UNZIPOPT=", 9) == 0;
}

struct UnzipRun {
    int status = 0;
    QByteArray keptOutput;
    // Stopped by the watch: the files written outgrew what the archive declares.
    bool overran = false;
    // What the destination held before unzip ran.
    quint64 bytesBefore = 0;
};

// The bytes of the regular files under `folder` (lstat sizes, links not
// followed); what cannot be read counts as nothing.
thread_local quint64 t_treeBytes = 0;
thread_local quint64 t_largestFile = 0;
quint64 writtenBytes(const QByteArray& folder, quint64* largestFile = nullptr) {
    t_treeBytes = 0;
    t_largestFile = 0;
    ::nftw(folder.constData(), [](const char*, const struct stat* info, int type, struct FTW*) {
        if (type == FTW_F && S_ISREG(info->st_mode)) {
            t_treeBytes += quint64(info->st_size);
            t_largestFile = std::max(t_largestFile, quint64(info->st_size));
        }
        return 0;
    }, 16, FTW_PHYS);
    if (largestFile)
        *largestFile = t_largestFile;
    return t_treeBytes;
}

constexpr int kWatchIntervalMilliseconds = 200;

UnzipRun runUnzipTool(const QString& archive, const QString& destination, const ZipArchiveSizes& sizes) {
    UnzipRun run;
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0)
        throw PosixError(errno, u"pipe2", QString());
    Descriptor readEnd(pipeFds[0]);
    Descriptor writeEnd(pipeFds[1]);
    // Tells the parent why the program could not start; closed by a
    // successful exec.
    int launchFds[2];
    if (::pipe2(launchFds, O_CLOEXEC) != 0)
        throw PosixError(errno, u"pipe2", QString());
    Descriptor launchRead(launchFds[0]);
    Descriptor launchWrite(launchFds[1]);

    const QByteArray archiveBytes = QFile::encodeName(archive);
    const QByteArray destinationBytes = QFile::encodeName(destination);
    run.bytesBefore = writtenBytes(destinationBytes);
    char unzipName[] = "unzip";
    char overwrite[] = "-o";
    char into[] = "-d";
    char* const argv[] = {unzipName, overwrite, const_cast<char*>(archiveBytes.constData()), into,
                          const_cast<char*>(destinationBytes.constData()), nullptr};
    std::vector<char*> environment;
    for (char** entry = environ; *entry; ++entry) {
        if (!isUnzipOptionVariable(*entry))
            environment.push_back(*entry);
    }
    environment.push_back(nullptr);
    // No file unzip writes may grow one byte past the largest size the
    // directory declares: a lying header meets the limit (unzip ends with a
    // write error, or SIGXFSZ) instead of filling the disk, and the one byte
    // shows afterwards that it did. No core file either, which that signal
    // would otherwise leave behind.
    const rlim_t fileLimit = rlim_t(std::min<quint64>(sizes.largestEntryBytes, quint64(RLIM_INFINITY - 2)) + 1);
    const struct rlimit fileSizeLimit {fileLimit, fileLimit};
    const struct rlimit noCore {0, 0};

    const pid_t pid = ::fork();
    if (pid < 0)
        throw PosixError(errno, u"fork", QString::fromLatin1(kUnzipPath));
    if (pid == 0) {
        // Only async-signal-safe calls between fork and exec.
        const int input = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        if (input < 0 || ::dup2(input, STDIN_FILENO) < 0 || ::dup2(writeEnd.get(), STDOUT_FILENO) < 0 ||
            ::dup2(writeEnd.get(), STDERR_FILENO) < 0) {
            const int error = errno;
            [[maybe_unused]] const ssize_t ignored = ::write(launchWrite.get(), &error, sizeof error);
            ::_exit(127);
        }
        ::setrlimit(RLIMIT_CORE, &noCore);
        ::setrlimit(RLIMIT_FSIZE, &fileSizeLimit);
        // A pool thread's signal mask and an ignored SIGPIPE are no state to hand on.
        struct sigaction defaults {};
        defaults.sa_handler = SIG_DFL;
        ::sigaction(SIGPIPE, &defaults, nullptr);
        ::sigaction(SIGXFSZ, &defaults, nullptr);
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        ::execve(kUnzipPath, argv, environment.data());
        const int error = errno;
        [[maybe_unused]] const ssize_t ignored = ::write(launchWrite.get(), &error, sizeof error);
        ::_exit(127);
    }
    writeEnd.reset();
    launchWrite.reset();
    int launchError = 0;
    ssize_t launchRead_ = 0;
    do
        launchRead_ = ::read(launchRead.get(), &launchError, sizeof launchError);
    while (launchRead_ < 0 && errno == EINTR);
    if (launchRead_ == ssize_t(sizeof launchError)) {
        int ignored = 0;
        while (::waitpid(pid, &ignored, 0) < 0 && errno == EINTR) {
        }
        throw PosixError(launchError, u"execve", QString::fromLatin1(kUnzipPath));
    }

    // Everything is read, and what is past the kept bytes dropped, so that
    // unzip never blocks on a full pipe. Between reads the written total is
    // watched: an archive whose entries each stay under the largest declared
    // size can still add up to more than it declares.
    char buffer[kKeptOutputBytes];
    qint64 lastWatch = 0;
    for (;;) {
        struct pollfd ready {readEnd.get(), POLLIN, 0};
        const int polled = ::poll(&ready, 1, kWatchIntervalMilliseconds);
        if (polled < 0 && errno != EINTR)
            break;
        // A walk per interval, however chatty unzip is.
        struct timespec now {};
        ::clock_gettime(CLOCK_MONOTONIC, &now);
        const qint64 nowMilliseconds = qint64(now.tv_sec) * 1000 + now.tv_nsec / 1'000'000;
        if (!run.overran && nowMilliseconds - lastWatch >= kWatchIntervalMilliseconds) {
            lastWatch = nowMilliseconds;
            const quint64 written = writtenBytes(destinationBytes);
            if (written > run.bytesBefore && written - run.bytesBefore > sizes.totalBytes) {
                run.overran = true;
                ::kill(pid, SIGKILL);
            }
        }
        if (polled <= 0)
            continue;
        const ssize_t got = ::read(readEnd.get(), buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        run.keptOutput.append(buffer, std::min<qsizetype>(got, kKeptOutputBytes - run.keptOutput.size()));
    }
    // After a read error unzip's next write fails instead of blocking.
    readEnd.reset();
    while (::waitpid(pid, &run.status, 0) < 0) {
        if (errno != EINTR)
            throw PosixError(errno, u"waitpid", QString());
    }
    return run;
}

// Catches what the entry check could not foresee in unzip's own behaviour.
void checkUnpackedTree(FileOps& files, const QByteArray& folder) {
    // The listing takes a QString, which cannot hold a name that is not UTF-8.
    const QString folderName = QFile::decodeName(folder);
    if (QFile::encodeName(folderName) != folder)
        throw ModelError::extractionFailed(u"the archive holds a folder whose name is not UTF-8"_s);
    const std::optional<std::vector<QByteArray>> names = listFolderNames(files, folderName);
    if (!names)
        throw PosixError(errno ? errno : EIO, u"opendir", folderName);
    for (const QByteArray& name : *names) {
        const QByteArray path = folder + '/' + name;
        struct stat info {};
        if (files.lstat(path.constData(), &info) != 0)
            throw PosixError(errno, u"lstat", QFile::decodeName(path));
        if (S_ISDIR(info.st_mode))
            checkUnpackedTree(files, path);
        else if (!S_ISREG(info.st_mode))
            throw linkOrSpecialFile();
    }
}

} // namespace

ZipArchiveSizes checkZipArchiveEntries(FileOps& files, const QString& archive) {
    ArchiveFile file(files, archive);
    const CentralDirectory directory = findCentralDirectory(file);
    // Every header up to the directory's end is walked, not just as many as
    // the end record counts, so no entry can sit unseen behind the count.
    quint64 at = directory.offset;
    quint64 walked = 0;
    ZipArchiveSizes sizes;
    while (at < directory.end) {
        if (++walked > directory.entryCount || directory.end - at < quint64(kCentralHeaderBytes))
            throw damagedArchive();
        const QByteArray header = file.read(at, kCentralHeaderBytes);
        if (le32(header, 0) != kCentralHeaderSignature)
            throw damagedArchive();
        const quint64 nameBytes = le16(header, 28);
        const quint64 extraBytes = le16(header, 30);
        const quint64 variableBytes = nameBytes + extraBytes + le16(header, 32);
        if (directory.end - at - kCentralHeaderBytes < variableBytes)
            throw damagedArchive();
        const QByteArray nameAndExtra = file.read(at + kCentralHeaderBytes, nameBytes + extraBytes);
        const QByteArrayView view(nameAndExtra);
        const quint64 declared =
            checkEntry(header, view.first(qsizetype(nameBytes)), view.sliced(qsizetype(nameBytes)), directory.offset);
        // Each declared size is below 2^64, and so, with saturation, is the sum.
        sizes.totalBytes = declared > ~quint64(0) - sizes.totalBytes ? ~quint64(0) : sizes.totalBytes + declared;
        sizes.largestEntryBytes = std::max(sizes.largestEntryBytes, declared);
        at += kCentralHeaderBytes + variableBytes;
    }
    if (walked != directory.entryCount)
        throw damagedArchive();
    return sizes;
}

namespace {

ModelError overranDeclaredSizes() {
    return ModelError::extractionFailed(u"the archive unpacks to more than it declares"_s);
}

UnzipRun runCheckedUnzip(FileOps& files, const QString& archive, const QString& destination,
                         const std::optional<UnpackBounds>& bounds) {
    // Absolute paths cannot be read as options.
    if (!archive.startsWith(u'/'))
        throw PosixError(EINVAL, u"unzip", archive);
    if (!destination.startsWith(u'/'))
        throw PosixError(EINVAL, u"unzip", destination);
    const ZipArchiveSizes sizes = checkZipArchiveEntries(files, archive);
    if (bounds) {
        if (sizes.totalBytes > quint64(std::max<qint64>(bounds->maxDeclaredBytes, 0)))
            throw ModelError::extractionFailed(u"the archive declares more than the model holds"_s);
        if (bounds->availableBytes && sizes.totalBytes > quint64(std::max<qint64>(*bounds->availableBytes, 0)))
            throw ModelError::insufficientDiskSpace(double(*bounds->availableBytes) / kBytesPerGiB,
                                                    double(sizes.totalBytes) / kBytesPerGiB);
    }
    UnzipRun run = runUnzipTool(archive, destination, sizes);
    // The walk's total is the final word on a header that lied, whatever the
    // watch saw while unzip ran and however unzip ended.
    quint64 largestFile = 0;
    const quint64 after = writtenBytes(QFile::encodeName(destination), &largestFile);
    if (after > run.bytesBefore && after - run.bytesBefore > sizes.totalBytes)
        run.overran = true;
    if (run.bytesBefore == 0 && largestFile > sizes.largestEntryBytes)
        run.overran = true;
    if (run.overran || (WIFSIGNALED(run.status) && WTERMSIG(run.status) == SIGXFSZ)) {
        logLine(kArchiveExtractionTag, u"unzip stopped: the files outgrew the sizes the archive declares"_s);
        throw overranDeclaredSizes();
    }
    return run;
}


} // namespace

namespace {

// What the user is told of an unzip run that failed: a fixed description of
// its exit status, never its output, which names the archive's path in the
// user's home and, for a hostile archive, whatever the entries are called.
ModelError unzipFailure(int status) {
    if (!WIFEXITED(status))
        return ModelError::extractionFailed(u"unzip was stopped"_s);
    switch (WEXITSTATUS(status)) {
    case 1:
        return ModelError::extractionFailed(u"unzip reported a problem with the archive"_s);
    case 2:
    case 3:
    case 51:
        return damagedArchive();
    case 4:
    case 5:
    case 6:
    case 7:
    case 8:
        return ModelError::extractionFailed(u"there was not enough memory to unpack the archive"_s);
    case 81:
        return ModelError::extractionFailed(u"the archive uses a compression method that cannot be unpacked"_s);
    case 82:
        return ModelError::extractionFailed(u"the archive holds an encrypted entry"_s);
    default:
        return ModelError::extractionFailed(u"unzip ended with status %1"_s.arg(WEXITSTATUS(status)));
    }
}

QString statusText(int status) {
    if (WIFEXITED(status))
        return u"status="_s + QString::number(WEXITSTATUS(status));
    return u"signal="_s + QString::number(WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}

void logFailedRun(const UnzipRun& run) {
    logLine(kArchiveExtractionTag, u"unzip failed: "_s + statusText(run.status) + u" output_bytes="_s +
                      QString::number(run.keptOutput.size()) + u" last_line=\""_s + unzipLogExcerpt(run.keptOutput) +
                      u'"');
}

} // namespace

void runUnzip(FileOps& files, const QString& archive, const QString& destination,
              const std::optional<UnpackBounds>& bounds) {
    const UnzipRun run = runCheckedUnzip(files, archive, destination, bounds);
    if (!WIFEXITED(run.status) || WEXITSTATUS(run.status) != 0) {
        logFailedRun(run);
        // unzip's own word for a full disk: kept apart, since the archive is
        // sound and worth keeping.
        if (WIFEXITED(run.status) && WEXITSTATUS(run.status) == 50)
            throw PosixError(ENOSPC, u"unzip", destination);
        throw unzipFailure(run.status);
    }
    checkUnpackedTree(files, QFile::encodeName(destination));
}

int runUnzipForExitStatus(FileOps& files, const QString& archive, const QString& destination) {
    const UnzipRun run = runCheckedUnzip(files, archive, destination, std::nullopt);
    if (!WIFEXITED(run.status)) {
        logFailedRun(run);
        throw unzipFailure(run.status);
    }
    if (WEXITSTATUS(run.status) != 0) {
        logFailedRun(run);
        return WEXITSTATUS(run.status);
    }
    checkUnpackedTree(files, QFile::encodeName(destination));
    return 0;
}

QString unzipLogExcerpt(const QByteArray& kept) {
    // The last line that says something: unzip ends with what went wrong.
    QList<QByteArray> lines = kept.split('\n');
    while (!lines.isEmpty() && lines.back().trimmed().isEmpty())
        lines.removeLast();
    if (lines.isEmpty())
        return {};
    QString line = QString::fromUtf8(lines.back().trimmed());
    for (QChar& c : line) {
        if (c.category() == QChar::Other_Control || c == u'"' || c == u'\\')
            c = u'?';
    }
    line = redactedPathsInText(line);
    if (line.size() > kLoggedOutputCharacters)
        line = line.first(kLoggedOutputCharacters) + u'…';
    return line;
}
