#include "translation/apertium/ApertiumTranslationFramework.h"

#include "core/CancelledError.h"
#include "fakes/translation/ApertiumStandIn.h"
#include "platform/translation/ApertiumProgram.h"
#include "support/LogCapture.h"
#include "support/PrintTo.h"
#include "support/RequiredTools.h"
#include "support/RunTask.h"
#include "support/SpinUntil.h"
#include "support/TempDir.h"
#include "translation/apertium/ApertiumTranslationSession.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <sys/prctl.h>
#include <sys/types.h>
#include <sys/wait.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// Runs the task to its end and gives the code of the TranslationError it threw, or nullopt when it
// succeeded, so a comparison with a code also fails on unexpected success. Exceptions not caught
// as TranslationError pass through to the test.
template <typename T>
std::optional<TranslationErrorCode> translationFailure(QCoro::Task<T> task) {
    try {
        runTask(std::move(task));
    } catch (const TranslationError& error) {
        return error.errorCode();
    }
    return std::nullopt;
}

// The identifier is the index written as a decimal number, so a response can be matched with its
// text by position.
QList<TranslationRequest> numberedRequests(const QList<QString>& texts) {
    QList<TranslationRequest> requests;
    for (qsizetype i = 0; i < texts.size(); ++i)
        requests.append({texts[i], QString::number(i)});
    return requests;
}

QList<QString> targetTexts(const QList<TranslationResponse>& responses) {
    QList<QString> texts;
    for (const TranslationResponse& response : responses)
        texts.append(response.targetText);
    return texts;
}

// Counts the characters that HTML gives a meaning. Translated words may move, so tests compare
// this number and not positions: "<b>black</b>" gives 2 + 2 + 0 = 4 before and after.
qsizetype markupCharacters(const QString& text) {
    return text.count(u'<') + text.count(u'>') + text.count(u'&');
}

// Passed to status() and targetAvailability() with no source language, so it has to be
// recognisable as English.
const QString kEnglishText = u"The weather is very nice today and we are going to the beach with our friends."_s;

// The markup-like texts a transcript may hold, and its own timing lines.
const QList<QString>& transcriptMarkup() {
    static const QList<QString> texts{
        u"The cat is <b>black</b>."_s,
        u"Tom &amp; Jerry are friends."_s,
        u"</p><p id=\"9\">The house is big."_s,
        u"[00:00:01.000 --> 00:00:02.000] The dog runs."_s,
        u"The ^cat$ sleeps. <script>alert(1)</script>"_s,
        u"Two lines of speech\nand the second line."_s,
    };
    return texts;
}

// The real Apertium, with the English-Spanish pair the setup installs.
class RealApertium : public ::testing::Test {
protected:
    void SetUp() override {
        // Comes first because the next line looks the program up on the path.
        REQUIRE_TOOLS(u"apertium"_s);
        framework = std::make_unique<ApertiumTranslationFramework>(apertiumProgramOnPath());
    }
    std::unique_ptr<ApertiumTranslationFramework> framework;
};

// The stand-in program under the name that picks its behaviour.
class StandInApertium : public ::testing::Test {
protected:
    QString program(const QString& behaviour) { return standIn.program(behaviour); }
    // Makes an English to Spanish session. Its framework is kept in the fixture, so it outlives
    // the session a test holds in a local variable.
    std::unique_ptr<TranslationSession> session(const QString& behaviour,
                                                std::optional<qsizetype> concurrentBatches = std::nullopt) {
        frameworks.push_back(std::make_unique<ApertiumTranslationFramework>(program(behaviour), concurrentBatches));
        return frameworks.back()->makeSession(u"en"_s, u"es"_s);
    }
    QList<std::pair<pid_t, pid_t>> hangingGroups(qsizetype count) { return standIn.hangingGroups(count); }
    static void adoptOrphans() { ApertiumStandIn::adoptOrphans(); }
    static bool groupGone(std::pair<pid_t, pid_t> group) { return ApertiumStandIn::groupGone(group); }

    ApertiumStandIn standIn;
    std::vector<std::unique_ptr<ApertiumTranslationFramework>> frameworks;
};

} // namespace

