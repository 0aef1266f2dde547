/*
 * Checks how a translated note text is handed out to the paragraphs shown on the page, which may
 * be cut differently from the text that was translated. With equal counts, paragraphs pair by
 * position; otherwise each page paragraph is searched in the source text, and the place found
 * selects the translated paragraphs. When several page paragraphs fall into one source paragraph,
 * its translation is shared by sentences, which the last test checks directly with weights.
 */
#include "ui/detail/paragraphs/ParagraphTranslationMap.h"

#include "support/LogCapture.h"
#include "support/PrintTo.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// A page paragraph whose text is its segments joined by blanks, as the
// paragraph builder joins Latin text.
ParagraphTranslationUnit pageParagraph(int id, const QStringList& segments) {
    // Text and segments agree in units built here. Cases that need them to disagree, or that need
    // text without blanks, write the unit out by hand.
    return {id, segments.join(u' '), segments};
}

using Map = QHash<int, QString>;

// `expected` is keyed by paragraph id. A paragraph that gets no translation is absent from it and
// has no blank entry.
struct AlignCase {
    const char* name;
    std::optional<QString> translation;
    QString sourceText;
    QList<ParagraphTranslationUnit> units;
    Map expected;
    QStringList expectedLogLines;
};

} // namespace

TEST(ParagraphTranslationMap, alignsTranslationToThePagesParagraphs) {
    const QString threeParagraphs =
        u"Good morning everyone. Today we talk about trees.\n\nTrees are tall. They grow slowly.\n\nThank you."_s;
    const QString threeTranslations =
        u"Guten Morgen allerseits. Heute reden wir über Bäume.\n\nBäume sind hoch. Sie wachsen langsam.\n\nDanke."_s;
    // Paragraph 2 holds the end of the first text paragraph and the start of the second. A search
    // by content would pair these differently, so the case with equal counts proves that position
    // decides.
    const QList<ParagraphTranslationUnit> sentencesMovedBetweenParagraphs{
        pageParagraph(1, {u"Good morning everyone."_s}),
        pageParagraph(2, {u"Today we talk about trees."_s, u"Trees are tall."_s}),
        pageParagraph(3, {u"They grow slowly."_s, u"Thank you."_s}),
    };
    const QString alphaBetaGamma = u"Alpha one. Alpha two.\n\nBeta one.\n\nGamma one."_s;
    const QList<ParagraphTranslationUnit> alphaBetaGammaUnits{
        pageParagraph(1, {u"Alpha one."_s, u"Alpha two."_s}),
        pageParagraph(2, {u"Beta one."_s}),
        pageParagraph(3, {u"Gamma one."_s}),
    };
    const QString sharedSource = u"First part here. Second part here.\n\nOther paragraph."_s;
    // Paragraphs 1 and 2 both lie inside the first paragraph of the source, so there are three
    // units for two text paragraphs and they have to share one translation.
    const QList<ParagraphTranslationUnit> sharedUnits{
        pageParagraph(1, {u"First part here."_s}),
        pageParagraph(2, {u"Second part here."_s}),
        pageParagraph(3, {u"Other paragraph."_s}),
    };
    // The case below follows this with the same letter in both texts and then lets them differ. A
    // search for the first sixty characters succeeds, while one for the whole paragraph would
    // fail.
    const QString sixtyCharacters = u"This paragraph has no timed segments, so its text's own star"_s;
    // 61 is sixty characters plus the closing null of the literal. It guards the length if the
    // wording is changed.
    static_assert(sizeof("This paragraph has no timed segments, so its text's own star") == 61);

    // The search moves only forwards. In the case with missing paragraphs, 1 is found in the first
    // text paragraph, 2 nowhere and 3 in the second; 5 repeats the text of 1, which now lies
    // behind, so it is logged as not found. Paragraph 4 has a blank text and is passed over
    // without a log line, although its segment is in the source. In the case of a long first
    // segment, the second segment is not in the source, so joining the two would find nothing.
    const AlignCase cases[] = {
        {"no translation", std::nullopt, threeParagraphs, sentencesMovedBetweenParagraphs, {}, {}},
        {"an empty translation", QString(), threeParagraphs, sentencesMovedBetweenParagraphs, {}, {}},
        {"no paragraphs", threeTranslations, threeParagraphs, {}, {}, {}},
        {"a note text of blank lines only", threeTranslations, u" \n\n\t\n\n"_s, sentencesMovedBetweenParagraphs,
         {}, {}},
        {"equal counts pair by position, whatever the paragraphs hold", threeTranslations, threeParagraphs,
         sentencesMovedBetweenParagraphs,
         {{1, u"Guten Morgen allerseits. Heute reden wir über Bäume."_s},
          {2, u"Bäume sind hoch. Sie wachsen langsam."_s},
          {3, u"Danke."_s}},
         {}},
        {"a JSON array pairs its elements as stored, blank ones left out", uR"(["  Eins. ", " \n", "Drei."])"_s,
         alphaBetaGamma, alphaBetaGammaUnits, {{1, u"  Eins. "_s}, {3, u"Drei."_s}}, {}},
        {"an extra empty translated paragraph places the paragraphs in the text instead",
         u"A eins. A zwei.\n\n\n\nB eins.\n\nC eins."_s, alphaBetaGamma, alphaBetaGammaUnits,
         // Source paragraph 1 stands for the empty part, which gives nothing;
         // the last translated paragraph has no source paragraph.
         {{1, u"A eins. A zwei."_s}, {3, u"B eins."_s}},
         {}},
        {"page paragraphs inside one text paragraph share its translation by sentences",
         u"Erster Teil. Zweiter Teil.\n\nAnderer Absatz."_s, sharedSource, sharedUnits,
         {{1, u"Erster Teil."_s}, {2, u"Zweiter Teil."_s}, {3, u"Anderer Absatz."_s}},
         {}},
        {"a shared translation of one sentence goes to the first paragraph",
         u"Ein einziger Satz ohne Ende\n\nAnderer Absatz."_s, sharedSource, sharedUnits,
         {{1, u"Ein einziger Satz ohne Ende"_s}, {3, u"Anderer Absatz."_s}},
         {}},
        {"a short first segment is searched with the next two, ignoring case",
         u"Sag hallo, Freund.\n\nHallo Welt nochmal mehr.\n\nEnde hier."_s,
         u"Say hello, friend.\n\nHELLO world again more.\n\nEnd here."_s,
         {pageParagraph(7, {u"Hello"_s, u"world"_s, u"again"_s, u"more."_s}), pageParagraph(8, {u"End here."_s})},
         {{7, u"Hallo Welt nochmal mehr."_s}, {8, u"Ende hier."_s}},
         {}},
        {"short segments written without spaces are searched as the text joins them",
         u"Hallo Welt, auf Wiedersehen.\n\nGuten Morgen.\n\nDanke."_s, u"你好世界，再见。\n\n早上好。\n\n谢谢。"_s,
         {{1, u"你好世界，再见。"_s, {u"你好"_s, u"世界，"_s, u"再见。"_s}}, {2, u"谢谢。"_s, {u"谢谢。"_s}}},
         {{1, u"Hallo Welt, auf Wiedersehen.\nGuten Morgen."_s}, {2, u"Danke."_s}},
         {}},
        {"short Latin segments are searched with blanks between them, not before closing marks",
         u"Eins.\n\nZwei.\n\nDrei.\n\nVier."_s, u"Before.\n\nSo, he said (twice) yes.\n\nAfter."_s,
         {pageParagraph(1, {u"Before."_s}), {2, u"So, he said (twice) yes."_s, {u"So"_s, u", he said"_s, u"(twice)"_s}},
          pageParagraph(3, {u"After."_s})},
         {{1, u"Eins."_s}, {2, u"Zwei."_s}, {3, u"Drei."_s}},
         {}},
        {"a first segment of twenty characters is searched alone",
         u"Dies ist lang.\n\nSchluss.\n\nÜbrig."_s, u"This first segment is long, then edited.\n\nThe end."_s,
         {pageParagraph(1, {u"This first segment is long,"_s, u"but not in the text"_s}),
          pageParagraph(2, {u"The end."_s})},
         {{1, u"Dies ist lang."_s}, {2, u"Schluss."_s}},
         {}},
        {"without segments the text's first sixty characters are searched",
         u"Eins.\n\nZwei.\n\nDrei.\n\nVier."_s,
         u"Before.\n\n"_s + sixtyCharacters + u"t is searched.\n\nAfter."_s,
         {pageParagraph(1, {u"Before."_s}), {2, sixtyCharacters + u"t, edited away."_s, {}},
          pageParagraph(3, {u"After."_s})},
         {{1, u"Eins."_s}, {2, u"Zwei."_s}, {3, u"Drei."_s}},
         {}},
        {"a blank first segment counts as none",
         u"Eins.\n\nZwei.\n\nDrei.\n\nVier."_s, u"Before.\n\nMiddle words here.\n\nAfter."_s,
         {pageParagraph(1, {u"Before."_s}), {2, u"Middle words here."_s, {u" \t"_s, u"not in the text"_s}},
          pageParagraph(3, {u"After."_s})},
         {{1, u"Eins."_s}, {2, u"Zwei."_s}, {3, u"Drei."_s}},
         {}},
        {"a paragraph not found is logged, and the search goes on from the last one found",
         u"Alpha.\n\nBeta.\n\nGamma."_s, u"Alpha paragraph.\n\nBeta paragraph.\n\nGamma paragraph."_s,
         {pageParagraph(1, {u"Alpha paragraph."_s}), pageParagraph(2, {u"Edited away entirely."_s}),
          pageParagraph(3, {u"Beta paragraph."_s}), {4, u" \n"_s, {u"Gamma paragraph."_s}},
          pageParagraph(5, {u"Alpha paragraph."_s})},
         // The last found paragraph takes every translated paragraph up to
         // the last source paragraph.
         {{1, u"Alpha."_s}, {3, u"Beta.\nGamma."_s}},
         {u"Translation map: needle not found for row 2"_s, u"Translation map: needle not found for row 5"_s}},
        {"text paragraphs before the first paragraph found show nothing",
         u"Eins.\n\nZwei.\n\nDrei.\n\nVier."_s, u"One.\n\nTwo.\n\nThree."_s,
         {pageParagraph(1, {u"Three."_s})}, {{1, u"Drei."_s}}, {}},
        {"a blank translated paragraph gives its run nothing",
         u"Eins.\n\n \n\nDrei.\n\nVier."_s, u"One.\n\nTwo a. Two b.\n\nThree."_s,
         {pageParagraph(1, {u"One."_s}), pageParagraph(2, {u"Two a."_s}), pageParagraph(3, {u"Two b."_s}),
          pageParagraph(4, {u"Three."_s})},
         {{1, u"Eins."_s}, {4, u"Drei."_s}},
         {}},
    };
    for (const AlignCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Made anew for each case and before the call, so it holds the lines of this case alone.
        LogCapture log;
        EXPECT_EQ(alignTranslationToParagraphs(c.translation, c.sourceText, c.units), c.expected);
        // Compared for cases without expected lines too, so a needle that is unexpectedly not
        // found fails the test even if the map comes out right.
        EXPECT_EQ(log.linesContainingAny({u"Translation map:"_s}), c.expectedLogLines);
    }
}

