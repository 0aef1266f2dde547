// The app-wide state's side of the storage overview: the snapshot of the
// note list (GUI thread) and the measurement of what it owns (any thread).
#include "state/library/LibraryState.h"

#include "state/VirevidState.h"
#include "state/recording/RecordingState.h"

#include "state/ManagedStorageSnapshot.h"
#include "core/LinuxFileOps.h"
#include "core/PathParts.h"
#include "library/LibraryLifecycle.h"
#include "library/record/Message.h"
#include "library/record/MessageAudioReferences.h"
#include "library/record/NoteMediaReferences.h"
#include "library/storage/media/MediaOwnership.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QSet>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

// The four questions are asked in turn and the first that holds ends the asking. A recording
// counts until its stop has finished, and a transcription counts as long as it still has a current
// note.
bool LibraryState::notesBeingWritten() const {
    return m_state.isRecording() || m_state.recording().recordingStopInProgress || m_state.isTranscribing() ||
           m_state.currentTranscribingMessage();
}

// Copies out all that managedStoragePaths() needs, so the measurement works on plain values and
// reads neither the live note list nor the library.
ManagedStorageSnapshot LibraryState::managedStorageSnapshot() const {
    ManagedStorageSnapshot snapshot;
    bool videoThumbnailWithoutAudio = false;
    for (const std::shared_ptr<Message>& note : std::as_const(m_state.messages())) {
        const std::optional<ManagedAudioStorageCategory> category = managedAudioStorageCategory(*note);
        if (!category)
            continue;
        ManagedStorageSnapshot::Item item{*category, note->sourceType(), note->audioFileURLString(), std::nullopt};
        // Other categories keep no thumbnail name, which makes managedStoragePaths() skip the
        // thumbnail part for them.
        if (*category == ManagedAudioStorageCategory::videoExtractedAudio) {
            item.thumbnailFilename = note->videoThumbnailFilename();
            if (item.thumbnailFilename && !item.thumbnailFilename->isEmpty() && !item.storedAudioURLString)
                videoThumbnailWithoutAudio = true;
        }
        snapshot.items.append(std::move(item));
    }
    LibraryLifecycle& library = m_services.library;
    // A source without roots gets no entry in the map, and audio of that source outside the
    // meeting category is then left out of the result.
    for (const MessageSourceType source :
         {MessageSourceType::recorded, MessageSourceType::meeting, MessageSourceType::imported}) {
        if (std::optional<QStringList> roots = library.ownedMediaRoots(source))
            snapshot.canonicalRoots.insert(source, std::move(*roots));
    }
    // A thumbnail is looked for beside its note's audio; this folder stands in when a note has a
    // thumbnail but no stored audio address, so it is asked for only then.
    if (videoThumbnailWithoutAudio)
        snapshot.importedAudioDirectoryFallback = library.audioDirectory(MessageSourceType::imported);
    snapshot.meetingRoots = library.meetingMediaRoots();
    return snapshot;
}

namespace {

// Gives the path that stands for one meeting audio file, or nothing when it lies outside every
// root. With the root /m, the file /m/a.wav stands for itself, while /m/s1/mic.wav and
// /m/s1/sys.wav both give /m/s1.
std::optional<QString> meetingStoragePath(const QString& audioPath, const QStringList& meetingRoots, FileOps& ops) {
    const std::optional<QString> file = resolvedMediaPath(audioPath, ops);
    if (!file)
        return std::nullopt;
    const QString folder = PathParts::parentFolder(*file);
    for (const QString& root : meetingRoots) {
        // One session's tracks count once, as their folder.
        if (folder == root)
            return *file;
        // The added slash keeps a neighbour such as /m2/s1 from passing as a folder inside /m.
        if (folder.startsWith(root + u'/'))
            return folder;
    }
    return std::nullopt;
}

// The real calls, with each path's resolution made once per listing: a
// library's notes share a few folders, and resolving every component of every
// note's path again would cost more than sizing the files.
class ResolvingOnceFileOps final : public FileOps {
public:
    // The calls from here to statx() go straight to the real operations; only realpath() remembers
    // anything.
    int open(const char* path, int flags, mode_t mode) override { return m_real.open(path, flags, mode); }
    ssize_t read(int fd, void* buffer, size_t size) override { return m_real.read(fd, buffer, size); }
    ssize_t write(int fd, const void* data, size_t size) override { return m_real.write(fd, data, size); }
    int fsync(int fd) override { return m_real.fsync(fd); }
    int close(int fd) override { return m_real.close(fd); }
    int rename(const char* from, const char* to) override { return m_real.rename(from, to); }
    int renameNoReplace(const char* from, const char* to) override { return m_real.renameNoReplace(from, to); }
    int unlink(const char* path) override { return m_real.unlink(path); }
    int unlinkat(int directoryFd, const char* name, int flags) override {
        return m_real.unlinkat(directoryFd, name, flags);
    }
    int stat(const char* path, struct stat* info) override { return m_real.stat(path, info); }
    int lstat(const char* path, struct stat* info) override { return m_real.lstat(path, info); }
    int fstat(int fd, struct stat* info) override { return m_real.fstat(fd, info); }
    int mkdir(const char* path, mode_t mode) override { return m_real.mkdir(path, mode); }
    int access(const char* path, int mode) override { return m_real.access(path, mode); }
    int fchmod(int fd, mode_t mode) override { return m_real.fchmod(fd, mode); }
    int statx(int directoryFd, const char* path, int flags, unsigned int mask, struct statx* info) override {
        return m_real.statx(directoryFd, path, flags, mask, info);
    }

