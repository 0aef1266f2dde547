/*
 * Runs the pending media deletion of TranscriptStorage against real files in a temporary library.
 * The path under test has two halves: a JSON marker naming a note's files is written first, then a
 * sweep reads that marker back from disk, removes the files it lists and takes the marker away
 * last. Because the marker goes last, an interrupted or refused sweep can be run again. Each case
 * builds its own DeletionFixture, injects errors through fileOps after the set-up and just before
 * the call being tested, and judges the result by what is left on disk and what was logged.
 */
#include "library/storage/TranscriptStorage.h"

#include "core/Redaction.h"
#include "fakes/library/TranscriptStorageFixture.h"
#include "support/LogCapture.h"
#include "support/PrintTo.h"
#include "MediaTestFiles.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>

using namespace Qt::Literals::StringLiterals;

namespace {

// Written in upper case here, but QUuid keeps no letter case, so the tests can tell the lower-case
// file name from the upper-case id inside the file.
const QUuid kMarkedNote = QUuid::fromString(u"6F1C2A3B-4D5E-4F60-8A7B-9C0D1E2F3A4B"_s);
const QUuid kOther = QUuid::fromString(u"0A1B2C3D-0000-4000-8000-00000000000F"_s);
// The same id as kMarkedNote in lower case; the file name and the id have to change together.
const QString kNoteMarker = u"6f1c2a3b-4d5e-4f60-8a7b-9c0d1e2f3a4b.json"_s;

// The storage is a member of the derived struct, so it is built after the base's clock and fileOps
// and destroyed before them.
struct DeletionFixture : TranscriptStorageFixture {
    std::unique_ptr<TranscriptStorage> storage = makeStorage();
    QString lib;
    QString markers;
    QString outside;

    // By the time this body runs the storage already exists, so the library folder appears only
    // after the storage was made. The marker folder is left out on purpose: some cases check when
    // it gets created, others put a link or a plain file at that path.
    DeletionFixture() {
        QDir().mkpath(defaultLibrary());
        lib = canonical(defaultLibrary());
        markers = lib + u"/.pending-media-deletions"_s;
        outside = canonical(root.path()) + u"/outside"_s;
        QDir().mkpath(outside);
    }

    // Writes the file without asking the storage whether a note may own it, which lets cases place
    // nested or meeting files that owned() could not return.
    QString media(const QString& relative, const QByteArray& bytes = QByteArrayLiteral("audio")) {
        const QString path = lib + u'/' + relative;
        writeTestFile(path, bytes);
        return path;
    }
    // The value() call throws std::bad_optional_access when the path is not owned, so the relative
    // path must lie directly in one of the source's own folders, such as Audio/Recorded or
    // Recorded for a recording.
    OwnedMediaFile owned(const QString& relative, MessageSourceType source = MessageSourceType::recorded) {
        return storage->ownedMediaFile(media(relative), source).value();
    }
    // A marker as another run (or anyone with access to the folder) left it.
    void plantMarker(const QString& fileName, const QByteArray& bytes) {
        // Goes straight to disk, so a case can choose a file name and content that
        // recordPendingMediaDeletion would not produce.
        QDir().mkpath(markers);
        writeTestFile(markers + u'/' + fileName, bytes);
    }
    // Paths are inserted without JSON escaping, so they must contain no quotes or backslashes. An
    // empty list gives "files":[], and the date can be replaced to build a marker that is valid
    // JSON but has a date the storage rejects.
    static QByteArray markerJson(const QUuid& id, const QString& source,
                                 const QList<std::pair<QString, QString>>& files,
                                 const QString& createdAt = u"2025-03-04T05:06:07Z"_s) {
        QString list;
        // The comma depends on the text gathered so far: the first entry gets none, and each later
        // one is preceded by a comma, so two files give {..},{..} with nothing trailing.
        for (const auto& [path, rootPath] : files)
            list += (list.isEmpty() ? u""_s : u","_s) + u"{\"path\":\""_s + path + u"\",\"rootPath\":\""_s + rootPath +
                    u"\"}"_s;
        return (u"{\"createdAt\":\""_s + createdAt + u"\",\"files\":["_s + list + u"],\"messageID\":\""_s +
                id.toString(QUuid::WithoutBraces).toUpper() + u"\",\"sourceTypeRawValue\":\""_s + source + u"\"}"_s)
            .toUtf8();
    }
    // Carries only the id and the source; the file list stays empty because the sweep takes its
    // files from the marker on disk.
    PendingMediaDeletionRecord request(const QUuid& id = kMarkedNote, const QString& source = u"recorded"_s) {
        PendingMediaDeletionRecord record;
        record.messageID = id;
        record.sourceTypeRawValue = source;
        return record;
    }
};

} // namespace

