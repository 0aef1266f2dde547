/*
 * Pins down the rules that turn the state of a note and its app into what a card shows and speaks:
 * one notice kind, a status name, recovery buttons and an accessibility value. Tests create a
 * note, put it into a condition through its setters or the fixture's helpers, and then ask the
 * rule functions about its card. Conditions of the note live on the message, conditions of the app
 * live in `state` or in the observed snapshot, and several cases combine them to show which one
 * wins. Hooks in `state` decide whether a button is enabled, so a button has to be asked for again
 * after its hook changes.
 */
#include "ui/notecard/NoteCardNotices.h"

#include "NoteCardRulesFixture.h"
#include "state/VirevidStateRecords.h"
#include "state/TranslationFailureText.h"
#include "ui/design/LocalizedTextExpectations.h"
#include "ui/design/RestartAppTexts.h"
#include "ui/notecard/NoteCardActionTexts.h"
#include "ui/notecard/NoteCardMenuTexts.h"
#include "library/receipts/AudioImportTransactionReceipt.h"
#include "state/import/MediaImportState.h"
#include "state/textservices/TextServicesState.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;
using namespace NoteCardMenuTexts;

namespace {

class NoteCardNoticesTest : public testing::Test, protected NoteCardRulesFixture {};

// One row of the precedence table. `make` hands back a reference, so the card must be owned
// outside the callable and outlive its local note handle. A `statusName` of nullopt means the card
// must have no status name at all, which is not the same as an empty string.
struct KindCase {
    const char* name;
    std::function<NoteCardViewModel&(NoteCardRulesFixture&)> make;
    CardNoticeKind kind;
    std::optional<QString> statusName;
};

} // namespace

