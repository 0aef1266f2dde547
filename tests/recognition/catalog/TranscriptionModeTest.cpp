/*
 * Checks the two transcription modes: their order, raw texts, display names and both ways back
 * from a raw text. The strict decoder answers nullopt for a text it does not know, while the
 * stored-value decoder falls back to fast, so one table of inputs carries both expected answers.
 */
#include "recognition/catalog/TranscriptionMode.h"

#include "recognition/catalog/CatalogPrinters.h"
#include "support/PrintTo.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

TEST(TranscriptionMode, listsFastThenAccurate) {
    EXPECT_EQ(allTranscriptionModes(), (std::vector<TranscriptionMode>{TranscriptionMode::fast, TranscriptionMode::accurate}));
    EXPECT_EQ(transcriptionModeRawText(TranscriptionMode::fast), u"fast"_s);
    EXPECT_EQ(transcriptionModeRawText(TranscriptionMode::accurate), u"accurate"_s);
}

TEST(TranscriptionMode, decodesOnlyExactRawTexts) {
    // A near miss shows the difference: "accurate " with a trailing blank is no mode for the
    // strict decoder, yet reads as fast from storage.
    struct Case { QStringView raw; std::optional<TranscriptionMode> expected; TranscriptionMode stored; };
    const Case cases[] = {
        {u"fast", TranscriptionMode::fast, TranscriptionMode::fast},
        {u"accurate", TranscriptionMode::accurate, TranscriptionMode::accurate},
        {u"Accurate", std::nullopt, TranscriptionMode::fast},
        {u"accurate ", std::nullopt, TranscriptionMode::fast},
        {u"Fast", std::nullopt, TranscriptionMode::fast},
        {u"", std::nullopt, TranscriptionMode::fast},
    };
    for (const Case& c : cases) {
        // Names the failing row by its raw text.
        SCOPED_TRACE(c.raw.toString().toStdString());
        EXPECT_EQ(transcriptionModeFromRaw(c.raw), c.expected);
        EXPECT_EQ(transcriptionModeFromStoredValue(c.raw), c.stored);
    }
}

TEST(TranscriptionMode, showsItsLocalisedKeys) {
    EXPECT_EQ(transcriptionModeDisplayName(TranscriptionMode::fast), u"Fast"_s);
    EXPECT_EQ(transcriptionModeDisplayName(TranscriptionMode::accurate), u"Accurate (1.2x slower)"_s);
}