TEST(ParagraphTranslationMap, placesParagraphsByUserPerceivedCharacters) {
    // An emoji sequence is one character but several code units: the second
    // paragraph must still fall into the second text paragraph's span.
    const QString source = u"👩‍👩‍👧‍👦 Family 👍🏽.\n\nCafe\u0301 talk.\n\nEnd."_s;
    // Two units against three text paragraphs rule out pairing by position. The source spells é as
    // e with a combining accent and the unit as one code point, so the search must treat the two
    // as equal.
    const QList<ParagraphTranslationUnit> units{
        pageParagraph(1, {u"👩‍👩‍👧‍👦 Family 👍🏽."_s}),
        pageParagraph(2, {u"Café talk."_s}),
    };
    // The last paragraph found also takes the translations that follow it, joined by a line break.
    const Map expected{{1, u"Familie."_s}, {2, u"Kaffeeplausch.\nEnde."_s}};
    EXPECT_EQ(alignTranslationToParagraphs(u"Familie.\n\nKaffeeplausch.\n\nEnde."_s, source, units), expected);
}

TEST(ParagraphTranslationMap, sharesAChunkBySentencesInProportionToTheWeights) {
    struct Case {
        const char* name;
        QString chunk;
        QList<WeightedTranslationUnit> units;
        Map expected;
    };
    // Each share is the sentences left times the weight over the weight left, rounded, with at
    // least one for this paragraph and one kept for each later one. Weights 10 and 30 over five
    // give 1.25, so 1, and the rest is 4. Weights 1 and 3 over ten give 2.5, so 3. Weights 100, 1
    // and 1 over three give 2.94, so 3, cut to 1 because two paragraphs still wait. With too few
    // sentences or no weight, the first paragraph gets the chunk unchanged, outer blanks included.
    const Case cases[] = {
        {"weights 10 and 30 over five sentences", u"A. B. C. D. E."_s, {{1, 10}, {2, 30}},
         {{1, u"A."_s}, {2, u"B. C. D. E."_s}}},
        {"equal weights over equal sentences", u"A. B. C."_s, {{1, 5}, {2, 5}, {3, 5}},
         {{1, u"A."_s}, {2, u"B."_s}, {3, u"C."_s}}},
        {"each share is of what the later paragraphs leave", u"A. B. C. D. E. F."_s, {{1, 1}, {2, 1}, {3, 1}},
         {{1, u"A. B."_s}, {2, u"C. D."_s}, {3, u"E. F."_s}}},
        {"a heavy first paragraph leaves one sentence to each later one", u"A. B. C."_s,
         {{1, 100}, {2, 1}, {3, 1}},
         {{1, u"A."_s}, {2, u"B."_s}, {3, u"C."_s}}},
        {"a light paragraph still gets one sentence", u"A. B. C. D."_s, {{1, 1}, {2, 100}},
         {{1, u"A."_s}, {2, u"B. C. D."_s}}},
        {"a half share rounds away from zero", u"A. B. C. D. E. F. G. H. I. J."_s, {{1, 1}, {2, 3}},
         {{1, u"A. B. C."_s}, {2, u"D. E. F. G. H. I. J."_s}}},
        {"fewer sentences than paragraphs give the first all", u" Only one sentence. \n"_s, {{1, 10}, {2, 10}},
         {{1, u" Only one sentence. \n"_s}}},
        {"no weight gives the first all", u"A. B."_s, {{1, 0}, {2, 0}}, {{1, u"A. B."_s}}},
        {"pieces between lines are trimmed", u"A.\nB."_s, {{1, 1}, {2, 1}}, {{1, u"A."_s}, {2, u"B."_s}}},
        {"no paragraphs take nothing", u"A. B."_s, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The entry under 99 belongs to none of the units. It must survive, because the function
        // adds to the caller's map and does not clear it.
        Map map{{99, u"earlier entry"_s}};
        distributeTranslationBySentences(c.chunk, c.units, map);
        Map expected = c.expected;
        expected.insert(99, u"earlier entry"_s);
        EXPECT_EQ(map, expected);
    }
}
