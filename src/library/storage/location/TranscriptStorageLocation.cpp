/*
 * Works out which folder holds the library from two settings, a stored path and a bookmark.
 * baseDirectoryURL is the centre: it returns the configured folder, the default folder in place of
 * a refused one, or null when the configured folder cannot be reached. LocationState supplies the
 * rules for this and remembers its folder verdicts under a lock. hasUsableLibraryFolder and
 * isConfiguredLibraryInRefusedContainer read the same settings but go by the bookmark's recorded
 * path, so they open no access.
 */
#include "library/storage/TranscriptStorage.h"

#include "library/storage/location/LibraryPaths.h"
#include "library/storage/location/TranscriptStorageLocationState.h"
#include "platform/bookmarks/SecurityScopedBookmarks.h"
#include "platform/settings/SettingsStore.h"

#include <QUrl>

using namespace Qt::Literals::StringLiterals;

TranscriptStorage::LocationState::LocationState(TranscriptStorage& storage) : storage(storage) {
    // A fresh installation names the default folder; it is created only when
    // something is saved there.
    if (storage.baseDirectoryPath().isEmpty() && !storage.baseDirectoryBookmark())
        storage.m_environment.settings.setValue(u"transcriptBaseDirectoryPath"_s, storage.defaultLibraryURL());
}

// A path of the user's own outranks the bookmark: with /mnt/usb/Lib stored this is false. The
// comparison is exact, so the path has to be stored in standardised form, as saveBaseDirectory
// does.
bool TranscriptStorage::LocationState::bookmarkApplies(const QString& storedPath) const {
    return storedPath.isEmpty() || storedPath == storage.defaultLibraryURL();
}

bool TranscriptStorage::LocationState::isRefusedContainerPath(const QString& path) const {
    // The order keeps ordinary paths away from the second test, which can run checks on the disk
    // when it first meets a path.
    return isInsideLegacyContainerFolder(path, storage.m_environment.legacyContainerPath)
           && !storage.isLegacyContainerLibraryUsable(path);
}

// Null means "not refused" and also covers what is not judged here: an empty path, the default
// folder, and container paths, which isRefusedContainerPath handles.
std::optional<QString> TranscriptStorage::LocationState::folderRefusal(const QString& path) const {
    const TranscriptStorageEnvironment& environment = storage.m_environment;
    if (path.isEmpty() || standardisedPath(path) == storage.defaultLibraryURL()
        || isInsideLegacyContainerFolder(path, environment.legacyContainerPath))
        return std::nullopt;
    FileOps& ops = environment.fileOps;
    const QString key = standardisedPath(path);
    {
        std::lock_guard lock(folderVerdictLock);
        // A stored null is a verdict too, so the lookup compares iterators instead of testing the
        // value.
        if (const auto found = folderVerdicts.constFind(key); found != folderVerdicts.cend())
            return *found;
    }
    // A folder that is not there (an unplugged drive) is judged once it is.
    if (!pathExists(key, ops))
        return std::nullopt;
    const TemporaryPrefixes temporary =
        temporaryPrefixesSeenFromHome(environment.temporaryPath, environment.homePath, ops);
    // Runs between the two locked sections; two threads may judge the same folder, and the later
    // verdict is kept.
    const std::optional<QString> verdict = libraryFolderRefusal(key, temporary, ops);
    std::lock_guard lock(folderVerdictLock);
    folderVerdicts.insert(key, verdict);
    return verdict;
}

QString TranscriptStorage::defaultLibraryURL() const {
    return standardisedPath(m_environment.documentsPath + u'/' + QStringView(murmurscribeFolder).toString());
}

std::optional<QString> TranscriptStorage::legacyContainerLibraryURL() const {
    const QString folder = standardisedPath(m_environment.legacyContainerPath + u"/Data/Documents/"_s
                                            + QStringView(murmurscribeFolder).toString());
    if (!pathExists(folder, m_environment.fileOps))
        return std::nullopt;
    return folder;
}

