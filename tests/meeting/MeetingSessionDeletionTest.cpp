/*
 * These tests take a meeting's session folder through its deletion on a real temporary file tree:
 * deleteMeeting makes a plan, writeDiscardTombstone records it under ".discard", and
 * purgeSessionFolder removes the folder. The order matters, since a purge acts only on a tombstone
 * it can read back from disk, and purgeDiscardTombstones rebuilds plans from those files for a
 * later run. The fixture owns the temporary folder, the file operations and a store that share one
 * meetings folder; most table tests call reset() so that each case starts from an empty tree.
 * Results are checked by return value, by the exact log lines of the store, and by comparing
 * listings of the tree before and after a refusal.
 */
#include "meeting/store/MeetingSessionDeletion.h"

#include "core/LinuxFileOps.h"
#include "fakes/core/FaultInjectingFileOps.h"
#include "library/record/Message.h"
#include "library/status/FileExistenceCache.h"
#include "meeting/MeetingTestDates.h"
#include "meeting/store/MeetingSessionFolders.h"
#include "meeting/store/MeetingSessionJournal.h"
#include "meeting/store/MeetingStoreFiles.h"
#include "meeting/store/MeetingTranscriptData.h"
#include "meeting/store/MeetingTranscriptStorage.h"
#include "support/LogCapture.h"
#include "support/PrintTo.h"
#include "support/TempDir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace session_deletion_test {

// The literals are upper-case while tombstone files are named in lower case, so a path built from
// the raw literal would miss the file. The last piece of kRelative, e621e1f8, repeats the first
// eight digits of kSession.
const QUuid kSession(u"E621E1F8-C36C-495A-93FC-0C247A3E6E5F"_s);
const QUuid kOtherSession(u"0B1C2D3E-4F50-4617-8293-A4B5C6D7E8F9"_s);
const QUuid kNote(u"6F9619FF-8B86-D011-B42D-00C04FC964FF"_s);
const QUuid kOtherNote(u"1A2B3C4D-5E6F-4071-8293-A4B5C6D7E8F0"_s);
const QString kRelative = u"2025-03-04/zoom---2025-03-04-091500-e621e1f8"_s;

// The tests compare these lines with the store's output word for word, prefix included, so a
// change of wording in the store has to be made here as well.
const QString kUnownedLine = u"[MeetingStorage] Meeting folder unavailable or unowned; deleting index only"_s;
const QString kUnsafeMarkerLine = u"[MeetingStorage] Refusing discard because the marker directory is unsafe"_s;
const QString kMalformedLine = u"[MeetingStorage] Replacing malformed discard marker without a purge path"_s;
const QString kNoTombstoneLine = u"[MeetingStorage] Refusing purge without matching external tombstone"_s;
const QString kUnsafePathLine = u"[MeetingStorage] Refusing purge because the discard path is no longer safe"_s;
const QString kOwnershipLine = u"[MeetingStorage] Refusing purge because Meeting ownership changed"_s;

// Parent folders are made on the way, so a case can plant a file at any depth. A failed ASSERT
// returns from this helper alone and the calling test runs on, though it is marked as failed. An
// existing file is replaced in full.
void writeBytes(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// A file that cannot be opened reads as empty, so a comparison with non-empty bytes also proves
// that the file is there.
QByteArray bytesOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The target need not exist, because symlink() stores the text unchecked. The link's own name must
// be free, or the call fails with EEXIST and so does the assertion.
void linkTo(const QString& target, const QString& link) {
    QDir().mkpath(QFileInfo(link).path());
    ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(link).constData()), 0);
}

// lstat looks at the name itself and does not follow it, so a link whose target is gone still
// counts as existing. QFile::exists would report such a link as missing.
bool existsOnDisk(const QString& path) {
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0;
}

// Every name below `folder`, links listed and never entered.
QStringList treeOf(const QString& folder) {
    // Names come sorted and each folder precedes its contents, so two listings can be compared
    // directly: a folder "a" holding "b" gives "a" and "a/b". QDir::System is needed for broken
    // links to appear. Only names are recorded, so a changed file content does not show, and a
    // missing folder gives an empty list.
    QStringList names;
    const QFileInfoList entries =
        QDir(folder).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo& entry : entries) {
        names << entry.fileName();
        // isDir() follows links, so the second test is what keeps the recursion from walking out
        // through a link or round in a circle through one that points upwards.
        if (entry.isDir() && !entry.isSymLink()) {
            for (const QString& inner : treeOf(entry.filePath()))
                names << entry.fileName() + u'/' + inner;
        }
    }
    return names;
}

// Session and note are the two ids that ownership depends on, so they are the only parts a case
// can vary; the rest is fixed.
MeetingSessionJournal journalOf(const QUuid& session, const QUuid& note) {
    MeetingSessionJournal journal;
    journal.sessionID = session;
    journal.messageID = note;
    journal.createdAt = meetingDate("2025-03-04T09:15:00Z");
    journal.updatedAt = journal.createdAt;
    journal.appName = u"Zoom"_s;
    journal.lifecycle = MeetingSessionJournal::Lifecycle::messageCommitted;
    journal.systemTrack.relativePath = u"system.m4a"_s;
    return journal;
}

// The manifest is given a session but no note. A case about another note must therefore go through
// the journal.
MeetingTranscriptData manifestOf(const QUuid& session) {
    MeetingTranscriptData manifest;
    manifest.sessionID = session;
    manifest.meetingName = u"Zoom - 2025-03-04 09:15:00"_s;
    manifest.startDate = meetingDate("2025-03-04T09:15:00Z");
    return manifest;
}

// Set-up writes go through the shared real file operations, even in tests whose store runs on
// faulty ones, so preparing a folder cannot use up a planned fault.
void writeJournal(const QString& folder, const QUuid& session, const QUuid& note) {
    writeMeetingSessionJournal(journalOf(session, note), folder, LinuxFileOps::shared());
}

void writeManifest(const QString& folder, const QUuid& session) {
    writeMeetingManifest(manifestOf(session), folder, LinuxFileOps::shared());
}

// What a session folder holds besides its track.
enum class Held { journalAndManifest, journalOnly, manifestOnly, neither };

// Member order matters here: the temporary folder comes first because the base path is taken from
// it, and the file operations come before the store that uses them. Destruction runs in reverse,
// so the store goes first and the folder last. The constructor body runs after all of these, which
// is why the store exists a moment before the meetings folder does.
class MeetingSessionDeletionTest : public ::testing::Test {
protected:
    MeetingSessionDeletionTest() { QDir().mkpath(meetings()); }

