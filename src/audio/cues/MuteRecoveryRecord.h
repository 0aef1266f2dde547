#pragma once

#include <QString>
#include <QStringList>

class FileOps;

// The output devices (by uid) that dictation muted and has not yet seen
// unmuted for good: a small JSON file in the application's state folder,
// {"soundManager.pendingUnmuteDeviceUID": [uid, …]}, written durably so
// that after a crash the next start finds it and unmutes them. The file is
// removed when the list is empty.
class MuteRecoveryRecord {
public:
    static constexpr QStringView kKey = u"soundManager.pendingUnmuteDeviceUID";
    static constexpr QStringView kFileName = u"output-mute-recovery.json";

    MuteRecoveryRecord(FileOps& files, QString path);

    // The list; a single string under the key counts as a list of one. A
    // missing or unreadable file is an empty list.
    QStringList load() const;
    // True once the file holds the list (or is gone, for an empty list) as
    // durably as the disk allows; false, with a log line, otherwise.
    bool save(const QStringList& uids);

    const QString& path() const { return m_path; }

private:
    FileOps& m_files;
    QString m_path;
};
