// Meeting notes brought level with their manifests at start-up, over a real
// library and real manifests: only notes behind move, to the manifest's
// revision in one step, and the library is saved once.
#include "state/library/meetingedits/MeetingMirrorReconciliation.h"

#include "state/library/meetingedits/MeetingEditsFixture.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace {

class MeetingMirrorReconciliationTest : public MeetingEditsTest {
protected:
    // A manifest at revision 5 whose words moved on since revision 3.
    MeetingTranscript manifestAtFive(const QString& folder) {
        MeetingTranscript transcript = meeting(false, 5);
        transcript.segments[0].text = u"The weather changed."_s;
        writeManifest(transcript, folder);
        return transcript;
    }
    MeetingTranscript older(MeetingTranscript transcript) {
        transcript.segments[0].text = u"The weather is fine today."_s;
        return transcript;
    }
};

} // namespace

TEST_F(MeetingMirrorReconciliationTest, onlyNotesBehindTheirManifestMoveWithTheSwitchOnOrOff) {
    for (const bool optimized : {true, false}) {
        SCOPED_TRACE(optimized ? "optimisations on" : "optimisations off");
        PersistenceOptimizations::setDisabled(!optimized);
        log.clear();
        const QString tag = optimized ? u"on-"_s : u"off-"_s;

        const MeetingTranscript twoBehind = manifestAtFive(sessionFolder(tag + u"behind"_s));
        const MeetingTranscript level = manifestAtFive(sessionFolder(tag + u"level"_s));
        const MeetingTranscript ahead = manifestAtFive(sessionFolder(tag + u"ahead"_s));
        const MeetingTranscript foreign = manifestAtFive(sessionFolder(tag + u"foreign"_s));
        std::shared_ptr<Message> behindNote = meetingNote(older(twoBehind), sessionFolder(tag + u"behind"_s), 3);
        std::shared_ptr<Message> levelNote = meetingNote(older(level), sessionFolder(tag + u"level"_s), 5);
        std::shared_ptr<Message> aheadNote = meetingNote(older(ahead), sessionFolder(tag + u"ahead"_s), 7);
        // Behind, but beside another session's manifest.
        std::shared_ptr<Message> foreignNote = meetingNote(older(foreign), sessionFolder(tag + u"foreign"_s), 3);
        foreignNote->setMeetingSessionID(QUuid::createUuid());
        std::shared_ptr<Message> noSession = meetingNote(older(twoBehind), sessionFolder(tag + u"behind"_s), 3);
        noSession->setMeetingSessionID(std::nullopt);
        // Behind, but no folder anywhere holds its session: neither the
        // folder beside its audio nor the store's lookup finds one.
        std::shared_ptr<Message> noFolder = meetingNote(older(twoBehind), sessionFolder(tag + u"missing"_s), 3);
        noFolder->setMeetingSessionID(QUuid::createUuid());
        const QList<std::shared_ptr<Message>> notes =
            load({levelNote, behindNote, aheadNote, foreignNote, noSession, noFolder});
        QList<QJsonObject> before;
        for (const std::shared_ptr<Message>& note : notes)
            before.append(messageRowJson(*note));
        state->library().projectionCache.insert(notes[0]->id(), {}, {});

        reconcileMeetingMessageMirrors(*state, store);

        EXPECT_EQ(meetingEditLines(), QStringList{u"[MeetingEdit] Reconciled 1 Message mirror(s) from manifest"_s});
        const Message& moved = *notes[1];
        EXPECT_EQ(moved.meetingContentRevision(), 5) << "two revisions in one step";
        EXPECT_EQ(moved.text(), u"Hello there.\n\nThe weather changed.\n\nWe meet at noon."_s);
        EXPECT_TRUE(QFileInfo::exists(sessionFolder(tag + u"behind"_s) + u"/transcript.md"_s));
        ASSERT_TRUE(onDisk(moved.id()));
        EXPECT_EQ(onDisk(moved.id())->meetingContentRevision(), 5);
        for (int at : {0, 2, 3, 4, 5})
            EXPECT_EQ(messageRowJson(*notes[at]), before[at]) << "note " << at;
        EXPECT_FALSE(QFileInfo::exists(sessionFolder(tag + u"level"_s) + u"/transcript.md"_s));
        EXPECT_TRUE(state->library().projectionCache.store.isEmpty()) << "every projection is computed afresh";
    }
}

