/*
 * Checks a note card through its view model: the text and links it shows, when it parses timed
 * lines, what Play, Retry and Stop do, and which dialogs come up. The tests change a note or the
 * shared state, then look at the card. Waits measured in time end when the fake clock is advanced,
 * while work put off to a later turn needs the event loop, so a test has to pick the right one.
 * Playback runs through one player held by the state, which is why starting one note makes the
 * card of another let go.
 */
#include "ui/notecard/NoteCardViewModel.h"

#include "audio/playback/QtAudioPlayer.h"

#include "NoteCardFixture.h"
#include "state/ProgressTicker.h"
#include "library/receipts/AudioImportTransactionReceipt.h"
#include "library/record/VideoImportRecoveryState.h"
#include "support/LogCapture.h"
#include "support/PrintTo.h"
#include "ui/design/LocalizedTextExpectations.h"
#include "text/TimestampedTranscriptLines.h"
#include "text/VocabularyReplacementRules.h"
#include "text/VocabularySettings.h"
#include "ui/notecard/NoteCardStatusTexts.h"
#include "state/recording/RecordingState.h"
#include "state/import/MediaImportState.h"
#include "state/meeting/MeetingState.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QCoro/QCoroTask>
#include <QDir>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace Qt::Literals::StringLiterals;

namespace {

// Google Test makes a new object for each TEST_F, so notes, dialogs and the count of opened
// details start afresh. The tests write this->card(...) because their local variable named card
// hides the method of that name.
class NoteCardViewModelTest : public testing::Test, protected NoteCardFixture {};

QString timedLines(int count, int secondsEach = 2) {
    QString lines;
    for (int i = 0; i < count; ++i)
        lines += u"[%1 --> %2] line %3\n"_s.arg(formatLineTime(i * secondsEach), formatLineTime((i + 1) * secondsEach))
                     .arg(i);
    return lines;
}

QString plainSentences(int count) {
    QStringList sentences;
    for (int i = 0; i < count; ++i)
        sentences.append(u"line %1"_s.arg(i));
    return sentences.join(u' ');
}

// Gives queued work two turns, so that something posted while the first runs still gets its turn.
// Waits on the fake clock do not end here; those need harness.clock.advance.
void settle() {
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
}

} // namespace

TEST(NoteCardFormats, durationsAndSegmentLinks) {
    struct Duration {
        double seconds;
        const char* text;
    };
    // Fractions are cut, not rounded, so 59.9 stays at 00:59. Minutes run on past the hour: 3725.9
    // s is 62 minutes and 5 seconds, shown as 62:05. Values that are no usable length, such as
    // NaN, infinity or a negative number, read as zero.
    const Duration durations[] = {
        {0, "00:00"},
        {59.9, "00:59"},
        {3725.9, "62:05"},
        {std::numeric_limits<double>::quiet_NaN(), "00:00"},
        {std::numeric_limits<double>::infinity(), "00:00"},
        {-3, "00:00"},
    };
    for (const Duration& d : durations)
        EXPECT_EQ(formatPlaybackDuration(d.seconds), QString::fromLatin1(d.text)) << d.seconds;
    // A whole number of seconds keeps one decimal, and other values take as many digits as they
    // need: 12.25 keeps both of its decimals and 0.1 does not spread into its long binary value.
    // Tests further down compare whole addresses, so they depend on this exact form.
    EXPECT_EQ(segmentLinkAddress(3.0), u"segment://3.0"_s);
    EXPECT_EQ(segmentLinkAddress(12.25), u"segment://12.25"_s);
    EXPECT_EQ(segmentLinkAddress(0.1), u"segment://0.1"_s);
}

TEST_F(NoteCardViewModelTest, theListRendersACardAgainOnlyForAnotherNoteObjectSnapshotOrSearch) {
    const auto note = addNote(u"words"_s);
    NoteCardViewModel& card = this->card(note, u"wo"_s);
    // A copy, so the comparisons below keep using the snapshot from before the view state changes.
    const MessageBubbleObservedState observed = card.observed();
    EXPECT_TRUE(card.isSameCard(*note, *state, observed, u"wo"_s));
    card.setEditing(true);
    EXPECT_TRUE(card.isSameCard(*note, *state, observed, u"wo"_s)) << "view state takes no part";
    EXPECT_FALSE(card.isSameCard(*note, *state, observed, u"word"_s));
    // One differing field is enough to make the snapshot another one; note, state and search stay
    // the same here.
    MessageBubbleObservedState streaming = observed;
    streaming.streamingText = u"live"_s;
    EXPECT_FALSE(card.isSameCard(*note, *state, streaming, u"wo"_s));
    // The same id in another object is another card.
    Message copy(note->id(), note->timestamp(), note->createdAt(), note->sourceType(), std::nullopt);
    // With the text copied as well, id, times, source and text all agree, so what is left to tell
    // the two apart is the object itself.
    copy.setText(note->text());
    EXPECT_FALSE(card.isSameCard(copy, *state, observed, u"wo"_s));
}

