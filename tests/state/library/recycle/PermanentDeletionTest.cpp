/*
 * Exercises permanent deletion of notes from the recycle bin against a library on disk, checking
 * the notes in memory, the index file, the media, the markers and the log lines. A deletion that
 * has media to remove writes a marker, saves the index without the note, removes the files and
 * then the marker; the tests cut this path at different steps and let a replay finish it. Meetings
 * take a parallel path through plans held by a fake store. A test publishes its notes before it
 * deletes or replays, because both work on the published list. Failures are planted just before
 * the call they should hit, and a log capture starts after the setup so that it holds only the
 * lines under test.
 */
#include "state/library/recycle/PermanentDeletion.h"

#include "state/library/recycle/LibraryRecycleBin.h"
#include "state/library/recycle/RecycleTestSupport.h"
#include "support/LogCapture.h"
#include "support/PrintTo.h"
#include "support/RunTask.h"
#include "support/SpinUntil.h"
#include "state/import/MediaImportState.h"

#include <QDateTime>
#include <QTimeZone>

#include <cerrno>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// These texts are compared with whole log lines, so a change of wording in the deletion code has
// to be made here as well.
const QString kActiveOwnerLine = u"Refusing permanent deletion while the item still has an active owner"_s;
const QString kMeetingMarkerLine = u"Refusing permanent meeting deletion without a durable ownership marker"_s;
const QString kMultipleOwnersLine = u"Refusing permanent deletion because media has multiple Message owners"_s;
const QString kDeferredLine = u"Permanent deletion deferred because messages.json could not be saved"_s;

// The first number counts notes the replay itself took out of the index, so it is 0 when the index
// had already been saved without the note. The second counts clean-ups that still have to be done.
QString replayLine(int removed, int pending) {
    return u"Permanent deletion replay completed: removed=%1, cleanupPending=%2"_s.arg(removed).arg(pending);
}

// The lines of the deletion itself, without the save pipeline's event lines.
QStringList deletionLines(const LogCapture& log) {
    // Tests that save the index filter the log this way before comparing it exactly. Tests in
    // which no save may happen compare the unfiltered lines, so a stray save event would fail them
    // too.
    QStringList lines = log.lines();
    lines.removeIf([](const QString& line) {
        return line.startsWith(u"[MessagePersistence] "_s) || line.startsWith(u"[PersistenceBench] "_s);
    });
    return lines;
}

// Local time of a zone with summer time for one test.
class LocalTimeZone {
public:
    // The old value is read in the initialisers, before the body overwrites it. A separate flag is
    // needed because qgetenv returns an empty array both for an unset variable and for one set to
    // nothing. The C library keeps its own idea of the zone, so tzset has to follow the change of
    // TZ.
    explicit LocalTimeZone(const QByteArray& zone) : m_previous(qgetenv("TZ")), m_hadPrevious(qEnvironmentVariableIsSet("TZ")) {
        qputenv("TZ", zone);
        ::tzset();
    }
    // Puts the process back as it was, so later tests in the same run don't inherit the zone. A
    // variable that was unset is removed again, as an empty TZ is not the same as none.
    ~LocalTimeZone() {
        if (m_hadPrevious)
            qputenv("TZ", m_previous);
        else
            qunsetenv("TZ");
        ::tzset();
    }

private:
    QByteArray m_previous;
    bool m_hadPrevious;
};

// QFileInfo::exists follows links and answers false for a link whose target is gone. The second
// check makes such a dangling link count as present, so a test notices whether the link itself was
// removed.
bool exists(const QString& path) {
    return QFileInfo::exists(path) || QFileInfo(path).isSymLink();
}

// Creates missing parent folders, which lets tests plant a marker before the marker folder exists.
// The assertion leaves only this helper when the file can't be opened; the calling test goes on.
// The bytes are flushed when the file object closes at the end of the function.
void writeFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// A marker as the store writes it, with whatever files a test plants in it.
QByteArray markerBytes(const QUuid& id, const QString& source, const QList<PendingMediaDeletionFile>& files) {
    // The source is passed as raw text and not taken from a note, so a test can write a marker
    // whose type contradicts the index. The fixed creation time makes the bytes depend on the
    // arguments alone.
    PendingMediaDeletionRecord record;
    record.messageID = id;
    record.sourceTypeRawValue = source;
    record.files = files;
    record.createdAt = 1'700'000'000;
    return record.toJson();
}

class PermanentDeletionTest : public LibraryStateTest {
protected:
    // A recorded note in the bin with its audio and the Markdown beside it.
    std::shared_ptr<Message> binnedNoteWithMedia(const QString& name, MessageSourceType source = MessageSourceType::recorded) {
        // Deleted one minute ago by the test clock, well inside the thirty days, so expiry plays
        // no part in these tests.
        const auto note = makeDeletedNote(source, fixture.clock.nowSeconds() - 60);
        const QString audio = writeAudio(source, name + u".wav"_s);
        writeFile(audioFolder(source) + u'/' + name + u".md"_s, "# words");
        // Stored as a file URL here, while other tests store a plain path. Both spellings have to
        // lead to the same file on disk.
        note->setAudioFileURLString(QUrl::fromLocalFile(audio).toString());
        return note;
    }
    QString audioOf(const QString& name, MessageSourceType source = MessageSourceType::recorded) const {
        return audioFolder(source) + u'/' + name + u".wav"_s;
    }
    // Hidden files are listed too, so a leftover temporary file would also fail a check for an
    // empty folder. Sorting by name makes the lists comparable, and a folder that was never
    // created gives an empty list.
    QStringList markerFiles() const {
        return QDir(markerFolder()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    }

    // Both are built from the context of the base fixture, whose constructor has finished by the
    // time these member initialisers run. They share its state and storage, so what one changes
    // the other sees.
    PermanentDeletion deletion{context()};
    LibraryRecycleBin bin{context()};
};

} // namespace