TEST_F(RealApertium, translatesThreeEnglishParagraphsIntoSpanishWithTheirIdentifiers) {
    EXPECT_EQ(runTask(framework->status(kEnglishText, u"es"_s)), LanguageAvailabilityStatus::installed);
    // With no source language given, the session has to recognise it from the texts.
    const std::unique_ptr<TranslationSession> session = framework->makeSession(std::nullopt, u"es"_s);
    runTask(session->prepareTranslation());
    const QList<TranslationRequest> requests{
        {u"The cat is black."_s, u"10"_s},
        {u"The house is very big and the garden is green."_s, u"11"_s},
        {u"We are going to the beach tomorrow."_s, u"12"_s},
    };
    const QList<TranslationResponse> responses = runTask(session->translations(requests));
    // Stops the test on a wrong count, since the lines below index the list.
    ASSERT_EQ(responses.size(), 3);
    for (qsizetype i = 0; i < 3; ++i) {
        EXPECT_EQ(responses[i].clientIdentifier, requests[i].clientIdentifier);
        EXPECT_EQ(responses[i].sourceText, requests[i].sourceText);
    }
    // One expected word per paragraph shows that it was translated and stands in its own place,
    // without fixing the rest of the wording.
    EXPECT_TRUE(responses[0].targetText.contains(u"gato"_s)) << responses[0].targetText.toStdString();
    EXPECT_TRUE(responses[1].targetText.contains(u"casa"_s)) << responses[1].targetText.toStdString();
    EXPECT_TRUE(responses[2].targetText.contains(u"playa"_s)) << responses[2].targetText.toStdString();
    // -u: unknown words come back as written, not starred.
    for (const TranslationResponse& response : responses)
        EXPECT_FALSE(response.targetText.contains(u'*'));
}

// Words may be translated, but the text's own markup stays text: its <, >
// and & come back as written, and no paragraph is added, lost or shifted.
TEST_F(RealApertium, keepsMarkupLikeTextAsText) {
    const std::unique_ptr<TranslationSession> session = framework->makeSession(u"en"_s, u"es"_s);
    const QList<QString>& texts = transcriptMarkup();
    const QList<TranslationResponse> responses = runTask(session->translations(numberedRequests(texts)));
    ASSERT_EQ(responses.size(), texts.size());
    for (qsizetype i = 0; i < texts.size(); ++i) {
        SCOPED_TRACE(texts[i].toStdString());
        EXPECT_EQ(responses[i].clientIdentifier, QString::number(i));
        EXPECT_EQ(markupCharacters(responses[i].targetText), markupCharacters(texts[i]))
            << responses[i].targetText.toStdString();
    }
    // The source holds the five characters "&amp;" as text. Decoding the answer once too often
    // would leave a bare "&".
    EXPECT_TRUE(responses[1].targetText.contains(u"&amp;"_s));
    // Written unescaped, this would close the paragraph and open one with the id 9, which the
    // batch does not have.
    EXPECT_TRUE(responses[2].targetText.contains(u"</p><p id=\"9\">"_s));
    EXPECT_TRUE(responses[3].targetText.contains(u"[00:00:01.000 --> 00:00:02.000]"_s));
    EXPECT_TRUE(responses[4].targetText.contains(u"^"_s) && responses[4].targetText.contains(u"$"_s));
    EXPECT_TRUE(responses[5].targetText.contains(u'\n'));
    // The word after the markup is translated, so the text was not simply passed through.
    EXPECT_TRUE(responses[2].targetText.contains(u"casa"_s));
}

TEST_F(RealApertium, translatesSpanishIntoEnglish) {
    // pairStatus() takes both languages by name, while status() judges the source from a text.
    EXPECT_EQ(runTask(framework->pairStatus(u"es"_s, u"en"_s)), LanguageAvailabilityStatus::installed);
    const std::unique_ptr<TranslationSession> session = framework->makeSession(std::nullopt, u"en"_s);
    const QList<TranslationResponse> responses =
        runTask(session->translations({{u"El gato es negro y la casa es muy grande."_s, u"0"_s}}));
    ASSERT_EQ(responses.size(), 1);
    EXPECT_TRUE(responses[0].targetText.contains(u"cat"_s)) << responses[0].targetText.toStdString();
}

