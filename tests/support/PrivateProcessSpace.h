#pragma once

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <sys/types.h>

#include <chrono>
#include <csignal>

// The process that nsenter (or unshare) started inside a namespace, the
// first of the children of `processID`; 0 while there is none yet.
inline pid_t firstChildOf(qint64 processID) {
    QFile children(QStringLiteral("/proc/%1/task/%1/children").arg(processID));
    if (!children.open(QIODevice::ReadOnly))
        return 0;
    return static_cast<pid_t>(QString::fromLatin1(children.readAll()).section(u' ', 0, 0).toLongLong());
}

// Writes a filler file into `folder` until its file system has no room left
// (a space's small tmpfs); false when the file cannot be made.
inline bool fillDiskUnder(const QString& folder) {
    QFile filler(folder + QStringLiteral("/filler"));
    if (!filler.open(QIODevice::WriteOnly | QIODevice::Append))
        return false;
    const QByteArray block(64 * 1024, 'x');
    while (filler.write(block) == block.size() && filler.flush()) {
    }
    // Then in small pieces, so not even a page is left.
    const QByteArray small(512, 'x');
    while (filler.write(small) == small.size() && filler.flush()) {
    }
    return true;
}

inline void freeDiskUnder(const QString& folder) {
    QFile::remove(folder + QStringLiteral("/filler"));
}

// A process space of the test's own: a PID namespace with its own /proc, so
// that the program's meeting detection sees the meeting apps of this test
// and of no other test running beside it, and a mount namespace, optionally
// with a small tmpfs on a folder (the library's). Kept by a process of its
// own so that a program can be started in it again, and so that the test
// reaches its files through that process's root. Everything in it ends with
// it. Needs root (CI runs as root) or the rights to make the namespaces.
class PrivateProcessSpace {
public:
    // `megabytes` 0: no file system of its own.
    explicit PrivateProcessSpace(const QString& folder = {}, int megabytes = 0) {
        QString script = QStringLiteral("exec sleep 3600");
        if (megabytes > 0) {
            QDir().mkpath(folder);
            script = QStringLiteral("mount -t tmpfs -o size=%1m tmpfs \"$0\" && ").arg(megabytes) + script;
        }
        m_holder.start(QStringLiteral("unshare"),
                       {QStringLiteral("-p"), QStringLiteral("-f"), QStringLiteral("-m"), QStringLiteral("--mount-proc"),
                        QStringLiteral("--propagation"), QStringLiteral("private"), QStringLiteral("sh"),
                        QStringLiteral("-c"), script, folder});
        if (!m_holder.waitForStarted(5000))
            return;
        QDeadlineTimer deadline(std::chrono::seconds(10));
        while (!deadline.hasExpired() && m_holder.state() == QProcess::Running) {
            m_init = firstChildOf(m_holder.processId());
            if (m_init != 0 && (megabytes == 0 || mounted(folder))) {
                m_ready = true;
                return;
            }
            m_holder.waitForFinished(10);
        }
    }
    ~PrivateProcessSpace() {
        // Its first process ignores anything but SIGKILL, which ends all of it.
        if (m_init != 0)
            ::kill(m_init, SIGKILL);
        m_holder.waitForFinished(3000);
    }
    PrivateProcessSpace(const PrivateProcessSpace&) = delete;
    PrivateProcessSpace& operator=(const PrivateProcessSpace&) = delete;

    bool isReady() const { return m_ready; }
    // Runs a program in the space: its process here is nsenter, whose child
    // is the program.
    QStringList launcher() const {
        return {QStringLiteral("nsenter"), QStringLiteral("-t"), QString::number(m_init), QStringLiteral("-p"),
                QStringLiteral("-m"), QStringLiteral("--")};
    }
    // A path as the programs in the space see it.
    QString seen(const QString& path) const { return QStringLiteral("/proc/%1/root").arg(m_init) + path; }

private:
    bool mounted(const QString& folder) const {
        QFile mounts(QStringLiteral("/proc/%1/mountinfo").arg(m_init));
        return mounts.open(QIODevice::ReadOnly) && mounts.readAll().contains(folder.toUtf8());
    }

    QProcess m_holder;
    pid_t m_init = 0;
    bool m_ready = false;
};