    const QString& base() const { return m_base; }
    // Empties the temporary folder for the next case; the folder itself stays.
    void reset() {
        // With an empty base, the paths built below would start at "/" and the removals would hit
        // the root of the file system. canonicalFilePath() returns an empty string when the folder
        // does not exist, so this stop is reachable.
        ASSERT_FALSE(m_base.isEmpty());
        for (const QString& name : QDir(m_base).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                                          QDir::NoDotAndDotDot)) {
            const QString path = m_base + u'/' + name;
            // A link to a folder also answers true to isDir(), and removing it recursively would
            // work on the folder it leads to. Links are therefore removed as single files, which
            // leaves their targets alone.
            if (QFileInfo(path).isDir() && !QFileInfo(path).isSymLink())
                QDir(path).removeRecursively();
            else
                QFile::remove(path);
        }
        QDir().mkpath(meetings());
        // The note's folder is looked up through the process's short-lived
        // memory of which files exist; the next case's files are new.
        clearFileExistsCache();
    }
    QString meetings() const { return base() + u"/Library/Audio/Meetings"_s; }
    QString outside() const { return base() + u"/Elsewhere"_s; }
    QString folder(const QString& relative = kRelative) const { return meetings() + u'/' + relative; }
    QString tombstonePath(const QUuid& session = kSession) const {
        return meetingDiscardTombstonePath(meetings(), session);
    }

    // The store keeps using the file operations passed in: tests arm faults after this call and
    // expect the store to meet them. Those operations must therefore outlive the store, and so
    // must the fixture, because the library callback reads base() through this.
    std::unique_ptr<MeetingTranscriptStorage> makeStore(FileOps& files) {
        const QString root = meetings();
        return std::make_unique<MeetingTranscriptStorage>(MeetingTranscriptStorage::Services{
            .meetingAudioFolder = [root]() -> std::optional<QString> { return root; },
            .libraryFolder = [this]() -> std::optional<QString> { return base() + u"/Library"_s; },
            .files = files,
        });
    }

    // A session folder with its track, its own files and a link to a file
    // outside the meetings folder.
    QString makeSessionFolder(const QString& at, Held held = Held::journalAndManifest, const QUuid& session = kSession,
                              const QUuid& note = kNote) {
        // Calling this again on the same folder adds or overwrites files but removes none, so a
        // test that needs a file gone must delete it. Held::neither leaves just the track, which
        // proves nothing about the owner. Tests that need a link in the folder add it with linkTo.
        // The path is returned so that a case can pass it straight on.
        QDir().mkpath(at);
        writeBytes(at + u"/system.m4a"_s, "audio");
        if (held == Held::journalAndManifest || held == Held::journalOnly)
            writeJournal(at, session, note);
        if (held == Held::journalAndManifest || held == Held::manifestOnly)
            writeManifest(at, session);
        return at;
    }

    static std::shared_ptr<Message> meetingNote(const QUuid& id, const std::optional<QUuid>& session,
                                                const std::optional<QString>& sessionFolder) {
        // The note does not carry its session folder as such, only the URL of the track inside it.
        // Without a sessionFolder no audio URL is set, which gives the case of a note whose folder
        // is unknown. The session id is optional in the same way.
        auto note = std::make_shared<Message>(id, u"2025-03-04 09:15"_s, 1'741'079'700.0, MessageSourceType::meeting,
                                              std::nullopt);
        note->setMeetingSessionID(session);
        if (sessionFolder)
            note->setAudioFileURLString(QUrl::fromLocalFile(*sessionFolder + u"/system.m4a"_s).toString());
        note->setIsDeleted(true);
        return note;
    }

    // The tombstone is written straight to disk, past the store's own checks, so it can hold a
    // path or a file name the store would refuse. Without a fileName it lands where the store
    // looks for that session; with one it goes into ".discard" under exactly that name. A
    // tombstone already there is overwritten.
    void plantTombstone(const QUuid& session, const QUuid& note, const std::optional<QString>& path,
                        const QString& fileName = {}) {
        const MeetingDiscardTombstone tombstone{session, note, path, meetingDate("2025-03-04T10:00:00Z")};
        writeBytes(fileName.isEmpty() ? tombstonePath(session) : meetings() + u"/.discard/"_s + fileName,
                   tombstone.encoded());
    }

    // This reads through the real file operations, so the result shows what is on disk even while
    // a test's store has faults armed.
    std::optional<MeetingDiscardTombstone> tombstoneOnDisk(const QUuid& session = kSession) {
        return readMeetingDiscardTombstoneFile(tombstonePath(session), m_ops);
    }

    // This is the plan expected for an owned folder. The braces fill the fields by position:
    // folder, tombstone, relative path, session, note. A sessionFolder argument changes the first
    // field only and leaves the relative path at kRelative.
    MeetingSessionDeletionPlan fullPlan(const QString& sessionFolder = {}) const {
        return {sessionFolder.isEmpty() ? folder() : sessionFolder, tombstonePath(), kRelative, kSession, kNote};
    }

    // The lines of the store, without those of the writes underneath.
    static QStringList storageLines(const LogCapture& log) {
        QStringList lines = log.lines();
        lines.removeIf([](const QString& line) { return !line.startsWith(u"[MeetingStorage] "_s); });
        return lines;
    }

    // Removing this folder is the last step of the teardown. The path below is made canonical
    // because resolved paths are compared with folder() as plain strings, and a link in the base
    // would make equal places look different.
    TempDir m_dir;
    // The temporary folder itself may lie behind a link (/tmp on some systems).
    const QString m_base = QFileInfo(m_dir.path()).canonicalFilePath();
    LinuxFileOps m_ops;
    std::unique_ptr<MeetingTranscriptStorage> m_store = makeStore(m_ops);
};