TEST_F(NoteCardViewModelTest, longAudioVideoMeetingsAndLongTextsPreferTheDetailPage) {
    struct Case {
        const char* name;
        std::function<void(Message&)> shape;
        bool prefers;
    };
    // The cases sit close to the limits. 180 s still stays in the list and 180.5 s does not. The
    // third text has 24 lines of 39 letters and a line break, 960 characters, plus one letter: 961
    // characters on 25 lines, below both text limits. The 26-line text has just 51 characters, so
    // the line count alone decides it, and the 1001 characters stand on one line, so there the
    // length alone does.
    const Case cases[] = {
        {"180 s of audio", [](Message& n) { n.setCachedAudioDuration(180); }, false},
        {"180.5 s of audio", [](Message& n) { n.setCachedAudioDuration(180.5); }, true},
        {"25 lines of 40", [](Message& n) { n.setText(QString(u"x"_s.repeated(39) + u'\n').repeated(24) + u"x"_s); },
         false},
        {"26 lines", [](Message& n) { n.setText(QString(u"x\n"_s).repeated(25) + u"x"_s); }, true},
        {"1001 characters", [](Message& n) { n.setText(u"y"_s.repeated(1001)); }, true},
        {"a video", [](Message& n) { n.setOriginalVideoURLString(u"file:///tmp/clip.mp4"_s); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fixture of its own for each case keeps the shapes apart: no case sees the note, card
        // or state of the one before.
        NoteCardFixture f;
        const auto note = f.addNote(u"short"_s);
        c.shape(*note);
        EXPECT_EQ(f.card(note).prefersDetailPage(), c.prefers);
    }
}

TEST_F(NoteCardViewModelTest, theOriginalTextCarriesTheTimestampsOnlyWhenItIsTheOneTheyFollow) {
    const auto note = addNote(u"Cleaned text."_s);
    // A raw text that differs from the note's text is what gives it a cleaned version. The timed
    // lines belong to the raw one here, so they fit the shown text after the switch to raw and not
    // before.
    note->setRawText(u"cleaned text"_s);
    NoteCardViewModel& card = this->card(note);
    ASSERT_TRUE(card.hasCleanedVersion());
    EXPECT_EQ(card.displayedText(), u"Cleaned text."_s);
    EXPECT_FALSE(card.timestampsBelongToDisplayedText()) << "without a receipt they follow the first transcript";
    card.setShowRawText(true);
    EXPECT_EQ(card.displayedText(), u"cleaned text"_s);
    EXPECT_TRUE(card.timestampsBelongToDisplayedText());

    // No cleaned version: the raw switch changes nothing.
    const auto plain = addNote(u"plain"_s);
    NoteCardViewModel& plainCard = this->card(plain);
    plainCard.setShowRawText(true);
    EXPECT_EQ(plainCard.displayedText(), u"plain"_s);
    EXPECT_TRUE(plainCard.timestampsBelongToDisplayedText());
}

TEST_F(NoteCardViewModelTest, timedLinesBecomeLinksToTheirStartAndTheRangesFollowTheShownText) {
    const auto note = addNote(u"Hello world. How are you today?"_s);
    note->setTimestampedText(u"[00:00:03.000 --> 00:00:05.000] Hello world.\n"
                             "[00:00:12.250 --> 00:00:14.000] How are you today?\n"_s);
    NoteCardViewModel& card = this->card(note);
    card.appeared();
    // appeared leaves the parse to a short wait, which is over by 300 ms of fake time. The ranges
    // and the styled text are read after that.
    harness.clock.advance(std::chrono::milliseconds(300));
    ASSERT_EQ(card.timestampRanges().size(), 2);
    ASSERT_TRUE(card.cachedBaseAttributedString());
    const NoteCardStyledText& styled = *card.cachedBaseAttributedString();
    EXPECT_FALSE(styled.isPlaceholder);
    ASSERT_EQ(styled.links.size(), 2);
    EXPECT_EQ(styled.links[0].address, u"segment://3.0"_s);
    // The line lacks nothing, but its normal form drops the full stop.
    EXPECT_EQ(styled.links[0].range, (CharacterRange{0, 11}));
    EXPECT_EQ(styled.links[1].address, u"segment://12.25"_s);

    // An edit of one byte leaves the ranges for a text no longer shown.
    note->setRawText(u"Hello world. How are you today?"_s);
    // The new text is exactly as long as the old one, with "!" in place of ".". A check of the
    // length alone would let the old ranges through, so it is the content that has to be compared.
    note->setEditedText(u"Hello world! How are you today?"_s);
    note->setText(u"Hello world! How are you today?"_s);
    note->setTimestampedText(std::nullopt);
    EXPECT_TRUE(card.validTimestampRanges().isEmpty());
}

TEST_F(NoteCardViewModelTest, aWorkingPlaceholderIsMutedAndHasNoLinks) {
    const auto note = addNote(u"Transcribing..."_s);
    // The timed line matches the placeholder word for word, so it could be linked if the text
    // counted as a transcript. The empty link list therefore comes from the placeholder being
    // recognised.
    note->setTimestampedText(u"[00:00:01.000 --> 00:00:02.000] Transcribing...\n"_s);
    NoteCardViewModel& card = this->card(note);
    card.appeared();
    harness.clock.advance(std::chrono::milliseconds(300));
    ASSERT_TRUE(card.cachedBaseAttributedString());
    EXPECT_TRUE(card.cachedBaseAttributedString()->isPlaceholder);
    EXPECT_TRUE(card.cachedBaseAttributedString()->links.isEmpty());
    EXPECT_TRUE(card.isStalePlaceholder()) << "nothing works on it";
    // The text stays the same; what ends the stale state is that the app now works on this note. A
    // placeholder is stale when it promises work that nobody is doing.
    state->setCurrentTranscribingMessage(note);
    EXPECT_FALSE(card.isStalePlaceholder());
}

TEST_F(NoteCardViewModelTest, theDeferredParseWaitsForTheTriggerToSettleAndNeverRunsWhileStreaming) {
    const auto note = addNote(plainSentences(3));
    NoteCardViewModel& card = this->card(note);
    note->setTimestampedText(timedLines(3));
    ASSERT_TRUE(card.isSentenceParsePending());
    harness.clock.advance(std::chrono::milliseconds(200));
    // The second change comes at 200 ms. At 400 ms just 200 ms have passed since it, so nothing is
    // parsed yet; at 550 ms it is 350 ms old and the parse has run. The new lines are 3 s long, so
    // a second range starting at 3.0 rather than 2.0 shows that the latest timed text was the one
    // parsed.
    note->setTimestampedText(timedLines(3, 3));
    harness.clock.advance(std::chrono::milliseconds(200));
    EXPECT_FALSE(card.didParseTimestamps()) << "the change started the wait over";
    harness.clock.advance(std::chrono::milliseconds(150));
    EXPECT_TRUE(card.didParseTimestamps());
    ASSERT_EQ(card.timestampRanges().size(), 3);
    EXPECT_EQ(card.timestampRanges()[1].startTime, 3.0);

    // While the transcription streams into the note nothing parses.
    const auto live = addNote(plainSentences(2));
    NoteCardViewModel& liveCard = this->card(live);
    state->setStreamingMessageId(live->id());
    // The card was made before the streaming id was set and still holds the older snapshot. This
    // hands it the new one before the note changes, as the list would.
    observe(liveCard);
    live->setTimestampedText(timedLines(2));
    // A text change refreshes the ranges at once on a card that is not streaming, so both ways
    // into the parse are tried here: the changed timed lines and the changed text.
    live->setText(plainSentences(2) + u" more"_s);
    harness.clock.advance(std::chrono::seconds(1));
    EXPECT_FALSE(liveCard.didParseTimestamps());
    EXPECT_TRUE(liveCard.timestampRanges().isEmpty());

    // A note that prefers the detail page is never parsed by the task.
    const auto longNote = addNote(plainSentences(3));
    // 600 s is well over the 180 s limit for the list. The duration is set before the timed lines
    // change, so that change already finds a note meant for the detail page and queues nothing.
    longNote->setCachedAudioDuration(600);
    NoteCardViewModel& longCard = this->card(longNote);
    longNote->setTimestampedText(timedLines(3));
    EXPECT_FALSE(longCard.isSentenceParsePending());
}

TEST_F(NoteCardViewModelTest, aTextChangeRefreshesTheRangesAtOnceSoTheDeferredParseHasNothingToDo) {
    const auto note = addNote(plainSentences(2));
    note->setTimestampedText(timedLines(2));
    NoteCardViewModel& card = this->card(note);
    // The clock is not advanced in this test, so the ranges can come from the text change alone.
    // The added words stand at the end, which leaves both lines where they were.
    // timestampRangesText then names the text the ranges were worked out for, the new one.
    note->setText(plainSentences(2) + u" and more"_s);
    EXPECT_TRUE(card.didParseTimestamps());
    EXPECT_EQ(card.timestampRanges().size(), 2);
    EXPECT_EQ(card.timestampRangesText(), note->text());
}

TEST_F(NoteCardViewModelTest, whetherANoteIsWorkedOnAndCanBeStopped) {
    const auto note = addNote(u"words"_s);
    NoteCardViewModel& card = this->card(note);
    EXPECT_FALSE(card.isCardWorking());
    state->setCurrentTranscribingMessage(note);
    EXPECT_TRUE(card.isCardWorking());
    EXPECT_FALSE(card.canStopTranscription());
    // Being worked on is not enough to be stopped; the state must also allow the cancel.
    state->setCanCancelTranscription(true);
    EXPECT_TRUE(card.canStopTranscription());
    // The note is still the one being transcribed, yet the card stops counting as working once its
    // final text is there.
    state->setFinalTextReadyMessageID(note->id());
    EXPECT_FALSE(card.isCardWorking()) << "its final text is ready";
    // Cleared so that the import stage alone decides the results below.
    state->setCurrentTranscribingMessage(nullptr);

    // The first five stages are steps on the way and count as work, waiting for the model
    // included. The other five are ends. An interrupted import that can be recovered is among
    // them, since nothing runs until it is taken up again.
    const std::pair<AudioImportStage, bool> stages[] = {
        {AudioImportStage::downloading, true},          {AudioImportStage::staging, true},
        {AudioImportStage::staged, true},               {AudioImportStage::waitingForModel, true},
        {AudioImportStage::transcribing, true},         {AudioImportStage::completed, false},
        {AudioImportStage::noSpeech, false},            {AudioImportStage::recoverableInterrupted, false},
        {AudioImportStage::failed, false},              {AudioImportStage::cancelled, false},
    };
    for (const auto& [stage, working] : stages) {
        AudioImportTransactionReceipt receipt;
        receipt.stage = stage;
        // The card was made long before this receipt. It reads the stage from the note when asked,
        // so no new card or snapshot is needed in between.
        note->setAudioImportTransaction(receipt);
        EXPECT_EQ(card.isCardWorking(), working) << static_cast<int>(stage);
    }
}

TEST_F(NoteCardViewModelTest, aFailedNoteCanBeRetriedOnlyWithItsAudioAndOutsideEditing) {
    const auto failed = addNote(u"words"_s);
    failed->setTranscriptionStatus(MessageTranscriptionStatus::failed);
    failed->setTranscriptionFailureDetail(u"the engine stopped"_s);
    NoteCardViewModel& card = this->card(failed);
    EXPECT_TRUE(card.canRetryTranscription());
    EXPECT_EQ(card.statusHeadline(), u"Transcription failed"_s);
    EXPECT_EQ(card.statusFailureDetail(), u"the engine stopped"_s);
    card.setEditing(true);
    EXPECT_FALSE(card.canRetryTranscription());
    card.setEditing(false);

    const auto noAudio = addNote(u"words"_s, /*withAudio=*/false);
    noAudio->setTranscriptionStatus(MessageTranscriptionStatus::failed);
    EXPECT_FALSE(this->card(noAudio).canRetryTranscription());

    const auto silent = addNote(u"No speech detected"_s);
    silent->setTranscriptionStatus(MessageTranscriptionStatus::noSpeech);
    // The detail is set on purpose to show that it stays hidden: for a note without speech the
    // card gives the headline and the retry notice, while a failed note shows its detail.
    silent->setTranscriptionFailureDetail(u"kept but not shown"_s);
    silent->setTransientRetryNotice(u"Retried once"_s);
    NoteCardViewModel& silentCard = this->card(silent);
    EXPECT_EQ(silentCard.statusHeadline(), u"No speech detected"_s);
    EXPECT_EQ(silentCard.statusFailureDetail(), std::nullopt);
    EXPECT_EQ(silentCard.statusRetryNotice(), u"Retried once"_s);

    // Without the meeting re-transcription its Retry shows disabled and says why.
    const auto meeting = notes.addNote(MessageSourceType::meeting, u"a meeting"_s);
    giveAudio(*meeting);
    meeting->setTranscriptionStatus(MessageTranscriptionStatus::failed);
    NoteCardViewModel& meetingCard = this->card(meeting);
    // Offering Retry and enabling it are two questions. Here the button is offered but disabled,
    // its help text gives the reason, and calling retryTranscription anyway opens no dialog.
    EXPECT_TRUE(meetingCard.canRetryTranscription());
    EXPECT_TRUE(meetingCard.isRetryButtonDisabled());
    EXPECT_EQ(meetingCard.retryHelpText(), u"Re-transcribing meetings is not available yet"_s);
    meetingCard.retryTranscription();
    EXPECT_EQ(dialogs.count(), 0);
    // Where meetings do not exist at all there is no Retry.
    harness.osFeatures.meetingCapture = false;
    EXPECT_FALSE(meetingCard.canRetryTranscription());
}

TEST_F(NoteCardViewModelTest, aConfirmedMeetingReTranscriptionThatFailsSaysSo) {
    bool asked = false;
    // Setting this hook is what enables Retry for a meeting; without it the button shows disabled.
    // It returns false so that the confirmed run ends in the failure alert.
    state->meetings().meetingReTranscription = [&asked](std::shared_ptr<Message>) -> QCoro::Task<bool> {
        asked = true;
        co_return false;
    };
    const auto meeting = notes.addNote(MessageSourceType::meeting, u"a meeting"_s);
    giveAudio(*meeting);
    meeting->setTranscriptionStatus(MessageTranscriptionStatus::failed);
    NoteCardViewModel& card = this->card(meeting);
    EXPECT_FALSE(card.isRetryButtonDisabled());
    card.retryTranscription();
    ASSERT_EQ(dialogs.count(), 1);
    EXPECT_EQ(dialogs.last().title, u"Re-transcribe this meeting?"_s);
    EXPECT_EQ(dialogs.last().escapeButtonIndex, 1) << "Escape cancels";
    EXPECT_EQ(dialogs.last().destructiveButtonIndex, 0) << "Re-Transcribe is never the default";
    // The buttons are pressed by index: 1 is Cancel and 0 is Re-Transcribe. Cancelling leaves the
    // card as it was, so the same question can be asked again.
    dialogs.press(1);
    EXPECT_FALSE(asked) << "cancelled: nothing runs";
    card.retryTranscription();
    dialogs.press(0);
    settle();
    EXPECT_TRUE(asked);
    // Two questions, the cancelled and the confirmed one, and then the alert about the failure.
    ASSERT_EQ(dialogs.count(), 3);
    EXPECT_EQ(dialogs.last().title, u"Transcription failed"_s);
    EXPECT_EQ(dialogs.last().buttons, QStringList{u"OK"_s});
}

TEST_F(NoteCardViewModelTest, aReTranscriptionAsksFirstOnlyWhenSpeakersOrHandEditsWouldBeLost) {
    LogCapture log;
    // Raw, edited and shown text are all the same, and there are no speakers. Having an edited
    // text is thus not enough to be asked; it has to differ from what the engine gave.
    const auto plain = addNote(u"words"_s);
    plain->setRawText(u"words"_s);
    plain->setEditedText(u"words"_s);
    this->card(plain).confirmReTranscription();
    EXPECT_EQ(dialogs.count(), 0) << "an edit equal to the raw text is no hand edit";
    EXPECT_EQ(log.countStartingWith(u"[ReTranscribe] confirmation required"_s), 0);

    const auto edited = addNote(u"my own words"_s);
    edited->setRawText(u"the engine's words"_s);
    edited->setEditedText(u"my own words"_s);
    NoteCardViewModel& card = this->card(edited);
    card.confirmReTranscription();
    ASSERT_EQ(dialogs.count(), 1);
    EXPECT_TRUE(log.contains(u"[ReTranscribe] confirmation required (speakers=false, edits=true)"_s));
    EXPECT_EQ(dialogs.last().title, u"Re-transcribe this transcript?"_s);
    EXPECT_EQ(dialogs.last().message, u"Your edits to this note will be replaced by the new transcript."_s);
    EXPECT_EQ(dialogs.last().buttons, (QStringList{u"Re-Transcribe"_s, u"Cancel"_s}));
    EXPECT_EQ(dialogs.last().escapeButtonIndex, 1) << "Escape cancels";
    EXPECT_EQ(dialogs.last().destructiveButtonIndex, 0) << "Re-Transcribe is never the default";
    dialogs.press(1);
    EXPECT_TRUE(log.contains(u"[ReTranscribe] cancelled by user: note unchanged"_s));
    EXPECT_EQ(edited->text(), u"my own words"_s);

    // A single turn with nothing filled in is enough, because what counts is that the note has
    // speaker turns. The hand edit is still there, so both flags are true in the log, and the
    // message about rebuilding the transcript takes the place of the one about edits.
    edited->setSpeakerTurns(QList<SpeakerTurn>{SpeakerTurn{}});
    card.confirmReTranscription();
    ASSERT_EQ(dialogs.count(), 2);
    EXPECT_TRUE(log.contains(u"[ReTranscribe] confirmation required (speakers=true, edits=true)"_s));
    EXPECT_TRUE(dialogs.last().message.startsWith(u"The transcript will be rebuilt from the audio"_s));
}

TEST_F(NoteCardViewModelTest, theSpokenLineFollowsTheClock) {
    const auto note = addNote(plainSentences(3));
    note->setTimestampedText(u"[00:00:00.000 --> 00:00:02.000] line 0\n"
                             "[00:00:02.000 --> 00:00:04.000] line 1\n"
                             "[00:00:06.000 --> 00:00:08.000] line 2\n"_s);
    NoteCardViewModel& card = this->card(note);
    card.appeared();
    harness.clock.advance(std::chrono::milliseconds(300));
    ASSERT_EQ(card.timestampRanges().size(), 3);
    const auto rangeOf = [&](int line) { return std::optional<CharacterRange>(card.timestampRanges()[line].range); };
    struct Tick {
        double t;
        std::optional<CharacterRange> expected;
    };
    const Tick ticks[] = {
        {0.5, rangeOf(0)},
        {2.0, rangeOf(1)},  // an end equal to the next start selects the next
        {5.0, std::nullopt}, // a gap clears
        {6.5, rangeOf(2)},
        {30.0, rangeOf(2)}, // past the last keeps it
    };
    QSignalSpy highlights(&card, &NoteCardViewModel::highlightChanged);
    for (const Tick& tick : ticks) {
        // The time is passed in directly and nothing plays in this test, so no tick from a player
        // can change the highlight in between.
        card.updatePlaybackHighlight(tick.t);
        EXPECT_EQ(card.currentHighlightRange(), tick.expected) << tick.t;
    }
    // After the tick at 30.0 the last line is lit. 31.0 finds the same line, so the signal must
    // not come again; a view that redraws on it would otherwise do so at every tick.
    const int changes = static_cast<int>(highlights.count());
    card.updatePlaybackHighlight(31.0);
    EXPECT_EQ(highlights.count(), changes) << "the same line changes nothing";
}

TEST_F(NoteCardViewModelTest, playsPausesResumesAndLetsGoWhenAnotherNotePlays) {
    const auto note = addNote(u"words"_s);
    const auto other = addNote(u"other words"_s);
    NoteCardViewModel& card = this->card(note);
    card.togglePlayback();
    EXPECT_TRUE(card.isPlaying());
    EXPECT_FALSE(card.isLoadingAudio());
    ASSERT_TRUE(state->recording().audioPlayer);
    EXPECT_TRUE(state->recording().audioPlayer->isPlaying());

    card.togglePlayback();
    EXPECT_TRUE(card.isAudioPaused());
    EXPECT_FALSE(state->recording().audioPlayer->isPlaying());
    // The call to togglePlayback does three things in turn: it starts, pauses and resumes.
    // Counting the players made so far shows that the resume goes on with the paused player
    // instead of making a new one.
    const int created = harness.players.created;
    card.togglePlayback();
    EXPECT_FALSE(card.isAudioPaused());
    EXPECT_TRUE(state->recording().audioPlayer->isPlaying());
    EXPECT_EQ(harness.players.created, created) << "resumed without reloading";

    // Started through the state and not through a card, so the first card can learn of it from the
    // shared state alone. After the event loop has run it has dropped its playing, paused and
    // highlight state.
    ASSERT_TRUE(state->recording().playAudioForMessage(*other, false));
    settle();
    EXPECT_FALSE(card.isPlaying());
    EXPECT_FALSE(card.isAudioPaused());
    EXPECT_EQ(card.currentHighlightRange(), std::nullopt);
}

// A missing file logs its redacted path and tells the user as the audio
// export does, on a later turn.
TEST_F(NoteCardViewModelTest, aMissingAudioFileLogsItsRedactedPathAndTellsTheUser) {
    LogCapture log;
    // The note first has no audio at all, then gets the address of a file in the home folder that
    // must not exist there. The two differ: a note without any address gets no alert, as a later
    // test shows, while a missing file does.
    const auto note = addNote(u"words"_s, /*withAudio=*/false);
    const QString path = QDir::homePath() + u"/Music/gone.m4a"_s;
    note->setAudioFileURLString(QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded));
    NoteCardViewModel& card = this->card(note);
    card.togglePlayback();
    EXPECT_FALSE(card.isPlaying());
    EXPECT_FALSE(card.isLoadingAudio());
    // The home folder becomes "~", the folders below it become "…", and the file name is kept so
    // that the log line can still be matched to a note.
    EXPECT_TRUE(log.contains(u"Audio file not found: ~/…/gone.m4a"_s)) << log.lines().join(u'\n').toStdString();
    for (const QString& line : log.lines())
        EXPECT_FALSE(line.contains(QDir::homePath())) << "a home path never reaches the log";
    EXPECT_EQ(card.durationText(), u"00:00"_s);
    // This has to be checked before settle, which is what lets the waiting alert through.
    EXPECT_EQ(dialogs.count(), 0) << "told on a later turn, not inside the click";
    settle();
    ASSERT_EQ(dialogs.count(), 1);
    EXPECT_EQ(dialogs.last().title, u"Audio File Not Available"_s);
    EXPECT_EQ(dialogs.last().message,
              u"The audio file for this message has been deleted due to size constraints or other reasons."_s);
    EXPECT_EQ(dialogs.last().buttons, QStringList{u"OK"_s});
}

// A file that is there but cannot be played, from the play button, from a
// timed line or on a resume: the state logs why, the card lets go and its
// alert tells the user, on a later turn.
TEST_F(NoteCardViewModelTest, audioThatCannotBePlayedTellsTheUserInTheCardsAlert) {
    struct Case {
        const char* name;
        std::function<void(StateHarness&)> fault;
        // line is how the log entry ends and told is what the alert says. They are kept apart
        // because they can differ: a player that does not start is logged as such, while the user
        // reads that the audio could not be played.
        QString line;
        QString told;
    };
    const Case cases[] = {
        {"the file cannot be read",
         [](StateHarness& h) {
             h.players.createFault = [](const QString&) {
                 throw QtAudioPlayerError(QtAudioPlayerError::Kind::unreadable);
             };
         },
         u"The audio file could not be opened."_s, u"The audio file could not be opened."_s},
        {"the file is refused", [](StateHarness& h) { h.playbackMedia.audioFile.format.sampleRate = 0; },
         u"The audio file has no valid sample rate."_s, u"The audio file has no valid sample rate."_s},
        {"the player does not start", [](StateHarness& h) { h.players.playSucceeds = false; },
         u"player did not start"_s, u"The audio could not be played."_s},
    };
    enum class Start { playButton, timedLine };
    for (const Case& c : cases) {
        // The play button and a timed line enter through different calls, togglePlayback and
        // openLink. Each fault must end the same way from both, so three faults make six rounds.
        for (const Start start : {Start::playButton, Start::timedLine}) {
            SCOPED_TRACE(std::string(c.name) + (start == Start::timedLine ? ", from a timed line" : ", by play"));
            LogCapture log;
            // The rounds share one fixture, so without this the alerts would add up and the count
            // of 1 below would hold in the first round alone. The log capture is made anew in each
            // round for the same reason.
            dialogs.clear();
            c.fault(harness);
            const auto note = addNote(plainSentences(2));
            note->setTimestampedText(timedLines(2));
            NoteCardViewModel& card = this->card(note);
            if (start == Start::playButton)
                card.togglePlayback();
            else
                card.openLink(u"segment://2.0"_s);
            EXPECT_FALSE(card.isPlaying());
            EXPECT_FALSE(card.isLoadingAudio());
            // The state must let go too, not just the card. If the id stayed, other parts would
            // still take the note for the one being played.
            EXPECT_FALSE(state->currentlyPlayingMessageID());
            EXPECT_EQ(log.linesContainingAny({u"Error playing audio"_s}).size(), 1);
            EXPECT_TRUE(log.linesContainingAny({u"Error playing audio"_s}).value(0).endsWith(c.line))
                << log.lines().join(u'\n').toStdString();
            EXPECT_EQ(dialogs.count(), 0) << "told on a later turn, not inside the click";
            settle();
            ASSERT_EQ(dialogs.count(), 1);
            EXPECT_EQ(dialogs.last().title, u"Error"_s);
            EXPECT_EQ(dialogs.last().message, c.told);
            EXPECT_EQ(dialogs.last().buttons, QStringList{u"OK"_s});
            // Every fault is undone whichever one was set, so the next round fails through its own
            // fault alone. The part after the loop also needs a player that starts.
            harness.players.createFault = nullptr;
            harness.playbackMedia.audioFile.format.sampleRate = 16000;
            harness.players.playSucceeds = true;
        }
    }

    // Paused, then a resume the player refuses.
    dialogs.clear();
    const auto note = addNote(u"words"_s);
    NoteCardViewModel& card = this->card(note);
    card.togglePlayback();
    card.togglePlayback();
    ASSERT_TRUE(card.isAudioPaused());
    // The fault is put on the player that already exists, because a resume makes no new one.
    // Setting it on harness.players would touch the players made later.
    harness.players.last()->playSucceeds = false;
    card.togglePlayback();
    EXPECT_FALSE(card.isPlaying());
    EXPECT_FALSE(card.isAudioPaused());
    EXPECT_FALSE(state->currentlyPlayingMessageID());
    settle();
    ASSERT_EQ(dialogs.count(), 1);
    EXPECT_EQ(dialogs.last().message, u"The audio could not be played."_s);

    // Refused before any file is tried: no audio, nothing to tell.
    dialogs.clear();
    // This note has no audio address, so there is no file that could fail and nothing the user
    // would need to hear about.
    const auto silent = addNote(u"words"_s, /*withAudio=*/false);
    this->card(silent).playFromTimestamp(3.0);
    settle();
    EXPECT_EQ(dialogs.count(), 0);
}

TEST_F(NoteCardViewModelTest, activationOpensAFinishedNoteAndPlaysOneStillWithoutItsText) {
    const auto finished = addNote(u"words"_s);
    NoteCardViewModel& card = this->card(finished);
    // detailOpened is raised by the callback the fixture gives to each card. Its count shows
    // whether an activation opened the detail page; isPlaying shows the other outcome.
    card.activateCard();
    EXPECT_EQ(detailOpened, 1);
    EXPECT_FALSE(card.isPlaying());

    card.setEditing(true);
    card.activateCard();
    EXPECT_EQ(detailOpened, 1) << "editing: nothing";
    card.setEditing(false);

    AudioImportTransactionReceipt failedImport;
    failedImport.stage = AudioImportStage::failed;
    // The same finished note with the same text now plays. The failed import is the one change,
    // and the count stays at 1.
    finished->setAudioImportTransaction(failedImport);
    card.activateCard();
    EXPECT_EQ(detailOpened, 1);
    EXPECT_TRUE(card.isPlaying()) << "an import problem plays instead";

    const auto working = addNote(u"Transcribing..."_s);
    state->setCurrentTranscribingMessage(working);
    NoteCardViewModel& workingCard = this->card(working);
    workingCard.activateCard();
    EXPECT_TRUE(workingCard.isPlaying());
}

TEST_F(NoteCardViewModelTest, sentenceActionsOfferAtMostThirtyNamedSentencesAndNoneWhileSearching) {
    // The 45 sentences stand on one line of 349 characters, below the limits for the list. On
    // lines of their own they would send the note to the detail page, and it would not be parsed.
    const auto note = addNote(plainSentences(45));
    note->setTimestampedText(timedLines(45, 1));
    NoteCardViewModel& card = this->card(note);
    card.appeared();
    harness.clock.advance(std::chrono::milliseconds(300));
    ASSERT_EQ(card.timestampRanges().size(), 45);
    // The first 30 of the 45 are offered, in the order of the text. Position 3 is the fourth
    // sentence, and as each line lasts one second it starts at 3.0.
    const QList<SentencePlaybackAction> actions = card.sentencePlaybackActions();
    ASSERT_EQ(actions.size(), 30);
    EXPECT_EQ(actions[3].position, 3);
    EXPECT_EQ(actions[3].startTime, 3.0);
    EXPECT_EQ(actions[3].name, u"Play from here: line 3"_s);
    // The ranges are still there; a search text alone withholds the actions.
    card.setHighlightText(u"line"_s);
    EXPECT_TRUE(card.sentencePlaybackActions().isEmpty());

    // 50 characters are over the limit for a name, so it keeps the first 40 and ends in an
    // ellipsis.
    const QString fifty = u"abcdefghij"_s.repeated(5);
    const auto longLine = addNote(fifty);
    longLine->setTimestampedText(u"[00:00:00.000 --> 00:00:04.000] "_s + fifty + u'\n');
    NoteCardViewModel& longCard = this->card(longLine);
    longCard.appeared();
    harness.clock.advance(std::chrono::milliseconds(300));
    const QList<SentencePlaybackAction> named = longCard.sentencePlaybackActions();
    ASSERT_EQ(named.size(), 1);
    EXPECT_EQ(named[0].name, u"Play from here: "_s + fifty.left(40) + u"…"_s);
}

TEST_F(NoteCardViewModelTest, theLivePreviewSplitsAtBlankLinesKeepingAnEmptyLastPiece) {
    const auto note = addNote(u"Transcribing..."_s);
    NoteCardViewModel& card = this->card(note);
    state->setStreamingAccumulatedText(u"first paragraph\n\nsecond"_s);
    EXPECT_EQ(card.liveTranscriptionParagraphs(), (QStringList{u"first paragraph"_s, u"second"_s}));
    // The text ends in a blank line, so the next paragraph has begun but has no words yet. The
    // split keeps it as an empty last piece instead of dropping it. Qt treats a null and an empty
    // string as equal, so QString() matches either.
    state->setStreamingAccumulatedText(u"first\n\n"_s);
    EXPECT_EQ(card.liveTranscriptionParagraphs(), (QStringList{u"first"_s, QString()}));
}

TEST_F(NoteCardViewModelTest, onlyThePlayingCardFollowsTheClockAndADroppedTickChangesNothing) {
    const auto playing = addNote(plainSentences(2));
    playing->setTimestampedText(timedLines(2));
    const auto idle = addNote(plainSentences(2));
    idle->setTimestampedText(timedLines(2));
    NoteCardViewModel& playingCard = this->card(playing);
    NoteCardViewModel& idleCard = this->card(idle);
    playingCard.appeared();
    harness.clock.advance(std::chrono::milliseconds(300));
    idleCard.appeared();
    harness.clock.advance(std::chrono::milliseconds(300));
    // Both cards have their ranges before the spy is made, so anything it counts comes from the
    // playback of the other note.
    QSignalSpy idleHighlights(&idleCard, &NoteCardViewModel::highlightChanged);
    EXPECT_FALSE(playingCard.needsPlaybackTicker());

    playingCard.togglePlayback();
    ASSERT_TRUE(playingCard.isPlaying());
    EXPECT_TRUE(playingCard.needsPlaybackTicker());
    EXPECT_FALSE(idleCard.needsPlaybackTicker());
    // The lines run from 0 to 2 and from 2 to 4 s, so 2.5 falls into the second, which is range 1.
    state->recording().playbackClock->setCurrentTime(2.5);
    settle();
    EXPECT_EQ(playingCard.currentHighlightRange(), std::optional(playingCard.timestampRanges()[1].range));
    EXPECT_EQ(idleHighlights.count(), 0);

    // A tick the clock has already left behind is dropped.
    playingCard.handlePlaybackTick(0.5);
    settle();
    EXPECT_EQ(playingCard.currentHighlightRange(), std::optional(playingCard.timestampRanges()[1].range));

    // When playback moves to another note the highlight goes with the next look.
    ASSERT_TRUE(state->recording().playAudioForMessage(*idle, false));
    settle();
    EXPECT_FALSE(playingCard.isPlaying());
    EXPECT_EQ(playingCard.currentHighlightRange(), std::nullopt);
    EXPECT_FALSE(playingCard.needsPlaybackTicker());
}

TEST_F(NoteCardViewModelTest, aCardMadeWhileItsNotePlaysTakesUpThePlayOrPauseStateAndLongNotesAreNeverParsed) {
    const auto note = addNote(plainSentences(2));
    note->setTimestampedText(timedLines(2));
    // Playing and pausing both happen before the card exists, so it hears no change and has to
    // take its state from the shared player when it is made or appears.
    ASSERT_TRUE(state->recording().playAudioForMessage(*note, false));
    state->recording().pausePlayback();
    NoteCardViewModel& card = this->card(note);
    card.appeared();
    EXPECT_TRUE(card.isPlaying());
    EXPECT_TRUE(card.isAudioPaused()) << "the shared player is paused";
    // No time has passed on the fake clock. A card that already plays cannot wait for the deferred
    // parse, since the highlight needs the ranges from the first tick.
    EXPECT_EQ(card.timestampRanges().size(), 2) << "a playing card has its ranges at once";
    card.togglePlayback();
    EXPECT_FALSE(card.isAudioPaused());
    EXPECT_TRUE(state->recording().audioPlayer->isPlaying()) << "resumed, not restarted";

    const auto longNote = addNote(plainSentences(2));
    longNote->setTimestampedText(timedLines(2));
    // Set before the card appears. The length makes the note one for the detail page, so even a
    // full second brings no parse, and the card takes the known duration without loading the
    // audio.
    longNote->setCachedAudioDuration(600);
    NoteCardViewModel& longCard = this->card(longNote);
    longCard.appeared();
    harness.clock.advance(std::chrono::seconds(1));
    EXPECT_FALSE(longCard.didParseTimestamps());
    EXPECT_EQ(longCard.audioDuration(), 600) << "a known duration is taken at once";
}

TEST_F(NoteCardViewModelTest, aFailedNoteThatPlaysKeepsShowingItsStatus) {
    const auto failed = addNote(u"words"_s);
    failed->setTranscriptionStatus(MessageTranscriptionStatus::failed);
    NoteCardViewModel& card = this->card(failed);
    card.togglePlayback();
    ASSERT_TRUE(card.isPlaying());
    // The status ranks above playing: the failed note keeps its failure in the text area although
    // its audio runs, while a finished note in the same situation shows the playing text.
    EXPECT_EQ(card.textArea(), NoteCardViewModel::FailedOrNoSpeech);
    const auto ready = addNote(u"words"_s);
    NoteCardViewModel& readyCard = this->card(ready);
    readyCard.togglePlayback();
    EXPECT_EQ(readyCard.textArea(), NoteCardViewModel::Playing);
}

TEST(NoteCardStatusTexts, everyKeyHasAnEnglishText) {
    using namespace NoteCardStatusTexts;
    // The keys are listed by hand, so a new one is checked once it is added here.
    expectEnglishFor({kRetry, kReTranscribeTitle, kReTranscribeSpeakersMessage, kReTranscribeEditsMessage,
                      kReTranscribeButton, kCancelButton, kMeetingReTranscribeTitle, kMeetingReTranscribeMessage,
                      kMeetingReTranscribeUnavailable, kTranscriptionFailed, kOk});
}

TEST_F(NoteCardViewModelTest, aPlayFromATimeThatFailsLetsGoAndOnlySegmentLinksPlay) {
    const auto silent = addNote(u"words"_s, /*withAudio=*/false);
    NoteCardViewModel& card = this->card(silent);
    // The card shows itself as playing before the state has answered, which keeps the click quick.
    // When the state refuses, both flags must go back, or the card would stay in a playback that
    // does not exist.
    card.playFromTimestamp(3.0);
    EXPECT_FALSE(card.isPlaying()) << "the state refused: the optimistic state is taken back";
    EXPECT_FALSE(card.isAudioPaused());

    const auto note = addNote(plainSentences(2));
    note->setTimestampedText(timedLines(2));
    NoteCardViewModel& playable = this->card(note);
    // One address for each way to be wrong: another scheme, no number, letters, a negative time
    // and "nan". The last needs care, because NaN compares false with everything and a plain test
    // for below zero would let it pass.
    for (const QString& address : {u"https://example.com"_s, u"segment://"_s, u"segment://abc"_s, u"segment://-2"_s,
                                   u"segment://nan"_s}) {
        playable.openLink(address);
        EXPECT_FALSE(playable.isPlaying()) << address.toStdString();
    }
    playable.openLink(u"segment://2.0"_s);
    EXPECT_TRUE(playable.isPlaying());
    EXPECT_EQ(state->currentlyPlayingMessageID(), note->id());
}

TEST_F(NoteCardViewModelTest, noHighlightBeforeTheFirstLineAndEqualStartsKeepTheirLineOrder) {
    const auto note = addNote(u"alpha beta gamma delta"_s);
    // Both lines start at 2 s, and the second ends sooner. 2.5 lies in both, and the line that
    // comes first in the text is lit. Sorting by start must therefore keep equal ones in their
    // order, or the highlight could land on "gamma delta".
    note->setTimestampedText(u"[00:00:02.000 --> 00:00:04.000] alpha beta\n"
                             "[00:00:02.000 --> 00:00:03.000] gamma delta\n"_s);
    NoteCardViewModel& card = this->card(note);
    // Starting playback brings the ranges at once, so the clock is not advanced here.
    card.togglePlayback();
    ASSERT_EQ(card.timestampRanges().size(), 2);
    EXPECT_EQ(card.timestampRanges()[0].range.start, 0) << "equal starts keep the lines' order";
    card.updatePlaybackHighlight(1.0);
    EXPECT_EQ(card.currentHighlightRange(), std::nullopt);
    card.updatePlaybackHighlight(2.5);
    EXPECT_EQ(card.currentHighlightRange(), std::optional(card.timestampRanges()[0].range)) << "the earliest wins";
}

TEST_F(NoteCardViewModelTest, whatCountsAsAHandEditOrSpeakersToLose) {
    LogCapture log;
    const auto speakers = addNote(u"words"_s);
    // Speaker turns without any edit are enough to be asked.
    speakers->setSpeakerTurns(QList<SpeakerTurn>{SpeakerTurn{}});
    this->card(speakers).confirmReTranscription();
    EXPECT_TRUE(log.contains(u"[ReTranscribe] confirmation required (speakers=true, edits=false)"_s));
    ASSERT_EQ(dialogs.count(), 1);
    EXPECT_TRUE(dialogs.last().message.startsWith(u"The transcript will be rebuilt"_s));

    const auto subtitles = addNote(u"words"_s);
    // The text itself is not touched and no edited text is set: the flag from the subtitle editor
    // counts as a hand edit by itself. The dialog count below is 2 because the first question is
    // included.
    subtitles->setHasSubtitleEditorEdits(true);
    this->card(subtitles).confirmReTranscription();
    EXPECT_TRUE(log.contains(u"[ReTranscribe] confirmation required (speakers=false, edits=true)"_s));
    EXPECT_EQ(dialogs.count(), 2);
}

TEST_F(NoteCardViewModelTest, aRunningImportKeepsAPlaceholderFromBeingStaleAndAVideoImportStopsThroughItsHook) {
    const auto importing = addNote(u"Processing audio..."_s);
    NoteCardViewModel& card = this->card(importing);
    EXPECT_TRUE(card.isStalePlaceholder());
    AudioImportTransactionReceipt receipt;
    // No message is set as being transcribed; the import stage on the note is enough to keep the
    // placeholder alive.
    receipt.stage = AudioImportStage::transcribing;
    importing->setAudioImportTransaction(receipt);
    EXPECT_FALSE(card.isStalePlaceholder());
    EXPECT_EQ(card.textArea(), NoteCardViewModel::WorkingPlaceholder);

    const auto video = addNote(u"Extracting audio..."_s);
    video->setOriginalVideoURLString(u"file:///tmp/clip.mp4"_s);
    video->setVideoImportRecoveryState(VideoImportRecoveryState::active);
    // The general permission to cancel is not set in this test. The video can be stopped because
    // its own import is active.
    state->setActiveVideoImportIDs({video->id()});
    NoteCardViewModel& videoCard = this->card(video);
    EXPECT_TRUE(videoCard.canStopTranscription());
    std::optional<QUuid> cancelled;
    // Set after the card was made, so the card has to look the hook up when stop is called. The id
    // it passes on tells which import is to end.
    state->mediaImport().cancelVideoImport = [&cancelled](const QUuid& id) { cancelled = id; };
    videoCard.stop();
    EXPECT_EQ(cancelled, video->id());
}

TEST_F(NoteCardViewModelTest, anEditTheVocabularyRulesWouldHaveMadeIsNoHandEdit) {
    const QList<VocabularyReplacementRule> rules{{QUuid::createUuid(), u"cooper netties"_s, u"Kubernetes"_s}};
    // Seeded as JSON under the setting's own name, because the card loads the rules from the
    // settings. The check below loads them the same way, so it also shows that the stored form can
    // be read back.
    harness.settings.seed(VocabularySettings::customVocabularyReplacementRules.name,
                          QJsonDocument(VocabularyReplacementRule::listToJson(rules)).toJson(QJsonDocument::Compact));
    const auto note = addNote(u"we run Kubernetes"_s);
    // The rule turns "cooper netties" into "Kubernetes", which makes the raw text equal to the
    // edited one. The difference between the two is thus the rule's work and not the user's.
    note->setRawText(u"we run cooper netties"_s);
    note->setEditedText(u"we run Kubernetes"_s);
    EXPECT_FALSE(hasHandEditedTranscript(*note, loadVocabularyReplacementRules(harness.settings)));
    this->card(note).confirmReTranscription();
    EXPECT_EQ(dialogs.count(), 0) << "nothing of the user's would be lost";

    // No rule yields "in production", so with the rule applied the texts still differ and the edit
    // counts as made by hand.
    note->setEditedText(u"we run Kubernetes in production"_s);
    EXPECT_TRUE(hasHandEditedTranscript(*note, loadVocabularyReplacementRules(harness.settings)));
}