TEST_F(RealApertium, translatesOneVeryLongParagraph) {
    const QStringList words{u"the"_s, u"cat"_s, u"is"_s, u"black"_s, u"and"_s, u"the"_s, u"house"_s, u"is"_s,
                            u"big"_s};
    QString paragraph;
    // Nine words repeat until the text has at least 49000 characters, with a full stop after each
    // 40th word. As 40 is no multiple of 9, the sentences begin at different words.
    for (qsizetype i = 0; paragraph.size() < 49000; ++i)
        paragraph += words[i % words.size()] + (i % 40 == 39 ? u". "_s : u" "_s);
    const std::unique_ptr<TranslationSession> session = framework->makeSession(u"en"_s, u"es"_s);
    const QList<TranslationResponse> responses = runTask(session->translations({{paragraph, u"0"_s}}));
    ASSERT_EQ(responses.size(), 1);
    // Catches an answer that was cut short, while leaving room for a translation whose length
    // differs from the source.
    EXPECT_GT(responses[0].targetText.size(), paragraph.size() / 2);
    EXPECT_TRUE(responses[0].targetText.contains(u"gato"_s));
}

// A Debian pair that is not installed is offered for installation only:
// nothing is fetched, and a session says which package is missing.
TEST_F(RealApertium, reportsAnUninstalledDebianPairAsNotInstalled) {
    EXPECT_EQ(runTask(framework->pairStatus(u"es"_s, u"fr"_s)), LanguageAvailabilityStatus::supported);
    const std::unique_ptr<TranslationSession> session = framework->makeSession(u"es"_s, u"fr"_s);
    try {
        runTask(session->prepareTranslation());
        // Reached when prepareTranslation() throws nothing, which would otherwise let the test
        // pass without checking the error.
        ADD_FAILURE() << "prepared a pair that is not installed";
    } catch (const TranslationError& error) {
        EXPECT_EQ(error.errorCode(), TranslationErrorCode::notInstalled);
        // The package to install is named in the log detail; the error code alone does not tell
        // which one it is.
        EXPECT_TRUE(error.logDetail().contains(u"apertium-fr-es"_s));
    }
    // Translating is refused with the same code as preparing.
    EXPECT_EQ(translationFailure(session->translations({{u"El gato es negro."_s, u"0"_s}})),
              TranslationErrorCode::notInstalled);
    // Asked again after both refusals: the pair is still just supported, so neither attempt
    // installed it.
    EXPECT_EQ(runTask(framework->pairStatus(u"es"_s, u"fr"_s)), LanguageAvailabilityStatus::supported);
}

TEST_F(RealApertium, reportsEnglishToGermanAsUnsupported) {
    EXPECT_EQ(runTask(framework->status(kEnglishText, u"de"_s)), LanguageAvailabilityStatus::unsupported);
    // makeSession() accepts a pair that cannot be translated, and the refusal comes when the task
    // runs. The unnamed session lives until the end of the whole expression, and so until
    // translationFailure() has run its task.
    EXPECT_EQ(translationFailure(framework->makeSession(u"en"_s, u"de"_s)->prepareTranslation()),
              TranslationErrorCode::unsupportedTargetLanguage);
    EXPECT_EQ(translationFailure(framework->makeSession(u"ja"_s, u"es"_s)->prepareTranslation()),
              TranslationErrorCode::unsupportedSourceLanguage);
    EXPECT_EQ(translationFailure(framework->makeSession(u"en"_s, u"fr"_s)->prepareTranslation()),
              TranslationErrorCode::unsupportedLanguagePairing);
}

TEST_F(RealApertium, refusesTextsWhoseLanguageCannotBeJudged) {
    struct Case {
        QString text;
        TranslationErrorCode code;
    };
    // Digits are text, but in no language that could be recognised. An empty text and one of
    // blanks and line breaks hold nothing to translate, which is a different code.
    const Case cases[] = {
        {u"1234 5678"_s, TranslationErrorCode::unableToIdentifyLanguage},
        {u""_s, TranslationErrorCode::nothingToTranslate},
        {u" \n\n\t "_s, TranslationErrorCode::nothingToTranslate},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(translationFailure(framework->status(c.text, u"es"_s)), c.code);
        const std::unique_ptr<TranslationSession> session = framework->makeSession(std::nullopt, u"es"_s);
        // The session must refuse the text with the same code as status() did above, so the two
        // ways of asking agree.
        EXPECT_EQ(translationFailure(session->translations({{c.text, u"0"_s}})), c.code);
    }
}