TEST_F(MeetingSessionDeletionTest, resolvesOnlyRelativePathsThatStayInsideTheMeetingsFolder) {
    // The three links cover the three places a link can lead: "out" leaves the meetings folder,
    // "self" comes back to its root, and "alias" stays below it.
    QDir().mkpath(outside());
    QDir().mkpath(folder(u"2025-03-04/inside"_s));
    linkTo(outside(), folder(u"out"_s));
    linkTo(meetings(), folder(u"self"_s));
    linkTo(folder(u"2025-03-04/inside"_s), folder(u"alias"_s));
    struct Case {
        const char* name;
        QString path;
        std::optional<QString> resolved;
    };
    // Nothing has to exist for a path to resolve: "a" is never created and still gives a result.
    // Pieces are compared whole and by exact spelling, so "a..b" and ".DISCARD/x" pass where ".."
    // and ".discard" do not. A link inside resolves to its target, so "alias" yields the path of
    // "2025-03-04/inside" and not its own.
    const Case cases[] = {
        {"day and session folder", kRelative, folder()},
        {"one piece", u"a"_s, folder(u"a"_s)},
        {"deeper nesting", u"a/b/c"_s, folder(u"a/b/c"_s)},
        {"two dots inside a name", u"a..b"_s, folder(u"a..b"_s)},
        {"a marker folder of another spelling", u".DISCARD/x"_s, folder(u".DISCARD/x"_s)},
        {"a link to a folder inside", u"alias"_s, folder(u"2025-03-04/inside"_s)},
        {"empty", QString(), std::nullopt},
        {"absolute", u"/tmp/x"_s, std::nullopt},
        {"parent", u"../elsewhere"_s, std::nullopt},
        {"parent inside", u"a/../b"_s, std::nullopt},
        {"dot piece", u"./a"_s, std::nullopt},
        {"dot piece inside", u"a/./b"_s, std::nullopt},
        {"doubled slash", u"a//b"_s, std::nullopt},
        {"trailing slash", u"a/"_s, std::nullopt},
        {"the marker folder", u".discard"_s, std::nullopt},
        {"inside the marker folder", u".discard/x"_s, std::nullopt},
        {"a link out of the meetings folder", u"out"_s, std::nullopt},
        {"below a link out of the meetings folder", u"out/x"_s, std::nullopt},
        {"a link to the meetings folder itself", u"self"_s, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(resolveFolderRelativePath(c.path, meetings(), m_ops), c.resolved);
    }
}

// The folder's own files prove whose it is; the plan's paths must agree
// with where its tombstone lies.
TEST_F(MeetingSessionDeletionTest, provesOwnershipOnlyFromTheFolderOwnFiles) {
    // Each case first arranges the disk and then alters an otherwise correct plan. Most change
    // just one of the two, so that a refusal has a single cause.
    struct Case {
        const char* name;
        std::function<void(const QString& folder)> arrange;
        std::function<void(MeetingSessionDeletionPlan& plan)> alterPlan;
        bool owned;
    };
    const auto none = [](const QString&) {};
    const auto same = [](MeetingSessionDeletionPlan&) {};
    // At least one of the two files must be present, and every one that is present must read well
    // and match. A good manifest therefore does not make up for a garbled journal, nor the other
    // way round, while one good file alone is enough.
    const Case cases[] = {
        {"journal and manifest of the note", [&](const QString& f) { makeSessionFolder(f); }, same, true},
        {"journal only", [&](const QString& f) { makeSessionFolder(f, Held::journalOnly); }, same, true},
        {"manifest only", [&](const QString& f) { makeSessionFolder(f, Held::manifestOnly); }, same, true},
        {"neither file", [&](const QString& f) { makeSessionFolder(f, Held::neither); }, same, false},
        {"journal of another note",
         [&](const QString& f) { makeSessionFolder(f, Held::journalOnly, kSession, kOtherNote); }, same, false},
        {"journal of another session",
         [&](const QString& f) { makeSessionFolder(f, Held::journalOnly, kOtherSession, kNote); }, same, false},
        {"manifest of another session",
         [&](const QString& f) { makeSessionFolder(f, Held::manifestOnly, kOtherSession); }, same, false},
        {"journal matches, manifest of another session",
         [&](const QString& f) {
             makeSessionFolder(f, Held::journalOnly);
             writeManifest(f, kOtherSession);
         },
         same, false},
        {"garbled journal beside a good manifest",
         [&](const QString& f) {
             makeSessionFolder(f, Held::manifestOnly);
             writeBytes(f + u"/session.json"_s, "{\"sessionID\":");
         },
         same, false},
        {"garbled manifest beside a good journal",
         [&](const QString& f) {
             makeSessionFolder(f, Held::journalOnly);
             writeBytes(f + u"/manifest.json"_s, "not json");
         },
         same, false},
        {"journal a link to a matching journal elsewhere",
         [&](const QString& f) {
             // The journal behind the link names the right session and the right note, so the link
             // itself is the only ground for refusal. Following it would let a file outside the
             // folder speak for the folder.
             writeJournal(outside(), kSession, kNote);
             makeSessionFolder(f, Held::neither);
             linkTo(outside() + u"/session.json"_s, f + u"/session.json"_s);
         },
         same, false},
        {"manifest a link to /dev/zero",
         [&](const QString& f) {
             // /dev/zero never ends, so code that followed this link and read to the end of the
             // file would not come back. The check for a regular file has to come before the
             // reading.
             makeSessionFolder(f, Held::journalOnly);
             linkTo(u"/dev/zero"_s, f + u"/manifest.json"_s);
         },
         same, false},
        {"folder gone", none, same, false},
        {"no relative path", [&](const QString& f) { makeSessionFolder(f); },
         [](MeetingSessionDeletionPlan& plan) { plan.folderRelativePath.reset(); }, false},
        {"relative path of another folder", [&](const QString& f) { makeSessionFolder(f); },
         [](MeetingSessionDeletionPlan& plan) { plan.folderRelativePath = u"2025-03-04/other"_s; }, false},
        {"tombstone named for another session", [&](const QString& f) { makeSessionFolder(f); },
         [&](MeetingSessionDeletionPlan& plan) { plan.tombstoneURL = tombstonePath(kOtherSession); }, false},
        {"tombstone outside the marker folder", [&](const QString& f) { makeSessionFolder(f); },
         [&](MeetingSessionDeletionPlan& plan) {
             // The file name stays the correct one and only the folder around it changes, so this
             // case fails on the tombstone's location alone.
             plan.tombstoneURL = meetings() + u"/2025-03-04/"_s + QFileInfo(tombstonePath()).fileName();
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reset();
        // reset() has just removed this folder, and the case with the linked journal writes into
        // it without creating it.
        QDir().mkpath(outside());
        c.arrange(folder());
        // The plan is built anew in each round, so an alteration made for one case does not reach
        // the next.
        MeetingSessionDeletionPlan plan = fullPlan();
        c.alterPlan(plan);
        EXPECT_EQ(verifyFolderOwnership(plan, m_ops), c.owned);
    }
}

// The whole life of an owned meeting folder: planned, tombstoned, purged;
// a file outside that a link inside names is left as it was.
TEST_F(MeetingSessionDeletionTest, deletesAnOwnedMeetingFolderThroughItsTombstone) {
    makeSessionFolder(folder());
    writeBytes(outside() + u"/keep.txt"_s, "outside");
    linkTo(outside() + u"/keep.txt"_s, folder() + u"/notes.txt"_s);
    const auto note = meetingNote(kNote, kSession, folder());
    LogCapture log;

    const std::optional<MeetingSessionDeletionPlan> plan = m_store->deleteMeeting(*note);
    ASSERT_TRUE(plan);
    EXPECT_EQ(*plan, fullPlan());
    // Planning leaves no tombstone behind. Until writeDiscardTombstone succeeds, the session is
    // not marked as discarded.
    EXPECT_FALSE(existsOnDisk(tombstonePath()));

    ASSERT_TRUE(m_store->writeDiscardTombstone(*plan));
    const std::optional<MeetingDiscardTombstone> written = tombstoneOnDisk();
    ASSERT_TRUE(written);
    EXPECT_EQ(written->folderRelativePath, kRelative);
    EXPECT_EQ(written->messageID, kNote);
    EXPECT_EQ(readDiscardMarker(meetings(), kSession, m_ops).kind(), MeetingDiscardMarkerState::Kind::valid);

    // The link notes.txt is removed as a name and its target is not touched, which the check on
    // keep.txt confirms. The day folder stays, even though it is now empty.
    ASSERT_TRUE(m_store->purgeSessionFolder(*plan));
    EXPECT_FALSE(existsOnDisk(folder()));
    EXPECT_TRUE(existsOnDisk(meetings() + u"/2025-03-04"_s));
    EXPECT_EQ(bytesOf(outside() + u"/keep.txt"_s), "outside");
    // The purge leaves the tombstone as it was, so the session goes on reading as discarded after
    // its folder is gone.
    EXPECT_EQ(tombstoneOnDisk(), written);

    // Every later load lists the plan again, and its purge succeeds at once.
    EXPECT_EQ(m_store->purgeDiscardTombstones(), QList<MeetingSessionDeletionPlan>{fullPlan()});
    EXPECT_TRUE(m_store->purgeSessionFolder(*plan));
    // The log has been captured since before the planning, so this shows that a deletion without
    // trouble writes no line of the store's own, from the first step to the repeated purge.
    EXPECT_TRUE(storageLines(log).isEmpty()) << log.lines().join(u'\n').toStdString();
}

// Whatever the plan says, a folder not proven to be the note's stays: its
// tombstone holds no path and its purge has nothing to do.
TEST_F(MeetingSessionDeletionTest, aFolderNotProvenTheNoteOwnIsLeftAlone) {
    struct Case {
        const char* name;
        std::function<QString()> arrange;
    };
    // In each case the note claims the session and, except in the last, points at a folder that
    // really exists. The refusal thus comes from the contents or the place of the folder and not
    // from a missing one.
    const Case cases[] = {
        {"journal of another note of the session",
         [&] { return makeSessionFolder(folder(), Held::journalAndManifest, kSession, kOtherNote); }},
        {"manifest of another session", [&] { return makeSessionFolder(folder(), Held::manifestOnly, kOtherSession); }},
        {"outside the meetings folder", [&] { return makeSessionFolder(outside() + u"/session"_s); }},
        {"the meetings folder itself", [&] {
             makeSessionFolder(meetings());
             return meetings();
         }},
        {"no folder on the note", [&] { return QString(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reset();
        const QString at = c.arrange();
        const auto note = meetingNote(kNote, kSession, at.isEmpty() ? std::nullopt : std::optional(at));
        // The marker folder is made inside the meetings folder, which is
        // one of the cases' folders.
        const auto withoutMarkers = [&] {
            QStringList names = at.isEmpty() ? QStringList() : treeOf(at);
            names.removeIf([](const QString& name) { return name.startsWith(u".discard"_s); });
            return names;
        };
        // The listing is taken before the store acts and compared after the purge, so a removal at
        // any of the steps in between would show.
        const QStringList before = withoutMarkers();
        LogCapture log;

        const std::optional<MeetingSessionDeletionPlan> plan = m_store->deleteMeeting(*note);
        ASSERT_TRUE(plan);
        EXPECT_TRUE(plan->isIndexOnly());
        EXPECT_EQ(plan->folderRelativePath, std::nullopt);
        EXPECT_EQ(plan->tombstoneURL, tombstonePath());
        EXPECT_EQ(storageLines(log), QStringList{kUnownedLine});

        // A plan without a folder still gets its tombstone, which marks the session as discarded.
        // Because that tombstone holds no path, the purge below reports success without removing
        // anything.
        ASSERT_TRUE(m_store->writeDiscardTombstone(*plan));
        ASSERT_TRUE(tombstoneOnDisk());
        EXPECT_EQ(tombstoneOnDisk()->folderRelativePath, std::nullopt);
        EXPECT_TRUE(m_store->purgeSessionFolder(*plan));
        EXPECT_EQ(withoutMarkers(), before);
    }
}

// A folder that holds only its journal, the manifest not written yet, is
// the note's when the journal says so.
TEST_F(MeetingSessionDeletionTest, aFolderWithOnlyItsJournalIsFoundThroughTheLookup) {
    makeSessionFolder(folder(), Held::journalOnly);
    // The free function is called directly here because it takes the folder lookup as an argument,
    // which makes the calls countable. No tombstone exists yet, so the lookup has to be asked, and
    // once is enough.
    int lookups = 0;
    const auto lookup = [&]() -> std::optional<QString> {
        ++lookups;
        return folder();
    };

    const std::optional<MeetingSessionDeletionPlan> plan = deleteMeeting(meetings(), kSession, kNote, lookup, m_ops);

    EXPECT_EQ(plan, fullPlan());
    EXPECT_EQ(lookups, 1);
}

TEST_F(MeetingSessionDeletionTest, deletingTwiceReusesTheFirstTombstoneAndRefusesAnotherNote) {
    makeSessionFolder(folder());
    const auto note = meetingNote(kNote, kSession, folder());
    const std::optional<MeetingSessionDeletionPlan> first = m_store->deleteMeeting(*note);
    ASSERT_TRUE(first);
    // This overload takes the time of discarding, so the first write gets a known date that the
    // second attempt can be told apart from.
    ASSERT_TRUE(writeDiscardTombstone(*first, meetingDate("2025-03-04T10:00:00Z"), m_ops));
    const QByteArray written = bytesOf(tombstonePath());

    int lookups = 0;
    const auto lookup = [&]() -> std::optional<QString> {
        ++lookups;
        return folder();
    };
    // With a matching tombstone on disk the plan is rebuilt from that file and the lookup is not
    // asked, so a repeated deletion gives the same plan as the first.
    const std::optional<MeetingSessionDeletionPlan> again = deleteMeeting(meetings(), kSession, kNote, lookup, m_ops);
    EXPECT_EQ(again, first);
    EXPECT_EQ(lookups, 0);
    // The second write carries a date a day later and still reports success, yet the bytes stay
    // the same: the tombstone keeps 10:00 on 4 March. Repeating a deletion does not move its date.
    EXPECT_TRUE(writeDiscardTombstone(*again, meetingDate("2025-03-05T11:00:00Z"), m_ops));
    EXPECT_EQ(bytesOf(tombstonePath()), written);
    EXPECT_EQ(tombstoneOnDisk()->discardedAt, meetingDate("2025-03-04T10:00:00Z"));

    // A second note claiming the session gets no plan, and cannot write
    // over the first note's tombstone.
    EXPECT_EQ(m_store->deleteMeeting(*meetingNote(kOtherNote, kSession, folder())), std::nullopt);
    // The plan is altered by hand because deleteMeeting gives this note none. The write must
    // therefore check the tombstone on disk itself and cannot rely on the planning step having
    // done so.
    MeetingSessionDeletionPlan other = *first;
    other.messageID = kOtherNote;
    EXPECT_FALSE(m_store->writeDiscardTombstone(other));
    EXPECT_EQ(bytesOf(tombstonePath()), written);
}

TEST_F(MeetingSessionDeletionTest, givesNoPlanForNotesThatAreNotMeetingsWithASession) {
    makeSessionFolder(folder());
    // This note has the right id and a session, but its source type is recorded and not meeting,
    // which alone rules out a plan.
    auto recorded = std::make_shared<Message>(kNote, u"2025-03-04 09:15"_s, 1'741'079'700.0,
                                              MessageSourceType::recorded, std::nullopt);
    recorded->setMeetingSessionID(kSession);
    EXPECT_EQ(m_store->deleteMeeting(*recorded), std::nullopt);
    EXPECT_EQ(m_store->deleteMeeting(*meetingNote(kNote, std::nullopt, folder())), std::nullopt);

    // A store whose callbacks give no folder has nowhere to look or write: it returns no plan and
    // an empty list, and does not fail in any other way.
    const auto withoutMeetings = std::make_unique<MeetingTranscriptStorage>(MeetingTranscriptStorage::Services{
        .meetingAudioFolder = [] { return std::optional<QString>(); },
        .libraryFolder = [] { return std::optional<QString>(); },
        .files = m_ops,
    });
    EXPECT_EQ(withoutMeetings->deleteMeeting(*meetingNote(kNote, kSession, folder())), std::nullopt);
    EXPECT_TRUE(withoutMeetings->purgeDiscardTombstones().isEmpty());
    EXPECT_FALSE(existsOnDisk(meetings() + u"/.discard"_s));
}

// A ".discard" that is a link or a file can be trusted with nothing: every
// session reads as discarded, no tombstone is written and none is listed.
TEST_F(MeetingSessionDeletionTest, anUnsafeMarkerFolderHidesEverySessionAndTakesNoTombstone) {
    struct Case {
        const char* name;
        std::function<void(const QString& marker)> plant;
    };
    // Both links lead to folders that hold a well-formed tombstone for kSession, so code that
    // followed them would find a valid marker. The plain file covers a name that is taken but is
    // no folder at all.
    const Case cases[] = {
        {"a link to a folder outside", [&](const QString& marker) { linkTo(outside() + u"/.discard"_s, marker); }},
        {"a link to a folder inside", [&](const QString& marker) { linkTo(folder(u"2025-03-04/.discard"_s), marker); }},
        {"a plain file", [&](const QString& marker) { writeBytes(marker, "not a folder"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reset();
        makeSessionFolder(folder());
        // Good tombstones where the links lead.
        const MeetingDiscardTombstone elsewhere{kSession, kNote, kRelative, meetingDate("2025-03-04T10:00:00Z")};
        for (const QString& target : {outside() + u"/.discard"_s, folder(u"2025-03-04/.discard"_s)})
            writeBytes(target + u'/' + QFileInfo(tombstonePath()).fileName(), elsewhere.encoded());
        const QString marker = meetings() + u"/.discard"_s;
        c.plant(marker);
        const QStringList outsideBefore = treeOf(outside());
        const QStringList folderBefore = treeOf(folder());
        LogCapture log;

        // kSession has a tombstone behind the links and kOtherSession has none, yet both read as
        // damaged. The state of the marker folder is judged before any file in it.
        for (const QUuid& session : {kSession, kOtherSession})
            EXPECT_EQ(readDiscardMarker(meetings(), session, m_ops).kind(), MeetingDiscardMarkerState::Kind::damaged);
        // The folder does belong to the note, but while the marker folder cannot be used the plan
        // covers the index only. The tombstone is refused for this plan and for a full one alike.
        const std::optional<MeetingSessionDeletionPlan> plan = m_store->deleteMeeting(*meetingNote(kNote, kSession, folder()));
        ASSERT_TRUE(plan);
        EXPECT_TRUE(plan->isIndexOnly());
        EXPECT_FALSE(m_store->writeDiscardTombstone(*plan));
        EXPECT_FALSE(m_store->writeDiscardTombstone(fullPlan()));
        EXPECT_TRUE(m_store->purgeDiscardTombstones().isEmpty());
        EXPECT_FALSE(m_store->purgeSessionFolder(fullPlan()));

        // Each of the two refused writes logs one line and the refused purge logs the third.
        // Planning and listing are silent here, so the line about an unowned folder does not
        // appear.
        EXPECT_EQ(storageLines(log), (QStringList{kUnsafeMarkerLine, kUnsafeMarkerLine, kNoTombstoneLine}));
        EXPECT_EQ(treeOf(outside()), outsideBefore);
        EXPECT_EQ(treeOf(folder()), folderBefore);
    }
}

// Only regular files named for their own session's lower-case id, with a
// "json" extension in any case, are tombstones to replay.
TEST_F(MeetingSessionDeletionTest, listsOnlyWellFormedTombstonesNamedForTheirSession) {
    const QUuid upperCaseExtension(u"2B3C4D5E-6F70-4182-93A4-B5C6D7E8F901"_s);
    const QUuid misnamed(u"3C4D5E6F-7081-4293-A4B5-C6D7E8F90112"_s);
    const QUuid linked(u"4D5E6F70-8192-43A4-B5C6-D7E8F9011223"_s);
    const auto lower = [](const QUuid& id) { return id.toString(QUuid::WithoutBraces).toLower(); };
    makeSessionFolder(folder());
    plantTombstone(kSession, kNote, kRelative);
    // The extension may be in capitals, so this file is listed. The name before the extension may
    // not be, as the upper-case copy for kOtherSession further down shows.
    plantTombstone(upperCaseExtension, kNote, std::nullopt, lower(upperCaseExtension) + u".JSON"_s);
    // Named after one session, holding another.
    plantTombstone(kOtherSession, kNote, std::nullopt, lower(misnamed) + u".json"_s);
    plantTombstone(kOtherSession, kNote, std::nullopt, lower(kOtherSession).toUpper() + u".json"_s);
    // The content is a correct tombstone for its session and the link has the correct name, so
    // being a link is the only reason it is left out.
    writeBytes(outside() + u"/linked.json"_s,
               MeetingDiscardTombstone{linked, kNote, std::nullopt, meetingDate("2025-03-04T10:00:00Z")}.encoded());
    linkTo(outside() + u"/linked.json"_s, tombstonePath(linked));
    plantTombstone(kOtherSession, kNote, std::nullopt, u"."_s + lower(kOtherSession) + u".json"_s);
    plantTombstone(kOtherSession, kNote, std::nullopt, lower(kOtherSession) + u".txt"_s);
    plantTombstone(kOtherSession, kNote, std::nullopt, lower(kOtherSession));
    // From here on the names are right and the files are wrong: this one does not parse, and the
    // next is a folder with a tombstone's name and something inside it.
    writeBytes(tombstonePath(kOtherNote), "{\"sessionID\":");
    QDir().mkpath(tombstonePath(kOtherSession) + u"/inner"_s);

    const QList<MeetingSessionDeletionPlan> plans = m_store->purgeDiscardTombstones();

    const QString upperPath = meetings() + u"/.discard/"_s + lower(upperCaseExtension) + u".JSON"_s;
    // The expected order is that of the file names, 2b3c4d5e before e621e1f8. The plan for the
    // capital extension keeps the path under which the file was really found, not the one its
    // session would normally have.
    EXPECT_EQ(plans, (QList<MeetingSessionDeletionPlan>{
                         {std::nullopt, upperPath, std::nullopt, upperCaseExtension, kNote},
                         fullPlan(),
                     }));
    // A misnamed file makes its own name's session count as discarded and
    // leaves the session it names alone.
    EXPECT_EQ(readDiscardMarker(meetings(), misnamed, m_ops).kind(), MeetingDiscardMarkerState::Kind::damaged);
    EXPECT_EQ(readDiscardMarker(meetings(), linked, m_ops).kind(), MeetingDiscardMarkerState::Kind::damaged);
    // The marker of a session is its lower-case file alone, so the capital
    // extension's purge finds no tombstone and refuses.
    LogCapture log;
    EXPECT_FALSE(m_store->purgeSessionFolder(plans.first()));
    EXPECT_EQ(storageLines(log), QStringList{kNoTombstoneLine});
}

// A path in a tombstone that leads out of the meetings folder, or into the
// marker folder, is never followed, even to a folder that would prove to
// be the session's.
TEST_F(MeetingSessionDeletionTest, aTombstonePathThatLeavesTheMeetingsFolderIsNeverFollowed) {
    // Every folder made here carries a journal and a manifest that match the session and the note,
    // so ownership would pass in all of them and the path alone must cause the refusal.
    makeSessionFolder(outside() + u"/elsewhere"_s);
    makeSessionFolder(outside() + u"/x"_s);
    makeSessionFolder(meetings() + u"/.discard/x"_s);
    makeSessionFolder(folder());
    // The first path climbs three levels from Library/Audio/Meetings to the base and goes down
    // into Elsewhere. The doubled slash, the trailing slash and the leading "./" are other
    // spellings of the session's real folder, and they are refused too: a path has to be in its
    // plain form.
    const QString paths[] = {u"../../../Elsewhere/elsewhere"_s, outside() + u"/x"_s, u".discard/x"_s, u"2025-03-04//"_s +
                             QFileInfo(folder()).fileName(), kRelative + u"/"_s, u"./"_s + kRelative, QString()};
    for (const QString& path : paths) {
        SCOPED_TRACE(path.toStdString());
        plantTombstone(kSession, kNote, path);
        // Each round overwrites the tombstone of the one before, so no reset is needed, but the
        // listing must be taken after the planting to include that file.
        const QStringList before = treeOf(base());

        const QList<MeetingSessionDeletionPlan> plans = m_store->purgeDiscardTombstones();
        ASSERT_EQ(plans.size(), 1);
        // The plan keeps the path as it was written but gives no folder for it. A purge of such a
        // plan fails and does not count as having nothing to do, which sets it apart from a
        // tombstone without a path.
        EXPECT_EQ(plans.first().folderURL, std::nullopt);
        EXPECT_EQ(plans.first().folderRelativePath, path);
        LogCapture log;
        EXPECT_FALSE(m_store->purgeSessionFolder(plans.first()));
        // This plan names the right folder, yet it is refused as well, because the path in the
        // tombstone on disk decides and not the one the caller brings.
        EXPECT_FALSE(m_store->purgeSessionFolder(fullPlan()));
        EXPECT_EQ(storageLines(log), (QStringList{kUnsafePathLine, kUnsafePathLine}));
        EXPECT_EQ(treeOf(base()), before);
    }
}

// Between the tombstone and the purge the folder may change hands; the
// purge checks again and keeps it.
TEST_F(MeetingSessionDeletionTest, aPurgeKeepsAFolderWhoseOwnershipChanged) {
    struct Case {
        const char* name;
        std::function<void()> change;
        QString line;
    };
    // Most cases change only one of the two files and leave the other matching, so the purge has
    // to check both again. Where both are gone, the track alone is no proof.
    const Case cases[] = {
        {"journal replaced by another session's", [&] { writeJournal(folder(), kOtherSession, kNote); }, kOwnershipLine},
        {"journal replaced by another note's", [&] { writeJournal(folder(), kSession, kOtherNote); }, kOwnershipLine},
        {"manifest replaced by another session's", [&] { writeManifest(folder(), kOtherSession); }, kOwnershipLine},
        {"journal garbled", [&] { writeBytes(folder() + u"/session.json"_s, "{"); }, kOwnershipLine},
        {"both files gone",
         [&] {
             QFile::remove(folder() + u"/session.json"_s);
             QFile::remove(folder() + u"/manifest.json"_s);
         },
         kOwnershipLine},
        {"folder swapped for a link out of the meetings folder",
         [&] {
             // The real folder must go first, or the link could not take its name. The folder it
             // leads to holds matching files, so the refusal rests on the path leaving the
             // meetings folder, which is why this case expects a different log line.
             QDir(folder()).removeRecursively();
             makeSessionFolder(outside() + u"/moved"_s);
             linkTo(outside() + u"/moved"_s, folder());
         },
         kUnsafePathLine},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reset();
        makeSessionFolder(folder());
        const std::optional<MeetingSessionDeletionPlan> plan =
            m_store->deleteMeeting(*meetingNote(kNote, kSession, folder()));
        ASSERT_EQ(plan, fullPlan());
        ASSERT_TRUE(m_store->writeDiscardTombstone(*plan));
        // The change comes after planning and writing have both succeeded, so only a check made
        // within the purge itself can notice it.
        c.change();
        const QStringList before = treeOf(base());
        LogCapture log;

        EXPECT_FALSE(m_store->purgeSessionFolder(*plan));

        EXPECT_EQ(storageLines(log), QStringList{c.line});
        EXPECT_EQ(treeOf(base()), before);
    }
}

TEST_F(MeetingSessionDeletionTest, aPurgeNeedsTheTombstoneOfThePlanOnDisk) {
    struct Case {
        const char* name;
        std::function<void()> plant;
    };
    // The folder is owned and the plan is correct in every case, so only the tombstone differs. In
    // the third case the file has the right name but holds another session, so a matching name is
    // not enough.
    const Case cases[] = {
        {"no tombstone", [] {}},
        {"tombstone of another note", [&] { plantTombstone(kSession, kOtherNote, kRelative); }},
        {"tombstone naming another session",
         [&] { writeBytes(tombstonePath(), MeetingDiscardTombstone{kOtherSession, kNote, kRelative,
                                                                    meetingDate("2025-03-04T10:00:00Z")}.encoded()); }},
        {"garbled tombstone", [&] { writeBytes(tombstonePath(), "{\"sessionID\":"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reset();
        makeSessionFolder(folder());
        c.plant();
        const QStringList before = treeOf(folder());
        LogCapture log;

        EXPECT_FALSE(m_store->purgeSessionFolder(fullPlan()));

        EXPECT_EQ(storageLines(log), QStringList{kNoTombstoneLine});
        EXPECT_EQ(treeOf(folder()), before);
    }
}

TEST_F(MeetingSessionDeletionTest, aPurgeOfAFolderAlreadyGoneOrOfAnIndexOnlyTombstoneSucceedsAtOnce) {
    plantTombstone(kSession, kNote, kRelative);
    // The folder was never made in this test, which stands for one an earlier purge has removed.
    // Success here is what lets the same tombstone be replayed again and again.
    EXPECT_TRUE(m_store->purgeSessionFolder(fullPlan()));

    makeSessionFolder(folder());
    const QStringList before = treeOf(folder());
    // The tombstone now holds no path while the plan still names the folder. The purge goes by the
    // tombstone, so it reports success and the folder stays whole.
    plantTombstone(kSession, kNote, std::nullopt);
    EXPECT_TRUE(m_store->purgeSessionFolder(fullPlan()));
    EXPECT_EQ(treeOf(folder()), before);
}

// A tombstone that no longer reads is replaced, but says nothing of whose
// the folder is: its replacement lets the folder stay.
TEST_F(MeetingSessionDeletionTest, replacesAMalformedTombstoneWithoutAFolderPath) {
    makeSessionFolder(folder());
    const std::optional<MeetingSessionDeletionPlan> plan = m_store->deleteMeeting(*meetingNote(kNote, kSession, folder()));
    ASSERT_EQ(plan, fullPlan());
    // The file is cut off in the middle of its JSON, after the plan was made and before the store
    // writes, so the plan in hand still carries the folder.
    writeBytes(tombstonePath(), "{\"sessionID\": \"E621E1F8");
    LogCapture log;

    EXPECT_TRUE(m_store->writeDiscardTombstone(*plan));

    EXPECT_EQ(storageLines(log), QStringList{kMalformedLine});
    ASSERT_TRUE(tombstoneOnDisk());
    // The plan did carry a path, but the replacement drops it. The purge below then succeeds
    // without touching the folder, even though the plan passed to it names one.
    EXPECT_EQ(tombstoneOnDisk()->folderRelativePath, std::nullopt);
    EXPECT_EQ(tombstoneOnDisk()->messageID, kNote);
    EXPECT_TRUE(m_store->purgeSessionFolder(*plan));
    EXPECT_TRUE(existsOnDisk(folder() + u"/manifest.json"_s));
}

// A tombstone write that fails at any step leaves no tombstone and refuses
// the deletion; one whose rename happened stands even when the folder's
// sync then fails.
TEST_F(MeetingSessionDeletionTest, aFailedTombstoneWriteRefusesTheDeletionAndLeavesNoFile) {
    struct Case {
        const char* name;
        std::function<void(FaultInjectingFileOps&)> fault;
        bool written;
        QStringList lines;
    };
    // The expected lines are beginnings, since the end of a failure message may differ from case
    // to case. Where the marker folder cannot be made, two lines are expected: one for the failed
    // step and one for the refusal that follows from it.
    const Case cases[] = {
        {"marker folder cannot be made", [](FaultInjectingFileOps& ops) { ops.failNext(FileOps::Op::mkdir, EACCES); },
         false,
         {u"[MeetingStorage] Could not prepare discard marker directory: EACCES"_s, kUnsafeMarkerLine}},
        {"temporary cannot be written", [](FaultInjectingFileOps& ops) { ops.failNext(FileOps::Op::write, ENOSPC); },
         false, {u"[MeetingStorage] Refusing unsafe delete; tombstone failed: "_s}},
        {"rename fails", [](FaultInjectingFileOps& ops) { ops.failNext(FileOps::Op::rename, EIO); }, false,
         {u"[MeetingStorage] Refusing unsafe delete; tombstone failed: "_s}},
        {"folder sync after the rename fails",
         [](FaultInjectingFileOps& ops) { ops.failNext(FileOps::Op::fsync, EIO, 1); }, true,
         {u"[MeetingStorage] Discard marker in place; folder sync failed: EIO"_s}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reset();
        makeSessionFolder(folder());
        // The faulty operations are declared before the store that uses them, so they are
        // destroyed after it.
        FaultInjectingFileOps faults;
        const std::unique_ptr<MeetingTranscriptStorage> store = makeStore(faults);
        const std::optional<MeetingSessionDeletionPlan> plan = store->deleteMeeting(*meetingNote(kNote, kSession, folder()));
        ASSERT_EQ(plan, fullPlan());
        // The fault is armed only once the plan exists; otherwise the planning might use it up and
        // the write would run without one.
        c.fault(faults);
        LogCapture log;

        EXPECT_EQ(store->writeDiscardTombstone(*plan), c.written);

        const QStringList lines = storageLines(log);
        // The sizes must agree before the loop, which uses one index for both lists and would
        // otherwise run past the end of the shorter expected one.
        ASSERT_EQ(lines.size(), c.lines.size()) << lines.join(u'\n').toStdString();
        for (qsizetype i = 0; i < lines.size(); ++i)
            EXPECT_TRUE(lines[i].startsWith(c.lines[i])) << lines[i].toStdString();
        EXPECT_EQ(tombstoneOnDisk().has_value(), c.written);
        // Looking at the whole marker folder also catches a temporary file left over from a failed
        // write. Where the folder itself could not be made, the listing is empty as well, so one
        // comparison serves every case.
        const QStringList markers = treeOf(meetings() + u"/.discard"_s);
        EXPECT_EQ(markers, c.written ? QStringList{QFileInfo(tombstonePath()).fileName()} : QStringList{});
    }
}

TEST_F(MeetingSessionDeletionTest, aFailedRemovalIsReportedAndTheNextPurgeFinishesIt) {
    makeSessionFolder(folder());
    FaultInjectingFileOps faults;
    const std::unique_ptr<MeetingTranscriptStorage> store = makeStore(faults);
    const std::optional<MeetingSessionDeletionPlan> plan = store->deleteMeeting(*meetingNote(kNote, kSession, folder()));
    ASSERT_TRUE(plan);
    ASSERT_TRUE(store->writeDiscardTombstone(*plan));
    // The fault strikes a single removal. The same store can therefore be asked again below
    // without being cleared, and the second purge finishes the work.
    faults.failNext(FileOps::Op::unlinkat, EACCES);
    LogCapture log;

    EXPECT_FALSE(store->purgeSessionFolder(*plan));
    EXPECT_EQ(storageLines(log),
              QStringList{u"[MeetingStorage] Session tombstoned but folder removal failed: EACCES"_s});
    EXPECT_TRUE(existsOnDisk(folder()));

    EXPECT_TRUE(store->purgeSessionFolder(*plan));
    EXPECT_FALSE(existsOnDisk(folder()));
    // The tombstone outlasts the failed purge as well as the finished one, and it is what allowed
    // the second attempt.
    EXPECT_TRUE(tombstoneOnDisk());
}

// A purge killed after any one of its removals leaves the folder's journal or
// manifest behind, whatever order the file system lists the folder in, so
// the next purge still proves the folder is the session's and finishes it:
// nothing of a meeting deleted for good stays on disk for ever.
TEST_F(MeetingSessionDeletionTest, aPurgeKilledAfterAnyRemovalIsFinishedByTheNextOne) {
    // The names are chosen to sort on both sides of the two proof files: a.wav and combined.m4a
    // come before manifest.json, mic.wav lies between it and session.json, and transcript.md and
    // zz.txt come after. Removing in plain name order would lose the proof while other files
    // remain.
    const QStringList others{u"mic.wav"_s, u"combined.m4a"_s, u"transcript.md"_s, u"a.wav"_s, u"zz.txt"_s};
    // Every file and the inner folder's own removal, and then the folder's.
    const int removals = int(others.size()) + 5;
    for (int cut = 0; cut < removals; ++cut) {
        SCOPED_TRACE(cut);
        reset();
        makeSessionFolder(folder());
        for (const QString& name : others)
            writeBytes(folder() + u'/' + name, "data");
        writeBytes(folder() + u"/spool/window-1.pcm"_s, "pcm");
        FaultInjectingFileOps faults;
        const std::unique_ptr<MeetingTranscriptStorage> store = makeStore(faults);
        const std::optional<MeetingSessionDeletionPlan> plan =
            store->deleteMeeting(*meetingNote(kNote, kSession, folder()));
        ASSERT_TRUE(plan);
        ASSERT_TRUE(store->writeDiscardTombstone(*plan));
        ASSERT_TRUE(plan->folderURL);
        faults.crashAfter(FileOps::Op::unlinkat, cut);

        // The crash is an exception that has to leave the purge uncaught. Code in the store that
        // swallowed it and went on would no longer resemble a killed process, and this check would
        // fail.
        EXPECT_THROW(store->purgeSessionFolder(*plan), SimulatedCrash);
        faults.clearFaults();
        ASSERT_TRUE(existsOnDisk(folder())) << "the cut came before the folder itself went";

        // A second store on the real file operations plays the next run of the program. It
        // receives nothing from the first, so the tombstone and what is left of the folder must be
        // enough to finish the purge.
        const std::unique_ptr<MeetingTranscriptStorage> next = makeStore(m_ops);
        const QList<MeetingSessionDeletionPlan> replay = next->purgeDiscardTombstones();
        ASSERT_EQ(replay.size(), 1);
        EXPECT_TRUE(next->purgeSessionFolder(replay.constFirst()));
        EXPECT_FALSE(existsOnDisk(folder()));
    }
}

} // namespace session_deletion_test
