/*
 * Drives SubtitleTranslationExportRun from begin to its outcome over a fake translation service
 * and a temporary folder. A run asks for the pair's availability, opens a session, prepares it
 * when the pair isn't installed, translates the cues and then writes the file. The tests stop it
 * at these points by holding the status answer or the batch, or by scripting an error, and then
 * look at the recorded outcomes, the file and the log. Scripts and holds must be set before start,
 * which begins the run at once. Held steps go on after their gate is released and the event loop
 * turns.
 */
#include "export/SubtitleTranslationExportRun.h"

#include "TranslatedExportFakes.h"
#include "core/LinuxFileOps.h"
#include "export/SubtitleCueTranslationError.h"
#include "fakes/core/FaultInjectingFileOps.h"
#include "fakes/translation/FakeTranslationFramework.h"
#include "support/LogCapture.h"
#include "support/PrintTo.h"
#include "support/SpinUntil.h"
#include "support/TempDir.h"

#include "core/DurableWriteError.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <cerrno>

using namespace Qt::Literals::StringLiterals;

namespace {

using Outcome = SubtitleTranslationExportRun::Outcome;

// One run over the fake service, its outcomes recorded.
struct RunFixture {
    // Declared first because path is initialised from it, and members are initialised in the order
    // of declaration.
    TempDir folder;
    FakeTranslationFramework translation;
    LinuxFileOps realFiles;
    QString path = folder.path() + u"/Talk.de.srt"_s;
    // A list and not a single value, so that a run reporting its end twice is noticed.
    QList<Outcome> outcomes;
    // The run and the task come last and are therefore destroyed first, while the service and the
    // outcome list they refer to still exist.
    std::unique_ptr<SubtitleTranslationExportRun> run;
    std::unique_ptr<SubtitleTranslationSessionTask> task;

    // Replaces any earlier run of the fixture. A null files means the real file operations; a test
    // passes its own to make a write fail.
    void start(SubtitleExportDocument document, FileOps* files = nullptr, const QString& target = u"de"_s) {
        run = std::make_unique<SubtitleTranslationExportRun>(std::move(document), target, path, translation,
                                                             files ? *files : realFiles,
                                                             translatedExportFailureDescriber());
        // Set before begin, so an outcome reported straight away is recorded as well. The callback
        // holds this, so the fixture must stay where it is while the run lives.
        run->onFinish = [this](const Outcome& outcome) { outcomes.append(outcome); };
        // Ties the run to the service's sessions and has to exist before begin.
        task = std::make_unique<SubtitleTranslationSessionTask>(*run, translation);
        run->begin();
    }
};

TEST(SubtitleTranslationExportRun, savesTheTranslatedSubtitlesOnlyOnceEveryCueIsTranslated) {
    RunFixture fixture;
    LogCapture log;
    // Stops the run between opening its session and getting the translations, the moment at which
    // a file written too early would show.
    fixture.translation.sessionScript.holdBatches = true;
    fixture.start(translatedExportDocument(3));
    // Until a session exists back() must not be called, hence the test for an empty list first.
    // One waiting batch means the run has asked for its translations.
    ASSERT_TRUE(spinUntil([&] {
        return !fixture.translation.sessions().isEmpty()
            && fixture.translation.sessions().back()->batchGate.waiting() == 1;
    }));
    EXPECT_FALSE(QFile::exists(fixture.path));
    // The total is already known while no answer has come, so progress reads zero of the three
    // cues.
    EXPECT_EQ(fixture.run->progressText(), u"0 / 3"_s);
    fixture.translation.sessions().back()->batchGate.release();
    ASSERT_TRUE(spinUntil([&] { return !fixture.outcomes.isEmpty(); }));

    EXPECT_EQ(fixture.outcomes, QList<Outcome>{Outcome::saved()});
    const QString written = readTextFile(fixture.path);
    // The fake marks its answers with "[de]", so the prefix shows that the translated text was
    // written. The cue keeps its time of 0 to 1.5 seconds, and its text is wrapped over two lines.
    EXPECT_TRUE(written.startsWith(u"1\n00:00:00,000 --> 00:00:01,500\n[de] This is the sentence number\n"
                                   u"1 of a talk about the weather.\n\n2\n"_s))
        << written.toStdString();
    EXPECT_EQ(log.count(u"[SubtitleTranslation] saved target=de cues=3"_s), 1);
    // The detected English pair was asked, not the text.
    EXPECT_EQ(fixture.translation.pairStatusCalls, (QList<std::pair<QString, QString>>{{u"en"_s, u"de"_s}}));
    // The session must get the detected language too; asking for the pair's status with it is not
    // enough.
    EXPECT_EQ(fixture.translation.sessions().back()->sourceCode, std::optional<QString>(u"en"_s));
}

// Supported but not installed: the pair's translator is readied first.
TEST(SubtitleTranslationExportRun, preparesTheSessionOnlyWhenThePairIsNotInstalled) {
    // Joins the status the service answers with what must follow from it: whether the run reports
    // a needed asset and how often the session is prepared.
    struct Case {
        LanguageAvailabilityStatus status;
        bool needsAsset;
        int prepareCalls;
    };
    const Case cases[] = {
        {LanguageAvailabilityStatus::installed, false, 0},
        {LanguageAvailabilityStatus::supported, true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.status));
        RunFixture fixture;
        fixture.translation.setStatus(u"en"_s, u"de"_s, c.status);
        fixture.start(translatedExportDocument(2));
        // Nothing is held here, so the run goes through to its end by itself. needsAsset is read
        // after that and must still tell what the run found.
        ASSERT_TRUE(spinUntil([&] { return !fixture.outcomes.isEmpty(); }));
        EXPECT_EQ(fixture.run->needsAsset(), c.needsAsset);
        ASSERT_EQ(fixture.translation.sessions().size(), 1);
        EXPECT_EQ(fixture.translation.sessions().back()->prepareCalls, c.prepareCalls);
        EXPECT_EQ(fixture.outcomes, QList<Outcome>{Outcome::saved()});
    }
}