// With nothing changed by the translator, every text comes back exactly as
// written, under its own identifier, whatever the identifiers are.
TEST_F(StandInApertium, returnsEachTextUnderItsOwnIdentifier) {
    const std::unique_ptr<TranslationSession> echo = session(u"echo"_s);
    QList<TranslationRequest> requests;
    // The size is taken before the append, so the identifiers run id-0, id-7, id-14 and on to
    // id-35. They differ from the paragraph numbers in the document, so returning those in their
    // place would show.
    for (const QString& text : transcriptMarkup())
        requests.append({text, u"id-"_s + QString::number(requests.size() * 7)});
    // A request without an identifier gets none back. The line feed in front and the two blanks at
    // the end are the source's own, so tidying must leave them.
    requests.append({u"\nafter three line feeds  "_s, std::nullopt});
    const QList<TranslationResponse> responses = runTask(echo->translations(requests));
    ASSERT_EQ(responses.size(), requests.size());
    for (qsizetype i = 0; i < requests.size(); ++i) {
        EXPECT_EQ(responses[i].clientIdentifier, requests[i].clientIdentifier);
        EXPECT_EQ(responses[i].targetText, requests[i].sourceText);
    }
}

TEST_F(StandInApertium, matchesParagraphsThatComeBackInAnotherOrder) {
    const QList<QString> texts{u"zero"_s, u"one"_s, u"two"_s, u"three"_s};
    EXPECT_EQ(targetTexts(runTask(session(u"reverse"_s)->translations(numberedRequests(texts)))), texts);
}

TEST_F(StandInApertium, failsTheBatchWhenTheTranslatorMisbehaves) {
    // "die" ends by a signal and "exit1" with a failing status. "garbage" and "drop" exit with 0,
    // so just reading the answer shows that it is no document or lacks paragraph 1.
    for (const QString& behaviour : {u"die"_s, u"exit1"_s, u"garbage"_s, u"drop"_s}) {
        SCOPED_TRACE(behaviour.toStdString());
        // A new capture for each behaviour keeps the count below from including the line of the
        // one before.
        LogCapture log;
        // "drop" still answers the first text, yet the whole batch fails.
        EXPECT_EQ(translationFailure(session(behaviour)->translations(numberedRequests({u"a"_s, u"b"_s}))),
                  TranslationErrorCode::internalError);
        EXPECT_EQ(log.countStartingWith(u"[Apertium] batch failed mode=eng-spa paragraphs=2 "_s), 1);
    }
}

TEST_F(StandInApertium, failsWhenTheProgramCannotRun) {
    // The suffix makes a path at which there is no program. That must be an error: taken as an
    // empty listing, it would report the pair as supported.
    ApertiumTranslationFramework missing(standIn.program(u"echo"_s) + u".missing"_s);
    EXPECT_EQ(translationFailure(missing.pairStatus(u"en"_s, u"es"_s)), TranslationErrorCode::internalError);
}

TEST_F(StandInApertium, cancelKillsTheWholeGroupAndEndsEveryLaterCall) {
    // Comes before the batch starts, because killing the child leaves its grandchild an orphan.
    adoptOrphans();
    const std::unique_ptr<TranslationSession> hanging = session(u"hang"_s);
    RunningTask<QList<TranslationResponse>> batch(hanging->translations(numberedRequests({u"a"_s})));
    const QList<std::pair<pid_t, pid_t>> groups = hangingGroups(1);
    ASSERT_EQ(groups.size(), 1);
    EXPECT_FALSE(batch.done());
    hanging->cancel();
    ASSERT_TRUE(spinUntil([&] { return batch.done(); }));
    EXPECT_THROW(batch.result(), CancelledError);
    // The pair holds the child and its grandchild. Killing the child alone would leave the
    // grandchild running.
    EXPECT_TRUE(groupGone(groups[0]));
    // Cancelling is final: the session stays cancelled, and later calls throw without a new batch
    // being possible.
    EXPECT_THROW(runTask(hanging->translations(numberedRequests({u"a"_s}))), CancelledError);
    EXPECT_THROW(runTask(hanging->prepareTranslation()), CancelledError);
    // A second cancel() finds nothing under way and must simply return.
    hanging->cancel();
}

TEST_F(StandInApertium, destructionKillsTheRunningGroup) {
    adoptOrphans();
    std::unique_ptr<TranslationSession> hanging = session(u"hang"_s);
    RunningTask<QList<TranslationResponse>> batch(hanging->translations(numberedRequests({u"a"_s})));
    const QList<std::pair<pid_t, pid_t>> groups = hangingGroups(1);
    ASSERT_EQ(groups.size(), 1);
    // The task outlives its session here. It must still end, with CancelledError, and not wait for
    // an answer that cannot come.
    hanging.reset();
    ASSERT_TRUE(spinUntil([&] { return batch.done(); }));
    EXPECT_THROW(batch.result(), CancelledError);
    EXPECT_TRUE(groupGone(groups[0]));
}

