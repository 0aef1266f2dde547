#include "ui/speakerview/SpeakerChunkTranslations.h"

#include "support/PrintTo.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

using TranslationUnit = TranscriptTranslationMap::Unit<QString>;

TranslationUnit translationUnit(const QString& id, const QStringList& segments) {
    return TranslationUnit{id, segments.join(u' '), segments};
}

} // namespace

// The three stored forms give one map; a text that only looks like JSON is
// split as text.
TEST(TranscriptTranslationMap, readsEveryStoredFormAlike) {
    const QString source = u"Hello there.\n\nGood night."_s;
    const QList<TranslationUnit> units{translationUnit(u"a"_s, {u"Hello there."_s}),
                                       translationUnit(u"b"_s, {u"Good night."_s})};
    const QHash<QString, QString> expected{{u"a"_s, u"Hallo."_s}, {u"b"_s, u"Gute Nacht."_s}};
    for (const QString& stored : {u"[\"Hallo.\", \"Gute Nacht.\"]"_s, u"Hallo.\u2029Gute Nacht."_s,
                                  u"Hallo.\n\nGute Nacht."_s}) {
        SCOPED_TRACE(stored.toStdString());
        EXPECT_EQ(TranscriptTranslationMap::translationsByUnit(stored, source, units), expected);
    }
    const QHash<QString, QString> fallback =
        TranscriptTranslationMap::translationsByUnit(u"[not json\n\nzwei"_s, source, units);
    EXPECT_EQ(fallback, (QHash<QString, QString>{{u"a"_s, u"[not json"_s}, {u"b"_s, u"zwei"_s}}));
}

// A paragraph shared by two units goes by sentence only when source and
// translation have as many; otherwise neither unit gets anything, also not
// from another paragraph.
TEST(TranscriptTranslationMap, sharesAParagraphBySentenceOnlyWhenTheCountsMatch) {
    const QString source = u"One. Two. Three.\n\nFour."_s;
    const QList<TranslationUnit> units{translationUnit(u"a"_s, {u"One."_s, u"Two."_s}),
                                       translationUnit(u"b"_s, {u"Three."_s, u"Four."_s})};
    EXPECT_EQ(TranscriptTranslationMap::translationsByUnit(u"Eins. Zwei. Drei.\n\nVier."_s, source, units),
              (QHash<QString, QString>{{u"a"_s, u"Eins. Zwei."_s}, {u"b"_s, u"Drei.\nVier."_s}}));
    EXPECT_TRUE(TranscriptTranslationMap::translationsByUnit(u"Eins zwei. Drei.\n\nVier."_s, source, units).isEmpty());
}

// A piece no longer in the text, or words between units that no unit holds,
// make units unusable; their sentences go to nobody.
TEST(TranscriptTranslationMap, dropsUnitsThatCannotBePlaced) {
    const QString translation = u"A.\n\nB.\n\nC."_s;
    {
        const QString source = u"First.\n\nSecond.\n\nThird."_s;
        const QList<TranslationUnit> units{translationUnit(u"a"_s, {u"First."_s}),
                                           translationUnit(u"b"_s, {u"Second."_s, u"Edited away."_s}),
                                           translationUnit(u"c"_s, {u"Third."_s})};
        EXPECT_EQ(TranscriptTranslationMap::translationsByUnit(translation, source, units),
                  (QHash<QString, QString>{{u"a"_s, u"A."_s}, {u"c"_s, u"C."_s}}));
    }
    {
        const QString source = u"First.\n\nSecond.\n\nThird."_s;
        const QList<TranslationUnit> units{translationUnit(u"a"_s, {u"First."_s}),
                                           translationUnit(u"c"_s, {u"Third."_s})};
        EXPECT_TRUE(TranscriptTranslationMap::translationsByUnit(translation, source, units).isEmpty());
    }
    // More source paragraphs than translated ones; an empty text or no units.
    const QString source = u"First.\n\nSecond."_s;
    const QList<TranslationUnit> units{translationUnit(u"a"_s, {u"First."_s}),
                                       translationUnit(u"b"_s, {u"Second."_s}), translationUnit(u"e"_s, {})};
    EXPECT_EQ(TranscriptTranslationMap::translationsByUnit(u"A."_s, source, units),
              (QHash<QString, QString>{{u"a"_s, u"A."_s}}));
    EXPECT_TRUE(TranscriptTranslationMap::translationsByUnit(u"A."_s, QString(), units).isEmpty());
    EXPECT_TRUE(TranscriptTranslationMap::translationsByUnit(u"A."_s, source, {}).isEmpty());
    EXPECT_TRUE(TranscriptTranslationMap::translationsByUnit(std::nullopt, source, units).isEmpty());
}

// The positions are characters: a decomposed accent matches a precomposed
// one, and an abbreviation ends no sentence.
TEST(TranscriptTranslationMap, placesUnitsByCharactersAndSentencesPastAbbreviations) {
    const QString source = u"Caf\u00E9 with Dr. Smith. Then home."_s;
    const QList<TranslationUnit> units{translationUnit(u"a"_s, {u"Cafe\u0301 with Dr. Smith."_s}),
                                       translationUnit(u"b"_s, {u"Then home."_s})};
    EXPECT_EQ(TranscriptTranslationMap::translationsByUnit(u"Café mit Dr. Smith. Dann heim."_s, source, units),
              (QHash<QString, QString>{{u"a"_s, u"Café mit Dr. Smith."_s}, {u"b"_s, u"Dann heim."_s}}));
}

// One unit per row of eight pieces, keyed by the row's id.
TEST(SpeakerChunkTranslations, keysTranslationsByChunk) {
    QList<DiarizationManagerAlignedSegment> pieces;
    QStringList texts;
    for (int i = 0; i < 9; ++i) {
        DiarizationManagerAlignedSegment piece;
        piece.id = i;
        piece.text = u"S%1."_s.arg(i);
        piece.startTime = i;
        piece.endTime = i + 1;
        pieces.append(piece);
        texts.append(piece.text);
    }
    const DiarizationManagerSpeakerBlock block{2, u"A"_s, 0, 9, pieces};
    const QString translation = u"T0. T1. T2. T3. T4. T5. T6. T7. T8."_s;
    EXPECT_EQ(speakerChunkTranslations({block}, translation, texts.join(u' ')),
              (QHash<QString, QString>{{u"b2-0"_s, u"T0. T1. T2. T3. T4. T5. T6. T7."_s}, {u"b2-1"_s, u"T8."_s}}));
    EXPECT_TRUE(speakerChunkTranslations({block}, u""_s, texts.join(u' ')).isEmpty());
}