// Every way a run can fail before it writes: its message, and no file.
TEST(SubtitleTranslationExportRun, failsWithTheMessageOfItsCauseAndWritesNothing) {
    const QString generic = kSubtitleTranslationFailedText.text();
    const QString unsupported = translationFailureKindMessage(TranslationFailureKind::unsupportedPair);
    const QString assetMissing = translationFailureKindMessage(TranslationFailureKind::assetNotInstalled);
    const QString sourceLanguage = translationFailureKindMessage(TranslationFailureKind::sourceLanguageDetection);
    // The script sets up the fake before the run starts; document is what gets exported, and
    // message is the full text that the failed outcome must carry.
    struct Case {
        const char* name;
        std::function<void(FakeTranslationFramework&)> script;
        SubtitleExportDocument document;
        QString message;
    };
    // Digits only: no language is detected, so the text itself is judged.
    SubtitleExportDocument undetected = translatedExportDocument(0);
    // A single cue from 0 to 1 second. The base document was made with no cues, so these digits
    // are all the text that language detection has.
    undetected.cues.append({0, 1, std::nullopt, {u"123 456"_s}, QString(), u"123 456"_s});
    undetected.hadSourcePieces = true;
    // A speaker WebVTT document without pieces renders nothing.
    SubtitleExportDocument rendersEmpty = translatedExportDocument(1);
    // The document still has a cue to translate, so the run gets past the translation and fails
    // when the rendered result turns out empty.
    rendersEmpty.style = SubtitleExportDocument::Style::speakerVTT;
    rendersEmpty.hadSourcePieces = false;
    const Case cases[] = {
        {"unsupported pair",
         [](FakeTranslationFramework& t) { t.setStatus(u"en"_s, u"de"_s, LanguageAvailabilityStatus::unsupported); },
         translatedExportDocument(), unsupported},
        {"check fails without a source",
         [](FakeTranslationFramework& t) {
             // The error is registered under the text itself and not under a language code, as the
             // run has no detected source to ask with.
             t.setStatusError(u"123 456"_s, u"de"_s, TranslationErrorCode::unableToIdentifyLanguage);
         },
         undetected, sourceLanguage},
        {"preparation fails unclassified",
         [](FakeTranslationFramework& t) {
             t.setStatus(u"en"_s, u"de"_s, LanguageAvailabilityStatus::supported);
             // An internal error says nothing about its cause. Because it comes while the
             // translator is being prepared, the run reports the missing asset and not the generic
             // failure.
             t.sessionScript.prepareError = TranslationErrorCode::internalError;
         },
         translatedExportDocument(), assetMissing},
        {"batch fails",
         [](FakeTranslationFramework& t) {
             // The return type is written out because a lambda whose body only throws would
             // otherwise be deduced to return void.
             t.sessionScript.answer = [](const QList<TranslationRequest>&) -> QList<TranslationResponse> {
                 throw TranslationError(TranslationErrorCode::internalError, u"translator died"_s);
             };
         },
         translatedExportDocument(), generic},
        {"answers missing",
         [](FakeTranslationFramework& t) {
             // An answer list shorter than the request is a failure of the whole run, so no file
             // with untranslated cues is written.
             t.sessionScript.answer = [](const QList<TranslationRequest>&) { return QList<TranslationResponse>{}; };
         },
         translatedExportDocument(), generic},
        {"rendered translation empty", [](FakeTranslationFramework&) {}, rendersEmpty, generic},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RunFixture fixture;
        c.script(fixture.translation);
        fixture.start(c.document);
        ASSERT_TRUE(spinUntil([&] { return !fixture.outcomes.isEmpty(); }));
        EXPECT_EQ(fixture.outcomes, QList<Outcome>{Outcome::failed(c.message)});
        EXPECT_FALSE(QFile::exists(fixture.path));
        // A failed run must have let go of its session, also in the rows that fail after one was
        // opened.
        EXPECT_FALSE(fixture.run->hasSession());
    }
}