// All rows run against one fixture, and nothing is reset between them. The note made current in
// the playback row is still current in later rows, so the rows about a placeholder nothing works
// on hold because they create a different note.
TEST_F(NoteCardNoticesTest, theNoticeKindFollowsItsPrecedence) {
    const KindCase cases[] = {
        {"an import that failed while the card plays",
         [](NoteCardRulesFixture& t) -> NoteCardViewModel& {
             auto note = t.addNote(u"words"_s);
             NoteCardViewModel& card = t.card(note);
             // Playback starts before the import is stopped, so two conditions compete here. The
             // import problem must win although the card is playing.
             card.togglePlayback();
             stopAudioImport(*note, false);
             return card;
         },
         CardNoticeKind::audioImportProblem, kAudioImportFailedTitle.text()},
        {"an interrupted import that keeps its media",
         [](NoteCardRulesFixture& t) -> NoteCardViewModel& {
             auto note = t.addNote(u"Processing audio..."_s);
             // Both imports are in trouble on this note, and the audio one takes the notice. The
             // `true` says media was kept, which selects the incomplete title; the row above
             // passes `false` and gets the failed title.
             stopAudioImport(*note, true);
             giveVideo(*note, VideoImportRecoveryState::failed);
             return t.card(note);
         },
         CardNoticeKind::audioImportProblem, kAudioImportIncompleteTitle.text()},
        {"a video that can be retried",
         [](NoteCardRulesFixture& t) -> NoteCardViewModel& {
             auto note = t.addNote(u"Extracting audio..."_s);
             // The text is a working placeholder, yet the video problem outranks it, so the card
             // doesn't report an interrupted transcription.
             giveVideo(*note, VideoImportRecoveryState::retryAvailable);
             return t.card(note);
         },
         CardNoticeKind::videoImportProblem, kVideoImportIncompleteTitle.text()},
        {"a video whose import failed",
         [](NoteCardRulesFixture& t) -> NoteCardViewModel& {
             auto note = t.addNote(u"words"_s);
             giveVideo(*note, VideoImportRecoveryState::failed);
             return t.card(note);
         },
         CardNoticeKind::videoImportProblem, NoteCardActionTexts::kVideoImportFailedTitle.text()},
        {"playback wins over work",
         [](NoteCardRulesFixture& t) -> NoteCardViewModel& {
             auto note = t.addNote(u"words"_s);
             // The note is the one being transcribed and is also playing. Playback hides the work,
             // leaving a ready card without a status name.
             t.state->setCurrentTranscribingMessage(note);
             NoteCardViewModel& card = t.card(note);
             card.togglePlayback();
             return card;
         },
         CardNoticeKind::ready, std::nullopt},
        {"extracting audio while the video import runs",
         [](NoteCardRulesFixture& t) -> NoteCardViewModel& {
             auto note = t.addNote(u"Extracting audio..."_s);
             // With the same placeholder text as the retry row, the active recovery state alone
             // makes this count as work in progress.
             giveVideo(*note, VideoImportRecoveryState::active);
             return t.card(note);
         },
         CardNoticeKind::working, u"Transcribing"_s},
        {"a failed note with a placeholder nothing works on",
         [](NoteCardRulesFixture& t) -> NoteCardViewModel& {
             auto note = t.addNote(u"Transcribing..."_s);
             // The explicit failed status decides before the leftover placeholder is looked at.
             // Without it, a placeholder nobody works on would be reported as interrupted.
             note->setTranscriptionStatus(MessageTranscriptionStatus::failed);
             return t.card(note);
         },
         CardNoticeKind::failedOrNoSpeech, u"Transcription failed"_s},
        {"no speech",
         [](NoteCardRulesFixture& t) -> NoteCardViewModel& {
             auto note = t.addNote(u"No speech detected"_s);
             note->setTranscriptionStatus(MessageTranscriptionStatus::noSpeech);
             return t.card(note);
         },
         CardNoticeKind::failedOrNoSpeech, u"No speech detected"_s},
        {"a placeholder nothing works on, also while polishing",
         [](NoteCardRulesFixture& t) -> NoteCardViewModel& {
             auto note = t.addNote(u"Processing audio..."_s);
             // Polishing must not mask the stale placeholder: the kind stays interrupted. Compare
             // the last row, where the same flag on real words gives the polishing kind.
             note->setIsPolishing(true);
             return t.card(note);
         },
         CardNoticeKind::interrupted, u"The transcription was interrupted"_s},
        {"the model-loading text is no working placeholder",
         [](NoteCardRulesFixture& t) -> NoteCardViewModel& { return t.card(t.addNote(u"Loading model..."_s)); },
         CardNoticeKind::ready, std::nullopt},
        {"a meeting being re-transcribed",
         [](NoteCardRulesFixture& t) -> NoteCardViewModel& {
             auto note = t.notes.addNote(MessageSourceType::meeting, u"Transcribing..."_s);
             NoteCardViewModel& card = t.card(note);
             // The re-transcribing flag belongs to the observed snapshot and not to the note, so
             // the card has to exist before it can be set. It keeps the placeholder text from
             // being read as work or as an interruption.
             t.snapshot(card, [](MessageBubbleObservedState& o) { o.isMeetingReTranscribing = true; });
             return card;
         },
         CardNoticeKind::ready, std::nullopt},
        {"polishing",
         [](NoteCardRulesFixture& t) -> NoteCardViewModel& {
             auto note = t.addNote(u"words"_s);
             note->setIsPolishing(true);
             return t.card(note);
         },
         CardNoticeKind::polishing, u"Cleaning up transcript…"_s},
    };
    for (const KindCase& c : cases) {
        // Names the row in a failure message, since the checks below are the same lines for every
        // row.
        SCOPED_TRACE(c.name);
        NoteCardViewModel& card = c.make(*this);
        EXPECT_EQ(cardNoticeKind(card), c.kind);
        EXPECT_EQ(cardStatusName(card), c.statusName);
    }
}