TEST_F(MeetingMirrorReconciliationTest, nothingBehindSavesNothingAndSaysNothing) {
    const MeetingTranscript level = manifestAtFive(sessionFolder(u"level"_s));
    const QList<std::shared_ptr<Message>> notes = load({meetingNote(level, sessionFolder(u"level"_s))});
    const QByteArray index = indexBytes();
    const int saves = int(fixture.benchmark.saveCount());

    reconcileMeetingMessageMirrors(*state, store);

    EXPECT_EQ(meetingEditLines(), QStringList());
    EXPECT_EQ(indexBytes(), index);
    EXPECT_EQ(fixture.benchmark.saveCount(), saves);
}

// A failed save keeps the notes mirrored in memory; the stored ones are
// still behind, so the next start mirrors the same notes again.
TEST_F(MeetingMirrorReconciliationTest, aFailedSaveIsRetriedAtTheNextStart) {
    QList<std::shared_ptr<Message>> made;
    for (const QString& name : {u"a"_s, u"b"_s, u"c"_s}) {
        const MeetingTranscript transcript = manifestAtFive(sessionFolder(name));
        made.append(meetingNote(older(transcript), sessionFolder(name), 4));
    }
    const QList<std::shared_ptr<Message>> notes = load(made);
    failNextLibrarySave();

    reconcileMeetingMessageMirrors(*state, store);

    EXPECT_EQ(meetingEditLines(), QStringList{u"[MeetingEdit] Message mirror reconciliation will retry next launch"_s});
    for (const std::shared_ptr<Message>& note : notes) {
        EXPECT_EQ(note->meetingContentRevision(), 5) << "mirrored in memory all the same";
        EXPECT_EQ(onDisk(note->id())->meetingContentRevision(), 4);
    }
    fixture.fileOps.clearFaults();

    log.clear();
    reloadLibraryFromDisk();
    reconcileMeetingMessageMirrors(*state, store);

    EXPECT_EQ(meetingEditLines(), QStringList{u"[MeetingEdit] Reconciled 3 Message mirror(s) from manifest"_s});
    for (const std::shared_ptr<Message>& note : made)
        EXPECT_EQ(onDisk(note->id())->meetingContentRevision(), 5);
}

// With the switch on an unreadable header skips the note before any full
// load; with it off the full load refuses it. Either way nothing changes.
TEST_F(MeetingMirrorReconciliationTest, unreadableManifestsAreSkippedWithoutALine) {
    for (const bool optimized : {true, false}) {
        SCOPED_TRACE(optimized ? "optimisations on" : "optimisations off");
        PersistenceOptimizations::setDisabled(!optimized);
        log.clear();
        const QString folder = sessionFolder(optimized ? u"garbled-on"_s : u"garbled-off"_s);
        const MeetingTranscript transcript = manifestAtFive(folder);
        const QList<std::shared_ptr<Message>> notes = load({meetingNote(older(transcript), folder, 3)});
        writeFile(folder + u"/manifest.json"_s, "{\"sessionID\": \"" +
                                                    transcript.sessionID.toString(QUuid::WithoutBraces).toLatin1() +
                                                    "\", \"contentRevision\": 9, \"segments\": [");
        const QJsonObject before = messageRowJson(*notes[0]);
        const QByteArray index = indexBytes();

        reconcileMeetingMessageMirrors(*state, store);

        EXPECT_EQ(meetingEditLines(), QStringList());
        EXPECT_EQ(messageRowJson(*notes[0]), before);
        EXPECT_EQ(indexBytes(), index);
    }
}

// A manifest re-transcribed to nothing but silence: the note says so and
// has no timed lines left.
TEST_F(MeetingMirrorReconciliationTest, aManifestWithoutSpeechIsMirroredAsNoSpeech) {
    const QString folder = sessionFolder(u"silent"_s);
    const MeetingTranscript spoken = meeting(true);
    MeetingTranscript silent = spoken;
    silent.contentRevision = 6;
    for (TranscriptSegment& segment : silent.segments)
        segment.text = u"(silence)"_s;
    writeManifest(silent, folder);
    const QList<std::shared_ptr<Message>> notes = load({meetingNote(spoken, folder)});

    reconcileMeetingMessageMirrors(*state, store);

    const Message& note = *notes[0];
    EXPECT_EQ(note.text(), u"No speech detected"_s);
    EXPECT_EQ(note.rawText(), u"No speech detected"_s);
    EXPECT_FALSE(note.timestampedText().has_value());
    EXPECT_EQ(note.transcriptionStatus(), MessageTranscriptionStatus::noSpeech);
    EXPECT_EQ(note.meetingContentRevision(), 6);
}

