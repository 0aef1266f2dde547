// A note's translation end to end over Apertium: the real English-Spanish
// pair, and the stand-in program where the translator misbehaves.
#include "platform/translation/ApertiumProgram.h"
#include "translation/apertium/ApertiumTranslationFramework.h"

#include "TranslationScene.h"
#include "fakes/translation/ApertiumStandIn.h"
#include "support/LogCapture.h"
#include "support/PrintTo.h"
#include "support/RequiredTools.h"
#include "support/RunTask.h"
#include "support/SpinUntil.h"
#include "support/TempDir.h"

#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;
using namespace translation_scene;

namespace {

// A transcript of `paragraphs` paragraphs of plain English speech, about
// 112 words each, made the same way every time.
QString englishTranscript(int paragraphs) {
    static const QStringList sentences{
        u"We met on Monday morning to plan the new library for the town."_s,
        u"The children asked for more books about animals and the sea."_s,
        u"Our team will paint the walls and build the shelves next week."_s,
        u"The mayor said that the money for the project is ready."_s,
        u"Many people came to the meeting and they asked good questions."_s,
        u"We want to open the doors before the summer holidays begin."_s,
        u"The old building needs new windows and a larger kitchen."_s,
        u"Every Friday the volunteers will read stories to the children."_s,
        u"The city gave us a small garden behind the main hall."_s,
    };
    QStringList parts;
    for (int paragraph = 0; paragraph < paragraphs; ++paragraph) {
        QStringList words;
        for (int sentence = 0; sentence < 10; ++sentence)
            words.append(sentences[(paragraph * 7 + sentence) % sentences.size()]);
        parts.append(words.join(u' '));
    }
    return parts.join(u"\n\n"_s);
}

// What jq reads in the stored translation: its length and its entries.
QStringList readWithJq(const QString& json, const QString& filter) {
    TempDir folder;
    QFile file(folder.file(u"translation.json"_s));
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(json.toUtf8());
    file.close();
    QProcess jq;
    jq.start(u"jq"_s, {u"-r"_s, filter, file.fileName()});
    EXPECT_TRUE(jq.waitForFinished(60'000));
    EXPECT_EQ(jq.exitCode(), 0) << jq.readAllStandardError().toStdString();
    return QString::fromUtf8(jq.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
}

struct ApertiumScene : TranslationScene {
    explicit ApertiumScene(QList<std::shared_ptr<Message>> notes, TranslationFramework& service)
        : TranslationScene(std::move(notes), &service) {}
    // The run ends on the translator's answer, through the event loop.
    bool translate(const std::optional<QString>& target) {
        if (!start(target))
            return false;
        return spinUntil([&] { return idle(); });
    }
};

class RealApertiumTranslation : public ::testing::Test {
protected:
    void SetUp() override {
        REQUIRE_TOOLS(u"apertium"_s, u"jq"_s);
        service = std::make_unique<ApertiumTranslationFramework>(apertiumProgramOnPath());
    }
    std::unique_ptr<ApertiumTranslationFramework> service;
};

} // namespace

TEST_F(RealApertiumTranslation, threeEnglishParagraphsAreStoredAsThreeSpanishStrings) {
    // "We are going" loses its pronoun in Spanish; the blank it leaves goes.
    ApertiumScene scene({translationNote(u"The weather is very nice today.\n\nWe are going to the beach with our "
                                         u"friends.\n\nThen we go home and the garden is green."_s)},
                        *service);
    ASSERT_TRUE(scene.translate(u"es"_s));
    ASSERT_TRUE(scene.note().translatedText());
    const QString json = *scene.note().translatedText();
    EXPECT_EQ(readWithJq(json, u"length"_s), QStringList{u"3"_s});
    const QStringList entries = readWithJq(json, u".[]"_s);
    ASSERT_EQ(entries.size(), 3);
    EXPECT_TRUE(entries[0].contains(u"tiempo"_s) || entries[0].contains(u"hoy"_s)) << entries[0].toStdString();
    EXPECT_TRUE(entries[1].contains(u"playa"_s)) << entries[1].toStdString();
    EXPECT_TRUE(entries[2].contains(u"casa"_s)) << entries[2].toStdString();
    for (const QString& entry : entries) {
        EXPECT_FALSE(entry.startsWith(u' ') || entry.endsWith(u' ')) << entry.toStdString();
        EXPECT_FALSE(entry.contains(u"  "_s)) << entry.toStdString();
    }
    EXPECT_EQ(scene.failure(), std::nullopt);
    EXPECT_EQ(scene.state->translationTargetLanguage(), u"es"_s);
}

// An hour of speech: 80 paragraphs in four batches of twenty, each reported,
// and no paragraph without its translation.
TEST_F(RealApertiumTranslation, anHourLongTranscriptGoesInFourBatches) {
    const QString text = englishTranscript(80);
    ASSERT_GE(text.split(u' ').size(), 8'500);
    ApertiumScene scene({translationNote(text)}, *service);
    LogCapture log;
    ASSERT_TRUE(scene.translate(u"es"_s));
    EXPECT_EQ(log.linesContainingAny({u"Translation batch"_s}),
              (QStringList{u"Translation batch 1/4 done"_s, u"Translation batch 2/4 done"_s,
                           u"Translation batch 3/4 done"_s, u"Translation batch 4/4 done"_s}));
    const std::optional<QStringList> stored = storedArray(scene.note());
    ASSERT_TRUE(stored);
    ASSERT_EQ(stored->size(), 80);
    for (const QString& entry : *stored)
        EXPECT_FALSE(entry.trimmed().isEmpty());
    EXPECT_TRUE(stored->last().contains(u"biblioteca"_s) || stored->last().contains(u"niños"_s));
}

// Markup-like words of a transcript come back as the same text: its "<",
// ">" and "&" as they were written, no paragraph added, lost or shifted.
TEST_F(RealApertiumTranslation, markupLikeTextComesBackAsText) {
    const QStringList paragraphs{
        u"The cat is <b>black</b>."_s,
        u"Tom &amp; Jerry are friends."_s,
        u"</p><p id=\"9\">The house is big."_s,
        u"[00:00:01.000 --> 00:00:02.000] The dog runs."_s,
        u"The ^cat$ sleeps."_s,
    };
    ApertiumScene scene({translationNote(paragraphs.join(u"\n\n"_s))}, *service);
    ASSERT_TRUE(scene.translate(u"es"_s));
    const std::optional<QStringList> stored = storedArray(scene.note());
    ASSERT_TRUE(stored);
    ASSERT_EQ(stored->size(), paragraphs.size());
    for (qsizetype i = 0; i < paragraphs.size(); ++i) {
        SCOPED_TRACE(paragraphs[i].toStdString());
        for (const QChar special : {u'<', u'>', u'&'})
            EXPECT_EQ((*stored)[i].count(special), paragraphs[i].count(special)) << (*stored)[i].toStdString();
    }
    EXPECT_TRUE((*stored)[2].contains(u"</p><p id=\"9\">"_s));
    EXPECT_TRUE((*stored)[3].startsWith(u"[00:00:01.000 --> 00:00:02.000]"_s));
    EXPECT_TRUE((*stored)[4].contains(u"^"_s) && (*stored)[4].contains(u"$"_s));
}

// Batches side by side give the very translation that one batch after the
// other gives: each batch is its own apertium run either way.
TEST_F(RealApertiumTranslation, batchesSideBySideStoreWhatBatchesInARowStore) {
    const QString text =
        englishTranscript(60) + u"\n\nWe go.\n\nTom &amp; Jerry <b>talk</b>.\n\nTwo lines\nof speech."_s;
    std::optional<QStringList> stored[2];
    const qsizetype concurrent[2] = {1, 3};
    for (int run = 0; run < 2; ++run) {
        ApertiumTranslationFramework framework(apertiumProgramOnPath(), concurrent[run]);
        ApertiumScene scene({translationNote(text)}, framework);
        ASSERT_TRUE(scene.translate(u"es"_s));
        stored[run] = storedArray(scene.note());
        ASSERT_TRUE(stored[run]);
    }
    ASSERT_EQ(stored[0]->size(), 63);
    EXPECT_EQ(*stored[1], *stored[0]);
}

// The program keeps one service for every translation: the pairs it listed
// once stay listed for the next note.
TEST_F(RealApertiumTranslation, aSecondNoteIsTranslatedByTheSameService) {
    ApertiumScene first({translationNote(englishTranscript(2))}, *service);
    ASSERT_TRUE(first.translate(u"es"_s));
    ApertiumScene second({translationNote(englishTranscript(3))}, *service);
    ASSERT_TRUE(second.translate(u"es"_s));
    EXPECT_EQ(second.failure(), std::nullopt);
    const std::optional<QStringList> stored = storedArray(second.note());
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->size(), 3);
}

TEST_F(RealApertiumTranslation, spanishIsTranslatedIntoEnglish) {
    ApertiumScene scene({translationNote(u"La casa es muy grande y el jardín es verde.\n\nMañana vamos a la playa con "
                                         u"nuestros amigos."_s)},
                        *service);
    ASSERT_TRUE(scene.translate(u"en"_s));
    const std::optional<QStringList> stored = storedArray(scene.note());
    ASSERT_TRUE(stored);
    ASSERT_EQ(stored->size(), 2);
    EXPECT_TRUE((*stored)[0].contains(u"house"_s)) << (*stored)[0].toStdString();
    EXPECT_TRUE((*stored)[1].contains(u"beach"_s)) << (*stored)[1].toStdString();
}

// A pair whose Debian package is not installed, a pair no package has, and
// a text whose language cannot be told: the note shows why, keeps its old
// translation, and nothing is stored or fetched.
TEST_F(RealApertiumTranslation, pairsThatCannotBeUsedFailWithTheirReason) {
    struct Case {
        const char* name;
        QString text;
        QString target;
        TranslationFailureKind kind;
    };
    const Case cases[] = {
        {"uninstalled Debian pair", u"La casa es muy grande y el jardín es verde. Mañana vamos a la playa."_s,
         u"fr"_s, TranslationFailureKind::assetNotInstalled},
        {"no pair at all", u"The house is big and the garden is green. Tomorrow we go to the beach."_s, u"de"_s,
         TranslationFailureKind::unsupportedPair},
        {"no language to tell", u"1234 5678 90"_s, u"es"_s, TranslationFailureKind::sourceLanguageDetection},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ApertiumScene scene({translationNote(c.text)}, *service);
        scene.note().setTranslatedText(kOldTranslation);
        ASSERT_TRUE(scene.translate(c.target));
        EXPECT_EQ(scene.failure(), c.kind);
        EXPECT_EQ(scene.note().translatedText(), kOldTranslation);
        EXPECT_TRUE(scene.harness.messageIndex.backgroundSaves.isEmpty());
    }
}

// A translator that hangs is ended by the batch time-out on awake time, with
// its whole process group; one that dies, fails, answers garbage or drops a
// paragraph fails the attempt. The note keeps its text and translation.
TEST(StandInApertiumTranslation, aMisbehavingTranslatorFailsTheAttemptAndChangesNothing) {
    struct Case {
        const char* behaviour;
        TranslationFailureKind kind;
    };
    const Case cases[] = {
        {"hang", TranslationFailureKind::timedOut},   {"die", TranslationFailureKind::framework},
        {"exit1", TranslationFailureKind::framework}, {"garbage", TranslationFailureKind::framework},
        {"drop", TranslationFailureKind::framework},
    };
    ApertiumStandIn::adoptOrphans();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.behaviour);
        ApertiumStandIn standIn;
        ApertiumTranslationFramework service(standIn.program(QString::fromLatin1(c.behaviour)));
        const QString text = englishTranscript(3);
        TranslationScene scene({translationNote(text)}, &service);
        scene.note().setTranslatedText(kOldTranslation);
        LogCapture log;
        ASSERT_TRUE(scene.start(u"es"_s));
        if (QByteArrayView(c.behaviour) == "hang") {
            const QList<std::pair<pid_t, pid_t>> groups = standIn.hangingGroups(1);
            ASSERT_EQ(groups.size(), 1);
            EXPECT_TRUE(scene.state->isTranslating());
            // 2 s per paragraph and 30 more, of awake time.
            scene.passAwake(35.9);
            EXPECT_TRUE(scene.state->isTranslating());
            scene.passAwake(0.2);
            EXPECT_TRUE(scene.idle());
            EXPECT_EQ(log.linesContainingAny({u"Translation timeout after 36s (3 paragraphs)"_s}).size(), 1);
            // The killed batch ends the run once its translator is reaped.
            ASSERT_TRUE(spinUntil([&] { return !log.linesContainingAny({u"Translation error: "_s}).isEmpty(); }));
            EXPECT_TRUE(ApertiumStandIn::groupGone(groups[0]));
        } else {
            ASSERT_TRUE(spinUntil([&] { return scene.idle(); }));
        }
        EXPECT_EQ(scene.failure(), c.kind);
        EXPECT_EQ(scene.note().text(), text);
        EXPECT_EQ(scene.note().translatedText(), kOldTranslation);
        EXPECT_TRUE(scene.harness.messageIndex.backgroundSaves.isEmpty());
    }
}

// A run whose three batches hang side by side is ended by a newer start: no
// group of the older run is left, and the older note keeps what it had.
TEST(StandInApertiumTranslation, aNewerStartMidRunLeavesNoChildBehind) {
    ApertiumStandIn::adoptOrphans();
    ApertiumStandIn standIn;
    ApertiumTranslationFramework service(standIn.program(u"hang"_s), 3);
    auto scene = std::make_unique<TranslationScene>(
        QList<std::shared_ptr<Message>>{translationNote(englishTranscript(60)), translationNote(englishTranscript(60))},
        &service);
    scene->note(0).setTranslatedText(kOldTranslation);
    ASSERT_TRUE(scene->start(u"es"_s, 0));
    const QList<std::pair<pid_t, pid_t>> older = standIn.hangingGroups(3);
    ASSERT_EQ(older.size(), 3);
    ASSERT_TRUE(scene->start(u"es"_s, 1));
    for (const std::pair<pid_t, pid_t>& group : older)
        EXPECT_TRUE(ApertiumStandIn::groupGone(group));
    EXPECT_EQ(scene->note(0).translatedText(), kOldTranslation);
    // The newer run hangs as well; the program's end takes its groups along.
    const QList<std::pair<pid_t, pid_t>> all = standIn.hangingGroups(6);
    ASSERT_EQ(all.size(), 6);
    scene.reset();
    for (const std::pair<pid_t, pid_t>& group : all) {
        if (!older.contains(group)) {
            EXPECT_TRUE(ApertiumStandIn::groupGone(group));
        }
    }
}