    // An entry that is no link resolves as its resolved folder plus its
    // name, one lstat; anything else (links, ".", "..", failures) is the
    // real call's to answer.
    char* realpath(const char* path, char* resolved) override {
        // The key is the path as spelled by the caller, so two spellings of one file are resolved
        // separately. The caller must bring a buffer of PATH_MAX bytes, because a remembered
        // answer is copied straight into it. Failures are not remembered and are looked up again.
        const QByteArray key(path);
        if (const auto known = m_resolved.constFind(key); known != m_resolved.cend())
            return copied(*known, resolved);
        const qsizetype slash = key.lastIndexOf('/');
        const QByteArray name = key.mid(slash + 1);
        // For /m/s1/a.wav the last slash is at 5, which gives the folder /m/s1 and the name a.wav.
        // A path without a slash, directly below the root folder or ending in a slash goes to the
        // real call.
        if (slash > 0 && !name.isEmpty() && name != "." && name != "..") {
            char parent[PATH_MAX];
            // The folder goes through this same method, so the next file in it finds the folder
            // already in the map. When the folder fails, the real call below gives the answer.
            if (realpath(key.left(slash).constData(), parent)) {
                QByteArray candidate(parent);
                const int folder = folderFd(candidate);
                // A folder that resolves to the root already ends in a slash; a second one would
                // make the result differ from the real call's.
                if (!candidate.endsWith('/'))
                    candidate += '/';
                candidate += name;
                struct stat info;
                // A folder that cannot be opened costs a full lstat() instead. Neither way follows
                // a link, since a link has to be recognised here and left to the real call.
                const int found = folder >= 0 ? ::fstatat(folder, name.constData(), &info, AT_SYMLINK_NOFOLLOW)
                                              : m_real.lstat(candidate.constData(), &info);
                if (found != 0)
                    return nullptr;
                if (!S_ISLNK(info.st_mode))
                    return copied(*m_resolved.insert(key, candidate), resolved);
            }
        }
        if (!m_real.realpath(path, resolved))
            return nullptr;
        m_resolved.insert(key, QByteArray(resolved));
        return resolved;
    }

    ResolvingOnceFileOps() = default;
    // The object owns open descriptors; a copy would close the same numbers a second time.
    ResolvingOnceFileOps(const ResolvingOnceFileOps&) = delete;
    ResolvingOnceFileOps& operator=(const ResolvingOnceFileOps&) = delete;
    ~ResolvingOnceFileOps() override { closeFolders(); }

private:
    // A few resolved folders stay open, so that the entries in them are
    // looked up by name rather than by walking the whole path each time.
    static constexpr qsizetype kOpenFolders = 8;

    // The descriptor stays owned by the cache: the caller must not close it, and a later call may.
    // realpath() therefore resolves the parent before asking for it and uses it at once.
    int folderFd(const QByteArray& resolvedFolder) {
        if (const auto open = m_folders.constFind(resolvedFolder); open != m_folders.cend())
            return *open;
        // No order of use is kept: a ninth folder closes the eight open ones and starts afresh.
        if (m_folders.size() >= kOpenFolders)
            closeFolders();
        const int fd = ::open(resolvedFolder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd >= 0)
            m_folders.insert(resolvedFolder, fd);
        return fd;
    }

    void closeFolders() {
        for (const int fd : std::as_const(m_folders))
            ::close(fd);
        // Without this a later lookup would hand out the number of a closed descriptor.
        m_folders.clear();
    }

    static char* copied(const QByteArray& path, char* resolved) {
        // PATH_MAX includes the ending zero, so a path of exactly that length no longer fits. The
        // copy below takes one byte more than the size to bring that zero along.
        if (path.size() >= PATH_MAX) {
            errno = ENAMETOOLONG;
            return nullptr;
        }
        std::memcpy(resolved, path.constData(), static_cast<size_t>(path.size()) + 1);
        return resolved;
    }