// Notes whose audio no longer sits beside their manifest reach it by their
// session: with the switch on through one index built for the whole run and
// a header peek per note, a full load only for the note behind; with it off
// through a lookup of its own per note and a full load of every manifest.
TEST_F(MeetingMirrorReconciliationTest, notesAwayFromTheirFolderAreFoundByTheirSession) {
    struct Case {
        bool optimized;
        MeetingCounts counts;
    };
    const Case cases[] = {
        {true, {.folderScans = 1, .headerPeeks = 3, .fullLoads = 1}},
        {false, {.folderScans = 3, .headerPeeks = 0, .fullLoads = 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.optimized ? "optimisations on" : "optimisations off");
        PersistenceOptimizations::setDisabled(!c.optimized);
        log.clear();
        const QString tag = c.optimized ? u"on-"_s : u"off-"_s;
        // The notes' audio moved out of the session folders.
        const QString moved = meetingsFolder() + u"/moved"_s;
        QList<std::shared_ptr<Message>> made;
        QList<MeetingTranscript> manifests;
        for (const QString& name : {u"behind"_s, u"level"_s, u"ahead"_s}) {
            const QString folder = sessionFolder(tag + name);
            const MeetingTranscript transcript = manifestAtFive(folder);
            writeJournal(transcript, folder);
            manifests.append(transcript);
        }
        made.append(meetingNote(older(manifests[0]), moved, 3));
        made.append(meetingNote(older(manifests[1]), moved, 5));
        made.append(meetingNote(older(manifests[2]), moved, 7));
        const QList<std::shared_ptr<Message>> notes = load(made);
        const QJsonObject levelBefore = messageRowJson(*notes[1]);
        const QJsonObject aheadBefore = messageRowJson(*notes[2]);
        const MeetingCounts before = meetingCounts();

        reconcileMeetingMessageMirrors(*state, store);

        EXPECT_EQ(meetingCounts() - before, c.counts);
        EXPECT_EQ(meetingEditLines(), QStringList{u"[MeetingEdit] Reconciled 1 Message mirror(s) from manifest"_s});
        EXPECT_EQ(notes[0]->meetingContentRevision(), 5);
        EXPECT_EQ(notes[0]->text(), u"Hello there.\n\nThe weather changed.\n\nWe meet at noon."_s);
        ASSERT_TRUE(onDisk(notes[0]->id()));
        EXPECT_EQ(onDisk(notes[0]->id())->meetingContentRevision(), 5);
        EXPECT_TRUE(QFileInfo::exists(sessionFolder(tag + u"behind"_s) + u"/transcript.md"_s))
            << "the Markdown copy goes into the folder found";
        EXPECT_EQ(messageRowJson(*notes[1]), levelBefore);
        EXPECT_EQ(messageRowJson(*notes[2]), aheadBefore);
    }
}

// A meeting deleted for good, its note still behind in the index while the
// deletion's purge is pending: its manifest is never mirrored back into it.
TEST_F(MeetingMirrorReconciliationTest, aSessionDeletedForGoodIsNeverMirrored) {
    for (const bool optimized : {true, false}) {
        SCOPED_TRACE(optimized ? "optimisations on" : "optimisations off");
        PersistenceOptimizations::setDisabled(!optimized);
        log.clear();
        const QString folder = sessionFolder(optimized ? u"deleted-on"_s : u"deleted-off"_s);
        const MeetingTranscript transcript = manifestAtFive(folder);
        const QList<std::shared_ptr<Message>> notes = load({meetingNote(older(transcript), folder, 3)});
        const QString root = QFileInfo(meetingsFolder()).canonicalFilePath();
        QDir().mkpath(root + u"/.discard"_s);
        writeMeetingDiscardTombstoneFile({transcript.sessionID, notes[0]->id(), std::nullopt,
                                          QDateTime::fromSecsSinceEpoch(1'798'534'900, Qt::UTC)},
                                         meetingDiscardTombstonePath(root, transcript.sessionID), meetingFiles);
        const QJsonObject before = messageRowJson(*notes[0]);
        const QByteArray index = indexBytes();

        reconcileMeetingMessageMirrors(*state, store);

        EXPECT_EQ(meetingEditLines(), QStringList());
        EXPECT_EQ(messageRowJson(*notes[0]), before);
        EXPECT_EQ(indexBytes(), index);
        EXPECT_FALSE(QFileInfo::exists(folder + u"/transcript.md"_s));
    }
}
