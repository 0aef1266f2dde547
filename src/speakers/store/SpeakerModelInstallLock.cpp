/*
 * Serialises work on a models folder. Making a hold locks a mutex shared by the whole process and
 * then, at depth zero, takes an flock on the lock file; destroying it gives both back in reverse
 * order. The depth counter tells the outermost hold from nested ones. The staging clean-up takes
 * no lock itself.
 */
#include "speakers/store/SpeakerModelInstallLock.h"

#include "core/FileOps.h"
#include "core/FileTree.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <mutex>
#include <sys/file.h>

namespace {

struct SpeakerModelInstallLockState {
    std::recursive_mutex mutex;
    // Guarded by `mutex`.
    int depth = 0;
};

SpeakerModelInstallLockState& speakerModelInstallLockState() {
    static SpeakerModelInstallLockState state;
    return state;
}

} // namespace

SpeakerModelInstallLockHold::SpeakerModelInstallLockHold(FileOps& files, const QString& folder,
                                                         QStringView lockFileName)
    : m_files(files) {
    SpeakerModelInstallLockState& state = speakerModelInstallLockState();
    state.mutex.lock();
    const bool outermost = state.depth == 0;
    ++state.depth;
    if (!outermost)
        return;
    const QString path = folder + u'/' + lockFileName.toString();
    m_fd = files.open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (m_fd < 0)
        return;
    int result;
    // A signal can interrupt the blocking wait, which then starts again; any other error ends the
    // loop with m_locked false.
    do {
        result = files.flock(m_fd, LOCK_EX);
    } while (result != 0 && errno == EINTR);
    m_locked = result == 0;
}

SpeakerModelInstallLockHold::~SpeakerModelInstallLockHold() {
    if (m_fd >= 0) {
        if (m_locked)
            m_files.flock(m_fd, LOCK_UN);
        m_files.close(m_fd);
    }
    SpeakerModelInstallLockState& state = speakerModelInstallLockState();
    // The counter drops while the mutex is still held. A recursive mutex must be unlocked by the
    // thread that locked it, so a hold has to end on the thread that made it.
    --state.depth;
    state.mutex.unlock();
}

void removeSpeakerModelStaging(FileOps& files, const QString& folder, QStringView stagingPrefix) {
    const QByteArray prefix = QFile::encodeName(stagingPrefix.toString());
    if (const std::optional<std::vector<QByteArray>> names = listFolderNames(files, folder)) {
        for (const QByteArray& name : *names) {
            if (name.startsWith(prefix))
                removeFileTree(files, folder + u'/' + QFile::decodeName(name));
        }
    }
}