// The first end wins: whatever is called or arrives after it must add no outcome, no log line and
// no file.
TEST(SubtitleTranslationExportRun, cancelDuringTranslationEndsOnceAndALateResultWritesNothing) {
    RunFixture fixture;
    LogCapture log;
    fixture.translation.sessionScript.holdBatches = true;
    fixture.start(translatedExportDocument(4));
    ASSERT_TRUE(spinUntil([&] {
        return !fixture.translation.sessions().isEmpty()
            && fixture.translation.sessions().back()->batchGate.waiting() == 1;
    }));
    fixture.run->cancel();
    // The second cancel and the late finish meet a run that has already ended. The outcome list
    // must hold the one cancellation, and the session must have been cancelled once and not twice.
    fixture.run->cancel();
    fixture.run->finish(Outcome::failed(u"late"_s));
    EXPECT_EQ(fixture.outcomes, QList<Outcome>{Outcome::cancelled()});
    EXPECT_EQ(fixture.translation.sessions().back()->cancelCount, 1);
    // The held batch ends (the fake refuses a cancelled session's batch);
    // whatever it brings changes nothing.
    fixture.translation.sessions().back()->batchGate.releaseAll();
    // Lets the released batch resume. Without it the checks below would run before the late result
    // had a chance to do harm.
    QCoreApplication::processEvents();
    EXPECT_EQ(fixture.outcomes.size(), 1);
    EXPECT_FALSE(QFile::exists(fixture.path));
    // Counts the lines by their prefix, so a second line with any other outcome would be noticed;
    // the next check fixes the wording of the one allowed.
    EXPECT_EQ(log.countStartingWith(u"[SubtitleTranslation] "_s), 1);
    EXPECT_EQ(log.count(u"[SubtitleTranslation] cancelled target=de cues=4"_s), 1);
}

TEST(SubtitleTranslationExportRun, logsTheCancelledExportToJapaneseOf412Cues) {
    RunFixture fixture;
    LogCapture log;
    // Keeps the run waiting for the availability answer, so it is cancelled before it has a
    // session.
    fixture.translation.holdStatus = true;
    fixture.start(translatedExportDocument(412), nullptr, u"ja"_s);
    fixture.run->cancel();
    // Compares the complete captured log, so the cancelled line must be the only one. The count is
    // that of the document's cues, although none was translated.
    EXPECT_EQ(log.lines(), QStringList{u"[SubtitleTranslation] cancelled target=ja cues=412"_s});
    // The availability answer that comes after the end is ignored.
    fixture.translation.statusGate.releaseAll();
    QCoreApplication::processEvents();
    // No configuration means that the late answer didn't move the run on to a session, which the
    // empty session list confirms.
    EXPECT_FALSE(fixture.run->configuration());
    EXPECT_TRUE(fixture.translation.sessions().isEmpty());
}

TEST(SubtitleTranslationExportRun, writesTheFailureAsAQuotedEscapedLiteral) {
    EXPECT_EQ(SubtitleTranslationExportRun::outcomeLogText(Outcome::saved()), u"saved"_s);
    EXPECT_EQ(SubtitleTranslationExportRun::outcomeLogText(Outcome::cancelled()), u"cancelled"_s);
    EXPECT_EQ(SubtitleTranslationExportRun::outcomeLogText(Outcome::failed(u"say \"hi\"\\ now\nnext\t\u0001"_s)),
              u"failed(\"say \\\"hi\\\"\\\\ now\\nnext\\t\\u{1}\")"_s);
}

// A folder that cannot be written: the save failure's text with the
// system's description, and the folder holds no leftover.
TEST(SubtitleTranslationExportRun, aFailedWriteEndsWithTheSaveFailureText) {
    // Pairs an error number with the file operation that reports it, so that the write fails at
    // different stages: on opening, while writing and on syncing to disk.
    struct Case {
        int errorNumber;
        FileOps::Op op;
    };
    const Case cases[] = {{EACCES, FileOps::Op::open}, {ENOSPC, FileOps::Op::write}, {EROFS, FileOps::Op::open},
                          {EIO, FileOps::Op::fsync}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.errorNumber);
        RunFixture fixture;
        FaultInjectingFileOps files;
        // Armed before the start, since the run may reach the file operations as soon as the event
        // loop turns.
        files.failNext(c.op, c.errorNumber);
        fixture.start(translatedExportDocument(2), &files);
        ASSERT_TRUE(spinUntil([&] { return !fixture.outcomes.isEmpty(); }));
        // The expected text uses the write kind in all rows, also where open or fsync failed: the
        // user reads the same sort of message, and the error number makes the difference.
        const QString description = DurableWriteError(DurableWriteError::Kind::write, c.errorNumber,
                                                      fixture.path).userText();
        EXPECT_EQ(fixture.outcomes, QList<Outcome>{Outcome::failed(kSubtitleSaveFailedText.text().arg(description))});
        EXPECT_TRUE(QDir(fixture.folder.path()).isEmpty());
    }
}