TEST(PermanentDeletionOutcome, hasRawTextsAndThePageNotices) {
    // Each outcome goes to its raw text and back, so two outcomes sharing one text would be
    // caught.
    for (const auto outcome : {PermanentDeletionOutcome::deleted, PermanentDeletionOutcome::cleanupPending,
                               PermanentDeletionOutcome::unchanged})
        EXPECT_EQ(permanentDeletionOutcomeFromRaw(permanentDeletionOutcomeRawText(outcome)), outcome);
    // The raw text is matched with regard to case, and an unknown text gives no value instead of a
    // default outcome.
    EXPECT_EQ(permanentDeletionOutcomeFromRaw(u"Deleted"), std::nullopt);
    // A complete deletion has nothing to tell the user; only the other two outcomes carry a
    // notice.
    EXPECT_EQ(permanentDeletionOutcomeUserText(PermanentDeletionOutcome::deleted), std::nullopt);
    EXPECT_EQ(permanentDeletionOutcomeUserText(PermanentDeletionOutcome::cleanupPending),
              u"Deletion is saved. Murmurscribe will retry removing the recording automatically."_s);
    EXPECT_EQ(permanentDeletionOutcomeUserText(PermanentDeletionOutcome::unchanged),
              u"The action could not be completed. The item and its recording were left unchanged."_s);
}

// The plain successful path: the note leaves memory and disk, the audio and the Markdown beside it
// go, and no marker remains. The second, live note shows that the index is rewritten without one
// row and not emptied.
TEST_F(PermanentDeletionTest, deletesTheNoteThenItsFilesAndItsMarker) {
    const auto note = binnedNoteWithMedia(u"gone"_s);
    const auto kept = makeNote();
    publish({kept, note});
    LogCapture log;

    EXPECT_EQ(runTask(deletion.permanentlyDeleteFromRecycleBin(note->id())), PermanentDeletionOutcome::deleted);

    EXPECT_EQ(idsInMemory(), QList<QUuid>{kept->id()});
    EXPECT_EQ(idsOnDisk(), QList<QUuid>{kept->id()});
    EXPECT_FALSE(exists(audioOf(u"gone"_s)));
    EXPECT_FALSE(exists(audioFolder(MessageSourceType::recorded) + u"/gone.md"_s));
    EXPECT_TRUE(markerFiles().isEmpty()) << markerFiles().join(u' ').toStdString();
    // A deletion that succeeds logs nothing of its own; only the save pipeline's lines are
    // allowed, and those are filtered out.
    EXPECT_TRUE(deletionLines(log).isEmpty()) << log.lines().join(u'\n').toStdString();
}

TEST_F(PermanentDeletionTest, deletingThePlayingNoteStopsPlaybackFirst) {
    const auto note = binnedNoteWithMedia(u"playing"_s);
    publish({note});
    state->setCurrentlyPlayingMessageID(note->id());

    EXPECT_EQ(runTask(deletion.permanentlyDeleteFromRecycleBin(note->id())), PermanentDeletionOutcome::deleted);

    // The exact list means that playback is stopped once and nothing else is asked of the work
    // services.
    EXPECT_EQ(work.calls, QStringList{u"stopPlayback"_s});
    EXPECT_TRUE(idsOnDisk().isEmpty());
}

