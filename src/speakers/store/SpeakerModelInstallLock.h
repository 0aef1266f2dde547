#pragma once

#include <QString>
#include <QStringView>

class FileOps;

// Holds a speaker model store's install lock for its lifetime: a
// process-wide recursive mutex and, for the outermost holder, flock(LOCK_EX)
// on <folder>/<lockFileName> for other instances of the program. A nested
// hold (any folder, any lock file) runs at once and opens no second lock
// file, whose flock would wait on the first one for ever. When the lock file
// cannot be opened, the mutex alone excludes. Blocks without a time-out.
class SpeakerModelInstallLockHold {
public:
    SpeakerModelInstallLockHold(FileOps& files, const QString& folder, QStringView lockFileName);
    ~SpeakerModelInstallLockHold();
    SpeakerModelInstallLockHold(const SpeakerModelInstallLockHold&) = delete;
    SpeakerModelInstallLockHold& operator=(const SpeakerModelInstallLockHold&) = delete;

private:
    FileOps& m_files;
    bool m_locked = false;
    int m_fd = -1;
};

// Deletes the children of `folder` whose names begin with `stagingPrefix`:
// the staging folders of installs that never finished. Never fails.
void removeSpeakerModelStaging(FileOps& files, const QString& folder, QStringView stagingPrefix);