// Goes from video notices to audio notices, emptying hooks on the way. An emptied hook stays empty
// for the rest of the test until it is assigned again, so the order of the blocks matters.
TEST_F(NoteCardNoticesTest, recoveryNoticesOfferWhatCanBeDoneAndSayWhatIsNotAvailable) {
    const auto missing = addNote(u"words"_s);
    // An error made of white space counts as no error, which is why the detail below is the
    // standard text for an unavailable source.
    giveVideo(*missing, VideoImportRecoveryState::sourceUnavailable, u"  \n "_s);
    NoteCardViewModel& missingCard = card(missing);
    EXPECT_EQ(audioImportRecoveryNotice(missingCard, *state), std::nullopt);
    const std::optional<ImportRecoveryNotice> relink = videoImportRecoveryNotice(missingCard, *state);
    ASSERT_TRUE(relink);
    EXPECT_EQ(relink->icon, u"film"_s);
    EXPECT_EQ(relink->title, kVideoImportIncompleteTitle.text());
    EXPECT_EQ(relink->detail, kVideoImportSourceUnavailable.text());
    // Stops the test if the buttons differ, because the lines after it index into the list.
    ASSERT_EQ(idsOf(relink->buttons), (QStringList{u"replace-video"_s, u"delete"_s}));
    EXPECT_EQ(relink->buttons[0].label, u"Choose Another Video…"_s);
    EXPECT_EQ(relink->buttons[0].symbol, u"folder"_s);
    EXPECT_FALSE(relink->buttons[0].disabled) << "the state replaces a video";
    EXPECT_TRUE(relink->buttons[1].destructive);
    EXPECT_FALSE(relink->buttons[1].disabled);
    // A state without the replacement offers the button disabled and says why.
    state->mediaImport().replaceUnavailableVideo = {};
    // The notice is built anew for the same card. `relink` was made while the hook was set and
    // can't show the change.
    const std::optional<ImportRecoveryNotice> unwired = videoImportRecoveryNotice(missingCard, *state);
    ASSERT_TRUE(unwired);
    EXPECT_TRUE(unwired->buttons[0].disabled);
    EXPECT_EQ(unwired->buttons[0].help, u"Choosing another video is not available yet"_s);

    const auto retryable = addNote(u"words"_s);
    // A usable error replaces the standard detail, with the white space around it trimmed off.
    giveVideo(*retryable, VideoImportRecoveryState::retryAvailable, u" the decoder stopped \n"_s);
    const std::optional<ImportRecoveryNotice> retry = videoImportRecoveryNotice(card(retryable), *state);
    ASSERT_TRUE(retry);
    EXPECT_EQ(retry->icon, u"exclamationmark.triangle.fill"_s);
    EXPECT_EQ(retry->detail, u"the decoder stopped"_s);
    EXPECT_EQ(idsOf(retry->buttons), (QStringList{u"retry"_s, u"delete"_s}));
    EXPECT_FALSE(retry->buttons[0].disabled);

    const auto gone = addNote(u"words"_s);
    // No media was kept, so there is nothing to retry from: delete is the sole button, in the
    // notice and in the action row alike.
    stopAudioImport(*gone, false);
    NoteCardViewModel& goneCard = card(gone);
    const std::optional<ImportRecoveryNotice> deleteOnly = audioImportRecoveryNotice(goneCard, *state);
    ASSERT_TRUE(deleteOnly);
    EXPECT_EQ(deleteOnly->icon, u"waveform.badge.exclamationmark"_s);
    EXPECT_EQ(deleteOnly->title, kAudioImportFailedTitle.text());
    EXPECT_EQ(deleteOnly->detail, kAudioImportMediaUnavailable.text());
    EXPECT_EQ(idsOf(deleteOnly->buttons), QStringList{u"delete"_s});
    EXPECT_EQ(idsOf(importRecoveryActionRow(goneCard, *state)), QStringList{u"delete"_s});

    // A state whose import cannot be retried (the state sets the hook itself).
    state->mediaImport().retryAudioImport = {};
    const auto staged = addNote(u"words"_s);
    // Media was kept, so retry is offered even though its hook is empty. It appears disabled with
    // a reason instead of vanishing.
    stopAudioImport(*staged, true);
    NoteCardViewModel& stagedCard = card(staged);
    const std::optional<ImportRecoveryNotice> resumable = audioImportRecoveryNotice(stagedCard, *state);
    ASSERT_TRUE(resumable);
    EXPECT_EQ(resumable->icon, u"exclamationmark.triangle.fill"_s);
    EXPECT_EQ(resumable->detail, kAudioImportIncompleteDetail.text());
    ASSERT_EQ(idsOf(resumable->buttons), (QStringList{u"retry"_s, u"delete"_s}));
    EXPECT_TRUE(resumable->buttons[0].disabled);
    EXPECT_EQ(resumable->buttons[0].help, u"Retrying imports is not available yet"_s);

    // The action row has icon buttons whose tooltip is their label; a reason
    // for being disabled stays the tooltip.
    const QList<NoteCardButton> row = importRecoveryActionRow(stagedCard, *state);
    ASSERT_EQ(row.size(), 2);
    EXPECT_TRUE(row[0].label.isEmpty());
    EXPECT_EQ(row[0].help, u"Retrying imports is not available yet"_s);
    EXPECT_EQ(row[1].help, u"Delete"_s);
    EXPECT_EQ(row[1].symbol, u"trash"_s);

    int retried = 0;
    // The counter is captured by reference, so the hook must not run after this test's locals are
    // gone. `co_return` makes the lambda a coroutine; a QCoro task starts running when called and
    // this body never suspends, so the count has already changed when `perform()` returns.
    state->mediaImport().retryAudioImport = [&retried](std::shared_ptr<Message>) -> QCoro::Task<void> {
        ++retried;
        co_return;
    };
    // A fresh row is needed to pick up the hook. With no reason for being disabled left, the
    // tooltip goes back to the label.
    const QList<NoteCardButton> wired = importRecoveryActionRow(stagedCard, *state);
    EXPECT_FALSE(wired[0].disabled);
    EXPECT_EQ(wired[0].help, u"Retry"_s);
    wired[0].perform();
    EXPECT_EQ(retried, 1);
}

