#include "meeting/detection/ProcParentProcess.h"

#include <QByteArray>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace {

// A stat line is a few hundred bytes: the name is at most 64 bytes and the
// fifty-odd numeric fields after it are bounded too.
constexpr qsizetype kStatReadLimit = 4096;

QByteArray readProcStat(qint32 pid) {
    const QByteArray path = "/proc/" + QByteArray::number(pid) + "/stat";
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return {};
    QByteArray data(kStatReadLimit, Qt::Uninitialized);
    qsizetype filled = 0;
    while (filled < data.size()) {
        const ssize_t n = ::read(fd, data.data() + filled, static_cast<size_t>(data.size() - filled));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        filled += n;
    }
    ::close(fd);
    data.truncate(filled);
    return data;
}

} // namespace

std::optional<qint32> parentProcessIDFromStat(QByteArrayView stat, qint32 pid) {
    const qsizetype close = stat.lastIndexOf(')');
    if (close < 0)
        return std::nullopt;
    // After the name: " <state> <ppid> ...".
    QByteArrayView rest = stat.sliced(close + 1);
    if (!rest.startsWith(' '))
        return std::nullopt;
    rest = rest.sliced(1);
    const qsizetype stateEnd = rest.indexOf(' ');
    if (stateEnd <= 0)
        return std::nullopt;
    rest = rest.sliced(stateEnd + 1);
    qsizetype digits = 0;
    while (digits < rest.size() && rest.at(digits) >= '0' && rest.at(digits) <= '9')
        ++digits;
    if (digits == 0 || (digits < rest.size() && rest.at(digits) != ' ' && rest.at(digits) != '\n'))
        return std::nullopt;
    bool ok = false;
    const qint32 parent = rest.first(digits).toInt(&ok);
    if (!ok || parent < 2 || parent == pid)
        return std::nullopt;
    return parent;
}

std::optional<qint32> procParentProcessID(qint32 pid) {
    if (pid <= 1)
        return std::nullopt;
    const QByteArray stat = readProcStat(pid);
    if (stat.isEmpty())
        return std::nullopt;
    return parentProcessIDFromStat(stat, pid);
}
