// Speaker identification runs from a note's page: the confirmation before a
// run throws away the user's speaker names and corrections, the retry that
// does not ask again, the meeting's re-transcribe hint, timestamp
// preparation failures, the speaker-view toggle and the undo of an edit.
#include "ui/detail/DetailPageSpeakers.h"
#include "ui/speakerview/SpeakerUndoToastModifier.h"

#include "DetailSpeakersFixture.h"
#include "core/StoredJson.h"
#include "state/library/LibraryState.h"
#include "support/RunTask.h"
#include "support/LogCapture.h"
#include "support/PrintTo.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

const QString kTimedLines = u"[00:00:00.000 --> 00:00:02.000] Hello there"_s;
const QString kConfirmLine =
    u"[Speaker] re-run confirmation required: would reset 1 typed name(s), 2 label correction(s)"_s;

QList<SpeakerLabelOverride> twoCorrections() {
    return {{u"speaker:S1"_s, u"S2"_s}, {u"line:3"_s, u"S1"_s}};
}

// Remote speech whose sentences do not spell the segment.
TranscriptSegment remoteSegmentWithoutSentences() {
    TranscriptSegment segment;
    segment.id = QUuid::createUuid();
    segment.text = u"Hello from the other side"_s;
    segment.startTime = 0;
    segment.endTime = 2;
    segment.speaker = SpeakerLabel::remote();
    return segment;
}

} // namespace

class DetailSpeakerRunsTest : public ::testing::Test, public DetailSpeakersFixture {
protected:
    std::shared_ptr<Message> timedNote() {
        const std::shared_ptr<Message> note = addNote(u"Hello there"_s);
        note->setTimestampedText(kTimedLines);
        return note;
    }
    LogCapture log;
};

// Blank names and no corrections are no user edits: the run starts at once.
TEST_F(DetailSpeakerRunsTest, blankNamesStartWithoutAsking) {
    const std::shared_ptr<Message> note = timedNote();
    note->setSpeakerNames(QMap<QString, QString>{{u"S1"_s, u""_s}, {u"S2"_s, u"  \n"_s}});
    DetailedTranscriptionViewModel& page = speakerPage(note);
    speakerPart->runSpeakerIdentification(std::nullopt, true);
    runTurns();
    EXPECT_EQ(dialogs.count(), 0);
    EXPECT_EQ(parts->manager.stateMessageID(), note->id());
    EXPECT_TRUE(page.showSpeakerCapabilityPopover());
}

// The counts line, the alert, a failed run kept confirmed, a retry that does
// not ask again, and a renamed speaker that asks again.
TEST_F(DetailSpeakerRunsTest, confirmationCountsEditsAndRetryDoesNotAskTwice) {
    const std::shared_ptr<Message> note = timedNote();
    note->setSpeakerNames(QMap<QString, QString>{{u"S1"_s, u" Ann "_s}, {u"S2"_s, u" "_s}});
    note->setSpeakerLabelOverrides(twoCorrections());
    DetailedTranscriptionViewModel& page = speakerPage(note);

    speakerPart->runSpeakerIdentification(std::nullopt, true);
    EXPECT_TRUE(log.contains(kConfirmLine));
    // Shown on a later turn.
    EXPECT_EQ(dialogs.count(), 0);
    runTurns();
    ASSERT_EQ(dialogs.count(), 1);
    EXPECT_EQ(dialogs.last().title, u"Re-run Speaker Detection"_s);
    EXPECT_EQ(dialogs.last().message, u"Speaker names and label corrections will be reset."_s);
    EXPECT_EQ(dialogs.last().buttons, (QStringList{u"Re-run Speaker Detection"_s, u"Cancel"_s}));
    EXPECT_EQ(dialogs.last().escapeButtonIndex, 1) << "Escape cancels";
    EXPECT_EQ(dialogs.last().destructiveButtonIndex, 0) << "The re-run is never the default";
    EXPECT_EQ(dialogs.last().style, AlertSpec::Style::warning);
    EXPECT_EQ(parts->manager.stateMessageID(), std::nullopt);

    dialogs.press(0);
    runTurns();
    EXPECT_EQ(parts->manager.stateMessageID(), note->id());
    ASSERT_TRUE(page.showSpeakerCapabilityPopover());
    // This build's runtime offers no retry in the popover (it could only
    // fail again); the retry itself is what a failure elsewhere offers.
    EXPECT_EQ(speakerPart->popoverAction(), DetailPageSpeakers::NoAction);
    EXPECT_TRUE(speakerPart->speakerResetConfirmedSnapshot());

    speakerPart->retrySpeakerIdentification();
    runTurns();
    EXPECT_FALSE(page.showSpeakerCapabilityPopover() && dialogs.count() > 1);
    EXPECT_EQ(dialogs.count(), 1);
    EXPECT_TRUE(page.showSpeakerCapabilityPopover());

    note->setSpeakerNames(QMap<QString, QString>{{u"S1"_s, u"Bea"_s}});
    speakerPart->retrySpeakerIdentification();
    runTurns();
    EXPECT_EQ(dialogs.count(), 2);
}

