/*
 * Checks what one commit writes to a note. A result passes through the vocabulary rules, becomes
 * the shown text beside an untouched raw copy, and sets the status and, for imports, the stage.
 * Whatever belonged to the earlier transcript is cleared, while the title, translation, audio and
 * route stay. A failure goes the same way but stores an error text and leaves the commit
 * generation alone. The clock is fake, so stage times can be compared exactly.
 */
#include "library/record/MessageCommit.h"

#include "library/record/RecordTestNotes.h"
#include "fakes/core/FakeClock.h"
#include "library/record/Message.h"
#include "library/status/TranscriptionStatusRules.h"
#include "support/PrintTo.h"

#include <gtest/gtest.h>

#include <limits>

using namespace Qt::Literals::StringLiterals;

namespace {

// Replaces just the two texts these tests compare; the others remain English.
StatusTexts germanTexts() {
    StatusTexts texts = StatusTexts::english();
    texts.noSpeechDetected = u"Keine Sprache erkannt"_s;
    texts.transcriptionFailed = u"Transkription fehlgeschlagen"_s;
    return texts;
}

// The sanitizer is given a fixed home folder and login name, so the failure cases can include them
// in a detail and expect it to be withheld.
TranscriptionStatusRules makeStatusRules(StatusTexts texts = StatusTexts::english()) {
    return TranscriptionStatusRules(std::move(texts), FailureDetailSanitizer(u"/home/tester"_s, u"tester"_s));
}

// Sets the stage directly instead of moving there step by step. The failure fields are filled and
// the start time of 100.0 lies far before the fixture's clock, so a commit that forgets to clear
// or restamp them shows up.
AudioImportTransactionReceipt transactionAt(AudioImportStage stage) {
    AudioImportTransactionReceipt receipt = AudioImportTransactionReceipt::begin(QUuid::createUuid(), false, 100.0);
    receipt.stage = stage;
    receipt.revision = 7;
    receipt.failureReason = AudioImportFailureReason::suspiciousDuration;
    receipt.errorDescription = u"earlier"_s;
    return receipt;
}

// This rule matches the misspelling used in the texts below; the next one matches none of them and
// so shows that unused rules leave no trace.
const VocabularyReplacementRule kWorldRule{QUuid::createUuid(), u"wrld"_s, u"world"_s};
const VocabularyReplacementRule kUnusedRule{QUuid::createUuid(), u"zebra"_s, u"horse"_s};

// The clock and the status rules stand before the commit object because members are built in this
// order and it is constructed from both.
struct MessageCommitTest : ::testing::Test {
    FakeClock clock{1'800'000'000.0};
    TranscriptionStatusRules statusRules = makeStatusRules();
    int savedRuleReads = 0;
    QList<VocabularyReplacementRule> savedRules;
    // The callback reads savedRules when it is called, so a test can fill the list after the
    // fixture is built. The counter shows whether the saved rules were asked for at all.
    MessageCommit commit{clock, statusRules, [this] {
                             ++savedRuleReads;
                             return savedRules;
                         }};
};

TEST_F(MessageCommitTest, appliesRulesToPlainAndTimedTextAndStoresTheReceipt) {
    auto note = makeNote();
    const QString timed = u"[00:00.000 --> 00:01.000] hello wrld\n[00:01.000 --> 00:02.000] wrld again"_s;

    // The rule that does not match comes first, so the second must still be applied after it.
    const QString returned =
        commit.applyTranscriptionResult(*note, u"hello wrld, wrld"_s, timed, QList{kUnusedRule, kWorldRule});

    EXPECT_EQ(returned, u"hello world, world"_s);
    EXPECT_EQ(note->text(), u"hello world, world"_s);
    // When a rule has changed the text, the result is stored as edited text too. The raw fields
    // below keep the words as they arrived, so the replacement can be traced back.
    EXPECT_EQ(note->editedText(), u"hello world, world"_s);
    EXPECT_EQ(note->timestampedText(),
              u"[00:00.000 --> 00:01.000] hello world\n[00:01.000 --> 00:02.000] world again"_s);
    EXPECT_EQ(note->rawText(), u"hello wrld, wrld"_s);
    EXPECT_EQ(note->rawTimestampedText(), timed);
    // Only the rule that matched is listed. The last number is 2, not 4, although "wrld" occurs
    // twice in the plain text and twice more in the timed text.
    const TranscriptReplacementReceipt expected{1, {kWorldRule.id}, 2};
    EXPECT_EQ(note->transcriptReplacementReceipt(), expected);
}

TEST_F(MessageCommitTest, replacementsWithoutTimedTextLeaveTimedTextAbsent) {
    auto note = makeNote();
    // Earlier timed text must go when the new result brings none; otherwise the note would show
    // old timings beside a new transcript.
    note->setTimestampedText(u"[00:00.000 --> 00:01.000] old"_s);
    commit.applyTranscriptionResult(*note, u"wrld"_s, std::nullopt, QList{kWorldRule});
    EXPECT_EQ(note->text(), u"world"_s);
    EXPECT_EQ(note->timestampedText(), std::nullopt);
    EXPECT_EQ(note->rawTimestampedText(), std::nullopt);
}

// Fills nearly every field tied to a transcript and commits over them, which separates what
// describes the old text from what describes the note.
TEST_F(MessageCommitTest, discardsEarlierEditsAndKeepsWhatIsNotTheTranscript) {
    auto note = makeNote();
    DiarizationRunReceipt lastAttempt;
    lastAttempt.operationID = QUuid::createUuid();
    ASRRouteReceipt route;
    route.backend = u"virevid"_s;
    note->setEditedText(u"hand edit"_s);
    note->setTranscriptReplacementReceipt(TranscriptReplacementReceipt{1, {kWorldRule.id}, 1});
    note->setHasSubtitleEditorEdits(true);
    // These values are present but empty, which differs from nullopt, so the checks below can tell
    // a cleared field from one that was left alone.
    note->setSpeakerTurns(QList<SpeakerTurn>{});
    note->setSpeakerSegments(QList<SpeakerAttributedSegment>{});
    note->setSpeakerNames(QMap<QString, QString>{{u"S1"_s, u"Ana"_s}});
    note->setSpeakerLabelOverrides(QList<SpeakerLabelOverride>{});
    note->setDiarizationRunReceipt(DiarizationRunReceipt{});
    note->setDiarizationLastAttemptReceipt(lastAttempt);
    note->setTranscriptionStatus(MessageTranscriptionStatus::failed);
    note->setTranscriptionFailureDetail(u"earlier failure"_s);
    note->setTransientRetryNotice(u"retrying"_s);
    note->setVideoImportRecoveryState(VideoImportRecoveryState::retryAvailable);
    note->setVideoImportErrorMessage(u"cut short"_s);
    note->setTranslatedText(u"hola"_s);
    note->setTitle(u"Kept"_s);
    note->setAsrRouteReceipt(route);
    note->setAudioFileURLString(u"file:///tmp/a.m4a"_s);
    const quint64 generationBefore = note->transcriptionCommitGeneration();

    // The text holds no "wrld", so the rule changes nothing, and neither edited text nor a receipt
    // may remain. The spaces and the line break around it are kept as given.
    commit.applyTranscriptionResult(*note, u"  fresh text \n"_s, std::nullopt, QList{kWorldRule});

    EXPECT_EQ(note->text(), u"  fresh text \n"_s);
    EXPECT_EQ(note->rawText(), u"  fresh text \n"_s);
    EXPECT_EQ(note->editedText(), std::nullopt);
    EXPECT_EQ(note->transcriptReplacementReceipt(), std::nullopt);
    EXPECT_FALSE(note->hasSubtitleEditorEdits());
    EXPECT_EQ(note->speakerTurns(), std::nullopt);
    EXPECT_EQ(note->speakerSegments(), std::nullopt);
    EXPECT_EQ(note->speakerNames(), std::nullopt);
    EXPECT_EQ(note->speakerLabelOverrides(), std::nullopt);
    EXPECT_EQ(note->diarizationRunReceipt(), std::nullopt);
    // The receipt of the run goes with the speaker data it produced, but the record of the last
    // attempt stays.
    EXPECT_EQ(note->diarizationLastAttemptReceipt(), lastAttempt);
    EXPECT_EQ(note->transcriptionStatus(), MessageTranscriptionStatus::normal);
    EXPECT_TRUE(note->transcriptionStatusIsAuthoritative());
    EXPECT_EQ(note->transcriptionFailureDetail(), std::nullopt);
    EXPECT_EQ(note->transientRetryNotice(), std::nullopt);
    EXPECT_EQ(note->videoImportRecoveryState(), std::nullopt);
    EXPECT_EQ(note->videoImportErrorMessage(), std::nullopt);
    EXPECT_EQ(note->translatedText(), u"hola"_s);
    EXPECT_EQ(note->title(), u"Kept"_s);
    EXPECT_EQ(note->asrRouteReceipt(), route);
    EXPECT_EQ(note->audioFileURLString(), u"file:///tmp/a.m4a"_s);
    // Each commit adds one, which lets other code notice that the transcript was replaced even if
    // the words are the same.
    EXPECT_EQ(note->transcriptionCommitGeneration(), generationBefore + 1);
}

// Every text holds something one of the rules would match, so an unchanged result shows that the
// rules were not applied. The meeting note is excluded by its source, the others by what their
// text says.
TEST_F(MessageCommitTest, rulesApplyOnlyToTranscriptContent) {
    struct Case {
        const char* name;
        MessageSourceType source;
        QString text;
    };
    const Case cases[] = {
        {"meeting note", MessageSourceType::meeting, u"hello wrld"_s},
        {"error text", MessageSourceType::recorded, u"Error: wrld"_s},
        {"failure text", MessageSourceType::recorded, u"Failed to wrld"_s},
        {"placeholder", MessageSourceType::imported, u"Transcribing..."_s},
    };
    // Needed for the placeholder case, since "Transcribing..." has nothing for the other rule to
    // match.
    const VocabularyReplacementRule everything{QUuid::createUuid(), u"Transcribing"_s, u"x"_s};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto note = makeNote(c.source);
        // The edit is dropped even though no rules are applied; clearing does not depend on them.
        note->setEditedText(u"earlier"_s);
        commit.applyTranscriptionResult(*note, c.text, std::nullopt, QList{kWorldRule, everything});
        EXPECT_EQ(note->text(), c.text);
        EXPECT_EQ(note->editedText(), std::nullopt);
        EXPECT_EQ(note->transcriptReplacementReceipt(), std::nullopt);
    }
}

// An empty list and nullopt mean different things. The empty list says to apply no rules, and the
// saved ones are not read; nullopt asks for the saved ones.
TEST_F(MessageCommitTest, readsTheSavedRulesOnlyWhenGivenNone) {
    savedRules = {kWorldRule};
    auto note = makeNote();

    commit.applyTranscriptionResult(*note, u"wrld"_s, std::nullopt, QList<VocabularyReplacementRule>{});
    EXPECT_EQ(note->text(), u"wrld"_s);
    EXPECT_EQ(savedRuleReads, 0);

    commit.applyTranscriptionResult(*note, u"wrld"_s, std::nullopt, std::nullopt);
    EXPECT_EQ(note->text(), u"world"_s);
    EXPECT_EQ(savedRuleReads, 1);
}

TEST_F(MessageCommitTest, commitsUnchangedWithoutASavedRuleSource) {
    // The empty function stands for no source. A commit given no rules must then go ahead without
    // calling it and store the text as it is.
    const MessageCommit withoutSource(clock, statusRules, {});
    auto note = makeNote();
    withoutSource.applyTranscriptionResult(*note, u"wrld"_s, std::nullopt, std::nullopt);
    EXPECT_EQ(note->text(), u"wrld"_s);
    EXPECT_EQ(note->transcriptReplacementReceipt(), std::nullopt);
}

// Status and stage are derived from the same text by different comparisons, so they can disagree.
// The status knows the English phrase even under a German interface; the stage matches only the
// phrase of the current language, exactly as written.
TEST_F(MessageCommitTest, statusAndImportStageFollowTheCommittedText) {
    struct Case {
        const char* name;
        bool german;
        QString text;
        AudioImportStage stageBefore;
        MessageTranscriptionStatus status;
        AudioImportStage stageAfter;
        bool transactionChanged;
    };
    using S = AudioImportStage;
    using T = MessageTranscriptionStatus;
    // Completed and no-speech are final: a later text changes the status but not the stage. Failed
    // and interrupted are not, so a successful transcript turns them into completed.
    const Case cases[] = {
        {"transcript", false, u"hello"_s, S::transcribing, T::normal, S::completed, true},
        {"no speech", false, u"No speech detected"_s, S::transcribing, T::noSpeech, S::noSpeech, true},
        // The status trims; the stage compares the text as given.
        {"padded no speech", false, u" No speech detected\n"_s, S::transcribing, T::noSpeech, S::completed, true},
        {"english no speech, german interface", true, u"No speech detected"_s, S::waitingForModel, T::noSpeech,
         S::completed, true},
        {"german no speech", true, u"Keine Sprache erkannt"_s, S::transcribing, T::noSpeech, S::noSpeech, true},
        {"after a failed import", false, u"hello"_s, S::failed, T::normal, S::completed, true},
        {"after an interrupted import", false, u"hello"_s, S::recoverableInterrupted, T::normal, S::completed, true},
        {"already completed", false, u"No speech detected"_s, S::completed, T::noSpeech, S::completed, false},
        {"already no speech", false, u"hello"_s, S::noSpeech, T::normal, S::noSpeech, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TranscriptionStatusRules rules = makeStatusRules(c.german ? germanTexts() : StatusTexts::english());
        const MessageCommit localized(clock, rules, {});
        auto note = makeNote(MessageSourceType::imported);
        // Keeps a copy from before the commit, so that the final cases can be compared as a whole
        // and the others field by field.
        const AudioImportTransactionReceipt before = transactionAt(c.stageBefore);
        note->setAudioImportTransaction(before);

        localized.applyTranscriptionResult(*note, c.text, std::nullopt, std::nullopt);

        EXPECT_EQ(note->transcriptionStatus(), c.status);
        EXPECT_TRUE(note->transcriptionStatusIsAuthoritative());
        ASSERT_TRUE(note->audioImportTransaction());
        const AudioImportTransactionReceipt& after = *note->audioImportTransaction();
        EXPECT_EQ(after.stage, c.stageAfter);
        if (c.transactionChanged) {
            // A stage change raises the revision once, here from 7 to 8, and stamps both times
            // with the clock's present value. The old failure is cleared, but the transaction
            // keeps its identity.
            EXPECT_EQ(after.revision, before.revision + 1);
            EXPECT_EQ(after.stageStartedAt, clock.nowSeconds());
            EXPECT_EQ(after.lastHeartbeatAt, clock.nowSeconds());
            EXPECT_EQ(after.failureReason, std::nullopt);
            EXPECT_EQ(after.errorDescription, std::nullopt);
            EXPECT_EQ(after.transactionID, before.transactionID);
        } else {
            // Comparing the whole receipt also catches a changed revision or heartbeat, which a
            // check of the stage alone would miss.
            EXPECT_EQ(after, before);
        }
    }
}

// A commit updates an import transaction but must not create one, or a plain recording would look
// like an import.
TEST_F(MessageCommitTest, aNoteWithoutImportGetsNoTransaction) {
    auto note = makeNote();
    commit.applyTranscriptionResult(*note, u"hello"_s, std::nullopt, std::nullopt);
    EXPECT_EQ(note->audioImportTransaction(), std::nullopt);
}

TEST_F(MessageCommitTest, secondCommitRaisesGenerationAndLeavesCompletedImportAlone) {
    auto note = makeNote(MessageSourceType::imported);
    note->setAudioImportTransaction(transactionAt(AudioImportStage::transcribing));
    commit.applyTranscriptionResult(*note, u"hello"_s, std::nullopt, std::nullopt);
    const AudioImportTransactionReceipt afterFirst = *note->audioImportTransaction();
    // Moves the time on so that a second stamping of the finished import would make the receipts
    // differ.
    clock.advance(5.0);

    commit.applyTranscriptionResult(*note, u"hello"_s, std::nullopt, std::nullopt);

    // The same text committed twice still counts as two commits, starting from 0.
    EXPECT_EQ(note->transcriptionCommitGeneration(), 2u);
    EXPECT_EQ(note->audioImportTransaction(), afterFirst);
}

// The counter is unsigned, so adding one to its largest value gives 0. A later commit can
// therefore carry the smaller number.
TEST_F(MessageCommitTest, commitGenerationWraps) {
    auto note = makeNote();
    note->setTranscriptionCommitGeneration(std::numeric_limits<quint64>::max());
    commit.applyTranscriptionResult(*note, u"hello"_s, std::nullopt, std::nullopt);
    EXPECT_EQ(note->transcriptionCommitGeneration(), 0u);
}

// The shown text is "Error: " followed by the detail or, where none can be used, by the
// interface's general failure text. The prefix stays English even with German texts.
TEST_F(MessageCommitTest, failureStoresTheErrorTextAndClearsTheTranscript) {
    struct Case {
        const char* name;
        bool german;
        std::optional<QString> detail;
        QString text;
        std::optional<QString> storedDetail;
    };
    const Case cases[] = {
        {"detail", false, u"Model crashed"_s, u"Error: Model crashed"_s, u"Model crashed"_s},
        {"no detail", false, std::nullopt, u"Error: Transcription failed"_s, std::nullopt},
        {"no detail, german interface", true, std::nullopt, u"Error: Transkription fehlgeschlagen"_s, std::nullopt},
        // A detail that names a file or the user is never stored or shown.
        {"detail with a path", false, u"cannot open /home/tester/a.m4a"_s, u"Error: Transcription failed"_s,
         std::nullopt},
        {"detail with the login name", false, u"user tester denied"_s, u"Error: Transcription failed"_s,
         std::nullopt},
        {"overlong detail", false, QString(301, u'x'), u"Error: Transcription failed"_s, std::nullopt},
        {"blank detail", false, u"  "_s, u"Error: Transcription failed"_s, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TranscriptionStatusRules rules = makeStatusRules(c.german ? germanTexts() : StatusTexts::english());
        const MessageCommit localized(clock, rules, {});
        auto note = makeNote();
        // A successful commit comes first, so that timed text, edited text and a receipt exist for
        // the failure to clear.
        localized.applyTranscriptionResult(*note, u"wrld"_s, u"[00:00.000 --> 00:01.000] wrld"_s, QList{kWorldRule});
        note->setHasSubtitleEditorEdits(true);
        note->setTransientRetryNotice(u"retrying"_s);
        // Taken after the successful commit, so the last check covers the failure alone: it
        // replaces the text without counting as a new transcript.
        const quint64 generation = note->transcriptionCommitGeneration();

        localized.applyTranscriptionFailure(*note, c.detail);

        EXPECT_EQ(note->text(), c.text);
        // The raw text is overwritten too, so the earlier transcript cannot be recovered from the
        // note after a failure.
        EXPECT_EQ(note->rawText(), c.text);
        EXPECT_EQ(note->transcriptionFailureDetail(), c.storedDetail);
        EXPECT_EQ(note->transcriptionStatus(), MessageTranscriptionStatus::failed);
        EXPECT_TRUE(note->transcriptionStatusIsAuthoritative());
        EXPECT_EQ(note->timestampedText(), std::nullopt);
        EXPECT_EQ(note->rawTimestampedText(), std::nullopt);
        EXPECT_EQ(note->editedText(), std::nullopt);
        EXPECT_EQ(note->transcriptReplacementReceipt(), std::nullopt);
        EXPECT_FALSE(note->hasSubtitleEditorEdits());
        EXPECT_EQ(note->transientRetryNotice(), std::nullopt);
        EXPECT_EQ(note->transcriptionCommitGeneration(), generation);
    }
}

} // namespace