// Batches under way side by side each have a child of their own: each
// answers its own texts, and cancel() ends every one with its whole group.
TEST_F(StandInApertium, batchesSideBySideRunInChildrenOfTheirOwn) {
    const std::unique_ptr<TranslationSession> echo = session(u"echo"_s, 3);
    EXPECT_EQ(echo->concurrentBatches(), 3);
    // The paragraph ids start at 0 in each batch, so they cannot tell one batch from another.
    // Distinct texts and sizes of 2, 1 and 3 make a mixed-up answer show.
    const QList<QList<QString>> texts{{u"a0"_s, u"a1"_s}, {u"b0"_s}, {u"c0"_s, u"c1"_s, u"c2"_s}};
    // Held by pointer, so a task under way keeps its address when the vector grows.
    std::vector<std::unique_ptr<RunningTask<QList<TranslationResponse>>>> batches;
    for (const QList<QString>& batch : texts)
        batches.push_back(
            std::make_unique<RunningTask<QList<TranslationResponse>>>(echo->translations(numberedRequests(batch))));
    // Waiting starts after all three batches have been started. They are read in the order they
    // were started, whichever ends first.
    for (qsizetype i = 0; i < texts.size(); ++i) {
        ASSERT_TRUE(spinUntil([&] { return batches[i]->done(); }));
        EXPECT_EQ(targetTexts(batches[i]->result()), texts[i]);
    }
}

TEST_F(StandInApertium, cancelEndsEveryBatchUnderWayWithItsGroup) {
    adoptOrphans();
    const std::unique_ptr<TranslationSession> hanging = session(u"hang"_s, 3);
    std::vector<std::unique_ptr<RunningTask<QList<TranslationResponse>>>> batches;
    for (const QString& text : {u"a"_s, u"b"_s, u"c"_s})
        batches.push_back(
            std::make_unique<RunningTask<QList<TranslationResponse>>>(hanging->translations(numberedRequests({text}))));
    // Three groups at once show that the batches really run side by side: a session that queued
    // them would start one child and wait for ever.
    const QList<std::pair<pid_t, pid_t>> groups = hangingGroups(3);
    ASSERT_EQ(groups.size(), 3);
    for (const auto& batch : batches)
        EXPECT_FALSE(batch->done()) << "a newer batch ended an older one";
    hanging->cancel();
    // One cancel() has to end all three tasks, not just the newest.
    for (const auto& batch : batches) {
        ASSERT_TRUE(spinUntil([&] { return batch->done(); }));
        EXPECT_THROW(batch->result(), CancelledError);
    }
    for (const std::pair<pid_t, pid_t>& group : groups)
        EXPECT_TRUE(groupGone(group));
}

TEST(ApertiumConcurrentBatches, isOnePerCoreUpToFour) {
    // Counts below one, such as -1 and 0, still give one batch, and 16 cores give no more than 4.
    const std::pair<int, qsizetype> cases[] = {{-1, 1}, {0, 1}, {1, 1}, {2, 2}, {3, 3}, {4, 4}, {16, 4}};
    for (const auto& [cores, batches] : cases)
        EXPECT_EQ(apertiumConcurrentBatches(cores), batches) << cores << " cores";
    // A batch count passed in is raised as well: 0 becomes 1, since a session allowed no batch
    // could not translate.
    ApertiumTranslationFramework none(u"apertium"_s, 0);
    EXPECT_EQ(none.makeSession(u"en"_s, u"es"_s)->concurrentBatches(), 1);
}