// Checks when the raw error of an import may reach the user, and which standard text stands in
// when it may not.
TEST_F(NoteCardNoticesTest, anImportErrorIsShownOnlyWhenShortAndFreeOfPaths) {
    struct DetailCase {
        const char* name;
        std::optional<QString> error;
        bool keepsMedia;
        QString expected;
    };
    // The limit is inclusive: 300 characters are shown as they are, while 301 fall back to the
    // standard text.
    const QString exactly300 = QString(300, u'e');
    // A slash or a tilde is enough to reject an error, even a tilde followed by a space.
    // `keepsMedia` then picks the fallback: the 301-character error with media kept gives the
    // incomplete detail, and the blank error without media gives the media-unavailable text.
    const DetailCase cases[] = {
        {"300 characters", exactly300, true, exactly300},
        {"301 characters", QString(301, u'e'), true, kAudioImportIncompleteDetail.text()},
        {"a path", u"cannot read /srv/media/interview.m4a"_s, true, kAudioImportIncompleteDetail.text()},
        {"a home-relative path", u"cannot read ~ recording"_s, false, kAudioImportMediaUnavailable.text()},
        {"only white space", u" \n\t "_s, false, kAudioImportMediaUnavailable.text()},
        {"trimmed", u"  the decoder gave up \n"_s, false, u"the decoder gave up"_s},
        {"none", std::nullopt, true, kAudioImportIncompleteDetail.text()},
    };
    for (const DetailCase& c : cases) {
        SCOPED_TRACE(c.name);
        const auto note = addNote(u"words"_s);
        stopAudioImport(*note, c.keepsMedia, c.error);
        EXPECT_EQ(audioImportDetail(*note), c.expected);
        // The screen reader gets the same detail as the eye, in place of the note's own words.
        EXPECT_EQ(cardAccessibilityValue(card(note), *state), c.expected);
    }
    // A failed note's own detail comes first.
    const auto failed = addNote(u"words"_s);
    // This import error is short and free of paths, so it would be shown by itself; it loses
    // purely because the note has a failure detail.
    failed->setTranscriptionStatus(MessageTranscriptionStatus::failed);
    failed->setTranscriptionFailureDetail(u"the engine stopped"_s);
    stopAudioImport(*failed, true, u"import error"_s);
    EXPECT_EQ(audioImportDetail(*failed), u"the engine stopped"_s);
}

