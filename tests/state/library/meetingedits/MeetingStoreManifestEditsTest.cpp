// A meeting note's edit saved through the library into a real manifest:
// what a one- and a two-track meeting keep, what is refused without a byte
// written, and a library save lost after the manifest took the edit.
#include "state/library/meetingedits/MeetingEditsFixture.h"

#include "state/library/meetingedits/MeetingMirrorReconciliation.h"

#include "library/record/SpeakerAttributedSegment.h"
#include "library/record/SpeakerTurn.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>

namespace {

// Adds nothing to the fixture; it only gives these tests a suite name. Each test builds a meeting,
// loads a note that mirrors it and submits an edit through `saveTranscriptEdit`. It then compares
// the places the edit can reach: the manifest, the Markdown copy, the note in memory and the note
// in the index on disk.
class MeetingStoreManifestEditsTest : public MeetingEditsTest {};

// Works on a copy, so the note's text is untouched until the edit is submitted. Text without
// "fine" comes back unchanged and would be no edit at all.
QString withLovely(const QString& text) {
    QString edited = text;
    return edited.replace(u"fine"_s, u"lovely"_s);
}

} // namespace

// The note's text afterwards is rendered from the manifest, not copied from what was typed. Line
// breaks typed differently therefore vanish, while the changed word stays.
TEST_F(MeetingStoreManifestEditsTest, anEditLandsInTheManifestAndTheNoteMirrorsIt) {
    struct Case {
        const char* name;
        bool twoTrack;
        // What the user submits, made from the note's text.
        std::function<QString(const QString&)> typed;
        // The note's text afterwards: the manifest's rendering.
        QString text;
    };
    // The added newline stands for stray whitespace at the end of the submission; no expected text
    // below has it.
    const auto lovely = [](const QString& text) { return withLovely(text) + u"\n"_s; };
    // One track renders as paragraphs without speakers. Two tracks render one line per segment
    // with minute, second and label, so the segment from 2 to 5 seconds becomes "[00:02] Ana:
    // ...".
    const Case cases[] = {
        {"one track", false, lovely, u"Hello there.\n\nThe weather is lovely today.\n\nWe meet at noon."_s},
        {"one track typed on single lines", false,
         [](const QString&) { return u"Hello there.\nThe weather is lovely today.\nWe meet at noon."_s; },
         u"Hello there.\n\nThe weather is lovely today.\n\nWe meet at noon."_s},
        {"two tracks", true, lovely,
         u"[00:00] Me: Hello there.\n[00:02] Ana: The weather is lovely today.\n[00:05] Me: We meet at noon."_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log.clear();
        const MeetingTranscript transcript = meeting(c.twoTrack);
        // "one track" becomes the folder "one-track". Every case has its own name, so no case
        // finds the manifest of another.
        const QString folder = sessionFolder(QString::fromLatin1(c.name).replace(u' ', u'-'));
        writeManifest(transcript, folder);
        const std::shared_ptr<Message> note = loadOne(meetingNote(transcript, folder));
        // Set only so that the check further down can see the edit drop it: a translation of the
        // old words no longer fits.
        note->setTranslatedText(u"Hallo."_s);
        ASSERT_EQ(note->text().contains(u"fine"_s), true) << note->text().toStdString();

        ASSERT_TRUE(state->library().saveTranscriptEdit(*note, c.typed(note->text())));

        const MeetingTranscriptData stored = manifestOnDisk(folder);
        // `meeting()` starts at revision 2, so one edit must give exactly 3, in the manifest and
        // in the note alike.
        EXPECT_EQ(stored.contentRevision, transcript.contentRevision + 1);
        // The meeting was written with "a summary"; the edit removes it instead of leaving a
        // summary of the earlier words.
        EXPECT_EQ(stored.summary, std::nullopt);
        ASSERT_EQ(stored.segments.size(), 3);
        // `meeting()` lists the segment starting at 2 seconds first, although the note shows it
        // second. The edit must find its segment by the rendered order and still leave the
        // manifest's own order alone.
        EXPECT_EQ(stored.segments[0].text, u"The weather is lovely today."_s);
        EXPECT_FALSE(stored.segments[0].sentences.has_value()) << "its timing was for other words";
        // "Hello there." was not edited, so its sentence timing must survive; only the changed
        // segment loses its own.
        EXPECT_EQ(stored.segments[1].sentences, transcript.segments[1].sentences);
        EXPECT_EQ(stored.hasMicTrack, c.twoTrack);
        EXPECT_TRUE(bytesOf(folder + u"/transcript.md"_s).contains("The weather is lovely today."));

        EXPECT_EQ(note->text(), c.text);
        EXPECT_EQ(note->rawText(), c.text);
        EXPECT_FALSE(note->editedText().has_value()) << "the note is the manifest's mirror, not an edit of it";
        // The timed lines are the same for one track and two: sorted by start, with milliseconds
        // and without speaker labels. An end of 7.5 seconds prints as 00:00:07.500.
        EXPECT_EQ(note->timestampedText(), u"[00:00:00.000 --> 00:00:02.000]  Hello there.\n"
                                           u"[00:00:02.000 --> 00:00:05.000]  The weather is lovely today.\n"
                                           u"[00:00:05.000 --> 00:00:07.500]  We meet at noon."_s);
        EXPECT_EQ(note->meetingContentRevision(), transcript.contentRevision + 1);
        EXPECT_FALSE(note->translatedText().has_value());
        EXPECT_EQ(meetingEditLines(), QStringList());

        const std::shared_ptr<Message> onDiskNote = onDisk(note->id());
        ASSERT_TRUE(onDiskNote);
        EXPECT_EQ(onDiskNote->text(), c.text);
        EXPECT_EQ(onDiskNote->meetingContentRevision(), transcript.contentRevision + 1);
    }
}

// Each case must fail with exactly one log line and leave the manifest, the index and the note as
// they were just before the edit.
TEST_F(MeetingStoreManifestEditsTest, aRefusedEditWritesNothingAndLeavesTheNoteAsItWas) {
    // The two prefixes tell how far the commit came: this one when no usable manifest was
    // obtained, the next when the manifest was read but the edit could not be applied, verified or
    // written.
    const QString loadFailed = u"[MeetingEdit] Could not load canonical manifest: "_s;
    const QString refused = u"[MeetingEdit] Refused unsafe manifest update: "_s;
    struct Case {
        const char* name;
        bool twoTrack;
        // The edit of the note's text.
        std::function<QString(const QString&)> edit;
        // Done to the session folder, its manifest already written.
        std::function<void(const QString& folder)> prepare;
        QString line;
    };
    const Case cases[] = {
        {"the near side renamed at the start of a line", true,
         [](const QString& text) { return QString(text).replace(u"[00:05] Me:"_s, u"[00:05] Ana:"_s); }, {},
         refused + u"Dual-track meeting edit did not round-trip to the submitted text"_s},
        {"a whole line deleted", false,
         [](const QString&) { return u"Hello there.\n\nWe meet at noon."_s; }, {},
         refused + u"Deleting an entire Meeting timestamp segment is not supported"_s},
        {"a change longer than the alignment follows", false,
         [](const QString& text) { return text + u"\n\n"_s + QString(10'001, u'x'); }, {},
         refused + u"Meeting edit alignment was not reliable enough to save"_s},
        {"the manifest cannot be written", false, withLovely,
         [this](const QString&) {
             // Two faults, as in `failNextLibrarySave`, because a single one would leave a second
             // rename free to succeed. They go into the meeting files' layer, so the library's own
             // saves still work.
             meetingFiles.failNext(FileOps::Op::rename, EIO);
             meetingFiles.failNext(FileOps::Op::rename, EIO);
         },
         refused + u"The meeting files could not be saved"_s},
        {"the manifest is of another session", false, withLovely,
         [this](const QString& folder) {
             // Each call of `meeting()` makes a new session ID. Writing this one into the same
             // folder replaces the manifest the note belongs to with one whose ID differs.
             MeetingTranscript other = meeting(false);
             writeManifest(other, folder);
         },
         loadFailed + u"Meeting manifest session does not match its message"_s},
        {"the session was deleted for good", false, withLovely,
         [this](const QString& folder) {
             // Its tombstone, as a permanent deletion leaves it before the
             // note leaves the index.
             const MeetingTranscriptData manifest = manifestOnDisk(folder);
             // `canonicalFilePath` gives an empty string for a path that does not exist. It works
             // here because the manifest was already written below the meetings folder.
             const QString root = QFileInfo(meetingsFolder()).canonicalFilePath();
             QDir().mkpath(root + u"/.discard"_s);
             // The message ID is a random one, not the note's, so the refusal has to come from the
             // session ID alone.
             writeMeetingDiscardTombstoneFile({manifest.sessionID, QUuid::createUuid(), std::nullopt,
                                               QDateTime::fromSecsSinceEpoch(1'798'534'900, Qt::UTC)},
                                              meetingDiscardTombstonePath(root, manifest.sessionID), meetingFiles);
         },
         loadFailed + u"Meeting was permanently deleted"_s},
        {"the manifest is garbled", false, withLovely,
         [](const QString& folder) { writeFile(folder + u"/manifest.json"_s, "{\"sessionID\": tru"); },
         loadFailed + u"The meeting files could not be read"_s},
    };
    // Numbers the folders refused-1, refused-2 and so on, which keeps the long case names out of
    // the paths.
    int made = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log.clear();
        const MeetingTranscript transcript = meeting(c.twoTrack);
        const QString folder = sessionFolder(u"refused-"_s + QString::number(++made));
        writeManifest(transcript, folder);
        const std::shared_ptr<Message> note = loadOne(meetingNote(transcript, folder));
        // Cases that need no preparation hold an empty `std::function`, and calling one throws
        // `std::bad_function_call`.
        if (c.prepare)
            c.prepare(folder);
        // Taken after `prepare`, so a garbled or foreign manifest is itself the state that must be
        // left byte for byte.
        const QByteArray manifest = bytesOf(folder + u"/manifest.json"_s);
        const QByteArray index = indexBytes();
        const QJsonObject before = messageRowJson(*note);

        EXPECT_FALSE(state->library().saveTranscriptEdit(*note, c.edit(note->text())));

        EXPECT_EQ(meetingEditLines(), QStringList{c.line});
        EXPECT_EQ(bytesOf(folder + u"/manifest.json"_s), manifest);
        EXPECT_FALSE(QFileInfo::exists(folder + u"/transcript.md"_s));
        // Hidden files are listed too, since a temporary file may have a name starting with a dot.
        EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{u"manifest.json"_s})
            << "no temporary file left behind";
        EXPECT_EQ(indexBytes(), index);
        EXPECT_EQ(messageRowJson(*note), before);
        // A fault left in the queue would strike the next case's `writeManifest` instead of its
        // edit.
        meetingFiles.clearFaults();
    }
}

// The manifest holds the edit; only the index lost it. The next start finds
// the stored note a revision behind and mirrors the manifest into it.
TEST_F(MeetingStoreManifestEditsTest, aLostLibrarySaveIsMirroredFromTheManifestAtTheNextStart) {
    const MeetingTranscript transcript = meeting(false);
    const QString folder = sessionFolder(u"lost-save"_s);
    writeManifest(transcript, folder);
    const std::shared_ptr<Message> note = loadOne(meetingNote(transcript, folder));
    const QString edited = withLovely(note->text());
    // Queued after the note is loaded, so the faults meet the save of the edit and the index still
    // holds the note at revision 2.
    failNextLibrarySave();

    // The edit counts as saved although the index write failed, because the manifest already holds
    // it.
    EXPECT_TRUE(state->library().saveTranscriptEdit(*note, edited));

    EXPECT_EQ(meetingEditLines(),
              QStringList{u"[MeetingEdit] Manifest saved; Message mirror will be reconciled on next launch"_s});
    EXPECT_EQ(manifestOnDisk(folder).contentRevision, transcript.contentRevision + 1);
    ASSERT_TRUE(onDisk(note->id()));
    EXPECT_EQ(onDisk(note->id())->meetingContentRevision(), transcript.contentRevision);
    fixture.fileOps.clearFaults();

    log.clear();
    // Puts the stored note, at revision 2, back in the list. Reconciliation compares that with the
    // manifest's 3, not with whatever the note in memory had become.
    reloadLibraryFromDisk();
    reconcileMeetingMessageMirrors(*state, store);

    EXPECT_EQ(meetingEditLines(), QStringList{u"[MeetingEdit] Reconciled 1 Message mirror(s) from manifest"_s});
    const std::shared_ptr<Message> restored = onDisk(note->id());
    ASSERT_TRUE(restored);
    EXPECT_EQ(restored->text(), edited);
    EXPECT_EQ(restored->meetingContentRevision(), transcript.contentRevision + 1);
    EXPECT_FALSE(restored->editedText().has_value());
}

// Without a session, or without its folder, the library alone holds the edit.
TEST_F(MeetingStoreManifestEditsTest, aMeetingWithoutAManifestKeepsTheEditInTheLibrary) {
    const MeetingTranscript transcript = meeting(false);
    struct Case {
        const char* name;
        // False removes the session ID; true keeps an ID that no folder belongs to.
        bool session;
    };
    for (const Case c : {Case{"no session", false}, Case{"no session folder", true}}) {
        SCOPED_TRACE(c.name);
        log.clear();
        std::shared_ptr<Message> made = meetingNote(transcript, sessionFolder(u"never-written"_s));
        if (!c.session)
            made->setMeetingSessionID(std::nullopt);
        // Both speaker fields are given a value, if only an empty list, so that the checks below
        // can tell that the edit cleared them.
        made->setSpeakerSegments(QList<SpeakerAttributedSegment>{});
        made->setSpeakerTurns(QList<SpeakerTurn>{SpeakerTurn{QUuid::createUuid(), u"A"_s, 0, 7.5}});
        const std::shared_ptr<Message> note = loadOne(made);
        const QString edited = withLovely(note->text());

        EXPECT_TRUE(state->library().saveTranscriptEdit(*note, edited));

        // Here the edit is kept as edited text, unlike an edit that reaches a manifest, which
        // leaves `editedText` empty.
        EXPECT_EQ(note->editedText(), edited);
        EXPECT_FALSE(note->speakerTurns().has_value()) << "the edit resets the meeting's speakers";
        EXPECT_FALSE(note->speakerSegments().has_value());
        // The revision counts changes of the manifest, so an edit held by the library alone must
        // not raise it.
        EXPECT_EQ(note->meetingContentRevision(), transcript.contentRevision);
        EXPECT_EQ(meetingEditLines(), QStringList());
        EXPECT_FALSE(QFileInfo::exists(sessionFolder(u"never-written"_s)));
        ASSERT_TRUE(onDisk(note->id()));
        EXPECT_EQ(onDisk(note->id())->editedText(), edited);
    }
}

// The folder's sync after the rename fails: the new manifest is in place,
// so the edit counts as committed. Taken for a failure, the note would be
// rolled back while the manifest holds the edit, to come back at the next
// start.
TEST_F(MeetingStoreManifestEditsTest, aFolderSyncFailureAfterTheManifestIsInPlaceStillCommits) {
    const MeetingTranscript transcript = meeting(false);
    const QString folder = sessionFolder(u"folder-sync"_s);
    writeManifest(transcript, folder);
    const std::shared_ptr<Message> note = loadOne(meetingNote(transcript, folder));
    const QString edited = withLovely(note->text());
    // The file's own sync passes; the folder's, after the rename, fails.
    meetingFiles.failNext(FileOps::Op::fsync, EIO, 1);

    EXPECT_TRUE(state->library().saveTranscriptEdit(*note, edited));

    EXPECT_EQ(manifestOnDisk(folder).contentRevision, transcript.contentRevision + 1);
    EXPECT_EQ(note->text(), edited);
    EXPECT_EQ(note->meetingContentRevision(), transcript.contentRevision + 1);
    EXPECT_EQ(meetingEditLines(), QStringList());
    bool logged = false;
    // Searches the whole log, because `meetingEditLines` drops lines with the storage prefix.
    for (const QString& line : log.lines())
        logged = logged || line.startsWith(u"[MeetingStorage] Folder sync failed after writing manifest.json"_s);
    EXPECT_TRUE(logged);
}

// The note's audio no longer sits beside its manifest: the commit finds the
// session's folder through the store's lookup and commits there, the
// Markdown copy beside the manifest it came from.
TEST_F(MeetingStoreManifestEditsTest, aNoteAwayFromItsFolderCommitsIntoTheFolderOfItsSession) {
    const MeetingTranscript transcript = meeting(false);
    const QString folder = sessionFolder(u"found-by-session"_s);
    writeManifest(transcript, folder);
    writeJournal(transcript, folder);
    // A folder of another session beside it is not touched.
    const MeetingTranscript other = meeting(false);
    const QString otherFolder = sessionFolder(u"another-session"_s);
    writeManifest(other, otherFolder);
    writeJournal(other, otherFolder);
    const QByteArray otherManifest = bytesOf(otherFolder + u"/manifest.json"_s);
    const std::shared_ptr<Message> note = loadOne(meetingNote(transcript, meetingsFolder() + u"/moved"_s));
    // Makes sure the note's audio path leads to no manifest; otherwise the lookup by session would
    // not be tested.
    ASSERT_FALSE(meetingManifestURL(*note).has_value());
    const QString edited = withLovely(note->text());
    // The counters run on from the start of the fixture, so only the difference belongs to this
    // edit.
    const MeetingCounts before = meetingCounts();

    ASSERT_TRUE(state->library().saveTranscriptEdit(*note, edited));

    // One scan serves the whole commit: the manifest and its Markdown copy use the folder found
    // once.
    EXPECT_EQ((meetingCounts() - before).folderScans, 1);
    const MeetingTranscriptData stored = manifestOnDisk(folder);
    EXPECT_EQ(stored.contentRevision, transcript.contentRevision + 1);
    EXPECT_EQ(stored.segments[0].text, u"The weather is lovely today."_s);
    EXPECT_TRUE(bytesOf(folder + u"/transcript.md"_s).contains("The weather is lovely today."));
    EXPECT_EQ(bytesOf(otherFolder + u"/manifest.json"_s), otherManifest);
    EXPECT_FALSE(QFileInfo::exists(otherFolder + u"/transcript.md"_s));
    EXPECT_EQ(note->text(), edited);
    EXPECT_EQ(note->meetingContentRevision(), transcript.contentRevision + 1);
    EXPECT_FALSE(note->editedText().has_value());
    EXPECT_EQ(meetingEditLines(), QStringList());
    ASSERT_TRUE(onDisk(note->id()));
    EXPECT_EQ(onDisk(note->id())->meetingContentRevision(), transcript.contentRevision + 1);
}

// An edit changes the segments' texts and nothing else: a two-track meeting
// whose microphone file is missing now (its journal still names it) stays a
// two-track meeting in its manifest, its edit checked and mirrored as one.
TEST_F(MeetingStoreManifestEditsTest, anEditKeepsTheManifestsMicrophoneTrackWhenItsFileIsMissing) {
    const MeetingTranscript transcript = meeting(true);
    const QString folder = sessionFolder(u"microphone-file-gone"_s);
    writeManifest(transcript, folder);
    // Built by hand because `writeJournal` names only the system track.
    MeetingSessionJournal journal;
    journal.sessionID = transcript.sessionID;
    journal.createdAt = transcript.startDate;
    journal.updatedAt = transcript.startDate;
    journal.lifecycle = MeetingSessionJournal::Lifecycle::messageCommitted;
    journal.systemTrack.relativePath = u"system.m4a"_s;
    journal.systemTrack.state = MeetingSessionJournal::TrackState::valid;
    // The record must be created first: `->` on an empty optional is undefined behaviour.
    journal.microphoneTrack = MeetingSessionJournal::TrackRecord{};
    journal.microphoneTrack->role = MeetingSessionJournal::TrackRole::microphone;
    journal.microphoneTrack->relativePath = u"mic.wav"_s;
    journal.microphoneTrack->state = MeetingSessionJournal::TrackState::valid;
    writeMeetingSessionJournal(journal, folder, meetingFiles);
    ASSERT_FALSE(QFileInfo::exists(folder + u"/mic.wav"_s));
    const std::shared_ptr<Message> note = loadOne(meetingNote(transcript, folder));

    ASSERT_TRUE(state->library().saveTranscriptEdit(*note, withLovely(note->text()) + u"\n"_s));

    const MeetingTranscriptData stored = manifestOnDisk(folder);
    EXPECT_EQ(stored.contentRevision, transcript.contentRevision + 1);
    // Were the flag worked out from the files present, it would turn false and the note would lose
    // its times and speaker labels.
    EXPECT_TRUE(stored.hasMicTrack);
    EXPECT_EQ(note->text(),
              u"[00:00] Me: Hello there.\n[00:02] Ana: The weather is lovely today.\n[00:05] Me: We meet at noon."_s);
}