// Calls failureMessage directly on a run that was never begun, so the mapping from error to text
// is tested without any session or file.
TEST(SubtitleTranslationExportRun, failureMessageFollowsTheErrorAndTheInstallation) {
    RunFixture fixture;
    fixture.run = std::make_unique<SubtitleTranslationExportRun>(translatedExportDocument(), u"de"_s, fixture.path,
                                                                 fixture.translation, fixture.realFiles,
                                                                 translatedExportFailureDescriber());
    const QString generic = kSubtitleTranslationFailedText.text();
    struct Case {
        const char* name;
        // An exception_ptr keeps the error's real type. Storing the errors by value as
        // std::exception would cut them down to the base class, and the types could no longer be
        // told apart.
        std::exception_ptr error;
        // Whether the error came while the translator was being installed. It decides the internal
        // error: true gives the missing asset message, false the generic one. The "incomplete" row
        // shows that an export error stays generic even with true.
        bool installing;
        QString message;
    };
    const Case cases[] = {
        {"write failed", std::make_exception_ptr(SubtitleTranslationExportError::writeFailed(u"Disk full."_s)), false,
         kSubtitleSaveFailedText.text().arg(u"Disk full."_s)},
        {"cancelled", std::make_exception_ptr(SubtitleTranslationExportError::cancelled()), false, generic},
        {"incomplete", std::make_exception_ptr(SubtitleTranslationExportError::incompleteResult()), true, generic},
        {"nothing", std::make_exception_ptr(SubtitleTranslationExportError::nothingToTranslate()), false, generic},
        {"unsupported pair",
         std::make_exception_ptr(TranslationError(TranslationErrorCode::unsupportedLanguagePairing, u"x"_s)), false,
         translationFailureKindMessage(TranslationFailureKind::unsupportedPair)},
        {"not installed", std::make_exception_ptr(TranslationError(TranslationErrorCode::notInstalled, u"x"_s)),
         false, translationFailureKindMessage(TranslationFailureKind::assetNotInstalled)},
        {"internal while installing",
         std::make_exception_ptr(TranslationError(TranslationErrorCode::internalError, u"x"_s)), true,
         translationFailureKindMessage(TranslationFailureKind::assetNotInstalled)},
        {"internal", std::make_exception_ptr(TranslationError(TranslationErrorCode::internalError, u"x"_s)), false,
         generic},
        {"other error", std::make_exception_ptr(std::runtime_error("boom")), false, generic},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Rethrowing and catching by reference hands failureMessage the original object, from
        // which it can still find the derived type.
        try {
            std::rethrow_exception(c.error);
        } catch (const std::exception& error) {
            EXPECT_EQ(fixture.run->failureMessage(error, c.installing), c.message);
        }
    }
}

TEST(SubtitleTranslationExportRun, progressTextIsABlankUntilTheTranslatorReports) {
    RunFixture fixture;
    // Holds the availability answer, so the run stays in the stage before the translation while
    // its text is read.
    fixture.translation.holdStatus = true;
    fixture.start(translatedExportDocument(2));
    // One space and not an empty string.
    EXPECT_EQ(fixture.run->progressText(), u" "_s);
    // Sets the phase by hand. The numbers don't fit the two cues of the document, which shows that
    // the text comes from the phase and not from the cue list.
    fixture.run->setTranslatingPhase(40, 412);
    EXPECT_EQ(fixture.run->progressText(), u"40 / 412"_s);
    // The extra parentheses are needed because the macro would otherwise split its arguments at
    // the commas inside the braces.
    EXPECT_EQ(fixture.run->phase(), (SubtitleTranslationExportRun::Phase{
                                        SubtitleTranslationExportRun::Phase::Kind::translating, 40, 412}));
    // Ends the run before the gate opens, so the released answer finds it already cancelled and
    // must leave the configuration unset.
    fixture.run->cancel();
    // The held answer resumes from the event loop, while the service lives.
    fixture.translation.statusGate.releaseAll();
    QCoreApplication::sendPostedEvents();
    EXPECT_FALSE(fixture.run->configuration());
}

} // namespace