// Pins the on-disk format that later runs depend on to find a marker again: the file is looked up
// by the lower-case id, while the content holds the upper-case id.
TEST(TranscriptStorageMediaDeletion, markerIsNamedByLowerCaseIdAndHoldsUpperCaseId) {
    DeletionFixture f;
    const OwnedMediaFile audio = f.owned(u"Audio/Recorded/a.m4a"_s);
    const auto record = f.storage->recordPendingMediaDeletion(kMarkedNote, MessageSourceType::recorded, {audio});
    ASSERT_TRUE(record);
    EXPECT_EQ(f.storage->pendingMediaDeletionMarkerURL(kMarkedNote), f.markers + u'/' + kNoteMarker);
    const QByteArray stored = readTestFile(f.markers + u'/' + kNoteMarker);
    EXPECT_TRUE(stored.contains("\"6F1C2A3B-4D5E-4F60-8A7B-9C0D1E2F3A4B\"")) << stored.toStdString();
    // A fixed moment in whole seconds, 1700000000 after the Unix epoch, so it cannot come from the
    // real time of the test run.
    EXPECT_TRUE(stored.contains("\"2023-11-14T22:13:20Z\"")) << stored.toStdString();
    // Reading the file back must give an equal record, which shows that nothing is lost between
    // memory and disk, the date included.
    EXPECT_EQ(f.storage->readPendingMediaDeletionMarker(f.markers + u'/' + kNoteMarker), record);
    EXPECT_EQ(record->files, QList<PendingMediaDeletionFile>({{audio.url, audio.rootURL}}));
    EXPECT_TRUE(f.storage->hasPendingMediaDeletionMarker(kMarkedNote));
    EXPECT_FALSE(f.storage->hasPendingMediaDeletionMarker(kOther));
    // The temporary of the atomic write is gone.
    EXPECT_EQ(QDir(f.markers).entryList(QDir::Files | QDir::Hidden), QStringList({kNoteMarker}));
}

// Five entries go in and three come out. Order follows the whole path and not the file name, so
// Recorded/a.md comes after both files in Audio/Recorded.
TEST(TranscriptStorageMediaDeletion, collapsesRepeatedPathsAndSortsByPath) {
    DeletionFixture f;
    const OwnedMediaFile b = f.owned(u"Audio/Recorded/b.m4a"_s);
    const OwnedMediaFile a = f.owned(u"Recorded/a.md"_s);
    const OwnedMediaFile c = f.owned(u"Audio/Recorded/c.jpg"_s);
    // Same path as b but another root. It comes after b in the input, and the expected result
    // carries b's root, so the first entry for a path wins.
    const OwnedMediaFile bAgain{b.url, u"/elsewhere"_s};
    const auto record = f.storage->recordPendingMediaDeletion(kMarkedNote, MessageSourceType::recorded, {c, b, bAgain, a, c});
    ASSERT_TRUE(record);
    EXPECT_EQ(record->files, QList<PendingMediaDeletionFile>(
                                 {{b.url, b.rootURL}, {c.url, c.rootURL}, {a.url, a.rootURL}}));
}

// Recording the same note and source again hands back the stored record unchanged. The second
// call's other.m4a is not added to it.
TEST(TranscriptStorageMediaDeletion, keepsTheStoredMarkerOfTheSameNoteAndSource) {
    DeletionFixture f;
    const auto first = f.storage->recordPendingMediaDeletion(kMarkedNote, MessageSourceType::recorded,
                                                             {f.owned(u"Audio/Recorded/a.m4a"_s)});
    ASSERT_TRUE(first);
    const QByteArray bytes = readTestFile(f.markers + u'/' + kNoteMarker);
    // Moves the clock so that a rewritten marker would show: 22:13:20 plus 90 seconds would be
    // stored as 22:14:50, and the byte comparison below would fail.
    f.clock.advance(90.0);
    const auto second = f.storage->recordPendingMediaDeletion(kMarkedNote, MessageSourceType::recorded,
                                                              {f.owned(u"Audio/Recorded/other.m4a"_s)});
    EXPECT_EQ(second, first);
    EXPECT_EQ(readTestFile(f.markers + u'/' + kNoteMarker), bytes);
}

