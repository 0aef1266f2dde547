#include "platform/settings/QSettingsStore.h"

#include "core/ErrnoName.h"
#include "core/FileOps.h"
#include "core/LinuxFileOps.h"
#include "core/Log.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

#include <cerrno>
#include <optional>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr QStringView kQSettingsStoreTag = u"Settings";
constexpr mode_t kPrivateFileMode = 0600;
constexpr mode_t kPrivateFolderMode = 0700;

QString standardSettingsPath() {
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    return QDir(folder).filePath(u"Murmurscribe/Murmurscribe.conf"_s);
}

struct FileFound {
    enum class Kind { absent, readable, unreadable } kind;
    // Why an unreadable file is unreadable, for the log line.
    QString reason;
};

// Root opens any file, so access rights alone cannot tell "unreadable":
// whatever is not a regular file we can open (a folder, a link that loops or
// leads nowhere, a fifo) counts as unreadable too. Only a path where nothing
// at all is found is absent.
FileFound findSettingsFile(FileOps& files, const QByteArray& path) {
    using Kind = FileFound::Kind;
    // Non-blocking, so a fifo in the file's place cannot hang the start.
    const int fd = files.open(path.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK, 0);
    if (fd < 0) {
        const int error = errno;
        if (error == EACCES || error == EPERM)
            return {Kind::unreadable, u"access_denied"_s};
        if (error == ENOENT) {
            struct stat info {};
            if (files.lstat(path.constData(), &info) != 0 && errno == ENOENT)
                return {Kind::absent, {}};
            return {Kind::unreadable, u"dangling_link"_s};
        }
        return {Kind::unreadable, u"open_failed errno=%1"_s.arg(errnoName(error))};
    }
    struct stat info {};
    const bool regular = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
    files.close(fd);
    if (!regular)
        return {Kind::unreadable, u"not_a_file"_s};
    return {Kind::readable, {}};
}

// Gives the regular file (or, with `folder`, the folder) at `path` exactly
// `mode`, through one descriptor so that what is checked is what is
// changed. A link is followed: QSettings writes where it leads. Answers the
// mode it had when it was changed; nothing when it was right, absent or not
// of the kind.
std::optional<mode_t> makePrivate(FileOps& files, const QByteArray& path, bool folder, mode_t mode) {
    const int fd = files.open(path.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | (folder ? O_DIRECTORY : 0), 0);
    if (fd < 0)
        return std::nullopt;
    std::optional<mode_t> was;
    struct stat info {};
    if (files.fstat(fd, &info) == 0 && (folder ? S_ISDIR(info.st_mode) : S_ISREG(info.st_mode)) &&
        (info.st_mode & 07777) != mode) {
        if (files.fchmod(fd, mode) == 0)
            was = info.st_mode & 07777;
        else
            logLine(kQSettingsStoreTag, u"settings %1 cannot be made private errno=%2"_s.arg(
                                            folder ? u"folder"_s : u"file"_s, errnoName(errno)));
    }
    files.close(fd);
    return was;
}

QString octalMode(mode_t mode) {
    return u"%1"_s.arg(uint(mode), 4, 8, QChar(u'0'));
}

} // namespace

QSettingsStore::QSettingsStore() : QSettingsStore(standardSettingsPath(), LinuxFileOps::shared()) {}

QSettingsStore::QSettingsStore(const QString& filePath) : QSettingsStore(filePath, LinuxFileOps::shared()) {}

QSettingsStore::QSettingsStore(const QString& filePath, FileOps& files) : m_files(files), m_filePath(filePath) {
    open();
}

QSettingsStore::~QSettingsStore() {
    std::lock_guard lock(m_mutex);
    if (m_settings)
        m_settings->sync();
}

void QSettingsStore::open() {
    const QByteArray encoded = QFile::encodeName(m_filePath);
    const FileFound found = findSettingsFile(m_files, encoded);
    if (found.kind == FileFound::Kind::unreadable) {
        logLine(kQSettingsStoreTag, u"settings file cannot be read; starting with defaults reason=%1"_s.arg(found.reason));
        holdInMemory(ReadState::unreadable);
        return;
    }
    m_fileToCreate = found.kind == FileFound::Kind::absent;
    makeFileAndFolderPrivate(true);

    m_settings = std::make_unique<QSettings>(m_filePath, QSettings::IniFormat);
    if (m_settings->status() == QSettings::AccessError) {
        // The file changed between the look and QSettings' own read.
        logLine(kQSettingsStoreTag, u"settings file cannot be read; starting with defaults reason=read_failed"_s);
        holdInMemory(ReadState::unreadable);
        return;
    }
    if (m_settings->status() == QSettings::FormatError) {
        // Keep the unreadable file for the user instead of overwriting it with
        // the first setting we write.
        const QString aside =
            m_filePath + u".unreadable-"_s + QDateTime::currentDateTimeUtc().toString(u"yyyyMMdd-HHmmss"_s);
        m_settings.reset();
        const bool moved = m_files.rename(encoded.constData(), QFile::encodeName(aside).constData()) == 0;
        logLine(kQSettingsStoreTag, u"settings file is garbled; starting with defaults kept_aside=%1"_s.arg(moved ? u"true"_s
                                                                                                    : u"false"_s));
        if (!moved) {
            holdInMemory(ReadState::garbled);
            return;
        }
        m_readState = ReadState::garbled;
        m_fileToCreate = true;
        m_settings = std::make_unique<QSettings>(m_filePath, QSettings::IniFormat);
    }
}