std::optional<QString> TranscriptStorage::baseDirectoryURL() const {
    const std::optional<QByteArray> bookmark = baseDirectoryBookmark();
    const QString stored = baseDirectoryPath();
    const QString defaultFolder = defaultLibraryURL();
    LocationState& location = *m_location;
    const auto usable = [&](const QString& path) { return !location.isRefusedContainerPath(path); };

    // A refused folder (a system or temporary folder, one this user cannot
    // write) gives way to the default folder; the settings keep naming it.
    if (bookmark && location.bookmarkApplies(stored)) {
        // resolveBookmark is not const, so this const method reaches it through the state's
        // reference to the storage.
        if (const auto resolved = location.storage.resolveBookmark(*bookmark)) {
            const bool refusedContainer = location.isRefusedContainerPath(*resolved);
            if (!refusedContainer && !location.folderRefusal(*resolved))
                return resolved;
            m_environment.bookmarks.stopAccessing(QUrl::fromLocalFile(*resolved));
            // A resolved folder refused as a system, temporary or unwritable one ends here; one in
            // a refused container goes on to the stored path.
            if (!refusedContainer)
                return defaultFolder;
        }
    }
    if (!stored.isEmpty() && usable(stored) && pathExists(stored, m_environment.fileOps)) {
        if (location.folderRefusal(stored))
            return defaultFolder;
        return standardisedPath(stored);
    }
    // The bookmark gave no usable folder and the path names none of its own. Null reports the
    // library as disconnected, so that the default folder does not silently take its place, unless
    // the bookmark recorded a refused container.
    if (bookmark && (stored.isEmpty() || standardisedPath(stored) == defaultFolder)) {
        const auto recorded = m_environment.bookmarks.recordedPath(*bookmark);
        if (recorded && location.isRefusedContainerPath(*recorded))
            return defaultFolder;
        return std::nullopt;
    }
    if (!stored.isEmpty() && usable(stored)) {
        // The path is usable but absent. That is normal for the default folder before its first
        // save; an unplugged /mnt/usb/Lib gives null instead.
        if (standardisedPath(stored) == defaultFolder)
            return defaultFolder;
        return std::nullopt;
    }
    // Left over are an empty path without a bookmark and a path inside a refused container.
    return defaultFolder;
}

// Tells whether the settings lead to a library of their own that is not refused, without asking
// whether it is there. For an unplugged /mnt/usb/Lib folderRefusal gives null, so this is true
// while baseDirectoryURL returns null.
bool TranscriptStorage::hasUsableLibraryFolder() const {
    const std::optional<QByteArray> bookmark = baseDirectoryBookmark();
    const QString stored = baseDirectoryPath();
    const QString defaultFolder = defaultLibraryURL();
    if (bookmark && (stored.isEmpty() || standardisedPath(stored) == defaultFolder)) {
        const auto recorded = m_environment.bookmarks.recordedPath(*bookmark);
        if (!recorded)
            return true;
        return !m_location->isRefusedContainerPath(*recorded) && !m_location->folderRefusal(*recorded);
    }
    if (stored.isEmpty() || m_location->isRefusedContainerPath(stored) || m_location->folderRefusal(stored))
        return false;
    return standardisedPath(stored) != defaultFolder;
}

bool TranscriptStorage::isConfiguredLibraryInRefusedContainer() const {
    const std::optional<QByteArray> bookmark = baseDirectoryBookmark();
    const QString stored = baseDirectoryPath();
    QString configured = stored;
    if (bookmark && m_location->bookmarkApplies(stored)) {
        const auto recorded = m_environment.bookmarks.recordedPath(*bookmark);
        // Without a recorded path there is nothing to judge, so the library does not count as
        // refused.
        if (!recorded)
            return false;
        configured = *recorded;
    }
    return !configured.isEmpty() && m_location->isRefusedContainerPath(configured);
}

bool TranscriptStorage::isLibraryInsideAppContainer() const {
    const auto folder = baseDirectoryURL();
    // A plain text match on the place where macOS keeps app containers, whichever application owns
    // the container.
    return folder && folder->contains(u"/Library/Containers/");
}
