#include "platform/instance/InstanceLock.h"

#include "core/ErrnoName.h"
#include "core/FileOps.h"
#include "core/Redaction.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr mode_t kFolderMode = 0700;
constexpr mode_t kFileMode = 0600;

// 0, or the errno that keeps the folder from being this user's private one.
int preparePrivateFolder(FileOps& files, const QString& folder) {
    const QByteArray encoded = QFile::encodeName(folder);
    // The folders above it (~/.local/state) are shared with the user's other
    // programs, so they are only created.
    QDir().mkpath(QFileInfo(folder).path());
    if (files.mkdir(encoded.constData(), kFolderMode) != 0 && errno != EEXIST)
        return errno;
    // A link is followed: in the user's own home only the user can have made it.
    const int fd = files.open(encoded.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
    if (fd < 0)
        return errno;
    struct stat info {};
    int error = 0;
    if (::fstat(fd, &info) != 0)
        error = errno;
    else if (info.st_uid != ::geteuid())
        error = EPERM;
    else if ((info.st_mode & 077) != 0 && files.fchmod(fd, kFolderMode) != 0)
        error = errno;
    files.close(fd);
    return error;
}

} // namespace

InstanceLock::InstanceLock(FileOps& files, QString stateFolder)
    : m_files(files), m_folder(QDir::cleanPath(std::move(stateFolder))) {}

InstanceLock::~InstanceLock() {
    if (m_fd >= 0)
        m_files.close(m_fd);
}

QString InstanceLock::path() const {
    return m_folder + u'/' + kFileName.toString();
}

InstanceLock::State InstanceLock::acquire() {
    if (m_state != State::acquired)
        m_state = tryLock();
    return m_state;
}

InstanceLock::State InstanceLock::tryLock() {
    const auto unavailable = [this](int error) {
        m_failureDetail = u"errno=%1 path=%2"_s.arg(errnoName(error), redactedPath(path()));
        return State::unavailable;
    };
    if (const int error = preparePrivateFolder(m_files, m_folder); error != 0)
        return unavailable(error);
    // Never through a link, and never a FIFO or device someone put there.
    const int fd = m_files.open(QFile::encodeName(path()).constData(),
                                O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, kFileMode);
    if (fd < 0)
        return unavailable(errno);
    struct stat info {};
    const int statError = ::fstat(fd, &info) != 0 ? errno : (S_ISREG(info.st_mode) ? 0 : EINVAL);
    if (statError != 0) {
        m_files.close(fd);
        return unavailable(statError);
    }
    int result = 0;
    do {
        result = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (result != 0 && errno == EINTR);
    if (result == 0) {
        m_fd = fd;
        m_failureDetail.clear();
        return State::acquired;
    }
    const int error = errno;
    m_files.close(fd);
    if (error == EWOULDBLOCK)
        return State::heldElsewhere;
    return unavailable(error);
}
