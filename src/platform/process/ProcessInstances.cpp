/*
 * Answers questions about a process from a null signal and from the kernel's /proc entries.
 * Lookups by id first refuse numbers outside the valid range, then stat the process directory or
 * read its exe link, and a failure comes back as none. Nothing is cached, so a process may end
 * between two calls.
 */
#include "platform/process/ProcessInstances.h"

#include <QFile>

#include <cerrno>
#include <climits>
#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// The upper bound keeps the later cast to pid_t from changing the number: 4294967297 would turn
// into 1 in 32 bits.
bool isProcessID(qint64 pid) {
    return pid > 0 && pid <= INT_MAX;
}

std::optional<QString> targetOfLink(const QByteArray& linkPath) {
    char target[PATH_MAX];
    const ssize_t length = ::readlink(linkPath.constData(), target, sizeof target);
    // readlink adds no terminator and cuts a long target without an error, so a result that fills
    // the whole buffer is refused as possibly cut.
    if (length <= 0 || static_cast<size_t>(length) >= sizeof target)
        return std::nullopt;
    QString path = QFile::decodeName(QByteArray(target, static_cast<qsizetype>(length)));
    // The kernel marks an unlinked executable with this suffix.
    static const QString kDeleted = u" (deleted)"_s;
    // "/usr/bin/app (deleted)" becomes "/usr/bin/app".
    if (path.endsWith(kDeleted))
        path.chop(kDeleted.size());
    return path;
}

std::optional<QString> fileNameOfLink(const QByteArray& linkPath) {
    const std::optional<QString> path = targetOfLink(linkPath);
    if (!path)
        return std::nullopt;
    // "/usr/bin/app" gives "app"; a target without a slash is taken whole.
    const qsizetype slash = path->lastIndexOf(u'/');
    QString name = slash >= 0 ? path->mid(slash + 1) : *path;
    if (name.isEmpty())
        return std::nullopt;
    return name;
}

QByteArray procPath(qint64 pid, const char* entry) {
    QByteArray path = "/proc/" + QByteArray::number(pid);
    if (entry)
        path += entry;
    return path;
}

} // namespace

bool ProcessInstances::exists(qint64 pid) {
    if (!isProcessID(pid))
        return false;
    if (::kill(static_cast<pid_t>(pid), 0) == 0)
        return true;
    return errno == EPERM;
}

std::optional<uid_t> ProcessInstances::ownerOf(qint64 pid) {
    if (!isProcessID(pid))
        return std::nullopt;
    struct stat info {};
    if (::stat(procPath(pid, nullptr).constData(), &info) != 0)
        return std::nullopt;
    return info.st_uid;
}

std::optional<QString> ProcessInstances::executableFileName(qint64 pid) {
    if (!isProcessID(pid))
        return std::nullopt;
    return fileNameOfLink(procPath(pid, "/exe"));
}

std::optional<QString> ProcessInstances::executablePath(qint64 pid) {
    if (!isProcessID(pid))
        return std::nullopt;
    return targetOfLink(procPath(pid, "/exe"));
}

std::optional<QString> ProcessInstances::ownExecutableFileName() {
    return fileNameOfLink(QByteArrayLiteral("/proc/self/exe"));
}
