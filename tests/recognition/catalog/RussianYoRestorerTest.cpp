/*
 * Checks that Russian text gets its missing ё back only where the word is unambiguous and the text
 * is surely Russian. The static steps are tested first: the word list, the dictionary built from
 * it, the decision for one word and the replacement over a whole text. Then restore() runs with a
 * fake recogniser, whose answers a test sets and whose recorded questions show what the restorer
 * asked. The last tests use CLD2, so the limits proved on made-up probabilities also meet real
 * ones.
 */
#include "recognition/catalog/RussianYoRestorer.h"

#include "fakes/text/FakeDominantLanguageRecognizer.h"
#include "support/PrintTo.h"
#include "text/Cld2DominantLanguageRecognizer.h"

#include <QSet>

#include <gtest/gtest.h>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

// Quotes show blanks at the ends of the text, and applied is printed because results equal in text
// and count can still differ there.
inline void PrintTo(const RussianYoRestorer::Result& result, std::ostream* os) {
    *os << '"' << result.text.toStdString() << "\" count=" << result.replacementCount
        << " applied=" << (result.applied ? "true" : "false");
}

namespace {

// Russian, over 24 letters, with two words to mend and one already right.
const QString kYoParagraph = u"Мы еще не знаем, где она сейчас, но ее брат уже ищет ещё одну дорогу домой."_s;
// Differs from the paragraph above in еще and ее alone, hence the count of 2 wherever that
// paragraph is restored.
const QString kYoParagraphRestored =
    u"Мы ещё не знаем, где она сейчас, но её брат уже ищет ещё одну дорогу домой."_s;

// A recogniser sure the text is Russian unless a test says otherwise.
FakeDominantLanguageRecognizer confidentRussianRecognizer() {
    FakeDominantLanguageRecognizer recognizer;
    // The restorer asks for the dominant language and for the hypotheses separately, so both
    // answers have to say Russian for a text to pass.
    recognizer.otherwise = u"ru"_s;
    recognizer.otherwiseHypotheses = {{u"ru"_s, 0.99}, {u"bg"_s, 0.01}};
    return recognizer;
}

// The result of a refused text. applied tells it from a processed text without candidates, for
// which applyReplacements gives count 0 but applied true.
RussianYoRestorer::Result unchangedResult(const QString& text) {
    return {text, 0, false};
}

} // namespace

TEST(RussianYoRestorer, buildsItsDictionaryFromTheWordAndItsCapitalisedForm) {
    const QStringList lines = RussianYoRestorer::wordList().toString().split(u'\n');
    EXPECT_EQ(lines.size(), 481);
    for (const QString& line : lines) {
        SCOPED_TRACE(line.toStdString());
        EXPECT_TRUE(line.contains(u'ё'));
        EXPECT_EQ(line, line.toLower());
    }
    const QHash<QString, QString>& dictionary = RussianYoRestorer::dictionary();
    // Twice the 481 words: each gives a lower-case and a capitalised key, and no two collide. A
    // word all in capitals has no key, so it is never changed.
    EXPECT_EQ(dictionary.size(), 962);
    EXPECT_EQ(dictionary.value(u"еще"_s), u"ещё"_s);
    EXPECT_EQ(dictionary.value(u"Еще"_s), u"Ещё"_s);
    EXPECT_EQ(dictionary.value(u"костер"_s), u"костёр"_s);
    EXPECT_FALSE(dictionary.contains(u"ЕЩЕ"_s));
}

// A spelling that stands for two words is no safe candidate, however often
// either word is listed.
TEST(RussianYoRestorer, leavesOutSpellingsOfTwoWords) {
    // Blanks are trimmed, empty lines skipped, and кот is left out because it has no ё. The
    // repeated ёж is harmless. But ёе and её both become ее without the dots, so that key is
    // dropped, and the third ёе must not bring it back, as it would if a conflict merely erased
    // the entry.
    const QHash<QString, QString> dictionary =
        RussianYoRestorer::dictionaryFromWordList(u" ёж\t\n\nкот\nёж\nёе\nеё\nёе\n"_s);
    EXPECT_EQ(dictionary, (QHash<QString, QString> {{u"еж"_s, u"ёж"_s}, {u"Еж"_s, u"Ёж"_s}}));
}

