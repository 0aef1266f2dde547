/*
 * Turns change notices on an open mount table into one signal for each new entry. The constructor
 * opens the table, stores the identities found as the baseline without signalling them, and only
 * then attaches a notifier. Each notice rereads the whole table through the same descriptor,
 * compares it with the stored set, replaces the set and emits the additions. If the open or the
 * first read fails, no notifier exists and the object stays idle.
 */
#include "platform/mounts/ProcMountInfoWatcher.h"

#include "core/ErrnoName.h"
#include "core/FileOps.h"
#include "core/Log.h"

#include <QFile>
#include <QSet>
#include <QSocketNotifier>

#include <cerrno>
#include <fcntl.h>
#include <optional>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr QStringView kProcMountInfoWatcherTag = u"VolumeMountWatcher";

bool isOctalDigit(char c) {
    return c >= '0' && c <= '7';
}

// The kernel writes space, tab, line feed and backslash in a path as a
// backslash and three octal digits.
QByteArray unescapedField(QByteArrayView field) {
    QByteArray bytes;
    bytes.reserve(field.size());
    for (qsizetype i = 0; i < field.size(); ++i) {
        // A backslash without three octal digits after it is copied as it stands. For "\040" the
        // digits give (0 << 6) | (4 << 3) | 0 = 32, a space.
        if (field[i] == '\\' && i + 3 < field.size() && isOctalDigit(field[i + 1]) && isOctalDigit(field[i + 2]) &&
            isOctalDigit(field[i + 3])) {
            bytes.append(static_cast<char>(((field[i + 1] - '0') << 6) | ((field[i + 2] - '0') << 3) | (field[i + 3] - '0')));
            i += 3;
        } else {
            bytes.append(field[i]);
        }
    }
    return bytes;
}

} // namespace

struct ProcMountInfoWatcher::Impl {
    Impl(ProcMountInfoWatcher& owner, FileOps& files, const QString& path) : owner(owner), files(files), path(path) {}

    std::optional<QList<Mount>> readTable();
    void tableChanged();

    ProcMountInfoWatcher& owner;
    FileOps& files;
    QString path;
    int fd = -1;
    std::unique_ptr<QSocketNotifier> notifier;
    QSet<QByteArray> mounted;
    // Never reset, so later read failures of this object stay silent.
    bool failureLogged = false;
};

std::optional<QList<ProcMountInfoWatcher::Mount>> ProcMountInfoWatcher::Impl::readTable() {
    QByteArray data;
    // The descriptor is kept between reads and stands at the end after each one; without the
    // rewind the next read would find no data and every mount would seem gone.
    int error = ::lseek(fd, 0, SEEK_SET) == 0 ? 0 : errno;
    if (error == 0)
        error = readToEnd(files, fd, data);
    if (error != 0) {
        if (!failureLogged)
            logLine(kProcMountInfoWatcherTag, u"cannot read the mount table errno=%1"_s.arg(errnoName(error)));
        failureLogged = true;
        return std::nullopt;
    }
    return parseMountInfo(data);
}

void ProcMountInfoWatcher::Impl::tableChanged() {
    const std::optional<QList<Mount>> current = readTable();
    // A failed read leaves the old set in place, so mounts missed now are still found as new by
    // the next read that succeeds.
    if (!current)
        return;
    QSet<QByteArray> now;
    QStringList added;
    for (const Mount& mount : *current) {
        now.insert(mount.identity);
        if (!mounted.contains(mount.identity))
            added.append(mount.mountPoint);
    }
    qsizetype removed = 0;
    for (const QByteArray& identity : std::as_const(mounted))
        removed += now.contains(identity) ? 0 : 1;
    // The set is replaced before any signal goes out, so a slot that leads back here compares
    // against the current table and does not get the same mounts again.
    mounted = std::move(now);
    if (added.isEmpty() && removed == 0)
        return;
    // Mount points are not logged: they may name the user's folders.
    logLine(kProcMountInfoWatcherTag, u"mount table changed added=%1 removed=%2"_s.arg(added.size()).arg(removed));
    for (const QString& mountPoint : std::as_const(added))
        Q_EMIT owner.volumeMounted(mountPoint);
}

ProcMountInfoWatcher::ProcMountInfoWatcher(FileOps& files, QObject* parent)
    : ProcMountInfoWatcher(files, kSelfMountInfo.toString(), parent) {}

ProcMountInfoWatcher::ProcMountInfoWatcher(FileOps& files, const QString& mountInfoPath, QObject* parent)
    : VolumeMountWatcher(parent), m_impl(std::make_unique<Impl>(*this, files, mountInfoPath)) {
    m_impl->fd = files.open(QFile::encodeName(mountInfoPath).constData(), O_RDONLY | O_CLOEXEC, 0);
    if (m_impl->fd < 0) {
        logLine(kProcMountInfoWatcherTag, u"cannot open the mount table errno=%1; mounts are not watched"_s.arg(errnoName(errno)));
        return;
    }
    const std::optional<QList<Mount>> initial = m_impl->readTable();
    if (!initial) {
        // Without a baseline, every existing mount would later count as new, so watching is given
        // up here.
        files.close(m_impl->fd);
        m_impl->fd = -1;
        return;
    }
    for (const Mount& mount : *initial)
        m_impl->mounted.insert(mount.identity);
    // The file is always readable; a change of the table shows as an exception.
    m_impl->notifier = std::make_unique<QSocketNotifier>(m_impl->fd, QSocketNotifier::Exception);
    connect(m_impl->notifier.get(), &QSocketNotifier::activated, this, [this] { m_impl->tableChanged(); });
}

ProcMountInfoWatcher::~ProcMountInfoWatcher() {
    // The notifier must go before its descriptor is closed, or it would watch a closed or reused
    // number.
    m_impl->notifier.reset();
    if (m_impl->fd >= 0)
        m_impl->files.close(m_impl->fd);
}

bool ProcMountInfoWatcher::isWatching() const {
    return m_impl->notifier != nullptr;
}

QList<ProcMountInfoWatcher::Mount> ProcMountInfoWatcher::parseMountInfo(QByteArrayView table) {
    // "36 35 98:0 /mnt1 /mnt2 rw,noatime master:1 - ext3 /dev/root rw": mount
    // id, parent id, device, root, mount point, then the options.
    QList<Mount> mounts;
    const QByteArray text = table.toByteArray();
    for (const QByteArray& line : text.split('\n')) {
        // Splitting at single spaces works because spaces inside paths are still escaped here. The
        // empty piece after the last line feed has one field and is skipped.
        const QList<QByteArray> fields = line.split(' ');
        if (fields.size() < 5 || !fields.at(4).startsWith('/'))
            continue;
        bool ok = false;
        fields.at(0).toLongLong(&ok);
        if (!ok)
            continue;
        // For the line above this gives "36 35 98:0 /mnt1 /mnt2"; a change from rw to ro leaves it
        // equal. The path stays escaped here, and only the delivered mount point is decoded.
        const QByteArray identity = fields.mid(0, 5).join(' ');
        mounts.append({identity, QFile::decodeName(unescapedField(fields.at(4)))});
    }
    return mounts;
}
