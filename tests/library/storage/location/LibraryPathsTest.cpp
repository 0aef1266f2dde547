/*
 * Covers the rules that decide which folders may hold a library and the file work around them.
 * Some checks judge path text alone and are driven by tables of made-up paths; others resolve
 * links, probe access or write files, and run on real temporary folders through file operations
 * that can be told to fail. A refusal is a short reason string and nullopt means no refusal, so a
 * missing folder or a full disk must not come out as one. The last tests follow the fallback
 * marker and its log line, which tell that the default folder replaced a library in the container.
 */
#include "library/storage/location/LibraryPaths.h"

#include "fakes/core/FaultInjectingFileOps.h"
#include "library/storage/location/LocationTestSupport.h"
#include "support/LogCapture.h"
#include "support/PrintTo.h"
#include "support/TempDir.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace Qt::Literals::StringLiterals;

TEST(LibraryPaths, containerMembershipIsByWholeComponents) {
    const QString container = u"/home/u/Library/Containers/com.corvalune.Quietledger"_s;
    struct Case {
        QString path;
        bool inside;
    };
    // Paths are cleaned before comparing, so ".." can lead out of the container or back into it.
    // "Extra" glued to the container's name shares its text but is a sibling, and an empty path is
    // inside nothing.
    const Case cases[] = {
        {container, true},
        {container + u"/"_s, true},
        {container + u"/Data/Documents/Murmurscribe"_s, true},
        {u"/home/u/Library/Containers/com.corvalune.Quietledger/../Quietledger2"_s, false},
        {container + u"Extra/Murmurscribe"_s, false},
        {u"/home/u/Library/Containers/x/../com.corvalune.Quietledger/Data"_s, true},
        {QString(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        EXPECT_EQ(isInsideLegacyContainerFolder(c.path, container), c.inside);
    }
}

TEST(LibraryPaths, refusesContainersSystemAndTemporaryFoldersAndNestedLibraries) {
    // The empty entry must be skipped: as a plain text prefix it would match everything and refuse
    // "/data/Murmurscribe". The trailing slash of "/var/tmp/" must not stop "/var/tmp/x" from
    // matching.
    const QStringList prefixes{u"/scratch/tmp"_s, QString(), u"/tmp"_s, u"/var/tmp/"_s};
    struct Case {
        QString path;
        std::optional<QString> check;
    };
    // The nested_library rule ignores case, so "murmurSCRIBE" inside "Murmurscribe" is refused,
    // while a differently named subfolder such as "Notes" is allowed. The Containers folder itself
    // is refused like what lies in it.
    const Case cases[] = {
        {u"/home/u/Library/Containers/com.other.App/Data/Murmurscribe"_s, u"app_container"_s},
        {u"/home/u/Library/Group Containers/group.x"_s, u"app_container"_s},
        {u"/home/u/Library/Containers"_s, u"app_container"_s},
        {u"/"_s, u"file_system_root"_s},
        {u"/proc/self/cwd"_s, u"system_folder"_s},
        {u"/etc/Murmurscribe"_s, u"system_folder"_s},
        {u"/tmp"_s, u"temporary_directory"_s},
        {u"/tmp/lib/Murmurscribe"_s, u"temporary_directory"_s},
        {u"/var/tmp/x"_s, u"temporary_directory"_s},
        {u"/scratch/tmp/x"_s, u"temporary_directory"_s},
        {u"/tmpfiles/Murmurscribe"_s, std::nullopt},
        {u"/data/Murmurscribe/murmurSCRIBE"_s, u"nested_library"_s},
        {u"/data/Murmurscribe/Notes"_s, std::nullopt},
        {u"/data/Murmurscribe"_s, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        EXPECT_EQ(libraryPathRefusal(c.path, prefixes), c.check);
    }
}

TEST(LibraryPaths, systemAndTemporaryFoldersAreJudgedByWholeComponents) {
    // "/dev/shm" and "/run/user/1000" are listed as temporary, yet the table expects system_folder
    // for paths in them: the system rule is asked first, and swapping the two would change the
    // reason.
    const QStringList prefixes{u"/scratch/tmp"_s, u"/tmp"_s, u"/dev/shm"_s, u"/run/user/1000"_s};
    struct Case {
        QString path;
        std::optional<QString> refusal;
    };
    // "/run" is a system place except for "/run/media", where removable disks are mounted.
    // "/usrdata" and "/procedures" merely start like system folders, and "/home/u/etc" has the
    // name at another depth, so these pass.
    const Case cases[] = {
        {u"/"_s, u"file_system_root"_s},
        {u"//"_s, u"file_system_root"_s},
        {u"/proc"_s, u"system_folder"_s},
        {u"/proc/self/cwd"_s, u"system_folder"_s},
        {u"/sys/kernel"_s, u"system_folder"_s},
        {u"/dev/shm/lib"_s, u"system_folder"_s},
        {u"/run/user/1000/lib"_s, u"system_folder"_s},
        {u"/usr/share/Murmurscribe"_s, u"system_folder"_s},
        {u"/etc/"_s, u"system_folder"_s},
        {u"/run/media/u/USB/Murmurscribe"_s, std::nullopt},
        {u"/run/media"_s, std::nullopt},
        {u"/media/u/USB/Murmurscribe"_s, std::nullopt},
        {u"/mnt/disk/Murmurscribe"_s, std::nullopt},
        {u"/usrdata/Murmurscribe"_s, std::nullopt},
        {u"/procedures"_s, std::nullopt},
        {u"/home/u/etc/Murmurscribe"_s, std::nullopt},
        {u"/tmp/x"_s, u"temporary_directory"_s},
        {u"/scratch/tmp"_s, u"temporary_directory"_s},
        {u"/scratch/tmpfiles"_s, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        // The path is cleaned by the caller here, turning "/etc/" into "/etc" before it is judged.
        EXPECT_EQ(systemOrTemporaryFolderRefusal(QDir::cleanPath(c.path), prefixes), c.refusal);
    }
}

// A home that lies in a temporary folder keeps its folders: for a path in
// it only the temporary folders inside the home count, for any other path
// every temporary folder does.
TEST(LibraryPaths, aHomeInATemporaryFolderKeepsItsOwnFolders) {
    // The first list holds the temporary folders, the second the paths that count as home. "/tmp"
    // contains the home "/tmp/alice" and is ignored for paths in it, but "/tmp/alice/.cache/tmp"
    // lies inside that home and still counts there.
    const TemporaryPrefixes prefixes({u"/tmp"_s, u"/tmp/alice/.cache/tmp"_s, u"/var/tmp"_s},
                                     {u"/tmp/alice"_s, u"/scratch/alice"_s});
    struct Case {
        QString path;
        std::optional<QString> refusal;
    };
    // "/tmp/alicesmith" is not in the home "/tmp/alice", so "/tmp" applies to it again.
    // "/var/tmp/alice" has the same last name but is no home either.
    const Case cases[] = {
        {u"/tmp/alice"_s, std::nullopt},
        {u"/tmp/alice/Notes/Murmurscribe"_s, std::nullopt},
        {u"/tmp/alice/.cache/tmp/lib"_s, u"temporary_directory"_s},
        {u"/tmp/alicesmith/Notes"_s, u"temporary_directory"_s},
        {u"/tmp/bob/Notes"_s, u"temporary_directory"_s},
        {u"/tmp"_s, u"temporary_directory"_s},
        {u"/var/tmp/alice/Notes"_s, u"temporary_directory"_s},
        {u"/scratch/alice/Notes"_s, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        EXPECT_EQ(systemOrTemporaryFolderRefusal(c.path, prefixes), c.refusal);
    }
    // Without a home, the home's folders are in "/tmp" as any other.
    EXPECT_EQ(systemOrTemporaryFolderRefusal(u"/tmp/alice/Notes"_s, QStringList{u"/tmp"_s}), u"temporary_directory"_s);
}

// Links are resolved before the place is judged; an existing folder must
// also be one this user can read, write and enter. The home, like every
// folder here, lies in the system's temporary folder.
TEST(LibraryPaths, refusesALibraryFolderByWhereItLeadsAndWhetherItCanBeWritten) {
    TempDir root;
    TempDir temporary;
    FaultInjectingFileOps ops;
    // The root acts as the home and the second folder as the temporary one. Without the home rule,
    // "own" would be refused merely because the tests run below the system's temporary folder.
    const TemporaryPrefixes prefixes = temporaryPrefixesSeenFromHome(temporary.path(), root.path(), ops);
    const QString own = root.path() + u"/own"_s;
    makeFolder(own);
    const QString toTemporary = root.path() + u"/to-temporary"_s;
    ASSERT_TRUE(QFile::link(temporary.path(), toTemporary));
    const QString toRoot = root.path() + u"/to-root"_s;
    ASSERT_TRUE(QFile::link(u"/"_s, toRoot));

    EXPECT_EQ(libraryFolderRefusal(own, prefixes, ops), std::nullopt);
    EXPECT_EQ(libraryFolderRefusal(toTemporary, prefixes, ops), u"temporary_directory"_s);
    EXPECT_EQ(libraryFolderRefusal(toRoot + u"/"_s, prefixes, ops), u"file_system_root"_s);
    // On Linux this is a link to the working directory, so the path as written has to be judged
    // too, not just the place it leads to.
    EXPECT_EQ(libraryFolderRefusal(u"/proc/self/cwd"_s, prefixes, ops), u"system_folder"_s);
    EXPECT_EQ(libraryFolderRefusal(u"/"_s, prefixes, ops), u"file_system_root"_s);
    // The place of "own" was accepted above, so this refusal comes from the access check alone.
    // The failure is used up by this one call.
    ops.failNext(FileOps::Op::access, EACCES);
    EXPECT_EQ(libraryFolderRefusal(own, prefixes, ops), u"not_readable_writable"_s);
    // Nothing there: the library is unavailable, not refused.
    EXPECT_EQ(libraryFolderRefusal(temporary.path() + u"/gone"_s, prefixes, ops), std::nullopt);
    // The place rules alone hold for a folder not made yet.
    EXPECT_EQ(libraryPlaceRefusal(toTemporary + u"/Murmurscribe"_s, prefixes, ops), u"temporary_directory"_s);
    // The last component does not exist, so the verdict rests on where its existing parent leads;
    // nothing is created by asking.
    EXPECT_EQ(libraryPlaceRefusal(own + u"/Murmurscribe"_s, prefixes, ops), std::nullopt);

    // A home reached through a link keeps its folders where they lead too.
    TempDir elsewhere;
    const QString linkedHome = elsewhere.path() + u"/home"_s;
    ASSERT_TRUE(QFile::link(root.path(), linkedHome));
    // The home is given as a link, while the resolved library path starts with the real folder.
    // Both spellings must count as home, or "own" would be refused as temporary.
    const TemporaryPrefixes throughLink = temporaryPrefixesSeenFromHome(temporary.path(), linkedHome, ops);
    EXPECT_EQ(libraryFolderRefusal(linkedHome + u"/own"_s, throughLink, ops), std::nullopt);
    EXPECT_EQ(libraryFolderRefusal(linkedHome + u"/to-temporary"_s, throughLink, ops), u"temporary_directory"_s);
}

// Names are compared without case and after cleaning, so "x/.." between the two does not matter. A
// single component has no parent to match, and "Audio" in between breaks the pair.
TEST(LibraryPaths, nestedFolderNeedsBothLastComponentsNamedAlike) {
    EXPECT_TRUE(isNestedLibraryFolder(u"/a/MURMURSCRIBE/murmurscribe/"_s, u"Murmurscribe"_s));
    EXPECT_TRUE(isNestedLibraryFolder(u"/a/Murmurscribe/x/../Murmurscribe"_s, u"Murmurscribe"_s));
    EXPECT_FALSE(isNestedLibraryFolder(u"/Murmurscribe"_s, u"Murmurscribe"_s));
    EXPECT_FALSE(isNestedLibraryFolder(u"/Murmurscribe/Audio/Murmurscribe"_s, u"Murmurscribe"_s));
}

TEST(LibraryPaths, temporaryPrefixesNameTheInjectedFolderResolvedAndTheSystemOnes) {
    TempDir root;
    const QString real = root.path() + u"/real-tmp"_s;
    makeFolder(real);
    const QString link = root.path() + u"/link-tmp"_s;
    ASSERT_TRUE(QFile::link(real, link));
    FaultInjectingFileOps ops;
    // The variable is set for the whole process, so it is removed again right after the call; the
    // later call relies on its absence.
    qputenv("XDG_RUNTIME_DIR", "/run/user/4242");
    const QStringList prefixes = temporaryDirectoryPrefixes(link + u"/"_s, ops);
    qunsetenv("XDG_RUNTIME_DIR");
    // The test root may itself be reached through a link, so the expected value is resolved the
    // same way rather than put together from the root's path.
    const QString resolvedReal = resolvedPath(real, ops);
    // The injected folder comes first as given, without its trailing slash, then its target, then
    // the system's folders. The order is part of the comparison.
    EXPECT_EQ(prefixes, (QStringList{link, resolvedReal, u"/tmp"_s, u"/var/tmp"_s, u"/dev/shm"_s, u"/run/user/4242"_s}));
    // Without the runtime directory five remain: the link, its target and three fixed folders.
    EXPECT_EQ(temporaryDirectoryPrefixes(link, ops).size(), 5);
}

TEST(LibraryPaths, resolvesTheDeepestExistingParentOfAMissingPath) {
    TempDir root;
    const QString real = root.path() + u"/real"_s;
    makeFolder(real);
    ASSERT_TRUE(QFile::link(real, root.path() + u"/link"_s));
    FaultInjectingFileOps ops;
    const QString resolvedRoot = resolvedPath(root.path(), ops);
    // "link" exists and becomes "real"; "missing/deeper" cannot be resolved and is appended
    // unchanged, minus the trailing slash.
    EXPECT_EQ(resolvedPath(root.path() + u"/link/missing/deeper/"_s, ops), resolvedRoot + u"/real/missing/deeper"_s);
    // "x" does not exist, yet ".." still cancels it, leaving the link's target.
    EXPECT_EQ(resolvedPath(root.path() + u"/link/./x/.."_s, ops), resolvedRoot + u"/real"_s);
}

TEST(LibraryPaths, libraryContentIsAnIndexFileOrAnAudioOrTranscriptsFolder) {
    TempDir root;
    FaultInjectingFileOps ops;
    struct Case {
        QString name;
        std::function<void(const QString&)> make;
        bool isLibrary;
    };
    // The kind of entry matters as much as its name: a folder called "messages.json" or a file
    // called "Audio" does not make a library.
    const Case cases[] = {
        {u"empty"_s, [](const QString&) {}, false},
        {u"index"_s, [](const QString& f) { writeFile(f + u"/messages.json"_s); }, true},
        {u"indexFolder"_s, [](const QString& f) { makeFolder(f + u"/messages.json"_s); }, false},
        {u"audio"_s, [](const QString& f) { makeFolder(f + u"/Audio"_s); }, true},
        {u"audioFile"_s, [](const QString& f) { writeFile(f + u"/Audio"_s); }, false},
        {u"transcripts"_s, [](const QString& f) { makeFolder(f + u"/Transcripts"_s); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        // A folder per case keeps the content made for one row from deciding the next.
        const QString folder = root.path() + u'/' + c.name;
        makeFolder(folder);
        c.make(folder);
        EXPECT_EQ(hasLibraryContent(folder, ops), c.isLibrary);
    }
}

TEST(LibraryPaths, probeReadsTheIndexOrListsTheFolder) {
    TempDir root;
    FaultInjectingFileOps ops;
    const QString folder = root.path() + u"/lib"_s;
    // The result is an errno, with 0 for success, so a missing folder can be told from a denied
    // one.
    EXPECT_EQ(probeLibraryRead(folder, ops), ENOENT);
    makeFolder(folder);
    // There is no index yet, and an empty folder that can be listed is readable enough.
    EXPECT_EQ(probeLibraryRead(folder, ops), 0);
    writeFile(folder + u"/messages.json"_s);
    ops.failNext(FileOps::Op::read, EPERM);
    EXPECT_EQ(probeLibraryRead(folder, ops), EPERM);
    // The total runs over the three probes; the first found no folder and had nothing to close.
    EXPECT_EQ(ops.count(FileOps::Op::close), 2) << "the descriptor is closed after a failed read";
}

TEST(LibraryPaths, writeCheckTellsRefusalsAndLeavesNoFileBehind) {
    TempDir root;
    const QString folder = root.path() + u"/lib"_s;
    makeFolder(folder);
    FaultInjectingFileOps ops;
    EXPECT_EQ(runLibraryWriteCheck(folder, ops), std::nullopt);
    EXPECT_FALSE(QFile::exists(folder + u"/.murmurscribe-write-check"_s));

    // The 1 lets the reading open pass, so the failure meets the open that creates the check file.
    // Without it, as in the next case, the reading open fails and the reason is read_refused.
    ops.failNext(FileOps::Op::open, EACCES, 1);
    EXPECT_EQ(runLibraryWriteCheck(folder, ops), u"write_refused"_s);
    ops.failNext(FileOps::Op::open, EPERM);
    EXPECT_EQ(runLibraryWriteCheck(folder, ops), u"read_refused"_s);
    // A full disk is not a refusal of access, so the check passes and the folder is not given up
    // for it. The same holds for a missing folder.
    ops.failNext(FileOps::Op::open, ENOSPC, 1);
    EXPECT_EQ(runLibraryWriteCheck(folder, ops), std::nullopt);
    EXPECT_EQ(runLibraryWriteCheck(root.path() + u"/missing"_s, ops), std::nullopt);
}

TEST(LibraryPaths, writeCheckPassesWhenItsFileCannotBeRemoved) {
    TempDir root;
    const QString folder = root.path() + u"/lib"_s;
    makeFolder(folder);
    FaultInjectingFileOps ops;
    // By the time the file is removed, writing has already been proven. A leftover file therefore
    // costs a warning, not the library.
    ops.failNext(FileOps::Op::unlink, EBUSY);
    LogCapture log;
    EXPECT_EQ(runLibraryWriteCheck(folder, ops), std::nullopt);
    EXPECT_TRUE(log.contains(u"[Storage] ⚠️ could not remove the write check file (errno=%1)"_s.arg(EBUSY)));
}

TEST(LibraryPaths, meetingItemIsTheFileInARootOrItsSessionFolderBelowOne) {
    TempDir root;
    FaultInjectingFileOps ops;
    // Results come back with links resolved, so the expected paths must start from the resolved
    // root.
    const QString meetings = resolvedPath(root.path(), ops) + u"/Audio/Meetings"_s;
    makeFolder(meetings + u"/session-1/tracks"_s);
    writeFile(meetings + u"/loose.m4a"_s);
    writeFile(meetings + u"/session-1/mic.wav"_s);
    writeFile(meetings + u"/session-1/tracks/system.wav"_s);
    ASSERT_TRUE(QFile::link(meetings + u"/session-1/mic.wav"_s, root.path() + u"/mic-link.wav"_s));
    // The first root does not match, so the search has to go on to the second, whose trailing
    // slash must not matter.
    const QStringList roots{u"/elsewhere"_s, meetings + u"/"_s};
    // A file directly in the root is its own item. Returning its folder instead would name the
    // whole meetings root.
    EXPECT_EQ(meetingStorageItemPath(meetings + u"/loose.m4a"_s, roots, ops), meetings + u"/loose.m4a"_s);
    EXPECT_EQ(meetingStorageItemPath(meetings + u"/session-1/mic.wav"_s, roots, ops), meetings + u"/session-1"_s);
    // The item is the folder directly around the file, "tracks" here, and not the topmost folder
    // below the root.
    EXPECT_EQ(meetingStorageItemPath(meetings + u"/session-1/tracks/system.wav"_s, roots, ops),
              meetings + u"/session-1/tracks"_s);
    // The link lies outside the roots but its target lies inside, and the target decides.
    EXPECT_EQ(meetingStorageItemPath(root.path() + u"/mic-link.wav"_s, roots, ops), meetings + u"/session-1"_s);
    EXPECT_EQ(meetingStorageItemPath(root.path() + u"/other.wav"_s, roots, ops), std::nullopt);
}

TEST(LibraryPaths, fallbackMarkerIsWrittenWholeOrNotAtAll) {
    TempDir root;
    FaultInjectingFileOps ops;
    // The marker gets its final name by a rename, so failing that step stands for an interrupted
    // write.
    ops.failNext(FileOps::Op::rename, EIO);
    LogCapture log;
    EXPECT_FALSE(writeLegacyFallbackMarker(root.path(), ops));
    EXPECT_TRUE(log.contains(u"[Storage] ⚠️ could not write the library marker (file#rename<posix#EIO)"_s));
    // Hidden files have to be listed too, since the marker's name starts with a dot. The empty
    // list shows that neither the marker nor a partly written file remains.
    EXPECT_EQ(QDir(root.path()).entryList(QDir::Files | QDir::Hidden), QStringList());

    EXPECT_TRUE(writeLegacyFallbackMarker(root.path(), ops));
    EXPECT_EQ(readFile(root.path() + u"/.murmurscribe-legacy-fallback"_s),
              QByteArray("Murmurscribe keeps this library because the library inside the App Store version's "
                         "container could not be used (MQ-446). Do not delete while you use this library.\n"));
}

namespace {

// Permission bits of the entry itself, as lstat does not follow a link. A failed lstat gives 0,
// which matches none of the modes expected below.
mode_t modeOf(const QString& path) {
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_mode & 07777 : 0;
}

} // namespace

TEST(LibraryPaths, createdFoldersAndFilesAreTheUsersAloneAndExistingOnesKeepTheirMode) {
    TempDir root;
    FaultInjectingFileOps ops;
    const QString existing = root.path() + u"/existing"_s;
    makeFolder(existing);
    // The mode is set to 0755 explicitly because the one a new folder gets depends on the umask of
    // the test run.
    ASSERT_TRUE(QFile::setPermissions(existing, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
                                                    | QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther
                                                    | QFile::ExeOther));

    // Two levels are missing, and both must end up as 0700; a parent made on the way is as private
    // as the folder asked for. The existing one above them stays 0755.
    ASSERT_EQ(createFolderWithParents(existing + u"/made/deeper"_s, ops), 0);
    ASSERT_TRUE(writeLegacyFallbackMarker(existing + u"/made"_s, ops));

    EXPECT_EQ(modeOf(existing), 0755u);
    EXPECT_EQ(modeOf(existing + u"/made"_s), 0700u);
    EXPECT_EQ(modeOf(existing + u"/made/deeper"_s), 0700u);
    EXPECT_EQ(modeOf(existing + u"/made/.murmurscribe-legacy-fallback"_s), 0600u);
}

TEST(LibraryPaths, fallbackLogLineNamesTheReason) {
    const QString start = u"[Storage] configured library is inside the App Store build's container and "_s;
    const QString middle = u" — default folder used this launch (MQ-446, reason="_s;
    struct Case {
        std::optional<QString> reason;
        QString phrase;
        QString shown;
    };
    // An unrecognised reason keeps its own name in the brackets but gets the general phrase, as
    // "other" shows. A missing reason gets that phrase too and is shown as "unknown".
    const Case cases[] = {
        {std::nullopt, u"it is not usable"_s, u"unknown"_s},
        {u"sticky"_s, u"an earlier launch already switched to the default folder (fallback marker present)"_s,
         u"sticky"_s},
        {u"read_refused"_s, u"macOS refuses reading it"_s, u"read_refused"_s},
        {u"write_refused"_s, u"macOS refuses writing to it"_s, u"write_refused"_s},
        {u"other"_s, u"it is not usable"_s, u"other"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown.toStdString());
        EXPECT_EQ(legacyFallbackLogLine(c.reason), start + c.phrase + middle + c.shown + u")"_s);
    }
}