TEST(RussianYoRestorer, replacesAWordUnlessItStandsBeforeAnAbbreviationDot) {
    struct Case {
        QString text;
        // The word opens its text, so this one number is both its length and the offset just after
        // it, where a dot may stand.
        qsizetype wordLength;
        std::optional<QString> expected;
    };
    // An abbreviation needs the dot, white space and then a fitting word. Without the gap, or
    // before a digit, a quotation mark or the end of the text, the word is replaced. A lone О
    // counts as a capitalised word, unlike ООН.
    const Case cases[] = {
        {u"еще"_s, 3, u"ещё"_s},
        {u"Еще раз"_s, 3, u"Ещё"_s},
        {u"ЕЩЕ раз"_s, 3, std::nullopt},
        {u"ещё раз"_s, 3, std::nullopt},
        {u"ёлка"_s, 4, std::nullopt},
        {u"лес"_s, 3, std::nullopt},
        // After the dot: a lower-case word or an acronym means an
        // abbreviation, a capitalised word a new sentence.
        {u"еще. следующее"_s, 3, std::nullopt},
        {u"еще. \n  следующее"_s, 3, std::nullopt},
        {u"еще. ООН"_s, 3, std::nullopt},
        {u"еще. Следующее"_s, 3, u"ещё"_s},
        {u"еще. О"_s, 3, u"ещё"_s},
        {u"еще.следующее"_s, 3, u"ещё"_s},
        {u"еще. 5 раз"_s, 3, u"ещё"_s},
        {u"еще. «да»"_s, 3, u"ещё"_s},
        {u"еще.  "_s, 3, u"ещё"_s},
        {u"еще."_s, 3, u"ещё"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(RussianYoRestorer::replacementForWord(QStringView(c.text).first(c.wordLength), c.text, c.wordLength),
                  c.expected);
    }
}

// A word is a run of single-scalar Russian letters: hyphens, digits and
// letters with combining marks end it; nothing else changes.
TEST(RussianYoRestorer, replacesEveryCandidateWordAndNothingElse) {
    struct Case {
        QString text;
        QString expected;
        int count;
    };
    const Case cases[] = {
        {u"Еще раз, ее нет. ЕЩЕ раз."_s, u"Ещё раз, её нет. ЕЩЕ раз."_s, 2},
        {u"еще-еще и ее-то"_s, u"ещё-ещё и её-то"_s, 3},
        {u"еще1 ее_"_s, u"ещё1 её_"_s, 2},
        {u"е\u0308ще и еще\u0301"_s, u"е\u0308ще и еще\u0301"_s, 0},
        {u"ещед\u0301"_s, u"ещёд\u0301"_s, 1},
        {u"[00:00:00.000 --> 00:00:02.500] Еще раз\n[00:00:02.500 --> 00:00:04.000] ее нет, и т. е. еще. т. д.\n"_s,
         u"[00:00:00.000 --> 00:00:02.500] Ещё раз\n[00:00:02.500 --> 00:00:04.000] её нет, и т. е. еще. т. д.\n"_s, 2},
        {u"no Cyrillic at all"_s, u"no Cyrillic at all"_s, 0},
        {u""_s, u""_s, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(RussianYoRestorer::applyReplacements(c.text), (RussianYoRestorer::Result {c.expected, c.count, true}));
    }
}

TEST(RussianYoRestorer, restoresAConfidentlyRussianText) {
    const FakeDominantLanguageRecognizer recognizer = confidentRussianRecognizer();
    const RussianYoRestorer restorer(recognizer);
    EXPECT_EQ(restorer.restore(kYoParagraph), (RussianYoRestorer::Result {kYoParagraphRestored, 2, true}));
    EXPECT_EQ(recognizer.asked, QStringList {kYoParagraph});
    EXPECT_EQ(recognizer.askedForHypotheses, QStringList {kYoParagraph});
}

// However Russian the rest looks, and however far in.
TEST(RussianYoRestorer, leavesATextWithAUkrainianLetterAlone) {
    const FakeDominantLanguageRecognizer recognizer = confidentRussianRecognizer();
    const RussianYoRestorer restorer(recognizer);
    // 75 + 1,100 × 4 + 1 = 4,476 characters come before the letter, beyond the 4,096 shown to the
    // recogniser, so the search for Ukrainian letters has to cover the whole text.
    const QString farAway = kYoParagraph + u" дом"_s.repeated(1100) + u' ';
    for (const QChar letter : QStringView(u"ЄІЇҐєіїґ")) {
        for (const QString& text : {QString(letter) + kYoParagraph, farAway + letter}) {
            SCOPED_TRACE(text.first(std::min<qsizetype>(text.size(), 20)).toStdString());
            EXPECT_EQ(restorer.restore(text), unchangedResult(text));
        }
    }
    EXPECT_TRUE(recognizer.askedForHypotheses.isEmpty());
}

TEST(RussianYoRestorer, needsEnoughRussianLettersAndASafeCandidate) {
    struct Case {
        QString text;
        bool applied;
    };
    // With 15 marks there are 3 + 15 + 8 = 26 Russian letters among 41, about 63 %, which is
    // refused; with 14 marks there are 26 among 40, exactly 65 %, which passes. The last two texts
    // have Russian letters enough but no word left to change.
    const Case cases[] = {
        {u"Да, еще бы."_s, false},
        // 23 and 24 Russian letters.
        {u"еще "_s + QString(20, u'д'), false},
        {u"еще "_s + QString(21, u'д'), true},
        // 26 Russian letters make 65 % of 40 letters, not of 41.
        {u"еще "_s + QString(23, u'д') + u' ' + QString(14, u'x'), true},
        {u"еще "_s + QString(23, u'д') + u' ' + QString(15, u'x'), false},
        // Combining marks are letters too.
        {u"еще "_s + u"д\u0301"_s.repeated(15) + QString(8, u'д'), false},
        {u"еще "_s + u"д\u0301"_s.repeated(14) + QString(9, u'д'), true},
        {u"Еще один раз сборка снова упала: build failed in the CI pipeline again, please check the "
         u"deployment logs, the release notes and the integration test reports today"_s,
         false},
        {u"Мы не знаем, где она сейчас, но брат уже ищет дорогу домой."_s, false},
        {u"Мы ещё не знаем, где она сейчас, но её брат уже ищет дорогу домой."_s, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        const FakeDominantLanguageRecognizer recognizer = confidentRussianRecognizer();
        const RussianYoRestorer::Result result = RussianYoRestorer(recognizer).restore(c.text);
        EXPECT_EQ(result.applied, c.applied);
        EXPECT_EQ(result.replacementCount, c.applied ? 1 : 0);
        if (!c.applied) {
            EXPECT_EQ(result.text, c.text);
            EXPECT_TRUE(recognizer.askedForHypotheses.isEmpty());
        }
    }
}

TEST(RussianYoRestorer, needsTheRecogniserToBeSureOfRussianAndNotUkrainian) {
    struct Case {
        const char* name;
        std::optional<QString> dominant;
        QList<LanguageHypothesis> hypotheses;
        bool applied;
    };
    // The limits are tested from both sides: Russian passes at 0.97 but not at 0.96, a rival
    // beside 0.98 passes at 0.47 but not at 0.49, and Ukrainian passes at 0.05 but not at 0.06.
    // The dominant language must agree as well, since 0.99 for Russian does not help when it is
    // Ukrainian or absent.
    const Case cases[] = {
        {"sure", u"ru"_s, {{u"ru"_s, 0.97}}, true},
        {"not sure enough", u"ru"_s, {{u"ru"_s, 0.96}}, false},
        {"dominant language other", u"uk"_s, {{u"ru"_s, 0.99}}, false},
        {"no dominant language", std::nullopt, {{u"ru"_s, 0.99}}, false},
        {"Russian not among the hypotheses", u"ru"_s, {{u"bg"_s, 0.2}}, false},
        {"another language too close", u"ru"_s, {{u"ru"_s, 0.98}, {u"bg"_s, 0.49}}, false},
        {"another language far enough", u"ru"_s, {{u"ru"_s, 0.98}, {u"bg"_s, 0.47}}, true},
        {"Ukrainian too likely", u"ru"_s, {{u"ru"_s, 0.98}, {u"uk"_s, 0.06}}, false},
        {"Ukrainian unlikely enough", u"ru"_s, {{u"ru"_s, 0.98}, {u"uk"_s, 0.05}}, true},
        // Only four hypotheses are asked for.
        {"fifth hypothesis",
         u"ru"_s,
         {{u"ru"_s, 0.97}, {u"bg"_s, 0.01}, {u"sr"_s, 0.01}, {u"mk"_s, 0.01}, {u"uk"_s, 0.9}},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeDominantLanguageRecognizer recognizer;
        recognizer.otherwise = c.dominant;
        recognizer.otherwiseHypotheses = c.hypotheses;
        const RussianYoRestorer::Result result = RussianYoRestorer(recognizer).restore(kYoParagraph);
        const RussianYoRestorer::Result expected =
            c.applied ? RussianYoRestorer::Result {kYoParagraphRestored, 2, true} : unchangedResult(kYoParagraph);
        EXPECT_EQ(result, expected);
    }
}

// The recogniser judges the first 4,096 user-perceived characters; the
// whole text is restored.
TEST(RussianYoRestorer, judgesTheLanguageOfTheFirst4096Characters) {
    const FakeDominantLanguageRecognizer recognizer = confidentRussianRecognizer();
    const RussianYoRestorer restorer(recognizer);
    // CR LF is one character of two code units.
    const QString text = kYoParagraph + u"\r\n"_s.repeated(5000) + u"ее"_s;
    // The paragraph has 75 characters, so 4,021 line breaks fill the sample to 4,096 characters,
    // or 8,117 code units. The final ее lies beyond it and is still mended, which makes the count
    // 3.
    const QString sample = kYoParagraph + u"\r\n"_s.repeated(4096 - kYoParagraph.size());

    const RussianYoRestorer::Result result = restorer.restore(text);
    EXPECT_EQ(result, (RussianYoRestorer::Result {kYoParagraphRestored + u"\r\n"_s.repeated(5000) + u"её"_s, 3, true}));
    EXPECT_EQ(recognizer.asked, QStringList {sample});
    EXPECT_EQ(recognizer.askedForHypotheses, QStringList {sample});
}

// CLD2 in place of the system's recogniser: it must be sure enough of plain
// Russian, and tell Bulgarian and Ukrainian text whose words the list would
// otherwise change ("самолета", "отчета", "партнер", "шофер").
TEST(RussianYoRestorer, restoresOnlyRussianAsCld2JudgesIt) {
    struct Case {
        QString text;
        std::optional<QString> restored;
    };
    const Case cases[] = {
        {u"Мы еще не знаем, где она сейчас, но ее брат уже ищет дорогу домой. Вечером вся семья "
         u"собралась за большим столом, чтобы обсудить планы на следующую неделю."_s,
         u"Мы ещё не знаем, где она сейчас, но её брат уже ищет дорогу домой. Вечером вся семья "
         u"собралась за большим столом, чтобы обсудить планы на следующую неделю."_s},
        {u"Пилотът на самолета чакаше отчета от техническия екип, преди да излети от летището в "
         u"София към Варна."_s,
         std::nullopt},
        // Ukrainian without a letter Russian lacks: only the recogniser tells.
        {u"Наш волонтер та його партнер працюють разом, а шофер везе продукти до складу щодня."_s, std::nullopt},
        {u"Наш волонтер і його партнер працюють разом, а шофер везе їжу до складу щодня."_s, std::nullopt},
    };
    const Cld2DominantLanguageRecognizer recognizer;
    const RussianYoRestorer restorer(recognizer);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        // Without a candidate word a text would come back unchanged whatever its language, and the
        // refusals below would prove nothing. The last text holds і and ї, so its letters alone
        // already rule it out.
        ASSERT_GT(RussianYoRestorer::applyReplacements(c.text).replacementCount, 0);
        const RussianYoRestorer::Result result = restorer.restore(c.text);
        EXPECT_EQ(result.applied, c.restored.has_value());
        EXPECT_EQ(result.text, c.restored.value_or(c.text));
    }
}

// The restoration's gate reads CLD2's shares as probabilities.
TEST(Cld2DominantLanguageRecognizer, givesItsLanguagesWithTheirSharesAsProbabilities) {
    const Cld2DominantLanguageRecognizer recognizer;
    const QList<LanguageHypothesis> russian = recognizer.languageHypotheses(kYoParagraph, 4);
    ASSERT_FALSE(russian.isEmpty());
    EXPECT_EQ(russian.front().language, u"ru"_s);
    EXPECT_GE(russian.front().probability, 0.97);
    EXPECT_LE(russian.front().probability, 1.0);

    const QString mixed = u"Мы еще не знаем, где она сейчас, но ее брат уже ищет дорогу домой. The weather is "
                          u"lovely today, so we should take a walk in the park together and then have lunch."_s;
    // The more probable language comes first, and the limit cuts the list from its end, so asking
    // for one gives the first of the two. A limit of 0, an empty text and bare digits give an
    // empty list.
    const QList<LanguageHypothesis> both = recognizer.languageHypotheses(mixed, 4);
    ASSERT_EQ(both.size(), 2);
    EXPECT_GE(both[0].probability, both[1].probability);
    EXPECT_EQ((QSet<QString> {both[0].language, both[1].language}), (QSet<QString> {u"ru"_s, u"en"_s}));
    EXPECT_EQ(recognizer.languageHypotheses(mixed, 1), both.first(1));

    EXPECT_TRUE(recognizer.languageHypotheses(kYoParagraph, 0).isEmpty());
    EXPECT_TRUE(recognizer.languageHypotheses(u""_s, 4).isEmpty());
    EXPECT_TRUE(recognizer.languageHypotheses(u"12345"_s, 4).isEmpty());
}
