// The permanent deletion of meeting notes in the real library over the real
// meeting store: the library's deletion and its load-time replay driven
// through the store's library services, cut off at each step as a kill would
// leave it, then finished by a fresh library and store over the same folder.

#include "state/library/MeetingStoreLibraryServices.h"

#include "core/LinuxFileOps.h"
#include "library/status/FileExistenceCache.h"
#include "library/storage/StorageError.h"
#include "meeting/store/MeetingSessionFolders.h"
#include "meeting/store/MeetingSessionJournal.h"
#include "meeting/store/MeetingStoreFiles.h"
#include "meeting/store/MeetingTranscriptData.h"
#include "meeting/store/MeetingTranscriptStorage.h"
#include "state/library/recycle/LibraryRecycleBin.h"
#include "state/library/recycle/PermanentDeletion.h"
#include "state/library/recycle/RecycleTestSupport.h"
#include "support/LogCapture.h"
#include "support/PrintTo.h"
#include "support/RunTask.h"

#include <QDateTime>
#include <QThreadPool>
#include <QTimeZone>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace meeting_store_library_test {

const QString kRefusedLine = u"Refusing permanent meeting deletion without a durable ownership marker"_s;

QString replayLine(int removed, int pending) {
    return u"Permanent deletion replay completed: removed=%1, cleanupPending=%2"_s.arg(removed).arg(pending);
}

bool onDisk(const QString& path) {
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0;
}