// A marker that does not match the note and source, or cannot be read, may describe a deletion
// still owed. Recording then fails with nullopt and the existing bytes stay as they were.
TEST(TranscriptStorageMediaDeletion, neverReplacesAForeignOrMalformedMarker) {
    struct Case {
        const char* name;
        QByteArray bytes;
    };
    // All four are planted under kMarkedNote's file name. In "other note" only the id inside
    // disagrees with that name, and "fractional seconds" is well-formed JSON refused for its date
    // alone.
    const Case cases[] = {
        {"other source type", DeletionFixture::markerJson(kMarkedNote, u"imported"_s, {})},
        {"other note", DeletionFixture::markerJson(kOther, u"recorded"_s, {})},
        {"not JSON", QByteArrayLiteral("{\"createdAt\":")},
        {"fractional seconds", DeletionFixture::markerJson(kMarkedNote, u"recorded"_s, {}, u"2025-03-04T05:06:07.5Z"_s)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DeletionFixture f;
        f.plantMarker(kNoteMarker, c.bytes);
        LogCapture log;
        EXPECT_EQ(f.storage->recordPendingMediaDeletion(kMarkedNote, MessageSourceType::recorded,
                                                        {f.owned(u"Audio/Recorded/a.m4a"_s)}),
                  std::nullopt);
        EXPECT_TRUE(log.contains(u"TranscriptStorage: refusing to overwrite malformed media deletion marker"_s));
        // Comparing bytes and not parsed records also catches a rewrite that would keep the
        // meaning but change the text.
        EXPECT_EQ(readTestFile(f.markers + u'/' + kNoteMarker), c.bytes);
    }
}

// The two errors strike at different stages: a failed write leaves an incomplete temporary, a
// failed rename a complete one that never reached its final name. Neither may stay in the folder
// or count as a pending marker.
TEST(TranscriptStorageMediaDeletion, failedMarkerWriteLeavesNoFileBehind) {
    const FileOps::Op failures[] = {FileOps::Op::write, FileOps::Op::rename};
    for (const FileOps::Op op : failures) {
        SCOPED_TRACE(static_cast<int>(op));
        DeletionFixture f;
        const OwnedMediaFile audio = f.owned(u"Audio/Recorded/a.m4a"_s);
        // Armed after the media file exists and directly before recording, so that the error lands
        // in the marker's own write.
        f.fileOps.failNext(op, ENOSPC);
        LogCapture log;
        EXPECT_EQ(f.storage->recordPendingMediaDeletion(kMarkedNote, MessageSourceType::recorded, {audio}), std::nullopt);
        EXPECT_EQ(log.countStartingWith(u"TranscriptStorage: could not persist media deletion marker: "_s), 1);
        // The folder itself may remain; only files in it, hidden ones included, would be a
        // leftover.
        EXPECT_EQ(QDir(f.markers).entryList(QDir::Files | QDir::Hidden), QStringList());
        EXPECT_FALSE(f.storage->hasPendingMediaDeletionMarker(kMarkedNote));
    }
}

// Without a folder there is nowhere to keep the promise to delete, so the caller gets nullopt and
// must not take the deletion as recorded.
TEST(TranscriptStorageMediaDeletion, markerFolderThatCannotBeCreatedRefusesTheMarker) {
    DeletionFixture f;
    const OwnedMediaFile audio = f.owned(u"Audio/Recorded/a.m4a"_s);
    f.fileOps.failNext(FileOps::Op::mkdir, EACCES);
    LogCapture log;
    EXPECT_EQ(f.storage->recordPendingMediaDeletion(kMarkedNote, MessageSourceType::recorded, {audio}), std::nullopt);
    EXPECT_EQ(log.countStartingWith(u"TranscriptStorage: invalid media deletion marker directory: "_s), 1);
    EXPECT_FALSE(entryExists(f.markers));
}

// Questions must not change the disk. With false the path is answered although the folder is
// absent, and listing or looking up a marker creates nothing either; only true makes the folder.
TEST(TranscriptStorageMediaDeletion, markerFolderIsCreatedOnlyWhenAsked) {
    DeletionFixture f;
    EXPECT_EQ(f.storage->pendingMediaDeletionDirectory(false), f.markers);
    EXPECT_FALSE(entryExists(f.markers));
    EXPECT_TRUE(f.storage->pendingMediaDeletionRecords().isEmpty());
    EXPECT_FALSE(f.storage->hasPendingMediaDeletionMarker(kMarkedNote));
    EXPECT_EQ(f.storage->pendingMediaDeletionDirectory(true), f.markers);
    EXPECT_TRUE(QFileInfo(f.markers).isDir());
}

// A marker folder that is not a real folder of the library holds every note
// back, and nothing is written into or swept from it.
TEST(TranscriptStorageMediaDeletion, unusableMarkerFolderCountsAsPendingForEveryNote) {
    struct Case {
        const char* name;
        std::function<void(DeletionFixture&)> plant;
    };
    // The second case shows that lying inside the library is not enough: a link is refused even
    // when its target is a library folder.
    const Case cases[] = {
        {"link to a folder elsewhere",
         [](DeletionFixture& f) { QFile::link(f.outside, f.markers); }},
        {"link to a folder inside the library",
         [](DeletionFixture& f) {
             QDir().mkpath(f.lib + u"/Transcripts"_s);
             QFile::link(f.lib + u"/Transcripts"_s, f.markers);
         }},
        {"plain file", [](DeletionFixture& f) { writeTestFile(f.markers, "x"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DeletionFixture f;
        // A valid marker under the expected name waits in the outside folder. Code that followed
        // the link to that folder would list it, accept the sweep and remove it, so the checks
        // below would notice.
        writeTestFile(f.outside + u'/' + kNoteMarker, DeletionFixture::markerJson(kMarkedNote, u"recorded"_s, {}));
        c.plant(f);
        const OwnedMediaFile audio = f.owned(u"Audio/Recorded/a.m4a"_s);
        EXPECT_EQ(f.storage->pendingMediaDeletionDirectory(true), std::nullopt);
        EXPECT_EQ(f.storage->recordPendingMediaDeletion(kMarkedNote, MessageSourceType::recorded, {audio}), std::nullopt);
        EXPECT_TRUE(f.storage->pendingMediaDeletionRecords().isEmpty());
        // kOther has no marker anywhere, yet the answer is true. When the folder cannot be
        // trusted, "pending" is the answer that makes callers hold back.
        EXPECT_TRUE(f.storage->hasPendingMediaDeletionMarker(kOther));
        EXPECT_FALSE(f.storage->completePendingMediaDeletion(f.request()));
        EXPECT_TRUE(QFileInfo::exists(f.outside + u'/' + kNoteMarker));
        EXPECT_TRUE(QFileInfo::exists(audio.url));
    }
}

// An absent library is treated differently from an unusable marker folder: here the lookup answers
// false instead of true, and there is no marker path at all.
TEST(TranscriptStorageMediaDeletion, withoutLibraryNoMarkerExists) {
    DeletionFixture f;
    f.storage->setBaseDirectoryPath(f.root.path() + u"/unplugged"_s);
    EXPECT_FALSE(f.storage->hasPendingMediaDeletionMarker(kMarkedNote));
    EXPECT_EQ(f.storage->pendingMediaDeletionMarkerURL(kMarkedNote), std::nullopt);
    EXPECT_TRUE(f.storage->pendingMediaDeletionRecords().isEmpty());
    EXPECT_FALSE(f.storage->completePendingMediaDeletion(f.request()));
}

// Each planted file except the first two breaks exactly one condition, so a record that slips
// through points at the check that failed. File names need not match the ids inside for the
// listing.
TEST(TranscriptStorageMediaDeletion, listingKeepsOnlyReadableVisibleJsonFiles) {
    DeletionFixture f;
    // Fresh ids keep the planted records distinct, so an unexpected entry in the result can be
    // traced to its file.
    const QUuid upper = QUuid::createUuid();
    const QUuid hidden = QUuid::createUuid();
    const QUuid plain = QUuid::createUuid();
    f.plantMarker(u"a.json"_s, DeletionFixture::markerJson(kMarkedNote, u"recorded"_s, {}));
    // The extension is matched regardless of case, so this one is listed.
    f.plantMarker(u"b.JSON"_s, DeletionFixture::markerJson(upper, u"fn_quick"_s, {}));
    f.plantMarker(u".c.json"_s, DeletionFixture::markerJson(hidden, u"recorded"_s, {}));
    f.plantMarker(u"d.txt"_s, DeletionFixture::markerJson(plain, u"recorded"_s, {}));
    f.plantMarker(u"e.json"_s, DeletionFixture::markerJson(kOther, u"recorded"_s, {}, u"2025-03-04T05:06:07.1Z"_s));
    // Valid JSON, but an array where a marker must be an object.
    f.plantMarker(u"f.json"_s, "[]");
    writeTestFile(f.outside + u"/g.json"_s, DeletionFixture::markerJson(QUuid::createUuid(), u"recorded"_s, {}));
    // The link's target is a proper marker; only its being a link keeps it out.
    QFile::link(f.outside + u"/g.json"_s, f.markers + u"/g.json"_s);
    // A folder with a matching name must be passed over and not opened as a marker.
    QDir().mkpath(f.markers + u"/h.json"_s);

    QList<QUuid> ids;
    for (const PendingMediaDeletionRecord& record : f.storage->pendingMediaDeletionRecords())
        ids.append(record.messageID);
    // The order is checked too: a.json comes before b.JSON.
    EXPECT_EQ(ids, QList<QUuid>({kMarkedNote, upper}));
}

// Files in both the Audio folder and the older folder are removed, whatever their type, while an
// unlisted file beside them stays.
TEST(TranscriptStorageMediaDeletion, sweepRemovesListedFilesThenTheMarker) {
    DeletionFixture f;
    const OwnedMediaFile audio = f.owned(u"Audio/Recorded/a.m4a"_s);
    const OwnedMediaFile transcript = f.owned(u"Audio/Recorded/a.md"_s);
    const OwnedMediaFile older = f.owned(u"Recorded/old.wav"_s);
    const OwnedMediaFile gone = f.owned(u"Audio/Recorded/gone.jpg"_s);
    const QString neighbour = f.media(u"Audio/Recorded/keep.m4a"_s);
    const auto record = f.storage->recordPendingMediaDeletion(kMarkedNote, MessageSourceType::recorded,
                                                              {audio, transcript, older, gone});
    ASSERT_TRUE(record);
    // Deleted between recording and sweeping. A listed file that is already missing counts as
    // done, so it does not hold the marker back.
    QFile::remove(gone.url);

    EXPECT_TRUE(f.storage->completePendingMediaDeletion(*record));
    for (const QString& path : {audio.url, transcript.url, older.url, f.markers + u'/' + kNoteMarker})
        EXPECT_FALSE(entryExists(path)) << path.toStdString();
    EXPECT_TRUE(QFileInfo::exists(neighbour));
    EXPECT_FALSE(f.storage->hasPendingMediaDeletionMarker(kMarkedNote));
    // A second sweep finds no marker and touches nothing.
    LogCapture log;
    EXPECT_FALSE(f.storage->completePendingMediaDeletion(*record));
    // The false result of a repeated sweep is no failure worth reporting, hence the empty log.
    EXPECT_TRUE(log.lines().isEmpty());
}

// A note without media still gets a marker on disk, and the sweep then has only that marker to
// remove.
TEST(TranscriptStorageMediaDeletion, markerWithoutFilesIsRemovedAtOnce) {
    DeletionFixture f;
    const auto record = f.storage->recordPendingMediaDeletion(kMarkedNote, MessageSourceType::fnQuick, {});
    ASSERT_TRUE(record);
    EXPECT_TRUE(record->files.isEmpty());
    EXPECT_TRUE(QFileInfo::exists(f.markers + u'/' + kNoteMarker));
    EXPECT_TRUE(f.storage->completePendingMediaDeletion(*record));
    EXPECT_FALSE(QFileInfo::exists(f.markers + u'/' + kNoteMarker));
}

// The argument names the note and source, but its files are ignored: listed.m4a from disk goes and
// other.m4a from the argument stays. A stale record in memory therefore cannot delete something
// the marker does not list.
TEST(TranscriptStorageMediaDeletion, sweepUsesTheFileListOnDiskNotTheArgument) {
    DeletionFixture f;
    const OwnedMediaFile listed = f.owned(u"Audio/Recorded/listed.m4a"_s);
    const OwnedMediaFile other = f.owned(u"Audio/Recorded/other.m4a"_s);
    ASSERT_TRUE(f.storage->recordPendingMediaDeletion(kMarkedNote, MessageSourceType::recorded, {listed}));
    PendingMediaDeletionRecord argument = f.request();
    argument.files = {{other.url, other.rootURL}};
    EXPECT_TRUE(f.storage->completePendingMediaDeletion(argument));
    EXPECT_FALSE(QFileInfo::exists(listed.url));
    EXPECT_TRUE(QFileInfo::exists(other.url));
}

// Entries are judged one at a time. One refusal does not stop the others from being removed, but
// it makes the whole sweep return false and keeps the marker.
TEST(TranscriptStorageMediaDeletion, unsafeEntryIsRefusedWhileTheOthersAreRemoved) {
    DeletionFixture f;
    const QString safe = f.media(u"Audio/Recorded/a.m4a"_s);
    const QString nested = f.media(u"Audio/Recorded/sub/b.m4a"_s);
    const QString otherType = f.media(u"Audio/Quick/c.m4a"_s);
    // The second entry lies one folder below its root instead of directly in it. The third has a
    // consistent root, but that root belongs to quick notes while the marker says recorded.
    f.plantMarker(kNoteMarker, DeletionFixture::markerJson(kMarkedNote, u"recorded"_s,
                                                           {{safe, f.lib + u"/Audio/Recorded"_s},
                                                            {nested, f.lib + u"/Audio/Recorded"_s},
                                                            {otherType, f.lib + u"/Audio/Quick"_s}}));
    LogCapture log;
    EXPECT_FALSE(f.storage->completePendingMediaDeletion(f.request()));
    EXPECT_FALSE(QFileInfo::exists(safe));
    EXPECT_TRUE(QFileInfo::exists(nested));
    EXPECT_TRUE(QFileInfo::exists(otherType));
    EXPECT_TRUE(QFileInfo::exists(f.markers + u'/' + kNoteMarker));
    EXPECT_EQ(log.countStartingWith(u"TranscriptStorage: refusing unsafe pending media path "_s), 2);
    // Paths under the home folder appear redacted.
    EXPECT_TRUE(log.contains(u"TranscriptStorage: refusing unsafe pending media path "_s +
                             redactedPath(nested, f.home)));
}

// The marker and request must agree on note and source, and that source must have media folders to
// sweep. Otherwise the sweep returns false without a log line and without touching the marker.
TEST(TranscriptStorageMediaDeletion, markerOfAnotherSourceOrNoteIsLeftInPlace) {
    struct Case {
        const char* name;
        QByteArray marker;
        PendingMediaDeletionRecord request;
    };
    // Only serves to call request(), whose result does not depend on any folder; every case still
    // runs in its own fixture.
    DeletionFixture shape;
    // In the last two cases the marker and the request agree, so it is the source itself that
    // stops the sweep. The file lists are empty, so no path check can be the cause.
    const Case cases[] = {
        {"stored source differs", DeletionFixture::markerJson(kMarkedNote, u"imported"_s, {}), shape.request()},
        {"stored note differs", DeletionFixture::markerJson(kOther, u"recorded"_s, {}), shape.request()},
        {"fractional date", DeletionFixture::markerJson(kMarkedNote, u"recorded"_s, {}, u"2025-03-04T05:06:07.5Z"_s),
         shape.request()},
        {"meeting", DeletionFixture::markerJson(kMarkedNote, u"meeting"_s, {}), shape.request(kMarkedNote, u"meeting"_s)},
        {"unknown source", DeletionFixture::markerJson(kMarkedNote, u"dictation"_s, {}),
         shape.request(kMarkedNote, u"dictation"_s)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DeletionFixture f;
        f.plantMarker(kNoteMarker, c.marker);
        LogCapture log;
        EXPECT_FALSE(f.storage->completePendingMediaDeletion(c.request));
        EXPECT_EQ(readTestFile(f.markers + u'/' + kNoteMarker), c.marker);
        EXPECT_TRUE(log.lines().isEmpty());
    }
}

// Recording accepts a meeting, the sweep does not. The marker therefore stays and the note keeps
// counting as pending after the attempt.
TEST(TranscriptStorageMediaDeletion, meetingMediaAreNeverSwept) {
    DeletionFixture f;
    const QString meetingFile = f.media(u"Audio/Meetings/session/mic.m4a"_s);
    const auto record = f.storage->recordPendingMediaDeletion(
        kMarkedNote, MessageSourceType::meeting, {OwnedMediaFile{meetingFile, f.lib + u"/Audio/Meetings/session"_s}});
    ASSERT_TRUE(record);
    EXPECT_EQ(record->sourceTypeRawValue, u"meeting"_s);
    EXPECT_FALSE(f.storage->completePendingMediaDeletion(*record));
    EXPECT_TRUE(QFileInfo::exists(meetingFile));
    EXPECT_TRUE(f.storage->hasPendingMediaDeletionMarker(kMarkedNote));
}

// Whatever a marker lists, nothing outside the library's media folders goes.
TEST(TranscriptStorageMediaDeletion, plantedPathsOutsideTheLibraryAreNeverRemoved) {
    struct Case {
        const char* name;
        // Sets up the trap and answers the listed path and root.
        std::function<std::pair<QString, QString>(DeletionFixture&)> plant;
    };
    // Each trap gets past a simpler check than the one before would need: comparing text prefixes,
    // comparing the parent folder with the root, or trusting the root that the marker names.
    const Case cases[] = {
        {"dot-dot out of the root",
         [](DeletionFixture& f) {
             const QString root = f.lib + u"/Audio/Recorded"_s;
             // The folder has to exist, because the system resolves a ".." only through folders
             // that are really there; without it the path would lead nowhere and the trap would
             // prove nothing.
             QDir().mkpath(root);
             return std::pair{root + u'/' + QDir(root).relativeFilePath(f.outside + u"/victim.m4a"_s), root};
         }},
        {"dot-dot in path and root",
         [](DeletionFixture& f) {
             const QString root = f.lib + u"/Audio/Recorded"_s;
             QDir().mkpath(root);
             // Both strings get the same detour, so the file's parent equals the listed root as
             // text. Only resolving the root and comparing it with the library's own folders
             // exposes it.
             return std::pair{root + u'/' + QDir(root).relativeFilePath(f.outside + u"/victim.m4a"_s),
                              root + u'/' + QDir(root).relativeFilePath(f.outside)};
         }},
        {"root named outside the library",
         [](DeletionFixture& f) { return std::pair{f.outside + u"/victim.m4a"_s, f.outside}; }},
        {"symbolic link file",
         [](DeletionFixture& f) {
             QDir().mkpath(f.lib + u"/Audio/Recorded"_s);
             // The link sits directly in a genuine root, so its location passes. The entry is
             // refused because it is a link.
             QFile::link(f.outside + u"/victim.m4a"_s, f.lib + u"/Audio/Recorded/link.m4a"_s);
             return std::pair{f.lib + u"/Audio/Recorded/link.m4a"_s, f.lib + u"/Audio/Recorded"_s};
         }},
        {"symbolic link parent folder",
         [](DeletionFixture& f) {
             QDir().mkpath(f.lib + u"/Audio/Recorded"_s);
             QFile::link(f.outside, f.lib + u"/Audio/Recorded/folder"_s);
             // Path and root agree with each other and both read as lying inside the library, but
             // the root is itself a link to the outside folder.
             return std::pair{f.lib + u"/Audio/Recorded/folder/victim.m4a"_s, f.lib + u"/Audio/Recorded/folder"_s};
         }},
        {"symbolic link parent folder with the real root",
         [](DeletionFixture& f) {
             QDir().mkpath(f.lib + u"/Audio/Recorded"_s);
             QFile::link(f.outside, f.lib + u"/Audio/Recorded/folder"_s);
             // The root is genuine this time, and the linked folder stands between it and the
             // file.
             return std::pair{f.lib + u"/Audio/Recorded/folder/victim.m4a"_s, f.lib + u"/Audio/Recorded"_s};
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DeletionFixture f;
        const QString victim = f.outside + u"/victim.m4a"_s;
        writeTestFile(victim, "precious");
        const auto [path, rootPath] = c.plant(f);
        // Planted after the trap, since only the trap knows which path and root the marker must
        // list.
        f.plantMarker(kNoteMarker, DeletionFixture::markerJson(kMarkedNote, u"recorded"_s, {{path, rootPath}}));
        LogCapture log;
        EXPECT_FALSE(f.storage->completePendingMediaDeletion(f.request()));
        EXPECT_EQ(readTestFile(victim), QByteArray("precious"));
        EXPECT_TRUE(QFileInfo::exists(f.markers + u'/' + kNoteMarker));
        EXPECT_EQ(log.countStartingWith(u"TranscriptStorage: refusing unsafe pending media path "_s), 1);
        // For the link case this means the link stays as well, not just its target.
        EXPECT_TRUE(entryExists(path)) << "the listed entry itself stays";
    }
}

// The order of removal matters here: since the media file could not be removed, the marker must
// survive, or nothing would remember the file.
TEST(TranscriptStorageMediaDeletion, refusedRemovalKeepsTheMarkerForTheNextReplay) {
    DeletionFixture f;
    const OwnedMediaFile audio = f.owned(u"Audio/Recorded/a.m4a"_s);
    const auto record = f.storage->recordPendingMediaDeletion(kMarkedNote, MessageSourceType::recorded, {audio});
    ASSERT_TRUE(record);
    f.fileOps.failNext(FileOps::Op::unlinkat, EACCES);
    LogCapture log;
    EXPECT_FALSE(f.storage->completePendingMediaDeletion(*record));
    EXPECT_EQ(log.countStartingWith(u"TranscriptStorage: pending media cleanup failed: "_s), 1);
    EXPECT_TRUE(QFileInfo::exists(audio.url));
    EXPECT_TRUE(f.storage->hasPendingMediaDeletionMarker(kMarkedNote));

    // The injected error was used up by the first sweep, so the same record now succeeds.
    EXPECT_TRUE(f.storage->completePendingMediaDeletion(*record));
    EXPECT_FALSE(QFileInfo::exists(audio.url));
}

// The opposite half of a partial failure: the media is gone but the marker remains. The result is
// still false, so that the caller tries again.
TEST(TranscriptStorageMediaDeletion, failedMarkerRemovalAfterTheMediaIsReported) {
    DeletionFixture f;
    const OwnedMediaFile audio = f.owned(u"Audio/Recorded/a.m4a"_s);
    const auto record = f.storage->recordPendingMediaDeletion(kMarkedNote, MessageSourceType::recorded, {audio});
    ASSERT_TRUE(record);
    // The last argument lets one matching call through first: the unlinkat of the audio file
    // succeeds and the one for the marker fails.
    f.fileOps.failNext(FileOps::Op::unlinkat, EPERM, 1);
    LogCapture log;
    EXPECT_FALSE(f.storage->completePendingMediaDeletion(*record));
    EXPECT_EQ(log.countStartingWith(u"TranscriptStorage: media removed but marker cleanup failed: "_s), 1);
    EXPECT_FALSE(QFileInfo::exists(audio.url));
    EXPECT_TRUE(QFileInfo::exists(f.markers + u'/' + kNoteMarker));
    // The retry finds the audio file already missing, counts it as done and removes the marker.
    EXPECT_TRUE(f.storage->completePendingMediaDeletion(*record));
}

// The removal goes through a descriptor of the verified root folder.
TEST(TranscriptStorageMediaDeletion, removesThroughTheOpenedRootFolder) {
    DeletionFixture f;
    const OwnedMediaFile audio = f.owned(u"Audio/Recorded/a.m4a"_s);
    const auto record = f.storage->recordPendingMediaDeletion(kMarkedNote, MessageSourceType::recorded, {audio});
    ASSERT_TRUE(record);
    // The first open reads the marker, the second opens the root folder.
    f.fileOps.failNext(FileOps::Op::open, EACCES, 1);
    LogCapture log;
    EXPECT_FALSE(f.storage->completePendingMediaDeletion(*record));
    EXPECT_EQ(log.countStartingWith(u"TranscriptStorage: pending media cleanup failed: open "_s), 1);
    EXPECT_TRUE(QFileInfo::exists(audio.url));
    // A plain unlink would look the whole path up again, so none may happen.
    EXPECT_EQ(f.fileOps.count(FileOps::Op::unlink), 0);
    EXPECT_TRUE(f.storage->completePendingMediaDeletion(*record));
    // One for the audio file and one for the marker, both from the second sweep; the first stopped
    // at the open and reached neither.
    EXPECT_EQ(f.fileOps.count(FileOps::Op::unlinkat), 2);
}