    FileOps& m_real = LinuxFileOps::shared();
    // Asked path to resolved path. It lives as long as the object, so a link changed during one
    // listing goes unnoticed until the next.
    QHash<QByteArray, QByteArray> m_resolved;
    QHash<QByteArray, int> m_folders;
};

// Takes the descriptor. Entries whose names begin with a dot are hidden and
// left out with all they hold; links are not followed; only regular files
// count. Walks by descriptor and by the listing's entry types, so that
// folders cost no stat.
qint64 visibleFileBytesBelow(int folderFd) {
    // On success the descriptor belongs to the stream and closedir() closes it; on failure it is
    // still ours to close.
    DIR* folder = ::fdopendir(folderFd);
    if (!folder) {
        ::close(folderFd);
        return 0;
    }
    qint64 total = 0;
    const int fd = ::dirfd(folder);
    while (const dirent* entry = ::readdir(folder)) {
        const char* name = entry->d_name;
        if (name[0] == '.')
            continue;
        struct stat info;
        unsigned char type = entry->d_type;
        // Some file systems do not report entry types. Whatever turns out to be neither folder nor
        // regular file is then filed as a link, which no branch below counts.
        if (type == DT_UNKNOWN) {
            if (::fstatat(fd, name, &info, AT_SYMLINK_NOFOLLOW) != 0)
                continue;
            type = S_ISDIR(info.st_mode) ? DT_DIR : S_ISREG(info.st_mode) ? DT_REG : DT_LNK;
        }
        if (type == DT_DIR) {
            // An entry replaced by a link since it was listed fails to open and adds nothing. Each
            // level keeps its folder open while its children are walked, so depth costs
            // descriptors.
            const int child = ::openat(fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (child >= 0)
                total += visibleFileBytesBelow(child);
        } else if (type == DT_REG && ::fstatat(fd, name, &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(info.st_mode)) {
            // This is the file's length, not the disk blocks it takes; a file with two names in
            // the tree is added twice.
            total += info.st_size;
        }
    }
    ::closedir(folder);
    return total;
}

} // namespace

QHash<ManagedAudioStorageCategory, QStringList> LibraryState::managedStoragePaths(
    const ManagedStorageSnapshot& snapshot) {
    ResolvingOnceFileOps ops;
    QHash<ManagedAudioStorageCategory, QSet<QString>> found;
    // Each category gets its entry up front, so one without files appears in the result with an
    // empty list.
    for (const ManagedAudioStorageCategory category : allManagedAudioStorageCategories())
        found.insert(category, {});
    for (const ManagedStorageSnapshot::Item& item : snapshot.items) {
        std::optional<QString> audioPath;
        if (item.storedAudioURLString)
            audioPath = mediaPathOf(resolveStoredMediaURL(*item.storedAudioURLString));
        if (audioPath && audioPath->isEmpty())
            audioPath.reset();

        // Meeting audio is checked against the meeting roots alone and has no thumbnail to look
        // for.
        if (item.category == ManagedAudioStorageCategory::meeting) {
            if (audioPath) {
                if (const std::optional<QString> path = meetingStoragePath(*audioPath, snapshot.meetingRoots, ops))
                    found[item.category].insert(*path);
            }
            continue;
        }
        const auto roots = snapshot.canonicalRoots.constFind(item.sourceType);
        // The cleaned path makes /a//b.m4a and /a/b.m4a one entry in the set, so a file shared by
        // two notes is listed once.
        if (audioPath && roots != snapshot.canonicalRoots.cend() && matchOwnedMediaFile(*audioPath, *roots, ops))
            found[item.category].insert(QDir::cleanPath(*audioPath));

        if (item.category != ManagedAudioStorageCategory::videoExtractedAudio || !item.thumbnailFilename ||
            !PathParts::isBareFileName(*item.thumbnailFilename))
            continue;
        const std::optional<QString> folder =
            audioPath ? std::optional<QString>(PathParts::parentFolder(*audioPath)) : snapshot.importedAudioDirectoryFallback;
        const auto importedRoots = snapshot.canonicalRoots.constFind(MessageSourceType::imported);
        if (!folder || importedRoots == snapshot.canonicalRoots.cend())
            continue;
        // With audio at /i/v.m4a and the thumbnail v.jpg this gives /i/v.jpg. It is matched
        // against the imported roots, whatever source the note itself has.
        const QString thumbnail = *folder + u'/' + *item.thumbnailFilename;
        if (matchOwnedMediaFile(thumbnail, *importedRoots, ops))
            found[item.category].insert(QDir::cleanPath(thumbnail));
    }
    QHash<ManagedAudioStorageCategory, QStringList> paths;
    for (auto it = found.cbegin(); it != found.cend(); ++it) {
        // A set has no order of its own; sorting gives the same list for the same files.
        QStringList sorted = it.value().values();
        sorted.sort();
        paths.insert(it.key(), sorted);
    }
    return paths;
}

// A folder that cannot be opened counts as 0 bytes. A link given as the folder itself is followed;
// only links found inside are not. The walk takes over the descriptor and closes it.
qint64 LibraryState::directorySize(const QString& folder) {
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    return fd < 0 ? 0 : visibleFileBytesBelow(fd);
}
