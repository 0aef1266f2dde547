#include "state/speakers/StateDiarizationNoteHost.h"

#include "state/library/meetingedits/MeetingEditsFixture.h"
#include "support/RunTask.h"

using namespace Qt::Literals::StringLiterals;

namespace {

const QString kNoteHostLines =
    u"[00:00:00.000 --> 00:00:01.500]  Good morning.\n[00:00:01.500 --> 00:00:04.000]  We start with the figures."_s;

std::shared_ptr<Message> noteHostNote() {
    auto note = std::make_shared<Message>(QUuid::createUuid(), u"2026-12-30 09:00"_s, 1'798'621'200.0,
                                          MessageSourceType::recorded, std::nullopt);
    note->setRawText(u"Good morning. We start with the figures."_s);
    note->setText(u"Good morning. We start with the figures."_s);
    note->setRawTimestampedText(kNoteHostLines);
    note->setTimestampedText(kNoteHostLines);
    return note;
}

// The adapter over the state on a real library store in a fixture home, and
// over a real meeting store whose sessions lie in the library's meetings
// folder.
class StateDiarizationNoteHostTest : public MeetingEditsTest {
protected:
    StateDiarizationNoteHost host{*state, store};
};

} // namespace

TEST_F(StateDiarizationNoteHostTest, findsOnlyListedNotesOutsideTheRecycleBin) {
    const std::shared_ptr<Message> recycled = noteHostNote();
    recycled->setIsDeleted(true);
    recycled->setDeletedAt(1'798'621'300.0);
    const QList<std::shared_ptr<Message>> listed = load({noteHostNote(), recycled});

    EXPECT_EQ(host.findMessage(listed[0]->id()), listed[0]);
    EXPECT_EQ(host.findMessage(listed[1]->id()), nullptr);
    EXPECT_EQ(host.findMessage(QUuid::createUuid()), nullptr);

    // Restored from the bin, the same note is found again.
    listed[1]->setIsDeleted(false);
    EXPECT_EQ(host.findMessage(listed[1]->id()), listed[1]);
}

TEST_F(StateDiarizationNoteHostTest, reportsWhetherTheLibraryWasWritten) {
    const std::shared_ptr<Message> note = loadOne(noteHostNote());

    note->setSpeakerNames(QMap<QString, QString>{{u"S1"_s, u"Ana"_s}});
    EXPECT_TRUE(runTask(host.saveMessagesAwaited()));
    reloadLibraryFromDisk();
    EXPECT_EQ(listed(note->id())->speakerNames(), (QMap<QString, QString>{{u"S1"_s, u"Ana"_s}}));

    const std::shared_ptr<Message> reloaded = listed(note->id());
    reloaded->setSpeakerNames(QMap<QString, QString>{{u"S1"_s, u"Bea"_s}});
    failNextLibrarySave();
    EXPECT_FALSE(runTask(host.saveMessagesAwaited()));
    EXPECT_EQ(reloaded->speakerNames(), (QMap<QString, QString>{{u"S1"_s, u"Bea"_s}})) << "memory is the caller's";
    reloadLibraryFromDisk();
    EXPECT_EQ(listed(note->id())->speakerNames(), (QMap<QString, QString>{{u"S1"_s, u"Ana"_s}}));
}

TEST_F(StateDiarizationNoteHostTest, answersTheStatesBusyChecks) {
    const QList<std::shared_ptr<Message>> notes = load({noteHostNote(), noteHostNote()});
    EXPECT_FALSE(host.isTranscribing());
    EXPECT_FALSE(host.isRecording());
    EXPECT_FALSE(host.isMessageBeingReTranscribed(notes[0]->id()));

    state->setRecording(true);
    EXPECT_TRUE(host.isRecording());
    state->setRecording(false);

    // Any transcription counts for the run; only the note itself for the
    // re-transcription check.
    state->setCurrentTranscribingMessage(notes[1]);
    EXPECT_TRUE(host.isTranscribing());
    EXPECT_TRUE(host.isMessageBeingReTranscribed(notes[1]->id()));
    EXPECT_FALSE(host.isMessageBeingReTranscribed(notes[0]->id()));
    state->setCurrentTranscribingMessage(nullptr);
    EXPECT_FALSE(host.isTranscribing());
}

// The dispatch answers a note that has timed lines with its own, under no
// gate and without changing it.
TEST_F(StateDiarizationNoteHostTest, recoversANotesOwnTimedLinesThroughTheDispatch) {
    const std::shared_ptr<Message> note = loadOne(noteHostNote());
    harness.transcriptionGate.hold();

    EXPECT_EQ(runTask(host.recoverTimestamps(note)), kNoteHostLines);
    EXPECT_EQ(harness.transcriptionGate.queuedCount(), 0);
    harness.transcriptionGate.release();
    EXPECT_EQ(note->timestampedText(), kNoteHostLines);
}

TEST_F(StateDiarizationNoteHostTest, projectsAndAppliesTheNotesEdit) {
    const std::shared_ptr<Message> note = loadOne(noteHostNote());
    const QString edit = u"Good evening. We start with the figures."_s;
    note->setEditedText(edit);

    EXPECT_EQ(host.displayProjection(*note).displayText, edit);
    // The export entry's view reads the same projection.
    ExportNoteHost& exportView = host;
    EXPECT_EQ(exportView.displayProjectionReliability(*note), host.displayProjection(*note).reliability);
    EXPECT_EQ(note->text(), u"Good morning. We start with the figures."_s);
    host.applyDisplayProjection(*note);
    EXPECT_EQ(note->text(), edit);
    EXPECT_EQ(note->timestampedText(), u"[00:00:00.000 --> 00:00:01.500] Good evening.\n"
                                       u"[00:00:01.500 --> 00:00:04.000] We start with the figures.\n"_s);
}

// A meeting's transcript as the speaker rebuild reads it, from the store's
// manifest: every segment in stored order with its side, and its sentences
// as timed lines where their timing fits.
TEST_F(StateDiarizationNoteHostTest, convertsAMeetingsStoredTranscript) {
    MeetingTranscript transcript = meeting(true);
    transcript.segments[2].sentences =
        QList<MeetingTimedSentence>{{u"We meet"_s, 5, 6}, {u"at noon."_s, 6, 7.5}};
    const QString folder = sessionFolder(u"standup"_s);
    writeManifest(transcript, folder);
    writeJournal(transcript, folder);

    const std::optional<QList<MeetingSpeakerSourceSegment>> sources = host.meetingTranscript(transcript.sessionID);

    ASSERT_TRUE(sources.has_value());
    const QList<MeetingSpeakerSourceSegment> expected{
        {transcript.segments[0].id, false, 2, 5, u"The weather is fine today."_s,
         {{u"The weather is fine today."_s, 2, 5}}},
        {transcript.segments[1].id, true, 0, 2, u"Hello there."_s, {{u"Hello there."_s, 0, 2}}},
        {transcript.segments[2].id, true, 5, 7.5, u"We meet at noon."_s,
         {{u"We meet"_s, 5, 6}, {u"at noon."_s, 6, 7.5}}},
    };
    EXPECT_EQ(*sources, expected);
    EXPECT_EQ(host.meetingTranscript(QUuid::createUuid()), std::nullopt);
}