// Each case marks the note as busy in a different place, since ownership is spread over the
// library state, the import state, the work services and the meeting services. A new kind of work
// that holds a note needs its own case here and its own reset at the end of the loop.
TEST_F(PermanentDeletionTest, refusesANoteThatIsStillWorkedOn) {
    struct Case {
        const char* name;
        std::function<void(const QUuid&)> occupy;
    };
    // The transcription case takes the first message and ignores the ID, which works because each
    // round publishes a single note.
    const Case cases[] = {
        {"transcription", [&](const QUuid&) { state->setCurrentTranscribingMessage(state->messages().first()); }},
        {"audio import", [&](const QUuid& id) { state->mediaImport().activeAudioImportIDs.insert(id); }},
        {"video import", [&](const QUuid& id) { state->setActiveVideoImportIDs({id}); }},
        {"video audio recovery", [&](const QUuid& id) { state->mediaImport().activeVideoAudioRecoveryIDs.insert(id); }},
        {"speaker identification", [&](const QUuid& id) { work.diarizing = id; }},
        {"meeting re-transcription", [&](const QUuid& id) { meetings.reTranscribing.insert(id); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto note = binnedNoteWithMedia(u"busy"_s);
        publish({note});
        c.occupy(note->id());
        // Shows that the planted state is really seen as ownership, so the refusal below can't
        // come from another cause.
        ASSERT_TRUE(deletion.isMessageActivelyOwned(note->id()));
        LogCapture log;

        EXPECT_EQ(runTask(deletion.permanentlyDeleteFromRecycleBin(note->id())), PermanentDeletionOutcome::unchanged);

        // The unfiltered log holds just the refusal, so no save was even begun. The checks after
        // it confirm that the note, its audio and the marker folder are untouched.
        EXPECT_EQ(log.lines(), QStringList{kActiveOwnerLine});
        EXPECT_EQ(idsOnDisk(), QList<QUuid>{note->id()});
        EXPECT_TRUE(note->isDeleted());
        EXPECT_TRUE(exists(audioOf(u"busy"_s)));
        EXPECT_TRUE(markerFiles().isEmpty());

        // All six places are cleared in every round, whichever one was used. Otherwise an owner
        // left from one case would make the following cases pass without testing their own.
        state->setCurrentTranscribingMessage(nullptr);
        state->mediaImport().activeAudioImportIDs.clear();
        state->setActiveVideoImportIDs({});
        state->mediaImport().activeVideoAudioRecoveryIDs.clear();
        work.diarizing.reset();
        meetings.reTranscribing.clear();
        EXPECT_FALSE(deletion.isMessageActivelyOwned(note->id()));
    }
}

// Media named by two notes must survive the deletion of either, since removing it would take the
// recording from the other. The owner counts in both states: a live note still uses the file, and
// a binned one may be restored.
TEST_F(PermanentDeletionTest, refusesMediaThatAnotherNoteOwnsWhetherLiveOrInTheBin) {
    for (const bool otherDeleted : {false, true}) {
        SCOPED_TRACE(otherDeleted ? "other in the bin" : "other live");
        const auto note = binnedNoteWithMedia(u"shared"_s);
        const auto other = otherDeleted ? makeDeletedNote(MessageSourceType::recorded, 10.0) : makeNote();
        // The same file through another spelling of its path.
        other->setAudioFileURLString(audioFolder(MessageSourceType::recorded) + u"/./shared.wav"_s);
        publish({note, other});
        LogCapture log;

        EXPECT_EQ(runTask(deletion.permanentlyDeleteFromRecycleBin(note->id())), PermanentDeletionOutcome::unchanged);
        // A live note is no candidate at all.
        EXPECT_EQ(runTask(deletion.permanentlyDeleteNotes({other})).refusedIDs,
                  otherDeleted ? QSet<QUuid>{other->id()} : QSet<QUuid>{});

        // With the other note in the bin both calls are refused and log the line, which gives 2.
        // With a live one the second call has no candidate and logs nothing, which leaves 1.
        EXPECT_EQ(log.count(kMultipleOwnersLine), otherDeleted ? 2 : 1);
        EXPECT_EQ(idsOnDisk(), (QList<QUuid>{note->id(), other->id()}));
        EXPECT_TRUE(exists(audioOf(u"shared"_s)));
        EXPECT_TRUE(markerFiles().isEmpty());
    }
}

// Rows set aside from a damaged index still count as owners of their media. The planted row has a
// fresh ID, so the audio path is its only connection to the note.
TEST_F(PermanentDeletionTest, refusesMediaThatAQuarantinedRowNames) {
    const auto note = binnedNoteWithMedia(u"protected"_s);
    publish({note});
    writeFile(library() + u"/messages.json.quarantined-rows-2026-01-01-10-00-00.json"_s,
              QJsonDocument(QJsonArray{QJsonObject{{u"id"_s, QUuid::createUuid().toString(QUuid::WithoutBraces)},
                                                   {u"audioFileURLString"_s, audioOf(u"protected"_s)}}})
                  .toJson());
    // The quarantine file was written behind the storage's back, so the references have to be read
    // again before they can protect anything. The assertion below makes sure the row was
    // understood.
    storage->refreshQuarantinedMediaReferences();
    ASSERT_FALSE(storage->quarantinedMediaReferences().paths.isEmpty());
    LogCapture log;

    EXPECT_EQ(runTask(deletion.permanentlyDeleteFromRecycleBin(note->id())), PermanentDeletionOutcome::unchanged);

    EXPECT_TRUE(log.contains(kMultipleOwnersLine));
    EXPECT_TRUE(exists(audioOf(u"protected"_s)));
}

TEST_F(PermanentDeletionTest, aNoteWhoseFilesAreAllMissingIsDeletedWithoutAMarker) {
    const auto note = makeDeletedNote(MessageSourceType::recorded, 10.0);
    note->setAudioFileURLString(audioOf(u"never-written"_s));
    publish({note});
    // Writes are counted from here because publishing the note has already saved the index.
    const int writesBefore = indexWrites();

    const PermanentDeletionReport report = runTask(deletion.permanentlyDeleteNotes({note}));

    EXPECT_EQ(report, (PermanentDeletionReport{{note->id()}, {}, {}}));
    // One rename: the index, no marker.
    EXPECT_EQ(indexWrites(), writesBefore + 1);
    // With no file to remove there is nothing a replay would have to finish, so not even the
    // marker folder is created.
    EXPECT_FALSE(QFileInfo::exists(markerFolder()));
    EXPECT_TRUE(idsOnDisk().isEmpty());
}

TEST_F(PermanentDeletionTest, onlyNotesOfTheBinAreCandidatesEachOnce) {
    const auto live = makeNote();
    const auto binned = makeDeletedNote(MessageSourceType::recorded, 10.0);
    const auto stranger = makeDeletedNote(MessageSourceType::recorded, 10.0);
    publish({live, binned});

    // Four entries go in. The live note is passed over and appears in no set, the binned one is
    // reported once although given twice, and the stranger, deleted but never published, ends up
    // in the last set.
    const PermanentDeletionReport report = runTask(deletion.permanentlyDeleteNotes({live, binned, binned, stranger}));

    EXPECT_EQ(report, (PermanentDeletionReport{{binned->id()}, {}, {stranger->id()}}));
    EXPECT_EQ(idsOnDisk(), QList<QUuid>{live->id()});
    EXPECT_EQ(runTask(deletion.permanentlyDeleteNotes({live})), PermanentDeletionReport{});
}

// A meeting may go only when a marker for its session has been written, and the session belongs to
// that meeting alone. In the first two cases the store would accept the commit, so the refusal has
// to come from the session itself; in the third only the commit fails.
TEST_F(PermanentDeletionTest, refusesAMeetingWithoutADurableOwnershipMarker) {
    struct Case {
        const char* name;
        bool session;
        bool sharedSession;
        bool commitSucceeds;
    };
    const Case cases[] = {
        {"no session", false, false, true},
        {"session named twice", true, true, true},
        {"discard marker not written", true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto meeting = makeDeletedNote(MessageSourceType::meeting, 10.0);
        const auto twin = makeNote(MessageSourceType::meeting);
        if (c.session)
            meeting->setMeetingSessionID(QUuid::createUuid());
        // Copies the session set just above, so this step has to come second. A twin that shares
        // the session would lose its recording together with the meeting.
        if (c.sharedSession)
            twin->setMeetingSessionID(meeting->meetingSessionID());
        publish({meeting, twin});
        // Set in every round, because the fake store is shared by the whole loop and would keep
        // the answer of the case before.
        meetings.commitSucceeds = c.commitSucceeds;
        LogCapture log;

        EXPECT_EQ(runTask(deletion.permanentlyDeleteFromRecycleBin(meeting->id())), PermanentDeletionOutcome::unchanged);

        EXPECT_EQ(log.lines(), QStringList{kMeetingMarkerLine});
        EXPECT_EQ(idsOnDisk(), (QList<QUuid>{meeting->id(), twin->id()}));
    }
}

TEST_F(PermanentDeletionTest, withoutTheMeetingStoreEveryMeetingIsRefused) {
    NullMeetingLibraryServices none;
    // The same state, storage and clock as the fixture's, with only the meeting services
    // exchanged. The null services are declared first, so they still exist when this object is
    // destroyed.
    PermanentDeletion withoutStore{LibraryContext{*state, *storage, none, work, fixture.clock, fixture.clock}};
    const auto meeting = makeDeletedNote(MessageSourceType::meeting, 10.0);
    meeting->setMeetingSessionID(QUuid::createUuid());
    publish({meeting});
    LogCapture log;

    EXPECT_EQ(runTask(withoutStore.permanentlyDeleteFromRecycleBin(meeting->id())), PermanentDeletionOutcome::unchanged);

    EXPECT_EQ(log.lines(), QStringList{kMeetingMarkerLine});
    EXPECT_EQ(idsOnDisk(), QList<QUuid>{meeting->id()});
}

TEST_F(PermanentDeletionTest, aMeetingGoesThroughItsCommittedPlan) {
    const auto meeting = makeDeletedNote(MessageSourceType::meeting, 10.0);
    const QUuid session = QUuid::createUuid();
    meeting->setMeetingSessionID(session);
    publish({meeting});
    const QString s = session.toString(QUuid::WithoutBraces);

    EXPECT_EQ(runTask(deletion.permanentlyDeleteFromRecycleBin(meeting->id())), PermanentDeletionOutcome::deleted);

    // The order matters as much as the calls: the plan is committed before anything is dropped,
    // and it is executed last. The store then holds no plan, so a later replay finds nothing to
    // do.
    EXPECT_EQ(meetings.calls, (QStringList{u"commit "_s + s, u"uncache "_s + s, u"execute "_s + s}));
    EXPECT_TRUE(meetings.onDisk.isEmpty());
    EXPECT_TRUE(idsOnDisk().isEmpty());
}

// One notice has to speak for the whole bin. A refusal beside a success gives unchanged, and a
// pending clean-up beside a success gives cleanupPending; deleted is reported only when everything
// went through. A refusal doesn't stop the other notes from being deleted.
TEST_F(PermanentDeletionTest, emptyingTheBinReportsTheWorstOutcome) {
    {
        SCOPED_TRACE("one refused");
        const auto busy = binnedNoteWithMedia(u"busy"_s);
        const auto free = binnedNoteWithMedia(u"free"_s);
        publish({busy, free});
        state->mediaImport().activeAudioImportIDs.insert(busy->id());

        EXPECT_EQ(runTask(deletion.emptyRecycleBin()), PermanentDeletionOutcome::unchanged);
        EXPECT_EQ(idsOnDisk(), QList<QUuid>{busy->id()});
        EXPECT_FALSE(exists(audioOf(u"free"_s)));
        // The import mark lives in the shared state, so it is cleared before the next block
        // publishes other notes.
        state->mediaImport().activeAudioImportIDs.clear();
    }
    {
        SCOPED_TRACE("one clean-up failed");
        const auto stuck = binnedNoteWithMedia(u"stuck"_s);
        const auto meeting = makeDeletedNote(MessageSourceType::meeting, 10.0);
        meeting->setMeetingSessionID(QUuid::createUuid());
        publish({stuck, meeting});
        meetings.executeSucceeds = false;

        EXPECT_EQ(runTask(deletion.emptyRecycleBin()), PermanentDeletionOutcome::cleanupPending);
        EXPECT_TRUE(idsOnDisk().isEmpty());
        // The meeting has left the index, yet its plan stays in the store because executing it
        // failed. That plan is what a replay would work from.
        EXPECT_EQ(meetings.onDisk.size(), 1);
        meetings.executeSucceeds = true;
        meetings.onDisk.clear();
    }
    {
        SCOPED_TRACE("all deleted");
        publish({binnedNoteWithMedia(u"a"_s), binnedNoteWithMedia(u"b"_s), makeNote()});
        EXPECT_EQ(runTask(deletion.emptyRecycleBin()), PermanentDeletionOutcome::deleted);
        // The one note left is the live one, which emptying the bin must not touch.
        EXPECT_EQ(idsOnDisk().size(), 1);
    }
}

// Marker written, index save failed: the note is back in the bin where it
// was, the marker stays, and the replay at the next load finishes it.
TEST_F(PermanentDeletionTest, aFailedIndexSaveLeavesACommittedMarkerThatTheReplayFinishes) {
    const auto first = makeNote();
    const auto note = binnedNoteWithMedia(u"cut"_s);
    const auto last = makeDeletedNote(MessageSourceType::recorded, 10.0);
    publish({first, note, last});
    const QByteArray before = indexBytes();
    // The marker's own write goes through; the index's durable and atomic writes fail.
    failNextIndexSave(1);
    LogCapture log;

    EXPECT_EQ(runTask(deletion.permanentlyDeleteFromRecycleBin(note->id())), PermanentDeletionOutcome::cleanupPending);

    EXPECT_TRUE(log.contains(kDeferredLine));
    // The note returns between its old neighbours, not at the end, so the list in memory again
    // matches the index that was never replaced.
    EXPECT_EQ(idsInMemory(), (QList<QUuid>{first->id(), note->id(), last->id()}));
    EXPECT_TRUE(note->isDeleted());
    EXPECT_EQ(indexBytes(), before);
    EXPECT_TRUE(exists(audioOf(u"cut"_s)));
    // The marker is named after the note's ID in lower case without braces. The replay checks this
    // name against the ID inside the file.
    EXPECT_EQ(markerFiles(), QStringList{note->id().toString(QUuid::WithoutBraces).toLower() + u".json"_s});
    // The bin can tell this note from an ordinary deleted one: the marker has already settled its
    // deletion, although it is listed again.
    EXPECT_TRUE(bin.hasCommittedPermanentDeletion(*note));

    log.clear();
    deletion.replayPendingPermanentDeletions();

    // Here the replay takes the note out of the index itself, so one removal is counted and no
    // clean-up is left.
    EXPECT_EQ(deletionLines(log), QStringList{replayLine(1, 0)});
    EXPECT_EQ(idsOnDisk(), (QList<QUuid>{first->id(), last->id()}));
    EXPECT_EQ(idsInMemory(), idsOnDisk());
    EXPECT_FALSE(exists(audioOf(u"cut"_s)));
    EXPECT_FALSE(exists(audioFolder(MessageSourceType::recorded) + u"/cut.md"_s));
    EXPECT_TRUE(markerFiles().isEmpty());

    // A further replay with no markers must do nothing at all: no log line, no changed byte and no
    // rewrite of the index with the same content.
    const QByteArray after = indexBytes();
    const int writes = indexWrites();
    log.clear();
    deletion.replayPendingPermanentDeletions();
    EXPECT_TRUE(log.lines().isEmpty());
    EXPECT_EQ(indexBytes(), after);
    EXPECT_EQ(indexWrites(), writes);
}

// The index's save is awaited while the window goes on. When it fails,
// only the notes the deletion took out come back, each after the note it
// followed (or the nearest one still listed): a note made meanwhile stays,
// and one that left the list meanwhile stays out.
TEST_F(PermanentDeletionTest, aFailedSaveAwaitedWhileTheListChangedPutsBackOnlyTheDeletedNotes) {
    const auto first = makeNote();
    const auto cut = binnedNoteWithMedia(u"cut"_s);
    const auto middle = makeNote();
    const auto bare = makeDeletedNote(MessageSourceType::recorded, 10.0);
    const auto last = makeNote();
    publish({first, cut, middle, bare, last});
    // The marker's own write goes through; the index's durable and atomic writes fail.
    failNextIndexSave(1);
    // The index's write waits on the persistence queue until the list has
    // changed: a write that failed at once would answer before the test
    // could change anything. The marker's own write, on this thread, passes.
    fixture.fileOps.holdOtherThreads();
    // The task starts after the hold is in place, so its index write is sure to be caught. The two
    // assertions below show that the write has begun and that no answer was given early.
    RunningTask<PermanentDeletionOutcome> emptying(deletion.emptyRecycleBin());
    ASSERT_TRUE(spinUntil([&] { return fixture.fileOps.isOtherThreadHeld(); }));
    ASSERT_FALSE(emptying.done()) << "the answer waits for the index";
    // Both deleted notes are already out of the list while the save is still running, so the
    // window doesn't show them during the wait.
    EXPECT_EQ(idsInMemory(), (QList<QUuid>{first->id(), middle->id(), last->id()}));
    const auto made = makeNote();
    // Changes a copy and publishes it as a whole, as an edit in the window would. The list becomes
    // made, first, last before the save is allowed to fail.
    QList<std::shared_ptr<Message>> changed = state->messages();
    changed.removeAll(middle);
    changed.prepend(made);
    state->setMessages(changed);
    fixture.fileOps.releaseOtherThreads();

    ASSERT_TRUE(spinUntil([&] { return emptying.done(); }));
    EXPECT_EQ(emptying.result(), PermanentDeletionOutcome::cleanupPending);
    // The cut note goes back after first, which it followed. The bare note followed middle, which
    // is gone, so it goes after the nearest earlier note still listed, which is now cut. Restoring
    // the old list as a whole would have lost made and brought middle back.
    EXPECT_EQ(idsInMemory(), (QList<QUuid>{made->id(), first->id(), cut->id(), bare->id(), last->id()}));
    EXPECT_TRUE(cut->isDeleted());
    EXPECT_TRUE(bare->isDeleted());
    EXPECT_TRUE(exists(audioOf(u"cut"_s)));
}

// Index saved, media removal failed: the note is gone, the marker and the
// file stay, and the replay removes them.
TEST_F(PermanentDeletionTest, aFailedMediaRemovalKeepsTheMarkerAndTheReplayFinishes) {
    const auto note = binnedNoteWithMedia(u"stubborn"_s);
    publish({note});
    // Only one removal fails. The order in which the audio and the Markdown are removed isn't
    // fixed here, so the check below accepts either of them as the file left behind.
    fixture.fileOps.failNext(FileOps::Op::unlinkat, EACCES);

    EXPECT_EQ(runTask(deletion.permanentlyDeleteFromRecycleBin(note->id())), PermanentDeletionOutcome::cleanupPending);

    EXPECT_TRUE(idsOnDisk().isEmpty());
    EXPECT_EQ(markerFiles().size(), 1);
    EXPECT_TRUE(exists(audioFolder(MessageSourceType::recorded) + u"/stubborn.md"_s) || exists(audioOf(u"stubborn"_s)));

    LogCapture log;
    deletion.replayPendingPermanentDeletions();

    // Nothing is removed from the index, because the note left it in the first run, so the count
    // is 0 although files are deleted now. The unfiltered log also shows that the index isn't
    // saved again.
    EXPECT_EQ(log.lines(), QStringList{replayLine(0, 0)});
    EXPECT_FALSE(exists(audioOf(u"stubborn"_s)));
    EXPECT_FALSE(exists(audioFolder(MessageSourceType::recorded) + u"/stubborn.md"_s));
    EXPECT_TRUE(markerFiles().isEmpty());

    log.clear();
    deletion.replayPendingPermanentDeletions();
    EXPECT_TRUE(log.lines().isEmpty());
}

TEST_F(PermanentDeletionTest, aReplayWhoseSaveFailsChangesNothingAndKeepsTheMarker) {
    const auto note = binnedNoteWithMedia(u"again"_s);
    publish({note});
    // The marker is recorded through the storage with the file's own description, so it is a
    // marker the replay would carry out. Only the failing save can hold it back.
    const std::optional<OwnedMediaFile> owned = storage->ownedMediaFile(audioOf(u"again"_s), MessageSourceType::recorded);
    ASSERT_TRUE(owned);
    ASSERT_TRUE(storage->recordPendingMediaDeletion(note->id(), MessageSourceType::recorded, {*owned}));
    const QByteArray before = indexBytes();
    // Without an argument the very first write fails, since the marker is already on disk and no
    // other write has to pass first.
    failNextIndexSave();
    LogCapture log;

    deletion.replayPendingPermanentDeletions();

    // The deferred line stands alone, without the completion line, and the note, the index, the
    // audio and the marker all stay for the next load.
    EXPECT_EQ(deletionLines(log), QStringList{u"Permanent deletion replay deferred: messages.json could not be saved"_s});
    EXPECT_EQ(idsInMemory(), QList<QUuid>{note->id()});
    EXPECT_EQ(indexBytes(), before);
    EXPECT_TRUE(exists(audioOf(u"again"_s)));
    EXPECT_EQ(markerFiles().size(), 1);
}

// A marker is examined again at every load; while it conflicts with the
// index it is neither executed nor removed.
TEST_F(PermanentDeletionTest, theReplayLeavesConflictingMarkersOnDiskWithTheirLine) {
    const auto owner = makeNote();
    const QString sharedAudio = writeAudio(MessageSourceType::recorded, u"owned-by-other.wav"_s);
    owner->setAudioFileURLString(sharedAudio);
    const auto typed = makeDeletedNote(MessageSourceType::imported, 10.0);
    const auto live = makeNote();
    const QString liveAudio = writeAudio(MessageSourceType::recorded, u"live.wav"_s);
    live->setAudioFileURLString(liveAudio);
    publish({owner, typed, live});
    const QString root = audioFolder(MessageSourceType::recorded);
    const QString typedAudio = writeAudio(MessageSourceType::recorded, u"typed.wav"_s);
    const QUuid stranger = QUuid::createUuid();
    // Three markers with proper names, each in conflict with the index in one way: a file that
    // another note uses, a recorded type for an imported note, and a note that is live and not in
    // the bin.
    writeFile(markerPath(stranger), markerBytes(stranger, u"recorded"_s, {{sharedAudio, root}}));
    writeFile(markerPath(typed->id()), markerBytes(typed->id(), u"recorded"_s, {{typedAudio, root}}));
    writeFile(markerPath(live->id()), markerBytes(live->id(), u"recorded"_s, {{liveAudio, root}}));
    const QStringList markers = markerFiles();
    const QByteArray before = indexBytes();

    // The second run proves that the first one left the markers usable and unchanged, and that the
    // same lines come again.
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        LogCapture log;
        deletion.replayPendingPermanentDeletions();

        EXPECT_EQ(log.count(u"Permanent media deletion replay quarantined: another Message owns the file"_s), 1);
        EXPECT_EQ(log.count(u"Permanent media deletion replay quarantined: Message type mismatch"_s), 1);
        EXPECT_EQ(log.count(u"Permanent media deletion replay quarantined: Message is not in the Recycle Bin"_s), 1);
        // Markers set aside in this way are counted neither as removed nor as pending.
        EXPECT_TRUE(log.contains(replayLine(0, 0))) << log.lines().join(u'\n').toStdString();
        EXPECT_EQ(markerFiles(), markers);
        EXPECT_EQ(indexBytes(), before);
        for (const QString& path : {sharedAudio, typedAudio, liveAudio})
            EXPECT_TRUE(exists(path)) << path.toStdString();
    }
}

// A marker is trusted only if it can be read and its file name matches the ID inside. The copy
// holds valid content for a note in the bin, so its name alone keeps it from being carried out.
TEST_F(PermanentDeletionTest, theReplayLeavesGarbledMisnamedAndDuplicatedMarkersWithTheirLine) {
    const auto note = binnedNoteWithMedia(u"named"_s);
    publish({note});
    const QString root = audioFolder(MessageSourceType::recorded);
    const QByteArray valid = markerBytes(note->id(), u"recorded"_s, {{audioOf(u"named"_s), root}});
    writeFile(markerFolder() + u"/garbled.json"_s, "{\"messageID\": ");
    writeFile(markerFolder() + u"/copy-of-marker.json"_s, valid);
    const QStringList markers = markerFiles();
    const QByteArray before = indexBytes();
    LogCapture log;

    deletion.replayPendingPermanentDeletions();

    // The exact list also rules out a completion line: with neither marker usable, the replay ends
    // without one.
    EXPECT_EQ(log.lines(),
              (QStringList{u"Permanent media deletion replay quarantined: marker file name does not match its Message: "
                           u"copy-of-marker.json"_s,
                           u"Permanent media deletion replay skipped an unreadable marker: garbled.json"_s}));
    EXPECT_EQ(markerFiles(), markers);
    EXPECT_EQ(indexBytes(), before);
    EXPECT_TRUE(exists(audioOf(u"named"_s)));

    // Beside its properly named twin, the copy is still left alone.
    writeFile(markerPath(note->id()), valid);
    log.clear();
    deletion.replayPendingPermanentDeletions();

    // The same bytes under the right name are carried out once. The copy neither blocks its twin
    // nor is swept away with it.
    EXPECT_TRUE(log.contains(replayLine(1, 0))) << log.lines().join(u'\n').toStdString();
    EXPECT_TRUE(idsOnDisk().isEmpty());
    EXPECT_FALSE(exists(audioOf(u"named"_s)));
    EXPECT_EQ(markerFiles(), (QStringList{u"copy-of-marker.json"_s, u"garbled.json"_s}));
}

// Two rows under one ID: the index write and a marker go by ID, so deleting
// one would take the other with it, live or not.
TEST_F(PermanentDeletionTest, notesWhoseIDAppearsTwiceAreNeitherDeletedNorReplayed) {
    const auto binned = binnedNoteWithMedia(u"binned"_s);
    // The twin is built by hand to reuse the ID. It is live and has its own audio, so anything
    // that acts on the ID alone would destroy words and a recording still in use.
    const auto twin = std::make_shared<Message>(binned->id(), binned->timestamp(), binned->createdAt(),
                                                MessageSourceType::recorded, std::nullopt);
    twin->setText(u"live words"_s);
    twin->setRawText(u"live words"_s);
    twin->setAudioFileURLString(QUrl::fromLocalFile(writeAudio(MessageSourceType::recorded, u"live.wav"_s)).toString());
    publish({binned, twin});
    const QByteArray before = indexBytes();
    LogCapture log;

    EXPECT_EQ(runTask(deletion.permanentlyDeleteFromRecycleBin(binned->id())), PermanentDeletionOutcome::unchanged);
    EXPECT_TRUE(log.contains(u"Refusing permanent deletion because more than one note has the same ID"_s));
    EXPECT_EQ(indexBytes(), before);
    EXPECT_TRUE(markerFiles().isEmpty());

    // This marker has the right name, a matching type and both audio files in it. The doubled ID
    // is the only reason left to set it aside, and carrying it out would remove the live recording
    // as well.
    writeFile(markerPath(binned->id()),
              markerBytes(binned->id(), u"recorded"_s, {{audioOf(u"binned"_s), audioFolder(MessageSourceType::recorded)},
                                                         {audioOf(u"live"_s), audioFolder(MessageSourceType::recorded)}}));
    log.clear();
    deletion.replayPendingPermanentDeletions();

    EXPECT_TRUE(log.contains(u"Permanent media deletion replay quarantined: more than one Message has the ID"_s))
        << log.lines().join(u'\n').toStdString();
    EXPECT_EQ(state->messages().size(), 2);
    EXPECT_EQ(indexBytes(), before);
    EXPECT_TRUE(exists(audioOf(u"binned"_s)));
    EXPECT_TRUE(exists(audioOf(u"live"_s)));
    EXPECT_EQ(markerFiles().size(), 1);
}

// Four plans are checked in one replay, two in conflict with the index and two that may run, to
// show that a conflict holds back only its own plan.
TEST_F(PermanentDeletionTest, theReplayChecksMeetingPlansAgainstTheIndex) {
    const QUuid sharedSession = QUuid::createUuid();
    const auto holder = makeNote(MessageSourceType::meeting);
    holder->setMeetingSessionID(sharedSession);
    const auto recorded = makeDeletedNote(MessageSourceType::recorded, 10.0);
    const auto binnedMeeting = makeDeletedNote(MessageSourceType::meeting, 10.0);
    binnedMeeting->setMeetingSessionID(QUuid::createUuid());
    publish({holder, recorded, binnedMeeting});
    const QUuid goneSession = QUuid::createUuid();
    // In order: a vanished message whose session a live meeting still holds; a message that is a
    // recorded note and no meeting; a binned meeting with its own session; and a message and
    // session the index no longer knows, as after a deletion cut off before its clean-up.
    meetings.onDisk = {
        FakeMeetingStore::planFor(QUuid::createUuid(), sharedSession),
        FakeMeetingStore::planFor(recorded->id(), QUuid::createUuid()),
        FakeMeetingStore::planFor(binnedMeeting->id(), *binnedMeeting->meetingSessionID()),
        FakeMeetingStore::planFor(QUuid::createUuid(), goneSession),
    };
    LogCapture log;

    deletion.replayPendingPermanentDeletions();

    // The count is 1 because only the binned meeting had to leave the index. The last plan is
    // executed too but removes no row, and the two plans in conflict remain in the store.
    EXPECT_EQ(deletionLines(log), (QStringList{u"Permanent Meeting deletion replay quarantined: session identity conflict"_s,
                                        u"Permanent Meeting deletion replay quarantined: Message identity mismatch"_s,
                                        replayLine(1, 0)}));
    EXPECT_EQ(idsOnDisk(), (QList<QUuid>{holder->id(), recorded->id()}));
    EXPECT_EQ(meetings.onDisk.size(), 2);
    EXPECT_TRUE(meetings.calls.contains(u"execute "_s + goneSession.toString(QUuid::WithoutBraces)));
}

// Nothing outside the library folder is removed, whatever a row or a marker says.
TEST_F(PermanentDeletionTest, rowsAndMarkersPointingOutsideTheLibraryRemoveNothingThere) {
    const QString outside = fixture.root.path() + u"/outside"_s;
    const QString victim = outside + u"/victim.wav"_s;
    writeFile(victim, "precious");
    const QString root = audioFolder(MessageSourceType::recorded);
    QDir().mkpath(root);
    // Starts inside the media folder as text but climbs out of it through "..". The two assertions
    // make sure that the dots are still in the path and that it does reach the victim, as
    // otherwise the test would prove nothing.
    const QString throughDots = root + u'/' + QDir(root).relativeFilePath(victim);
    ASSERT_TRUE(throughDots.contains(u"/../"_s));
    ASSERT_EQ(QFileInfo(throughDots).canonicalFilePath(), QFileInfo(victim).canonicalFilePath());
    const QString linkFile = root + u"/link.wav"_s;
    ASSERT_EQ(::symlink(QFile::encodeName(victim).constData(), QFile::encodeName(linkFile).constData()), 0);
    // A transcript beside audio linked in from elsewhere belongs to the user.
    const QString linkTranscript = root + u"/link.md"_s;
    writeFile(linkTranscript, "# my notes");
    const QString linkFolder = root + u"/linked"_s;
    // Here the file name is ordinary and a parent folder is the link, so looking only at the last
    // part of the path wouldn't reveal that it leads outside.
    ASSERT_EQ(::symlink(QFile::encodeName(outside).constData(), QFile::encodeName(linkFolder).constData()), 0);
    const QString throughLinkedParent = linkFolder + u"/victim.wav"_s;

    QList<std::shared_ptr<Message>> notes;
    // The four ways a row can point outside: through dots, through a linked file, through a linked
    // parent folder and by the plain path.
    for (const QString& path : {throughDots, linkFile, throughLinkedParent, victim}) {
        const auto note = makeDeletedNote(MessageSourceType::recorded, 10.0);
        note->setAudioFileURLString(path);
        notes.append(note);
    }
    publish(notes);

    // The rows themselves may go, and the outcome is deleted with nothing pending, because files
    // that don't belong to the library are not part of the clean-up.
    for (const auto& note : notes)
        EXPECT_EQ(runTask(deletion.permanentlyDeleteFromRecycleBin(note->id())), PermanentDeletionOutcome::deleted);
    EXPECT_TRUE(exists(victim));
    EXPECT_TRUE(exists(linkFile));
    EXPECT_TRUE(QFileInfo(throughLinkedParent).exists());
    EXPECT_TRUE(exists(linkTranscript));

    // The last two markers also name a false root, one that is itself a link and one that lies
    // outside. A file being inside the root its marker states must therefore not be enough to
    // remove it.
    const QList<PendingMediaDeletionFile> planted[] = {
        {{throughDots, root}},
        {{linkFile, root}},
        {{throughLinkedParent, root}},
        {{throughLinkedParent, linkFolder}},
        {{victim, outside}},
    };
    for (const QList<PendingMediaDeletionFile>& files : planted) {
        const QUuid id = QUuid::createUuid();
        writeFile(markerPath(id), markerBytes(id, u"recorded"_s, files));
    }
    LogCapture log;
    deletion.replayPendingPermanentDeletions();

    // Unlike a conflict with the index, a file that can't be accepted leaves the clean-up pending:
    // all five markers are counted and stay on disk.
    EXPECT_TRUE(log.contains(replayLine(0, 5))) << log.lines().join(u'\n').toStdString();
    // The size is still that of the eight bytes written above, so the file was neither removed nor
    // emptied.
    EXPECT_EQ(QFile(victim).size(), 8);
    EXPECT_TRUE(exists(linkFile));
    EXPECT_EQ(markerFiles().size(), 5);
}

// The expiry counts calendar days in local time: 30 days before 10 April
// 2026 at noon in Berlin is 11 March at noon, an hour of summer time less
// than 30 × 24 hours, so a count of hours would keep the note deleted at 11:59.
TEST_F(PermanentDeletionTest, notesExpireThirtyCalendarDaysAfterTheirDeletion) {
    const LocalTimeZone localTime("Europe/Berlin");
    const QTimeZone berlin("Europe/Berlin");
    ASSERT_TRUE(berlin.isValid());
    // A date without a zone uses local time, so an offset of two hours shows that the changed TZ
    // took effect. Without it the expiry could run in another zone, and the hour in question would
    // not be tested.
    ASSERT_EQ(QDateTime(QDate(2026, 4, 10), QTime(12, 0)).offsetFromUtc(), 7'200) << "local time is not Berlin's";
    const QDateTime now(QDate(2026, 4, 10), QTime(12, 0), berlin);
    const double cutoff = static_cast<double>(QDateTime(QDate(2026, 3, 11), QTime(12, 0), berlin).toSecsSinceEpoch());
    // Thirty days of 86,400 seconds less one hour, 2,588,400 seconds, which confirms that the
    // change to summer time lies between the two moments.
    ASSERT_EQ(now.toSecsSinceEpoch() - static_cast<qint64>(cutoff), 30 * 86'400 - 3'600);
    fixture.clock.setNowSeconds(static_cast<double>(now.toSecsSinceEpoch()));

    // One minute on either side of the limit: deleted at 12:01 on 11 March the note stays, deleted
    // at 11:59 it goes.
    const auto justInside = makeDeletedNote(MessageSourceType::recorded, cutoff + 60);
    const auto justExpired = makeDeletedNote(MessageSourceType::recorded, cutoff - 60);
    const auto undated = makeDeletedNote(MessageSourceType::recorded, std::nullopt);
    const auto live = makeNote();
    publish({justInside, justExpired, undated, live});

    runTask(deletion.purgeExpiredRecycleBinNotes());

    EXPECT_EQ(idsOnDisk(), (QList<QUuid>{justInside->id(), undated->id(), live->id()}));
    // A binned note without a deletion date can't be measured, so the purge gives it the current
    // time and keeps it. The date is also saved to disk, as otherwise the count would begin anew
    // at every load and the note would never expire.
    EXPECT_EQ(undated->deletedAt(), fixture.clock.nowSeconds());
    EXPECT_TRUE(rowsOnDisk()[undated->id()].contains(u"deletedAt"_s));

    // 30 days later at the same local time, the undated note goes too.
    fixture.clock.setNowSeconds(static_cast<double>(now.addDays(30).toSecsSinceEpoch()) - 60);
    runTask(deletion.purgeExpiredRecycleBinNotes());
    EXPECT_TRUE(idsOnDisk().contains(undated->id()));
    // The undated note was stamped at noon on 10 April, so it stays at 11:59 on 10 May and goes at
    // 12:01. The live note outlasts every purge.
    fixture.clock.setNowSeconds(static_cast<double>(now.addDays(30).toSecsSinceEpoch()) + 60);
    runTask(deletion.purgeExpiredRecycleBinNotes());
    EXPECT_EQ(idsOnDisk(), QList<QUuid>{live->id()});
}
