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

std::optional<QByteArrayView> procStatFieldAfterName(QByteArrayView stat, int index) {
    if (index < 0)
        return std::nullopt;
    const qsizetype close = stat.lastIndexOf(')');
    if (close < 0)
        return std::nullopt;
    // After the name: " <state> <ppid> ...", ending in a line break.
    QByteArrayView rest = stat.sliced(close + 1);
    if (!rest.startsWith(' '))
        return std::nullopt;
    rest = rest.sliced(1);
    if (rest.endsWith('\n'))
        rest.chop(1);
    for (int field = 0;; ++field) {
        const qsizetype end = rest.indexOf(' ');
        if (field == index)
            return end < 0 ? rest : rest.first(end);
        if (end < 0)
            return std::nullopt;
        rest = rest.sliced(end + 1);
    }
}

std::optional<qint32> parentProcessIDFromStat(QByteArrayView stat, qint32 pid) {
    const std::optional<QByteArrayView> state = procStatFieldAfterName(stat, 0);
    const std::optional<QByteArrayView> field = procStatFieldAfterName(stat, 1);
    if (!state || state->isEmpty() || !field || field->isEmpty())
        return std::nullopt;
    for (const char c : *field) {
        if (c < '0' || c > '9')
            return std::nullopt;
    }
    bool ok = false;
    const qint32 parent = field->toInt(&ok);
    if (!ok || parent < 2 || parent == pid)
        return std::nullopt;
    return parent;
}

QByteArray procStatLine(qint32 pid) {
    if (pid <= 0)
        return {};
    return readProcStat(pid);
}

std::optional<qint32> procParentProcessID(qint32 pid) {
    if (pid <= 1)
        return std::nullopt;
    const QByteArray stat = procStatLine(pid);
    if (stat.isEmpty())
        return std::nullopt;
    return parentProcessIDFromStat(stat, pid);
}