namespace {

// An apertium whose `-l` prints the modes a file of the test's names, so a
// test can install a pair between two questions.
class ListedModes {
public:
    ListedModes() {
        QFile script(m_folder.file(u"apertium"_s));
        EXPECT_TRUE(script.open(QIODevice::WriteOnly));
        // The script reads the file of modes anew on each run, so a change counts from the next
        // listing. Called in another way it exits with 1. The quotes keep a folder name with
        // blanks in one piece.
        script.write("#!/bin/sh\n[ \"$1\" = -l ] && exec cat \"" + m_folder.file(u"modes"_s).toUtf8() + "\"\nexit 1\n");
        // Closed before it is run: Linux refuses to execute a file that is still open for writing.
        script.close();
        EXPECT_TRUE(script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    }
    QString program() const { return m_folder.file(u"apertium"_s); }
    // Replaces the whole list, so a caller adding a pair has to name the earlier modes again. The
    // file is flushed and closed when it goes out of scope.
    void install(const QByteArray& modes) {
        QFile file(m_folder.file(u"modes"_s));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(modes);
    }

private:
    TempDir m_folder;
};

const QString kSpanishText =
    u"El tiempo es muy agradable hoy y vamos a la playa con nuestros amigos de la universidad."_s;

} // namespace

// A menu's question is answered at once from the last listing of the modes,
// and lists them again for the next question: a pair installed meanwhile
// counts then. A supported pair names its package.
TEST(ApertiumTargetAvailability, answersFromTheLastListingAndListsAgainForTheNext) {
    ListedModes apertium;
    apertium.install("  eng-spa\n  spa-eng\n");
    ApertiumTranslationFramework framework(apertium.program());
    const QStringList targets{u"en"_s, u"es"_s, u"fr"_s, u"it"_s, u"pt-BR"_s, u"de"_s};

    // Nothing listed yet: no answer, and the listing starts.
    EXPECT_FALSE(framework.targetAvailability(kSpanishText, targets));
    std::optional<QHash<QString, TranslationTargetAvailability>> spanish;
    // Each poll asks the question again and keeps the answer, so the one that ends the wait is the
    // one checked below.
    ASSERT_TRUE(spinUntil([&] { return (spanish = framework.targetAvailability(kSpanishText, targets)).has_value(); }));
    using Status = LanguageAvailabilityStatus;
    // The keys are the target codes as they were asked for. Just the supported pairs carry a
    // package; Spanish into itself is unsupported, like German.
    const QHash<QString, TranslationTargetAvailability> expected{
        {u"en"_s, {Status::installed, {}}},
        {u"es"_s, {Status::unsupported, {}}},
        {u"fr"_s, {Status::supported, u"apertium-fr-es"_s}},
        {u"it"_s, {Status::supported, u"apertium-spa-ita"_s}},
        {u"pt-BR"_s, {Status::supported, u"apertium-es-pt"_s}},
        {u"de"_s, {Status::unsupported, {}}},
    };
    EXPECT_EQ(*spanish, expected);
    // Asked once and without waiting: the listing made for the Spanish question serves another
    // source language too.
    const std::optional<QHash<QString, TranslationTargetAvailability>> english =
        framework.targetAvailability(kEnglishText, targets);
    ASSERT_TRUE(english);
    for (const QString& target : targets) {
        SCOPED_TRACE(target.toStdString());
        EXPECT_EQ(english->value(target).status, target == u"es"_s ? Status::installed : Status::unsupported);
    }
    // Texts whose language cannot be judged get no answer.
    EXPECT_FALSE(framework.targetAvailability(u" \n "_s, targets));
    EXPECT_FALSE(framework.targetAvailability(u"1234 5678"_s, targets));

    apertium.install("  eng-spa\n  spa-eng\n  es-fr\n");
    // The first question may still be answered from the old listing while it starts a new one, so
    // the test asks until es-fr counts. Reading the answer unchecked relies on the earlier listing
    // being kept while the modes are listed again.
    EXPECT_TRUE(spinUntil([&] {
        return framework.targetAvailability(kSpanishText, targets)->value(u"fr"_s).status == Status::installed;
    }));
}

// The program asks for the listing once its window is drawn, so that the
// first menu of targets is answered from it.
TEST(ApertiumTargetAvailability, aFrameworkPreparedInTheBackgroundAnswersTheFirstQuestion) {
    ListedModes apertium;
    apertium.install("  eng-spa\n  spa-eng\n");
    ApertiumTranslationFramework framework(apertium.program());
    // Has to exist before the listing starts, or its log line could be missed.
    LogCapture log;
    framework.prepareInBackground();
    // Waits on the log and not by asking, because a question would start a listing itself and hide
    // whether prepareInBackground() had done so.
    ASSERT_TRUE(spinUntil([&] { return log.countStartingWith(u"[Apertium] modes listed count=2"_s) == 1; }));
    // Asked a single time, so the answer must already be there.
    const std::optional<QHash<QString, TranslationTargetAvailability>> english =
        framework.targetAvailability(kEnglishText, {u"es"_s});
    ASSERT_TRUE(english);
    EXPECT_EQ(english->value(u"es"_s).status, LanguageAvailabilityStatus::installed);
}