// A completed import whose file ended before its declared length says so
// under its transcript, to the eye and to the screen reader; a notice a
// retry left comes first, and a whole file says nothing.
TEST_F(NoteCardNoticesTest, aCompletedImportOfAFileCutShortSaysItEndedEarly) {
    // Gives a note a completed import receipt whose decoded length agrees with the assessment
    // passed in, so the two never contradict each other in this test.
    const auto endImport = [](Message& note, AudioImportDurationAssessment assessment) {
        AudioImportTransactionReceipt receipt = AudioImportTransactionReceipt::begin(QUuid::createUuid(), false, 1.0);
        receipt.stage = AudioImportStage::completed;
        OwnedAudioImportReceipt media;
        media.filename = u"audio-import-x.m4a"_s;
        media.byteCount = 100'000;
        media.sha256 = QString(64, u'0');
        media.sourceDurationSeconds = 36.15;
        // A complete file decodes to its full 36.15 seconds. A shortfall decodes to 10.2, which
        // the expected sentence shows as 00:10 of 00:36, with the fractions dropped.
        media.decodedDurationSeconds = assessment == AudioImportDurationAssessment::complete ? 36.15 : 10.2;
        media.durationAssessment = assessment;
        receipt.ownedMedia = media;
        note.setAudioImportTransaction(receipt);
    };
    const QString endedEarly = u"The file ended early: only 00:10 of its 00:36 could be read and transcribed."_s;
    const auto cut = addNote(u"What the file held."_s);
    endImport(*cut, AudioImportDurationAssessment::suspiciousShortfall);
    NoteCardViewModel& cutCard = card(cut);
    // Ending early is no problem kind. The card stays ready and the warning travels separately as
    // the status notice text.
    EXPECT_EQ(cardNoticeKind(cutCard), CardNoticeKind::ready);
    EXPECT_EQ(cutCard.statusNoticeText(), endedEarly);
    EXPECT_EQ(cardAccessibilityValue(cutCard, *state), u"What the file held.\n"_s + endedEarly);

    // The retry notice replaces the ended-early sentence and isn't appended to it. The same card
    // picks it up without being rebuilt.
    cut->setTransientRetryNotice(u"Retried once"_s);
    EXPECT_EQ(cutCard.statusNoticeText(), u"Retried once"_s);

    const auto whole = addNote(u"All of it."_s);
    endImport(*whole, AudioImportDurationAssessment::complete);
    // A null QString compares equal to an empty one, so this accepts either as saying nothing.
    EXPECT_EQ(card(whole).statusNoticeText(), QString());
    EXPECT_EQ(cardAccessibilityValue(card(whole), *state), u"All of it."_s);
}