QByteArray contentOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeContent(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

MeetingSessionJournal journalFor(const QUuid& session, const QUuid& note) {
    MeetingSessionJournal journal;
    journal.sessionID = session;
    journal.messageID = note;
    journal.createdAt = QDateTime(QDate(2025, 3, 4), QTime(9, 15), QTimeZone::utc());
    journal.updatedAt = journal.createdAt;
    journal.appName = u"Zoom"_s;
    journal.lifecycle = MeetingSessionJournal::Lifecycle::messageCommitted;
    journal.systemTrack.relativePath = u"system.m4a"_s;
    return journal;
}

// One run of the program over the fixture's home folder: a library store,
// the meeting store over the same file layer and the app-wide state holding
// the index as this run loaded it. A run that is dropped without its
// deletion finishing is a kill: the next run sees only what is on disk.
struct ProgramRun {
    ProgramRun(TranscriptStorageFixture& fixture, StateHarness& harness, NoteWorkControl& work)
        : storage(fixture.makeStorage()),
          store(MeetingTranscriptStorage::Services{
              .meetingAudioFolder = [library = storage.get()]() -> std::optional<QString> {
                  try {
                      return library->audioDirectory(MessageSourceType::meeting);
                  } catch (const StorageError&) {
                      return std::nullopt;
                  }
              },
              .libraryFolder = [library = storage.get()] { return library->baseDirectoryURL(); },
              .files = fixture.fileOps,
          }),
          meetings(store),
          state(std::make_unique<VirevidState>(
              harness.servicesWith(fixture.settings, fixture.clock, harness.library, *storage), true)),
          context{*state, *storage, meetings, work, fixture.clock, fixture.clock},
          deletion(context) {
        state->setMessages(storage->loadMessages());
        state->refreshMessageIndexCaches();
    }
    ~ProgramRun() {
        QThreadPool::globalInstance()->waitForDone();
        storage->waitForPendingSaves();
    }

    std::shared_ptr<Message> listed(const QUuid& id) const {
        for (const std::shared_ptr<Message>& note : state->messages()) {
            if (note->id() == id)
                return note;
        }
        return nullptr;
    }

    std::unique_ptr<TranscriptStorage> storage;
    MeetingTranscriptStorage store;
    MeetingStoreLibraryServices meetings;
    std::unique_ptr<VirevidState> state;
    LibraryContext context;
    PermanentDeletion deletion;
};

class MeetingStoreLibraryServicesTest : public LibraryStateTest {
protected:
    MeetingStoreLibraryServicesTest() { run = std::make_unique<ProgramRun>(fixture, harness, work); }
    ~MeetingStoreLibraryServicesTest() override { run.reset(); }

    // The kill and the next start: nothing of the earlier run survives but
    // the disk.
    void restart() {
        run.reset();
        run = std::make_unique<ProgramRun>(fixture, harness, work);
    }

    // The meetings folder, made when missing, with links resolved.
    QString meetingsRoot() const {
        QDir().mkpath(audioFolder(MessageSourceType::meeting));
        return QFileInfo(audioFolder(MessageSourceType::meeting)).canonicalFilePath();
    }
    // Empties the meetings folder between cases.
    void clearMeetings() {
        const QString root = meetingsRoot();
        ASSERT_TRUE(root.endsWith(u"/Audio/Meetings"_s)) << root.toStdString();
        QDir(root).removeRecursively();
        // The note's folder is looked up through the process's short-lived
        // memory of which files exist; the next case's files are new.
        clearFileExistsCache();
    }
    QString sessionFolder() const { return meetingsRoot() + u"/2025-03-04/zoom---2025-03-04-091500-e621e1f8"_s; }
    QString outsideFile() const { return library() + u"/outside.txt"_s; }
    QString tombstone() const { return meetingDiscardTombstonePath(meetingsRoot(), session); }

    // A meeting note in the bin with its session folder: journal, manifest,
    // track and a link to a file outside the meetings folder.
    std::shared_ptr<Message> binnedMeeting() {
        QDir().mkpath(sessionFolder());
        writeMeetingSessionJournal(journalFor(session, noteID), sessionFolder(), LinuxFileOps::shared());
        MeetingTranscriptData manifest;
        manifest.sessionID = session;
        manifest.meetingName = u"Zoom - 2025-03-04 09:15:00"_s;
        manifest.startDate = QDateTime(QDate(2025, 3, 4), QTime(9, 15), QTimeZone::utc());
        writeMeetingManifest(manifest, sessionFolder(), LinuxFileOps::shared());
        writeContent(sessionFolder() + u"/system.m4a"_s, "audio");
        writeContent(outsideFile(), "kept");
        EXPECT_EQ(::symlink(QFile::encodeName(outsideFile()).constData(),
                            QFile::encodeName(sessionFolder() + u"/notes.txt"_s).constData()),
                  0);

        auto note = std::make_shared<Message>(noteID, u"2025-03-04 09:15"_s, 1'741'079'700.0,
                                              MessageSourceType::meeting, std::nullopt);
        note->setMeetingSessionID(session);
        note->setAudioFileURLString(QUrl::fromLocalFile(sessionFolder() + u"/system.m4a"_s).toString());
        note->setIsDeleted(true);
        note->setDeletedAt(fixture.clock.nowSeconds() - 60);
        note->setText(u"Hello"_s);
        return note;
    }

    // The notes become this run's list and the index on disk.
    void publishInRun(const QList<std::shared_ptr<Message>>& notes) {
        run->state->setMessages(notes);
        run->state->refreshMessageIndexCaches();
        ASSERT_TRUE(run->state->library().saveMessages());
        run->storage->waitForPendingSaves();
    }

    bool sessionCountsAsDiscarded() {
        return readDiscardMarker(meetingsRoot(), session, LinuxFileOps::shared()).countsAsDiscarded();
    }

    // The lines of the deletion, without those of the saves underneath.
    static QStringList deletionLines(const LogCapture& log) {
        QStringList lines = log.lines();
        lines.removeIf([](const QString& line) {
            return line.startsWith(u"[MessagePersistence] "_s) || line.startsWith(u"[PersistenceBench] "_s) ||
                   line.startsWith(u"TranscriptStorage: "_s);
        });
        return lines;
    }

    const QUuid session{u"E621E1F8-C36C-495A-93FC-0C247A3E6E5F"_s};
    const QUuid noteID{u"6F9619FF-8B86-D011-B42D-00C04FC964FF"_s};
    std::unique_ptr<ProgramRun> run;
};

TEST_F(MeetingStoreLibraryServicesTest, deletesAMeetingNoteAndItsSessionFolderForGood) {
    const auto kept = makeNote();
    publishInRun({kept, binnedMeeting()});
    LogCapture log;

    EXPECT_EQ(runTask(run->deletion.permanentlyDeleteFromRecycleBin(noteID)), PermanentDeletionOutcome::deleted);

    EXPECT_EQ(idsOnDisk(), QList<QUuid>{kept->id()});
    EXPECT_FALSE(onDisk(sessionFolder()));
    EXPECT_EQ(contentOf(outsideFile()), "kept");
    const std::optional<MeetingDiscardTombstone> written =
        readMeetingDiscardTombstoneFile(tombstone(), LinuxFileOps::shared());
    ASSERT_TRUE(written);
    EXPECT_EQ(written->messageID, noteID);
    EXPECT_EQ(written->folderRelativePath, u"2025-03-04/zoom---2025-03-04-091500-e621e1f8"_s);
    EXPECT_TRUE(deletionLines(log).isEmpty()) << log.lines().join(u'\n').toStdString();

    // Every later start lists the deletion again and has nothing left to do.
    restart();
    log.clear();
    const QByteArray index = indexBytes();
    run->deletion.replayPendingPermanentDeletions();
    EXPECT_EQ(deletionLines(log), QStringList{replayLine(0, 0)});
    EXPECT_EQ(indexBytes(), index);
    EXPECT_EQ(readMeetingDiscardTombstoneFile(tombstone(), LinuxFileOps::shared()), written);
}

// A note whose audio no longer leads to its folder: the store finds the
// folder by the session its journal names, proves it the note's and removes
// it; a second folder claiming the session makes the lookup ambiguous, so
// only the note goes and both folders stay.
TEST_F(MeetingStoreLibraryServicesTest, aNoteWithoutItsFolderIsDeletedThroughTheSessionLookup) {
    for (const bool ambiguous : {false, true}) {
        SCOPED_TRACE(ambiguous ? "two folders claim the session" : "one folder holds the session");
        restart();
        clearMeetings();
        const std::shared_ptr<Message> note = binnedMeeting();
        note->setAudioFileURLString(std::nullopt);
        const QString twin = meetingsRoot() + u"/2025-03-05/zoom---2025-03-05-091500-e621e1f8"_s;
        if (ambiguous) {
            QDir().mkpath(twin);
            writeMeetingSessionJournal(journalFor(session, noteID), twin, LinuxFileOps::shared());
        }
        publishInRun({note});
        LogCapture log;

        EXPECT_EQ(runTask(run->deletion.permanentlyDeleteFromRecycleBin(noteID)), PermanentDeletionOutcome::deleted);

        EXPECT_TRUE(idsOnDisk().isEmpty());
        const std::optional<MeetingDiscardTombstone> written =
            readMeetingDiscardTombstoneFile(tombstone(), LinuxFileOps::shared());
        ASSERT_TRUE(written);
        EXPECT_EQ(onDisk(sessionFolder()), ambiguous);
        EXPECT_EQ(onDisk(twin), ambiguous);
        if (ambiguous) {
            EXPECT_EQ(written->folderRelativePath, std::nullopt);
            EXPECT_TRUE(log.contains(u"[MeetingStorage] Meeting folder unavailable or unowned; deleting index only"_s));
        } else {
            EXPECT_EQ(written->folderRelativePath, u"2025-03-04/zoom---2025-03-04-091500-e621e1f8"_s);
            EXPECT_TRUE(deletionLines(log).isEmpty()) << log.lines().join(u'\n').toStdString();
        }
        EXPECT_EQ(contentOf(outsideFile()), "kept");
    }
}

// Killed after the tombstone, after the index save, or halfway through the
// folder's removal: the note stays hidden, and the next start's replay
// finishes the deletion.
TEST_F(MeetingStoreLibraryServicesTest, aDeletionCutOffAtAnyStepIsFinishedByTheNextStart) {
    struct Case {
        const char* name;
        std::function<void(FaultInjectingFileOps&, const QString& tombstone)> cut;
        // Whether the cut run still got its answer (the kill came on the
        // pool thread, after the index was saved).
        bool answered;
        bool noteLeftInIndex;
    };
    const Case cases[] = {
        {"after the tombstone", [](FaultInjectingFileOps& ops, const QString&) { ops.crashAfter(FileOps::Op::rename); },
         false, true},
        // The tombstone cannot be opened by the purge: the folder stays
        // whole, as when the program died right after the save.
        {"after the index save",
         [](FaultInjectingFileOps& ops, const QString& tombstone) { ops.failPath(FileOps::Op::open, tombstone, EIO); },
         true, false},
        {"mid-purge", [](FaultInjectingFileOps& ops, const QString&) { ops.crashAfter(FileOps::Op::unlinkat); }, true,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        restart();
        clearMeetings();
        const auto kept = makeNote();
        publishInRun({kept, binnedMeeting()});
        c.cut(fixture.fileOps, tombstone());

        if (c.answered)
            EXPECT_EQ(runTask(run->deletion.permanentlyDeleteFromRecycleBin(noteID)),
                      PermanentDeletionOutcome::cleanupPending);
        else
            EXPECT_THROW(runTask(run->deletion.permanentlyDeleteFromRecycleBin(noteID)), SimulatedCrash);
        fixture.fileOps.clearFaults();

        restart();
        ASSERT_TRUE(onDisk(tombstone()));
        EXPECT_TRUE(sessionCountsAsDiscarded());
        EXPECT_TRUE(run->meetings.discardMarkerState(session)) << "the store's own answer";
        EXPECT_TRUE(onDisk(sessionFolder()));
        EXPECT_EQ(run->listed(noteID) != nullptr, c.noteLeftInIndex);
        LogCapture log;
        if (const std::shared_ptr<Message> note = run->listed(noteID)) {
            EXPECT_TRUE(note->isDeleted());
            // The deletion is committed while its purge is still pending:
            // the note cannot come back out of the bin over its tombstone.
            const QByteArray index = indexBytes();
            EXPECT_FALSE(runTask(LibraryRecycleBin(run->context).restoreFromRecycleBin(noteID)));
            EXPECT_EQ(deletionLines(log),
                      QStringList{u"Restore refused because permanent Meeting deletion is already committed"_s});
            EXPECT_TRUE(note->isDeleted());
            EXPECT_EQ(indexBytes(), index);
            log.clear();
        }

        run->deletion.replayPendingPermanentDeletions();

        EXPECT_EQ(deletionLines(log), QStringList{replayLine(c.noteLeftInIndex ? 1 : 0, 0)});
        EXPECT_EQ(idsOnDisk(), QList<QUuid>{kept->id()});
        EXPECT_EQ(run->listed(noteID), nullptr);
        EXPECT_FALSE(onDisk(sessionFolder()));
        EXPECT_EQ(contentOf(outsideFile()), "kept");
        EXPECT_TRUE(onDisk(tombstone()));

        restart();
        log.clear();
        run->deletion.replayPendingPermanentDeletions();
        EXPECT_EQ(deletionLines(log), QStringList{replayLine(0, 0)});
    }
}

// A ".discard" that is a link or a file cannot hold the marker the library
// needs before it changes anything: the note stays in the bin.
TEST_F(MeetingStoreLibraryServicesTest, anUnsafeMarkerFolderRefusesTheDeletion) {
    struct Case {
        const char* name;
        std::function<void(const QString& marker)> plant;
    };
    const Case cases[] = {
        {"a link", [&](const QString& marker) {
             QDir().mkpath(library() + u"/elsewhere"_s);
             ASSERT_EQ(::symlink(QFile::encodeName(library() + u"/elsewhere"_s).constData(),
                                 QFile::encodeName(marker).constData()),
                       0);
         }},
        {"a file", [&](const QString& marker) { writeContent(marker, "not a folder"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        restart();
        clearMeetings();
        QDir(library() + u"/elsewhere"_s).removeRecursively();
        publishInRun({binnedMeeting()});
        c.plant(meetingsRoot() + u"/.discard"_s);
        const QByteArray index = indexBytes();
        LogCapture log;

        EXPECT_EQ(runTask(run->deletion.permanentlyDeleteFromRecycleBin(noteID)), PermanentDeletionOutcome::unchanged);

        EXPECT_TRUE(log.contains(kRefusedLine));
        EXPECT_EQ(indexBytes(), index);
        EXPECT_NE(run->listed(noteID), nullptr);
        EXPECT_TRUE(onDisk(sessionFolder() + u"/manifest.json"_s));
        EXPECT_TRUE(QDir(library() + u"/elsewhere"_s).isEmpty());
        // Every session counts as discarded behind such a folder.
        EXPECT_TRUE(sessionCountsAsDiscarded());
    }
}

// The folder changed hands between the tombstone and the purge: the note
// leaves the index, the folder stays, and no later start removes it.
TEST_F(MeetingStoreLibraryServicesTest, aFolderWhoseOwnerChangedAfterTheTombstoneStays) {
    publishInRun({binnedMeeting()});
    const QUuid otherSession = QUuid::createUuid();
    // Right after the tombstone's rename, another session's journal takes
    // the folder's.
    fixture.fileOps.runAfter(FileOps::Op::rename, [&] {
        writeMeetingSessionJournal(journalFor(otherSession, noteID), sessionFolder(), LinuxFileOps::shared());
    });
    LogCapture log;

    EXPECT_EQ(runTask(run->deletion.permanentlyDeleteFromRecycleBin(noteID)), PermanentDeletionOutcome::cleanupPending);

    EXPECT_TRUE(log.contains(u"[MeetingStorage] Refusing purge because Meeting ownership changed"_s));
    EXPECT_TRUE(idsOnDisk().isEmpty());
    EXPECT_TRUE(onDisk(sessionFolder() + u"/system.m4a"_s));

    restart();
    log.clear();
    run->deletion.replayPendingPermanentDeletions();
    EXPECT_EQ(deletionLines(log), (QStringList{u"[MeetingStorage] Refusing purge because Meeting ownership changed"_s,
                                               replayLine(0, 1)}));
    EXPECT_TRUE(onDisk(sessionFolder() + u"/system.m4a"_s));
    EXPECT_EQ(readMeetingSessionJournal(sessionFolder(), LinuxFileOps::shared()).sessionID, otherSession);
}

// What the library asks of a meeting's manifest: unreadable, missing or of
// another session is "cannot tell", never "no speech".
TEST_F(MeetingStoreLibraryServicesTest, answersForAManifestOnlyWhenItReadsAsTheSessionOwn) {
    publishInRun({binnedMeeting()});
    const QString manifest = sessionFolder() + u"/manifest.json"_s;
    MeetingStoreLibraryServices& meetings = run->meetings;

    EXPECT_EQ(meetings.manifestHasSpokenSegments(manifest, session), false);
    EXPECT_EQ(meetings.manifestHasSpokenSegments(manifest, QUuid::createUuid()), std::nullopt);
    EXPECT_EQ(meetings.manifestHasSpokenSegments(meetingsRoot() + u"/nowhere/manifest.json"_s, session), std::nullopt);
    ASSERT_TRUE(run->store.cachedTranscripts().contains(session));
    meetings.removeFromCache(session);
    EXPECT_FALSE(run->store.cachedTranscripts().contains(session));

    writeContent(manifest, "{\"sessionID\": ");
    EXPECT_EQ(meetings.manifestHasSpokenSegments(manifest, session), std::nullopt);
    QFile::remove(manifest);
    ASSERT_EQ(::symlink("/dev/zero", QFile::encodeName(manifest).constData()), 0);
    EXPECT_EQ(meetings.manifestHasSpokenSegments(manifest, std::nullopt), std::nullopt);
}

} // namespace meeting_store_library_test