// Cancel: nothing changes and the names stay.
TEST_F(DetailSpeakerRunsTest, cancelledConfirmationChangesNothing) {
    const std::shared_ptr<Message> note = timedNote();
    note->setSpeakerNames(QMap<QString, QString>{{u"S1"_s, u"Ann"_s}});
    DetailedTranscriptionViewModel& page = speakerPage(note);
    speakerPart->runSpeakerIdentification(2, true);
    runTurns();
    dialogs.press(1);
    runTurns();
    EXPECT_TRUE(log.contains(u"[Speaker] re-run cancelled by user: speaker names unchanged"_s));
    EXPECT_EQ(parts->manager.stateMessageID(), std::nullopt);
    EXPECT_FALSE(speakerPart->speakerResetConfirmedSnapshot());
    EXPECT_FALSE(page.showSpeakerCapabilityPopover());
    EXPECT_EQ(note->speakerNames(), (QMap<QString, QString>{{u"S1"_s, u"Ann"_s}}));
}

// A meeting without sentence timings hints at re-transcribing first while
// Parakeet (or no known backend) is chosen, not while Virevid is.
TEST_F(DetailSpeakerRunsTest, meetingHintDependsOnTheChosenBackend) {
    struct Case {
        QString backend;
        bool hint;
    };
    const Case cases[] = {{u"parakeet"_s, true}, {u"notABackend"_s, true}, {u"virevid"_s, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.backend.toStdString());
        dialogs.clear();
        log.clear();
        const std::shared_ptr<Message> note = notes.addNote(MessageSourceType::meeting, u"Hello"_s);
        note->setMeetingSessionID(QUuid::createUuid());
        note->setSpeakerLabelOverrides(twoCorrections());
        meetingSegments.insert(*note->meetingSessionID(), {remoteSegmentWithoutSentences()});
        state->setActiveBackend(c.backend);
        speakerPage(note);
        speakerPart->runSpeakerIdentification(std::nullopt, true);
        runTurns();
        ASSERT_EQ(dialogs.count(), 1);
        EXPECT_EQ(dialogs.last().message,
                  c.hint ? u"Speaker names and label corrections will be reset.\n\nFor more accurate speakers, "
                           "Re-Transcribe this meeting first."_s
                         : u"Speaker names and label corrections will be reset."_s);
        EXPECT_EQ(log.contains(u"[Speaker] re-run confirmation: meeting has no sentence timings, suggesting "
                               "Re-Transcribe first"_s),
                  c.hint);
    }
}

// A run that needs timed lines first and cannot get them opens the popover
// with the rebuild text and says so to the screen reader.
TEST_F(DetailSpeakerRunsTest, failedTimestampPreparationOpensThePopover) {
    ToySpeakerModelRuntime toy;
    Nemotron3ModelSpec spec;
    spec.archiveName = u"toy.zip"_s;
    useRuntime(toy, spec);
    notesHost.recovery = [](std::shared_ptr<Message>) -> QCoro::Task<std::optional<QString>> {
        co_return std::nullopt;
    };
    const std::shared_ptr<Message> note = addNote(u"Hello there"_s);
    DetailedTranscriptionViewModel& page = speakerPage(note);
    page.speakerLabelAction();
    runTurns();
    EXPECT_EQ(notesHost.recoveries, 1);
    EXPECT_FALSE(speakerPart->isPreparingSpeakerTimestamps());
    const QString text = u"Murmurscribe could not rebuild timestamps from this audio. Try again after confirming the "
                         "selected transcription model is available."_s;
    EXPECT_EQ(page.speakerActionErrorMessage(), text);
    EXPECT_TRUE(page.showSpeakerCapabilityPopover());
    EXPECT_EQ(speakerPart->popoverAction(), DetailPageSpeakers::RetryAction);
    ASSERT_FALSE(announcer.posted.isEmpty());
    EXPECT_EQ(announcer.posted.constLast().text, u"Speaker identification failed. "_s + text);
    EXPECT_EQ(parts->manager.stateMessageID(), std::nullopt);
}

