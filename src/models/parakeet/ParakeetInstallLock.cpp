/*
 * Keeps model installs apart with a recursive mutex and, for the outermost hold, an flock on a
 * file in the folder. The constructor takes the mutex before it looks at the shared state, and the
 * destructor gives it up last, so depth and descriptor change only under it.
 */
#include "models/parakeet/ParakeetInstallLock.h"

#include "core/FileOps.h"
#include "core/FileTree.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <mutex>
#include <sys/file.h>

namespace {

struct InstallLockState {
    std::recursive_mutex mutex;
    // Guarded by `mutex`.
    int depth = 0;
    // Stays -1 when the lock file could not be opened or locked; the destructor then has no
    // descriptor to release.
    int fd = -1;
    FileOps* files = nullptr;
};

InstallLockState& lockState() {
    static InstallLockState state;
    return state;
}

} // namespace

ParakeetInstallLockHold::ParakeetInstallLockHold(FileOps& files, const QString& folder) {
    InstallLockState& state = lockState();
    state.mutex.lock();
    if (state.depth == 0) {
        createFolderWithParents(files, folder);
        const QString path = folder + u'/' + kLockFileName.toString();
        const int fd = files.open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        if (fd >= 0) {
            int result;
            do {
                result = files.flock(fd, LOCK_EX);
            } while (result != 0 && errno == EINTR);
            // Unlocked, the descriptor is no use: the mutex alone excludes.
            if (result != 0) {
                files.close(fd);
            } else {
                state.fd = fd;
                // The last release goes through this FileOps, so it must outlive the outermost
                // hold.
                state.files = &files;
            }
        }
    }
    ++state.depth;
}

ParakeetInstallLockHold::~ParakeetInstallLockHold() {
    InstallLockState& state = lockState();
    --state.depth;
    if (state.depth == 0 && state.fd >= 0) {
        state.files->flock(state.fd, LOCK_UN);
        state.files->close(state.fd);
        state.fd = -1;
        state.files = nullptr;
    }
    state.mutex.unlock();
}