// Walks through the kinds with one note each, since every kind draws its spoken value from a
// different source.
TEST_F(NoteCardNoticesTest, theSpokenValueFollowsTheKind) {
    // Long text is cut to 1000 characters plus an ellipsis, so 1500 letters become 1001
    // characters.
    const auto longNote = addNote(QString(1500, u'a'));
    NoteCardViewModel& longCard = card(longNote);
    EXPECT_EQ(cardAccessibilityValue(longCard, *state), QString(1000, u'a') + u"…"_s);

    const auto working = addNote(u"Transcribing..."_s);
    // Being transcribed is not enough for a spoken value: the placeholder itself is never read
    // out, and the value stays empty until there is live text.
    state->setCurrentTranscribingMessage(working);
    NoteCardViewModel& workingCard = card(working);
    EXPECT_EQ(cardAccessibilityValue(workingCard, *state), QString()) << "neither streamed into nor previewed";
    // The live text is spoken once streaming is on and its id names this note. Its leading spaces
    // are trimmed.
    state->setStreamingTranscription(true);
    state->setStreamingMessageId(working->id());
    state->setStreamingAccumulatedText(u"  live words"_s);
    EXPECT_EQ(cardAccessibilityValue(workingCard, *state), u"live words"_s);
    // After streaming stops, the completed-preview flag in the snapshot makes the card speak the
    // note's own text, though the note is still the current one.
    state->setStreamingTranscription(false);
    working->setText(u"final words"_s);
    snapshot(workingCard, [](MessageBubbleObservedState& o) { o.isCompletedStreamingPreview = true; });
    EXPECT_EQ(cardAccessibilityValue(workingCard, *state), u"final words"_s);

    const auto failed = addNote(u"words"_s);
    failed->setTranscriptionStatus(MessageTranscriptionStatus::failed);
    failed->setTranscriptionFailureDetail(u"the engine stopped"_s);
    // The failure detail comes first and the retry notice follows on its own line. The note's
    // words are left out.
    failed->setTransientRetryNotice(u"Retried once"_s);
    EXPECT_EQ(cardAccessibilityValue(card(failed), *state), u"the engine stopped\nRetried once"_s);

    const auto polishing = addNote(u"being cleaned"_s);
    polishing->setIsPolishing(true);
    EXPECT_EQ(cardAccessibilityValue(card(polishing), *state), u"being cleaned"_s);

    const auto translated = addNote(u"hello there"_s);
    // The blank line inside the translation is dropped when spoken, so each part takes one line
    // after the original text.
    translated->setTranslatedText(u"hola\n\nallí"_s);
    NoteCardViewModel& translatedCard = card(translated);
    EXPECT_EQ(cardAccessibilityValue(translatedCard, *state), u"hello there\nhola\nallí"_s);
    // The failure is filed under the note's id together with the hash of its current text and the
    // current target language, so all three describe the translation now on the card.
    state->textServices().translationFailureSourceHashes.insert(translated->id(),
                                                 TextServicesState::translationSourceTextHash(translated->text()));
    state->textServices().translationFailureTargetCodes.insert(translated->id(), state->translationTargetLanguage());
    state->setTranslationFailures({{translated->id(), TranslationFailureKind::timedOut}});
    // The failure message is added after the older translation, which is still spoken.
    EXPECT_EQ(cardAccessibilityValue(translatedCard, *state),
              u"hello there\nhola\nallí\n"_s + translationFailureKindMessage(TranslationFailureKind::timedOut));
}