// Without a result the toggle only logs; leaving a video's speaker view ends
// whole-transcript edit mode, entering it does not.
TEST_F(DetailSpeakerRunsTest, toggleNeedsAResultAndLeavingAVideosSpeakerViewEndsEditMode) {
    showsSpeakerView = true;
    const std::shared_ptr<Message> plain = timedNote();
    DetailedTranscriptionViewModel& plainPage = speakerPage(plain);
    speakerPart->toggleSpeakerView();
    EXPECT_TRUE(log.contains(u"[Diarization] Ignored speaker-view toggle without an existing result for message "_s +
                             StoredJson::uuidText(plain->id())));
    EXPECT_FALSE(plainPage.showSpeakerView());

    const std::shared_ptr<Message> video = timedNote();
    video->setOriginalVideoURLString(QUrl::fromLocalFile(audio.path() + u"/v.mp4"_s).toString());
    video->setSpeakerTurns(QList<SpeakerTurn>{SpeakerTurn{QUuid::createUuid(), u"S1"_s, 0, 2}});
    DetailedTranscriptionViewModel& videoPage = speakerPage(video);
    videoPage.toggleBulkEditMode();
    speakerPart->toggleSpeakerView();
    EXPECT_TRUE(videoPage.showSpeakerView());
    EXPECT_TRUE(videoPage.isBulkEditMode());
    speakerPart->toggleSpeakerView();
    EXPECT_FALSE(videoPage.showSpeakerView());
    EXPECT_FALSE(videoPage.isBulkEditMode());
}

// An undo whose edit was changed over elsewhere is stale and keeps the
// names; one that still matches puts the earlier names back, and the toast
// it showed in is gone.
TEST_F(DetailSpeakerRunsTest, undoIsStaleOnceTheNamesChangedElsewhere) {
    const std::shared_ptr<Message> note = timedNote();
    speakerPage(note);
    const SpeakerEditUndo::Recording recording =
        runTask(SpeakerEditUndo::record(note, SpeakerEditUndo::Kind::Case::renamed, u"S1"_s, {}, [&] {
            note->setSpeakerNames(QMap<QString, QString>{{u"S1"_s, u"Ann"_s}});
            return state->library().saveMessagesInBackground();
        }));
    ASSERT_TRUE(recording.undo);
    const SpeakerEditUndo undo = *recording.undo;
    speakerPart->speakerEditUndoable(undo);
    EXPECT_EQ(speakerPart->speakerUndo(), undo);
    EXPECT_EQ(speakerPart->undoToast()->message(), u"Renamed to Ann"_s);

    note->setSpeakerNames(QMap<QString, QString>{{u"S1"_s, u"Cleo"_s}});
    speakerPart->undoToast()->triggerUndo();
    EXPECT_EQ(speakerPart->speakerUndo(), std::nullopt);
    EXPECT_TRUE(log.contains(u"[SpeakerEdit] Undo renamed(to: \"Ann\") for message "_s +
                             StoredJson::uuidText(note->id()) + u": stale"_s));
    EXPECT_EQ(note->speakerNames(), (QMap<QString, QString>{{u"S1"_s, u"Cleo"_s}}));

    note->setSpeakerNames(QMap<QString, QString>{{u"S1"_s, u"Ann"_s}});
    speakerPart->undoSpeakerEdit(undo);
    EXPECT_TRUE(log.contains(u"[SpeakerEdit] Undo renamed(to: \"Ann\") for message "_s +
                             StoredJson::uuidText(note->id()) + u": restored"_s));
    EXPECT_EQ(note->speakerNames(), std::nullopt);

    // An identification run of the note takes the toast away; its end does
    // not bring it back.
    speakerPart->speakerEditUndoable(undo);
    parts->manager.setActiveMessageID(note->id());
    EXPECT_EQ(speakerPart->speakerUndo(), std::nullopt);
    parts->manager.setActiveMessageID(std::nullopt);
    EXPECT_EQ(speakerPart->speakerUndo(), std::nullopt);

    speakerPart->speakerEditUndoable(undo);
    // A run's start drops the undo.
    speakerPart->runSpeakerIdentification(std::nullopt, false);
    EXPECT_EQ(speakerPart->speakerUndo(), std::nullopt);
}

// The speaker view's re-run link asks as the menu's entry does: a re-run
// with the chosen count (here first the confirmation, as names would be
// lost), and none while the page is in edit mode.
TEST_F(DetailSpeakerRunsTest, rerunLinkRunsTheChosenCountWhileTheMenuWould) {
    const std::shared_ptr<Message> note = timedNote();
    note->setSpeakerNames(QMap<QString, QString>{{u"S1"_s, u"Ann"_s}});
    DetailedTranscriptionViewModel& page = speakerPage(note);
    SpeakerRerunMenu& rerun = *speakerPart->rerunMenu();
    EXPECT_FALSE(rerun.isMeeting());
    EXPECT_FALSE(rerun.isDisabled());
    rerun.items()->choose(3);
    runTurns();
    ASSERT_EQ(dialogs.count(), 1);
    EXPECT_EQ(dialogs.last().title, u"Re-run Speaker Detection"_s);

    page.toggleBulkEditMode();
    EXPECT_TRUE(rerun.isDisabled());
    rerun.items()->choose(4);
    runTurns();
    EXPECT_EQ(dialogs.count(), 1);
    page.toggleBulkEditMode();
    EXPECT_FALSE(rerun.isDisabled());
}

