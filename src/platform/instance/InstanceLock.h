#pragma once

#include <QString>

class FileOps;

// The exclusive flock on "instance.lock" in the application's state folder,
// held for the whole run: whoever holds it is the one process that may load
// the library of that folder. The kernel releases it with the process, so a
// lock left by a process that died never blocks the next start. The folder
// is made with mode 0700 and the file with 0600; all file calls but the
// flock itself go through FileOps.
class InstanceLock {
public:
    enum class State {
        notTried,
        acquired,
        // Another process holds it.
        heldElsewhere,
        // The folder or the file cannot be used, or the file system refuses
        // locks (failureDetail says why).
        unavailable,
    };

    static constexpr QStringView kFileName = u"instance.lock";

    InstanceLock(FileOps& files, QString stateFolder);
    // Releases the lock (a process that ends with _exit leaves that to the kernel).
    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    // Tries without waiting, unless this object holds the lock already.
    State acquire();
    State state() const { return m_state; }
    // The state folder whose library the lock guards.
    const QString& folder() const { return m_folder; }
    QString path() const;
    // For the log when unavailable: "errno=EACCES path=~/…/…/instance.lock".
    const QString& failureDetail() const { return m_failureDetail; }

private:
    State tryLock();

    FileOps& m_files;
    QString m_folder;
    State m_state = State::notTried;
    int m_fd = -1;
    QString m_failureDetail;
};