TEST_F(NoteCardNoticesTest, theRestartOfferNeedsAnIdleAppAndSaysWhenItCannotRestart) {
    struct RestartCase {
        const char* name;
        std::function<void(MessageBubbleObservedState&)> change;
        bool shows;
    };
    // Each blocking row sets the offer and its blocker together through a chained assignment, so
    // the blocker alone explains why the button is hidden.
    const RestartCase cases[] = {
        {"suggested and idle", [](MessageBubbleObservedState& o) { o.offersAppleSpeechRestart = true; }, true},
        {"not suggested", [](MessageBubbleObservedState&) {}, false},
        {"recording",
         [](MessageBubbleObservedState& o) { o.offersAppleSpeechRestart = o.isRecording = true; }, false},
        {"transcribing",
         [](MessageBubbleObservedState& o) { o.offersAppleSpeechRestart = o.isTranscribing = true; }, false},
        {"a meeting blocks",
         [](MessageBubbleObservedState& o) { o.offersAppleSpeechRestart = o.meetingBlocksModelSwitching = true; },
         false},
    };
    const auto note = addNote(u"words"_s);
    // `this->` is needed because the new variable `card` hides the fixture's method of the same
    // name, even within its own initializer.
    NoteCardViewModel& card = this->card(note);
    for (const RestartCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The second row changes nothing and still expects no offer after the first row made one,
        // so a snapshot must not carry flags over from the previous one.
        snapshot(card, c.change);
        EXPECT_EQ(showsAppleSpeechRestartButton(card), c.shows);
        // The button must exist exactly when the predicate says it shows, so a caller may use
        // either.
        EXPECT_EQ(appleSpeechRestartButton(card, *state).has_value(), c.shows);
    }
    // The last row left a blocker in place, so the offer is set up again. Editing is held by the
    // card itself and hides the button regardless of the snapshot; it has to be switched off
    // before the button is requested below.
    snapshot(card, [](MessageBubbleObservedState& o) { o.offersAppleSpeechRestart = true; });
    card.setEditing(true);
    EXPECT_FALSE(showsAppleSpeechRestartButton(card)) << "not while editing";
    card.setEditing(false);

    // An idle app that can't restart still shows the button, disabled and with a reason. Being
    // busy hides it, whereas a missing hook disables it.
    std::optional<NoteCardButton> restart = appleSpeechRestartButton(card, *state);
    ASSERT_TRUE(restart);
    EXPECT_EQ(restart->label, u"Restart Murmurscribe"_s);
    EXPECT_TRUE(restart->disabled);
    EXPECT_EQ(restart->help, u"Restarting is not available yet"_s);
    QStringList tags;
    state->relaunchApp = [&tags](const QString& tag) { tags.append(tag); };
    // Requested again because the button held so far was built before the hook existed.
    restart = appleSpeechRestartButton(card, *state);
    ASSERT_TRUE(restart);
    EXPECT_FALSE(restart->disabled);
    restart->perform();
    ASSERT_EQ(tags.size(), 1);
    EXPECT_TRUE(tags[0].contains(u"Apple Speech"_s));
}

TEST_F(NoteCardNoticesTest, theErrorAndPolishingNoticesAndEveryTextHaveTheirWords) {
    // Without a retry the notice is nullopt and not an empty text, which lets a view leave out the
    // line entirely.
    const auto note = addNote(u"Transcribing..."_s);
    EXPECT_EQ(transcriptionErrorNotice(*note).retryNotice, std::nullopt);
    note->setTransientRetryNotice(u"Retried once"_s);
    const TranscriptionErrorNotice error = transcriptionErrorNotice(*note);
    EXPECT_EQ(error.text, u"The transcription was interrupted"_s);
    EXPECT_EQ(error.retryNotice, u"Retried once"_s);
    // The polishing flag is not set here: the function takes the note's text as it is and leaves
    // choosing the kind to `cardNoticeKind`.
    note->setText(u"cleaning this"_s);
    const PolishingNotice polishing = polishingNotice(*note);
    EXPECT_EQ(polishing.symbol, u"sparkles"_s);
    EXPECT_EQ(polishing.text, u"cleaning this"_s);

    // A text constant added to these notices or menus needs its entry in this list to be covered
    // by the check.
    expectEnglishFor({kAudioImportIncompleteTitle, kAudioImportFailedTitle, kAudioImportIncompleteDetail,
                      kAudioImportMediaUnavailable, kVideoImportIncompleteTitle, kVideoImportIncompleteDetail,
                      kVideoImportSourceUnavailable, kNoteTranscribing, kTranscriptionError, kPolishProcessing,
                      RestartAppTexts::kRestartApp, kTitleGenerating, kIdentifySpeakers, kShowSpeakers, kShowCleaned,
                      kShowOriginal, kCleanUp, kCopyTranslation, kExportAs, kReTranscribeHelp, kDeleteHelp, kSaveEdits,
                      kCancelEdits, kMoreActions, kPlayPlayback, kPausePlayback, kRetryImportUnavailable,
                      kChooseAnotherVideoUnavailable, kRestartUnavailable, kExportUnavailable,
                      kIdentifySpeakersUnavailable, kCleanUpUnavailable});
}
