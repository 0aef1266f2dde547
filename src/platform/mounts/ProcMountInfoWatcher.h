#pragma once

#include "platform/mounts/VolumeMountWatcher.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>

#include <memory>

class FileOps;

// The kernel marks /proc/self/mountinfo (POLLPRI and POLLERR) whenever the
// mount table of the process's namespace changes; the table is then read
// again and every mount that was not in the last table is delivered. A
// remount is no new mount. A table that cannot be opened or read delivers
// nothing (logged once). GUI thread.
class ProcMountInfoWatcher final : public VolumeMountWatcher {
    Q_OBJECT
public:
    static constexpr QStringView kSelfMountInfo = u"/proc/self/mountinfo";

    explicit ProcMountInfoWatcher(FileOps& files, QObject* parent = nullptr);
    // Any process's table: "/proc/<pid>/mountinfo" watches that process's namespace.
    ProcMountInfoWatcher(FileOps& files, const QString& mountInfoPath, QObject* parent = nullptr);
    ~ProcMountInfoWatcher() override;

    bool isWatching() const;

    struct Mount {
        // What names the mount from one read to the next: its id, parent,
        // device, root and mount point. The kernel gives a freed id to the
        // next mount, and a remount changes only the options.
        QByteArray identity;
        // With the kernel's octal escapes ("\040" for a space) undone.
        QString mountPoint;
        bool operator==(const Mount&) const = default;
    };
    // In the table's order; lines that do not parse are skipped.
    static QList<Mount> parseMountInfo(QByteArrayView table);

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};
