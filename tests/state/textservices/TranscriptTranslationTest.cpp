#include "state/textservices/TranscriptTranslation.h"

#include "library/record/Message.h"
#include "state/MessageBubbleObservedState.h"
#include "state/TranslationFailureText.h"
#include "state/VirevidState.h"
#include "state/VirevidStateRecords.h"
#include "state/dispatch/DispatchState.h"
#include "state/textservices/TranslationConfiguration.h"
#include "state/textservices/TranslationSessionTask.h"

#include "TranslationScene.h"
#include "core/CancelledError.h"
#include "state/StateHarness.h"
#include "support/LogCapture.h"
#include "support/PrintTo.h"
#include "support/RunTask.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

#include <functional>
#include <utility>

using namespace Qt::Literals::StringLiterals;

using namespace translation_scene;

// Installed pair: the availability check sets the configuration, the task
// hands its session to the run, and the three paragraphs come back as one
// batch with the identifiers 0, 1 and 2, stored as a JSON array.
TEST(TranscriptTranslation, aStartTranslatesTheParagraphsInOneBatchAndStoresThem) {
    TranslationScene scene;
    scene.note().setTranslatedText(kOldTranslation);
    LogCapture log;
    ASSERT_TRUE(scene.start());
    ASSERT_EQ(scene.framework.statusAsks.size(), 1);
    EXPECT_EQ(scene.framework.statusAsks.front(), (QStringList{kThreeParagraphs, u"es"_s}));
    ASSERT_EQ(scene.framework.sessions.size(), 1);
    const auto session = scene.lastSession();
    EXPECT_EQ(session->source, std::nullopt);
    EXPECT_EQ(session->target, u"es"_s);
    EXPECT_EQ(session->prepares, 0);
    ASSERT_EQ(session->batches.size(), 1);
    const QList<TranslationRequest>& batch = session->batches.front();
    ASSERT_EQ(batch.size(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(batch[i].clientIdentifier, QString::number(i));
    EXPECT_EQ(batch[1].sourceText, u"We talk about the plan."_s);
    EXPECT_EQ(storedArray(scene.note()),
              (QStringList{u"es:The meeting starts at noon."_s, u"es:We talk about the plan."_s,
                           u"es:Then we go home."_s}));
    // Compact, in UTF-8: no blank between the elements.
    EXPECT_EQ(scene.note().translatedText(), u"[\"es:The meeting starts at noon.\",\"es:We talk about the plan.\","
                                             u"\"es:Then we go home.\"]"_s);
    EXPECT_EQ(scene.harness.messageIndex.backgroundSaves.size(), 1);
    EXPECT_TRUE(scene.idle());
    EXPECT_EQ(scene.failure(), std::nullopt);
    EXPECT_TRUE(log.linesContainingAny({u"Translation batch"_s}).isEmpty());
    // No target was saved: the one translated to becomes it.
    EXPECT_EQ(scene.state->translationTargetLanguage(), u"es"_s);
}

// The card's menu asks the service about the note's own text, for every
// target, and gets its answer as it stands.
TEST(TranscriptTranslation, theMenusTargetAvailabilityIsTheServicesForTheNotesText) {
    TranslationScene scene;
    const auto& ask = scene.state->textServices().translationTargetAvailability;
    ASSERT_TRUE(ask);
    EXPECT_EQ(ask(scene.note()), std::nullopt);
    scene.framework.targets = QHash<QString, TranslationTargetAvailability>{
        {u"es"_s, {LanguageAvailabilityStatus::installed, {}}}};
    EXPECT_EQ(ask(scene.note()), scene.framework.targets);
    EXPECT_EQ(scene.framework.targetAsks, (QStringList{kThreeParagraphs, kThreeParagraphs}));
}

TEST(TranscriptTranslation, aStartIsRefusedWithoutATargetANoteOrACommittedTranscript) {
    struct Case {
        const char* name;
        std::function<void(TranslationScene&)> arrange;
        std::optional<QString> target;
    };
    const Case cases[] = {
        {"empty target", [](TranslationScene&) {}, u""_s},
        {"no target and none saved", [](TranslationScene&) {}, std::nullopt},
        {"in the Recycle Bin", [](TranslationScene& s) { s.note().setIsDeleted(true); }, u"es"_s},
        {"no speech",
         [](TranslationScene& s) { s.note().setTranscriptionStatus(MessageTranscriptionStatus::noSpeech); }, u"es"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TranslationScene scene;
        scene.note().setTranslatedText(kOldTranslation);
        c.arrange(scene);
        EXPECT_FALSE(scene.start(c.target));
        EXPECT_TRUE(scene.idle());
        EXPECT_TRUE(scene.framework.statusAsks.isEmpty());
        EXPECT_FALSE(scene.state->translationConfiguration().isValid());
        EXPECT_EQ(scene.note().translatedText(), kOldTranslation);
    }
}

// A newer start supersedes the attempt under way: the older note keeps its
// translation, the pending note is the newer one, and the older attempt's
// time-out never fires.
TEST(TranscriptTranslation, aNewerStartSupersedesTheOneUnderWay) {
    TranslationScene scene({translationNote(), translationNote(u"Second note.\n\nIts other paragraph."_s)});
    scene.note(0).setTranslatedText(kOldTranslation);
    // A's batch never returns before B starts.
    bool startedB = false;
    scene.framework.sessionScript.whileTranslating = [&](int) {
        if (!startedB) {
            startedB = true;
            scene.framework.sessionScript.whileTranslating = {};
            EXPECT_TRUE(scene.start(u"es"_s, 1));
        }
    };
    LogCapture log;
    ASSERT_TRUE(scene.start(u"es"_s, 0));
    EXPECT_TRUE(startedB);
    EXPECT_EQ(scene.note(0).translatedText(), kOldTranslation);
    EXPECT_EQ(storedArray(scene.note(1)), (QStringList{u"es:Second note."_s, u"es:Its other paragraph."_s}));
    EXPECT_TRUE(scene.idle());
    scene.passAwake(3'600);
    EXPECT_EQ(scene.failure(0), std::nullopt);
    EXPECT_EQ(scene.failure(1), std::nullopt);
    EXPECT_TRUE(log.linesContainingAny({u"Translation timeout"_s}).isEmpty());
    // The older session's batch was stopped with its translator.
    ASSERT_EQ(scene.framework.sessions.size(), 2);
    EXPECT_EQ(scene.framework.sessions.front()->cancels, 1);
}

TEST(TranscriptTranslation, whileTheCheckRunsTheAttemptStaysPendingUntilTheSessionComes) {
    TranslationScene scene({translationNote(), translationNote()});
    scene.framework.whileChecking = [&] {
        EXPECT_TRUE(scene.state->isTranslating());
        EXPECT_EQ(scene.state->pendingTranslationMessageId(), scene.note(0).id());
        // Every note's Translate item is disabled meanwhile.
        const TranslateMenuState other = scene.slice().translateMenuState(scene.note(1), true);
        EXPECT_TRUE(other.showsTranslate);
        EXPECT_FALSE(other.isEnabled);
        const MessageBubbleObservedState observed = scene.state->bubbleObservedState(scene.note(0), true, u""_s);
        EXPECT_TRUE(observed.isTranslating);
        EXPECT_TRUE(observed.isTranslationTarget);
        EXPECT_FALSE(scene.state->bubbleObservedState(scene.note(1), true, u""_s).isTranslationTarget);
    };
    ASSERT_TRUE(scene.start());
    EXPECT_TRUE(scene.idle());
    EXPECT_TRUE(scene.slice().translateMenuState(scene.note(1), true).isEnabled);
}

// Edits and target changes before the session, or while a batch runs, make
// the translation stale: it finishes without a failure and the note keeps
// what it had.
TEST(TranscriptTranslation, aStaleTextOrTargetEndsTheAttemptSilently) {
    struct Case {
        const char* name;
        bool duringBatch;
        std::function<void(TranslationScene&)> change;
    };
    const Case cases[] = {
        {"edit while checking", false, [](TranslationScene& s) { s.note().setText(u"Edited."_s); }},
        {"target while checking", false, [](TranslationScene& s) { s.state->setTranslationTargetLanguage(u"fr"_s); }},
        {"edit during the batch", true, [](TranslationScene& s) { s.note().setText(u"Edited."_s); }},
        {"target during the batch", true, [](TranslationScene& s) { s.state->setTranslationTargetLanguage(u"de"_s); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TranslationScene scene;
        scene.note().setTranslatedText(kOldTranslation);
        if (c.duringBatch)
            scene.framework.sessionScript.whileTranslating = [&](int) { c.change(scene); };
        else
            scene.framework.whileChecking = [&] { c.change(scene); };
        ASSERT_TRUE(scene.start());
        EXPECT_TRUE(scene.idle());
        EXPECT_EQ(scene.note().translatedText(), kOldTranslation);
        EXPECT_EQ(scene.failure(), std::nullopt);
        EXPECT_TRUE(scene.state->translationFailures().isEmpty());
        EXPECT_EQ(scene.framework.sessions.size(), c.duringBatch ? 1 : 0);
        EXPECT_TRUE(scene.harness.messageIndex.backgroundSaves.isEmpty());
    }
}

// Every failure gives the note its earlier translation back, shows the
// kind's text for the note and stores nothing.
TEST(TranscriptTranslation, failuresRestoreThePreviousTranslationAndAreRemembered) {
    struct Case {
        const char* name;
        std::function<void(TranslationScene&)> arrange;
        TranslationFailureKind kind;
        QString logLine;
    };
    const Case cases[] = {
        {"unsupported pair",
         [](TranslationScene& s) { s.framework.availability = LanguageAvailabilityStatus::unsupported; },
         TranslationFailureKind::unsupportedPair, {}},
        {"language not identified",
         [](TranslationScene& s) { s.framework.availabilityError = TranslationErrorCode::unableToIdentifyLanguage; },
         TranslationFailureKind::sourceLanguageDetection, {}},
        {"package missing at preparation",
         [](TranslationScene& s) {
             s.framework.availability = LanguageAvailabilityStatus::supported;
             s.framework.sessionScript.prepareError = TranslationErrorCode::notInstalled;
         },
         TranslationFailureKind::assetNotInstalled, {}},
        {"translator failed at preparation",
         [](TranslationScene& s) {
             s.framework.availability = LanguageAvailabilityStatus::supported;
             s.framework.sessionScript.prepareError = TranslationErrorCode::internalError;
         },
         TranslationFailureKind::assetNotInstalled, {}},
        {"batch failed",
         [](TranslationScene& s) { s.framework.sessionScript.batchError = TranslationErrorCode::internalError; },
         TranslationFailureKind::framework, u"Translation error: "_s},
        {"batch refused the pair",
         [](TranslationScene& s) {
             s.framework.sessionScript.batchError = TranslationErrorCode::unsupportedLanguagePairing;
         },
         TranslationFailureKind::unsupportedPair, u"Translation error: "_s},
        {"a paragraph unanswered",
         [](TranslationScene& s) {
             s.framework.sessionScript.answer = [](const QList<TranslationRequest>& requests) {
                 QList<TranslationResponse> responses = ScriptedTranslationSession::echoed(requests);
                 responses.removeAt(1);
                 return responses;
             };
         },
         TranslationFailureKind::framework, {}},
        {"a paragraph answered blank",
         [](TranslationScene& s) {
             s.framework.sessionScript.answer = [](const QList<TranslationRequest>& requests) {
                 QList<TranslationResponse> responses = ScriptedTranslationSession::echoed(requests);
                 responses[2].targetText = u" \n "_s;
                 return responses;
             };
         },
         TranslationFailureKind::framework, {}},
        {"the note list not saved", [](TranslationScene& s) { s.harness.messageIndex.backgroundSaveResult = false; },
         TranslationFailureKind::framework, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TranslationScene scene;
        scene.note().setTranslatedText(kOldTranslation);
        c.arrange(scene);
        LogCapture log;
        ASSERT_TRUE(scene.start());
        EXPECT_TRUE(scene.idle());
        EXPECT_EQ(scene.note().translatedText(), kOldTranslation);
        EXPECT_EQ(scene.failure(), c.kind);
        EXPECT_EQ(scene.slice().translationFailureTargetCodes.value(scene.note().id()), u"es"_s);
        const MessageBubbleObservedState observed = scene.state->bubbleObservedState(scene.note(), true, u""_s);
        EXPECT_EQ(observed.translationFailure, c.kind);
        EXPECT_EQ(observed.translationFailureTargetCode, u"es"_s);
        if (!c.logLine.isEmpty()) {
            EXPECT_EQ(log.linesContainingAny({c.logLine}).size(), 1);
        }
        // The save that failed is the only one.
        EXPECT_LE(scene.harness.messageIndex.backgroundSaves.size(), 1);
    }
}

// The attempt ends once the translation's save has answered. A failed save
// takes back this translation and reports it; a text edited meanwhile
// (which clears the translation) keeps what the edit left, and nothing is
// reported. The batches' time-out no longer runs while the save is awaited.
TEST(TranscriptTranslation, theAttemptEndsOnlyOnceItsSaveAnswers) {
    for (const bool editedMeanwhile : {false, true}) {
        SCOPED_TRACE(editedMeanwhile ? "edited meanwhile" : "left alone");
        TranslationScene scene;
        scene.note().setTranslatedText(kOldTranslation);
        scene.harness.messageIndex.backgroundSaveResult.reset();
        ASSERT_TRUE(scene.start());
        ASSERT_EQ(scene.harness.messageIndex.waitingBackgroundSaves(), 1);
        EXPECT_FALSE(scene.idle());
        EXPECT_NE(scene.note().translatedText(), kOldTranslation);
        scene.passAwake(3600);
        EXPECT_FALSE(scene.idle()) << "no time-out fails an attempt whose result is being saved";
        if (editedMeanwhile) {
            scene.note().setText(u"Edited words."_s);
            scene.note().setTranslatedText(std::nullopt);
        }

        ASSERT_TRUE(scene.harness.messageIndex.completeBackgroundSave(false));
        EXPECT_TRUE(scene.idle());
        EXPECT_EQ(scene.note().translatedText(),
                  editedMeanwhile ? std::nullopt : std::optional<QString>(kOldTranslation));
        EXPECT_EQ(scene.failure(), editedMeanwhile ? std::nullopt
                                                   : std::optional<TranslationFailureKind>(
                                                         TranslationFailureKind::framework));
        EXPECT_TRUE(scene.harness.messageIndex.blockingSaves.empty());
    }
}

// Nothing arrives within 30 s of awake time: an hour of suspend does not
// count; the time-out names the missing package when the pair still needed
// one.
TEST(TranscriptTranslation, thePreparationTimeOutCountsOnlyAwakeTime) {
    for (const bool needsPackage : {false, true}) {
        SCOPED_TRACE(needsPackage);
        TranslationScene scene;
        scene.framework.availability =
            needsPackage ? LanguageAvailabilityStatus::supported : LanguageAvailabilityStatus::installed;
        // The translation task never hands out a session.
        scene.framework.whileChecking = [&] {
            QObject::disconnect(scene.state.get(), &VirevidState::translationConfigurationChanged, nullptr, nullptr);
        };
        LogCapture log;
        ASSERT_TRUE(scene.start());
        EXPECT_TRUE(scene.state->isTranslating());
        EXPECT_EQ(scene.slice().activeTranslationAttemptNeedsAsset, needsPackage);
        // Suspended for an hour: the wall clock moves, the awake clock not.
        scene.harness.clock.setNowSeconds(scene.harness.clock.nowSeconds() + 3'600);
        scene.passAwake(29.9);
        EXPECT_TRUE(scene.state->isTranslating());
        scene.passAwake(0.2);
        EXPECT_TRUE(scene.idle());
        EXPECT_EQ(log.linesContainingAny({u"Translation timeout: session was not prepared"_s}).size(), 1);
        EXPECT_EQ(scene.failure(),
                  needsPackage ? TranslationFailureKind::assetNotInstalled : TranslationFailureKind::timedOut);
    }
}

// A run of 45 paragraphs: batches of 20, 20 and 5, three progress lines, a
// time-out of 120 s. At exactly 20 there is one batch and no line.
TEST(TranscriptTranslation, longTextsGoInBatchesOfTwentyWithProgressLines) {
    struct Case {
        int paragraphs;
        QList<qsizetype> batchSizes;
        QStringList lines;
    };
    const Case cases[] = {
        {45, {20, 20, 5}, {u"Translation batch 1/3 done"_s, u"Translation batch 2/3 done"_s,
                           u"Translation batch 3/3 done"_s}},
        {20, {20}, {}},
        {21, {20, 1}, {u"Translation batch 1/2 done"_s, u"Translation batch 2/2 done"_s}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.paragraphs);
        TranslationScene scene({translationNote(paragraphs(c.paragraphs))});
        LogCapture log;
        ASSERT_TRUE(scene.start());
        const auto session = scene.lastSession();
        ASSERT_NE(session, nullptr);
        QList<qsizetype> sizes;
        for (const QList<TranslationRequest>& batch : session->batches)
            sizes.append(batch.size());
        EXPECT_EQ(sizes, c.batchSizes);
        EXPECT_EQ(session->batches.last().last().clientIdentifier, QString::number(c.paragraphs - 1));
        EXPECT_EQ(log.linesContainingAny({u"Translation batch"_s}), c.lines);
        const std::optional<QStringList> stored = storedArray(scene.note());
        ASSERT_TRUE(stored);
        EXPECT_EQ(stored->size(), c.paragraphs);
        EXPECT_EQ(stored->last(), u"es:Paragraph number %1 of the talk."_s.arg(c.paragraphs - 1));
    }
    EXPECT_EQ(transcriptTranslationBatchTimeoutSeconds(45), 120);
    EXPECT_EQ(transcriptTranslationBatchTimeoutSeconds(20), 70);
    EXPECT_EQ(transcriptTranslationBatchTimeoutSeconds(100), 230);
}

// The batch time-out strikes while a batch runs: the batch is cancelled, the
// attempt fails, and the batch's late answer changes nothing.
TEST(TranscriptTranslation, theBatchTimeOutCancelsTheSessionAndFailsTheAttempt) {
    for (const bool downloading : {false, true}) {
        SCOPED_TRACE(downloading);
        TranslationScene scene({translationNote(paragraphs(10))});
        scene.note().setTranslatedText(kOldTranslation);
        LogCapture log;
        if (downloading) {
            scene.framework.availability = LanguageAvailabilityStatus::supported;
            scene.framework.sessionScript.whilePreparing = [&] { scene.passAwake(50); };
        } else {
            scene.framework.sessionScript.whileTranslating = [&](int) {
                scene.passAwake(49.9);
                EXPECT_TRUE(scene.state->isTranslating());
                scene.passAwake(0.1);
            };
        }
        ASSERT_TRUE(scene.start());
        EXPECT_TRUE(scene.idle());
        EXPECT_EQ(log.linesContainingAny({u"Translation timeout after 50s (10 paragraphs)"_s}).size(), 1);
        EXPECT_EQ(scene.lastSession()->cancels, 1);
        EXPECT_EQ(scene.failure(),
                  downloading ? TranslationFailureKind::assetNotInstalled : TranslationFailureKind::timedOut);
        EXPECT_EQ(scene.note().translatedText(), kOldTranslation);
        EXPECT_EQ(scene.lastSession()->batches.size(), downloading ? 0 : 1);
        EXPECT_TRUE(scene.harness.messageIndex.backgroundSaves.isEmpty());
    }
}

// When the sleep keeps ending early, the time-out fires after the 64th
// wake-up, with one line, though less than the time has passed.
TEST(TranscriptTranslation, aTimeOutWhoseSleepKeepsWakingEarlyFiresAfterSixtyFourWakes) {
    TranslationScene scene;
    scene.framework.whileChecking = [&] {
        QObject::disconnect(scene.state.get(), &VirevidState::translationConfigurationChanged, nullptr, nullptr);
    };
    LogCapture log;
    ASSERT_TRUE(scene.start());
    const double awakeAtStart = scene.harness.clock.monotonicSeconds();
    // Each wake: the timer fires while the awake clock has hardly moved.
    for (int wake = 0; wake < 64 && scene.state->isTranslating(); ++wake) {
        const double monotonic = scene.harness.clock.monotonicSeconds();
        scene.harness.clock.advance(30.0);
        scene.harness.clock.setMonotonicSeconds(monotonic + 0.1);
        runPostedSteps();
    }
    EXPECT_LT(scene.harness.clock.monotonicSeconds() - awakeAtStart, 30);
    EXPECT_TRUE(scene.idle());
    EXPECT_EQ(log.linesContainingAny({u"[AwakeTime] gave up after 64 early wakes"_s}).size(), 1);
    EXPECT_EQ(scene.failure(), TranslationFailureKind::timedOut);
}

// Paragraphs are the pieces between two line feeds that are not blank;
// single line feeds stay inside a paragraph, and numbering skips nothing.
TEST(TranscriptTranslation, paragraphsSplitAtBlankLinesAndKeepTheirForm) {
    EXPECT_EQ(transcriptTranslationParagraphs(u"one\ntwo\n\nthree"_s), (QStringList{u"one\ntwo"_s, u"three"_s}));
    EXPECT_EQ(transcriptTranslationParagraphs(u"a\n\n\n\nb"_s), (QStringList{u"a"_s, u"b"_s}));
    EXPECT_EQ(transcriptTranslationParagraphs(u"a\n\n\nb"_s), (QStringList{u"a"_s, u"\nb"_s}));
    EXPECT_EQ(transcriptTranslationParagraphs(u"a\n\n   \n\nb"_s), (QStringList{u"a"_s, u"b"_s}));
    EXPECT_TRUE(transcriptTranslationParagraphs(u" \n\n \t "_s).isEmpty());

    TranslationScene scene({translationNote(u"First.\n\n   \n\nSecond."_s)});
    ASSERT_TRUE(scene.start());
    const QList<TranslationRequest>& batch = scene.lastSession()->batches.front();
    ASSERT_EQ(batch.size(), 2);
    EXPECT_EQ(batch[1].clientIdentifier, u"1"_s);
    EXPECT_EQ(batch[1].sourceText, u"Second."_s);

    // A text without a paragraph never reaches the service's batches.
    TranslationScene blank({translationNote(u" \n\n \n\n "_s)});
    ASSERT_TRUE(blank.start());
    EXPECT_TRUE(blank.idle());
    EXPECT_EQ(blank.failure(), TranslationFailureKind::sourceLanguageDetection);
    ASSERT_EQ(blank.framework.sessions.size(), 1);
    EXPECT_TRUE(blank.lastSession()->batches.isEmpty());
}

// Answers land by identifier: out of order, repeated (the later wins), or
// with identifiers that name no paragraph (ignored).
TEST(TranscriptTranslation, answersLandAtTheParagraphTheirIdentifierNames) {
    TranslationScene scene;
    scene.framework.sessionScript.answer = [](const QList<TranslationRequest>&) {
        return QList<TranslationResponse>{
            {u"2"_s, {}, u"tres"_s},      {u"0"_s, {}, u"uno"_s}, {u"1"_s, {}, u"primero"_s},
            {u"1"_s, {}, u"dos"_s},       {u"7"_s, {}, u"siete"_s}, {u"-1"_s, {}, u"menos"_s},
            {u"x"_s, {}, u"equis"_s},     {std::nullopt, {}, u"nada"_s},
        };
    };
    ASSERT_TRUE(scene.start());
    EXPECT_EQ(storedArray(scene.note()), (QStringList{u"uno"_s, u"dos"_s, u"tres"_s}));
    EXPECT_EQ(scene.note().translatedText(), u"[\"uno\",\"dos\",\"tres\"]"_s);
}

TEST(TranscriptTranslation, encodesOnlyACompleteArrayOfNonBlankTexts) {
    EXPECT_EQ(encodeParagraphArrayJSON({u"a \"q\""_s, u"ü/é"_s}, 2), u"[\"a \\\"q\\\"\",\"ü/é\"]"_s);
    EXPECT_EQ(encodeParagraphArrayJSON({u"a"_s}, 2), std::nullopt);
    EXPECT_EQ(encodeParagraphArrayJSON({}, 0), std::nullopt);
    EXPECT_EQ(encodeParagraphArrayJSON({u"a"_s, u"\t"_s}, 2), std::nullopt);
}

// The Translate action: the saved target whatever the note's language; else
// the first preferred language, unless the note is already in it.
TEST(TranscriptTranslation, translateWithSavedTargetPicksTheTargetOrAsksForOne) {
    struct Case {
        const char* name;
        QString saved;
        QStringList preferred;
        std::optional<QString> noteLanguage;
        TranslationRequestOutcome outcome;
        QString target;
    };
    const Case cases[] = {
        {"saved target", u"de"_s, {u"en-GB"_s}, u"de"_s, TranslationRequestOutcome::started, u"de"_s},
        {"English note, English user", u""_s, {u"en-GB"_s}, u"en"_s, TranslationRequestOutcome::needsTargetChoice, {}},
        {"German note, English user", u""_s, {u"en-GB"_s}, u"de"_s, TranslationRequestOutcome::started, u"en"_s},
        {"language unknown", u""_s, {u"en-GB"_s}, std::nullopt, TranslationRequestOutcome::started, u"en"_s},
        {"no preferred language", u""_s, {}, u"de"_s, TranslationRequestOutcome::needsTargetChoice, {}},
        {"preferred not a target", u""_s, {u"sv"_s, u"en"_s}, u"de"_s, TranslationRequestOutcome::needsTargetChoice,
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TranslationScene scene;
        scene.state->setTranslationTargetLanguage(c.saved);
        scene.slice().translationPreferredLanguages = [&] { return c.preferred; };
        scene.slice().translationNoteLanguage = [&](const Message&) { return c.noteLanguage; };
        // Held at the check, so the attempt's target can be read.
        std::optional<QString> attemptTarget;
        std::optional<QString> savedDuringRun;
        scene.framework.whileChecking = [&] {
            attemptTarget = scene.slice().activeTranslationAttempt->targetLanguageCode;
            savedDuringRun = scene.state->translationTargetLanguage();
        };
        EXPECT_EQ(scene.translation->translateWithSavedTarget(scene.note()), c.outcome);
        if (c.outcome == TranslationRequestOutcome::started) {
            EXPECT_EQ(attemptTarget, c.target);
            EXPECT_EQ(savedDuringRun, c.saved);
            // A target taken from the preferred languages is saved once the
            // translation is stored.
            EXPECT_EQ(scene.state->translationTargetLanguage(), c.target);
            EXPECT_TRUE(storedArray(scene.note()));
        } else {
            EXPECT_TRUE(scene.framework.statusAsks.isEmpty());
        }
    }
}

TEST(TranscriptTranslation, theTwoActionsStartNothingWhileATranslationRuns) {
    TranslationScene scene({translationNote(), translationNote()});
    std::optional<TranslationRequestOutcome> withSaved;
    std::optional<TranslationRequestOutcome> toLanguage;
    std::optional<QString> savedMeanwhile;
    bool asked = false;
    scene.framework.whileChecking = [&] {
        if (std::exchange(asked, true))
            return;
        withSaved = scene.translation->translateWithSavedTarget(scene.note(1));
        toLanguage = scene.translation->translateToLanguage(scene.note(1), u"fr"_s);
        savedMeanwhile = scene.state->translationTargetLanguage();
    };
    ASSERT_TRUE(scene.start(u"es"_s));
    EXPECT_EQ(withSaved, TranslationRequestOutcome::notStarted);
    EXPECT_EQ(toLanguage, TranslationRequestOutcome::notStarted);
    EXPECT_EQ(savedMeanwhile, QString());
    EXPECT_EQ(scene.framework.statusAsks.size(), 1);

    // A chosen language is saved even when the start is refused.
    scene.note(1).setTranscriptionStatus(MessageTranscriptionStatus::noSpeech);
    EXPECT_EQ(scene.translation->translateToLanguage(scene.note(1), u"fr"_s), TranslationRequestOutcome::notStarted);
    EXPECT_EQ(scene.state->translationTargetLanguage(), u"fr"_s);
    EXPECT_EQ(scene.translation->translateToLanguage(scene.note(1), u""_s), TranslationRequestOutcome::notStarted);
    EXPECT_EQ(scene.state->translationTargetLanguage(), u"fr"_s);
    EXPECT_EQ(scene.translation->translateToLanguage(scene.note(0), u"de"_s), TranslationRequestOutcome::started);
    EXPECT_EQ(scene.lastSession()->target, u"de"_s);
}

// The same target again invalidates the configuration, which still brings a
// fresh session; another target makes a new configuration.
TEST(TranscriptTranslation, theSameTargetInvalidatesTheConfigurationAndAnotherMakesANewOne) {
    TranslationScene scene;
    ASSERT_TRUE(scene.start(u"es"_s));
    const auto first = scene.state->translationConfiguration().value<TranslationConfiguration>();
    ASSERT_TRUE(scene.start(u"es"_s));
    const auto second = scene.state->translationConfiguration().value<TranslationConfiguration>();
    EXPECT_EQ(second.targetLanguageCode, u"es"_s);
    EXPECT_GT(second.generation, first.generation);
    EXPECT_EQ(scene.framework.sessions.size(), 2);
    ASSERT_TRUE(scene.start(u"fr"_s));
    const auto third = scene.state->translationConfiguration().value<TranslationConfiguration>();
    EXPECT_EQ(third.targetLanguageCode, u"fr"_s);
    EXPECT_EQ(scene.slice().lastTranslationTargetLang, u"fr"_s);
    EXPECT_EQ(scene.framework.sessions.size(), 3);
    EXPECT_EQ(scene.lastSession()->target, u"fr"_s);
}

// Switching translation off, moving the note to the Recycle Bin or a session
// without an attempt ends the running state.
TEST(TranscriptTranslation, switchingOffTheRecycleBinAndAStraySessionEndTheRunningState) {
    {
        TranslationScene scene;
        scene.state->setTranslationEnabled(true);
        scene.slice().recordTranslationFailure(scene.note().id(), 1, u"es"_s, TranslationFailureKind::timedOut);
        scene.framework.whileChecking = [&] { scene.state->setTranslationEnabled(false); };
        ASSERT_TRUE(scene.start());
        EXPECT_TRUE(scene.idle());
        EXPECT_TRUE(scene.state->translationFailures().isEmpty());
        EXPECT_TRUE(scene.slice().translationFailureSourceHashes.isEmpty());
        EXPECT_FALSE(scene.state->translationConfiguration().isValid());
        EXPECT_TRUE(scene.framework.sessions.isEmpty());
    }
    {
        TranslationScene scene;
        scene.note().setTranslatedText(kOldTranslation);
        scene.framework.sessionScript.whileTranslating = [&](int) {
            scene.note().setIsDeleted(true);
            scene.slice().finishTranslationAttempt(std::nullopt);
        };
        ASSERT_TRUE(scene.start());
        EXPECT_TRUE(scene.idle());
        EXPECT_EQ(scene.note().translatedText(), kOldTranslation);
        EXPECT_EQ(scene.failure(), std::nullopt);
    }
    {
        TranslationScene scene;
        scene.state->setTranslating(true);
        scene.state->setPendingTranslationMessageId(scene.note().id());
        runTask(scene.translation->runTranscriptTranslationSession(
            std::shared_ptr<TranslationSession>(scene.framework.makeSession(std::nullopt, u"es"_s))));
        EXPECT_TRUE(scene.idle());
        EXPECT_TRUE(scene.lastSession()->batches.isEmpty());
    }
}

// A start during a re-transcription clears the note's old translation,
// which then is not given back by a failure.
TEST(TranscriptTranslation, aStartDuringReTranscriptionClearsTheOldTranslation) {
    TranslationScene scene;
    scene.note().setTranslatedText(kOldTranslation);
    scene.state->dispatch().reTranscriptionSnapshots.insert(scene.note().id(), nullptr);
    scene.framework.availability = LanguageAvailabilityStatus::unsupported;
    ASSERT_TRUE(scene.start());
    EXPECT_EQ(scene.note().translatedText(), std::nullopt);
    EXPECT_TRUE(scene.state->dispatch().reTranscriptionTranslationResetIDs.contains(scene.note().id()));
    EXPECT_EQ(scene.failure(), TranslationFailureKind::unsupportedPair);
}

// The failure memory: shown while the text and the saved target are the
// recorded ones, hidden otherwise, shown again when they return.
TEST(TranslationFailureMemory, followsTheTextAndTheSavedTarget) {
    TranslationScene scene;
    scene.framework.availability = LanguageAvailabilityStatus::unsupported;
    scene.state->setTranslationTargetLanguage(u"de"_s);
    ASSERT_TRUE(scene.start(std::nullopt));
    EXPECT_EQ(scene.failure(), TranslationFailureKind::unsupportedPair);
    scene.state->setTranslationTargetLanguage(u"fr"_s);
    EXPECT_EQ(scene.failure(), std::nullopt);
    scene.state->setTranslationTargetLanguage(u"de"_s);
    EXPECT_EQ(scene.failure(), TranslationFailureKind::unsupportedPair);
    // With no saved target the failure shows whatever it was recorded for.
    scene.state->setTranslationTargetLanguage(u""_s);
    EXPECT_EQ(scene.failure(), TranslationFailureKind::unsupportedPair);
    const QString text = scene.note().text();
    scene.note().setText(text + u" More."_s);
    EXPECT_EQ(scene.failure(), std::nullopt);
    scene.note().setText(text);
    EXPECT_EQ(scene.failure(), TranslationFailureKind::unsupportedPair);
    // A new attempt forgets it; a stored translation does too.
    scene.framework.availability = LanguageAvailabilityStatus::installed;
    ASSERT_TRUE(scene.start(u"es"_s));
    EXPECT_EQ(scene.failure(), std::nullopt);
    EXPECT_FALSE(scene.slice().translationFailureTargetCodes.contains(scene.note().id()));
}

TEST(TranslationFailureKind, classifiesTheServicesErrors) {
    struct Case {
        TranslationErrorCode code;
        TranslationFailureKind plain;
        TranslationFailureKind whilePreparing;
    };
    const Case cases[] = {
        {TranslationErrorCode::unableToIdentifyLanguage, TranslationFailureKind::sourceLanguageDetection,
         TranslationFailureKind::sourceLanguageDetection},
        {TranslationErrorCode::nothingToTranslate, TranslationFailureKind::sourceLanguageDetection,
         TranslationFailureKind::sourceLanguageDetection},
        {TranslationErrorCode::unsupportedSourceLanguage, TranslationFailureKind::unsupportedPair,
         TranslationFailureKind::unsupportedPair},
        {TranslationErrorCode::unsupportedTargetLanguage, TranslationFailureKind::unsupportedPair,
         TranslationFailureKind::unsupportedPair},
        {TranslationErrorCode::unsupportedLanguagePairing, TranslationFailureKind::unsupportedPair,
         TranslationFailureKind::unsupportedPair},
        {TranslationErrorCode::notInstalled, TranslationFailureKind::assetNotInstalled,
         TranslationFailureKind::assetNotInstalled},
        {TranslationErrorCode::internalError, TranslationFailureKind::framework,
         TranslationFailureKind::assetNotInstalled},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.code));
        const TranslationError error(c.code, u"test"_s);
        EXPECT_EQ(classifyTranslationFailure(error, false), c.plain);
        EXPECT_EQ(classifyTranslationFailure(error, true), c.whilePreparing);
    }
    EXPECT_EQ(classifyTranslationFailure(CancelledError(), false), TranslationFailureKind::framework);
    EXPECT_EQ(classifyTranslationFailure(CancelledError(), true), TranslationFailureKind::assetNotInstalled);
    // Every kind has its text, with the typographic apostrophe where it has one.
    EXPECT_TRUE(translationFailureKindMessage(TranslationFailureKind::sourceLanguageDetection).contains(u'\u2019'));
    EXPECT_FALSE(translationFailureKindMessage(TranslationFailureKind::assetNotInstalled).contains(u"Apple"_s));
}

TEST(TranslateMenuState, hidesTheItemForNotesWithoutAUsableTranscript) {
    TranslationScene scene;
    scene.state->setTranslationTargetLanguage(u"fr"_s);
    EXPECT_EQ(scene.slice().translateMenuState(scene.note(), true),
              (TranslateMenuState{.showsTranslate = true, .isEnabled = true, .checkedCode = u"fr"_s}));
    EXPECT_EQ(scene.slice().translateMenuState(scene.note(), false), TranslateMenuState{});
    scene.note().setText(u" \n\n\t "_s);
    EXPECT_EQ(scene.slice().translateMenuState(scene.note(), true), TranslateMenuState{});
    scene.note().setText(kThreeParagraphs);
    // Where the machine has no translation service the item is never shown.
    scene.slice().translateWithSavedTarget = {};
    EXPECT_EQ(scene.slice().translateMenuState(scene.note(), true), TranslateMenuState{});
}