void QSettingsStore::holdInMemory(ReadState state) {
    m_readState = state;
    m_settings.reset();
    m_fileToCreate = false;
}

// QSettings writes through a temporary file that takes the umask (0644 as a
// rule) when there is no file yet, and the existing file's mode otherwise.
// An empty file of our own, made first, therefore keeps every later write
// private.
void QSettingsStore::createPrivateFileIfNeeded() {
    if (!m_fileToCreate)
        return;
    m_fileToCreate = false;
    const QString folder = QFileInfo(m_filePath).absolutePath();
    const QByteArray encodedFolder = QFile::encodeName(folder);
    if (m_files.mkdir(encodedFolder.constData(), kPrivateFolderMode) != 0 && errno == ENOENT) {
        // The folders above ours (the config folder) are the user's own and
        // shared with their other programs, so they are only created.
        QDir().mkpath(QFileInfo(folder).path());
        m_files.mkdir(encodedFolder.constData(), kPrivateFolderMode);
    }
    const int fd = m_files.open(QFile::encodeName(m_filePath).constData(),
                                O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, kPrivateFileMode);
    if (fd >= 0) {
        m_files.close(fd);
        return;
    }
    const int error = errno;
    if (error != EEXIST)
        logLine(kQSettingsStoreTag, u"settings file cannot be created errno=%1"_s.arg(errnoName(error)));
}

// The file holds the user's vocabulary: it and its folder stay private to
// the user whatever modes an older run, the user or another program left.
// QSettings' rewrite copies the existing file's mode, so a file made private
// once stays so; the check after each sync catches a file that was removed
// and written anew meanwhile. The folders above ours are the user's own and
// never changed.
void QSettingsStore::makeFileAndFolderPrivate(bool atStart) {
    const QByteArray file = QFile::encodeName(m_filePath);
    const QByteArray folder = QFile::encodeName(QFileInfo(m_filePath).absolutePath());
    const std::optional<mode_t> folderWas = makePrivate(m_files, folder, true, kPrivateFolderMode);
    const std::optional<mode_t> fileWas = makePrivate(m_files, file, false, kPrivateFileMode);
    if (!folderWas && !fileWas)
        return;
    QStringList was;
    if (fileWas)
        was << u"file_mode_was="_s + octalMode(*fileWas);
    if (folderWas)
        was << u"folder_mode_was="_s + octalMode(*folderWas);
    logLine(kQSettingsStoreTag, u"settings made private to the user at=%1 %2"_s.arg(
                                    atStart ? u"start"_s : u"sync"_s, was.join(u' ')));
}

bool QSettingsStore::contains(const QString& key) const {
    std::lock_guard lock(m_mutex);
    return m_settings ? m_settings->contains(key) : m_memory.contains(key);
}

QVariant QSettingsStore::value(const QString& key) const {
    std::lock_guard lock(m_mutex);
    return m_settings ? m_settings->value(key) : m_memory.value(key);
}

void QSettingsStore::setValue(const QString& key, const QVariant& value) {
    std::lock_guard lock(m_mutex);
    if (!m_settings) {
        m_memory.insert(key, value);
        return;
    }
    createPrivateFileIfNeeded();
    m_settings->setValue(key, value);
}

void QSettingsStore::remove(const QString& key) {
    std::lock_guard lock(m_mutex);
    if (!m_settings) {
        m_memory.remove(key);
        return;
    }
    createPrivateFileIfNeeded();
    m_settings->remove(key);
}

QStringList QSettingsStore::allKeys() const {
    std::lock_guard lock(m_mutex);
    return m_settings ? m_settings->allKeys() : m_memory.keys();
}

bool QSettingsStore::sync() {
    std::lock_guard lock(m_mutex);
    if (!m_settings)
        return false;
    m_settings->sync();
    makeFileAndFolderPrivate(false);
    return m_settings->status() == QSettings::NoError;
}
