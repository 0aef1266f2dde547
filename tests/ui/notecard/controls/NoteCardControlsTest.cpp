#include "ui/notecard/NoteCardControls.h"

#include "app/state/TranslationFailureText.h"
#include "app/state/VirevidStateRecords.h"
#include "support/PrintTo.h"
#include "ui/design/LocalizedTextExpectations.h"
#include "ui/notecard/NoteCardControlTexts.h"

#include <gtest/gtest.h>

namespace {

struct TintCase {
    const char* name;
    ActionIconButtonState state;
    ControlTint expected;
};

TEST(NoteCardControls, actionIconSymbolColourTakesTheFirstRuleThatApplies) {
    const ControlTint secondary{ColorToken::secondaryText, 1};
    const ControlTint primary{ColorToken::primaryText, 1};
    const ControlTint error{ColorToken::errorRed, 1};
    const ControlTint dimmed{ColorToken::secondaryText, 0.4};
    // {isActive, isDisabled, isDestructive, isHovered}
    const TintCase cases[] = {
        {"plain", {false, false, false, false}, secondary},
        {"plain hovered", {false, false, false, true}, primary},
        {"active", {true, false, false, false}, primary},
        {"active hovered", {true, false, false, true}, primary},
        {"destructive", {false, false, true, false}, secondary},
        {"destructive hovered", {false, false, true, true}, error},
        {"destructive and active", {true, false, true, false}, secondary},
        {"destructive and active hovered", {true, false, true, true}, error},
        {"disabled", {false, true, false, false}, dimmed},
        {"disabled hovered", {false, true, false, true}, dimmed},
        {"disabled active hovered", {true, true, false, true}, dimmed},
        {"disabled destructive hovered", {false, true, true, true}, dimmed},
    };
    for (const TintCase& test : cases) {
        SCOPED_TRACE(test.name);
        EXPECT_EQ(actionIconSymbolTint(test.state), test.expected);
    }
}

TEST(NoteCardControls, resolvesTheSymbolColourForTheWindowsAppearance) {
    const NoteCardControls controls;
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark);
        EXPECT_EQ(controls.actionIconSymbolColor(true, false, true, true, dark),
                  colorToken(ColorToken::errorRed).resolved(dark));
        const QColor disabled = controls.actionIconSymbolColor(false, true, false, true, dark);
        EXPECT_EQ(disabled.rgb(), colorToken(ColorToken::secondaryText).resolved(dark).rgb());
        EXPECT_NEAR(disabled.alphaF(), 0.4 * colorToken(ColorToken::secondaryText).resolved(dark).alphaF(), 0.005);
    }
}

TEST(NoteCardControls, aTranslationFailureReadsAsItsKindsMessage) {
    EXPECT_TRUE(TranslationFailureKindValue().message().isEmpty());
    for (const TranslationFailureKind kind :
         {TranslationFailureKind::sourceLanguageDetection, TranslationFailureKind::assetNotInstalled,
          TranslationFailureKind::unsupportedPair, TranslationFailureKind::timedOut,
          TranslationFailureKind::framework}) {
        SCOPED_TRACE(static_cast<int>(kind));
        const TranslationFailureKindValue failure(kind);
        EXPECT_EQ(failure.message(), translationFailureKindMessage(kind));
        EXPECT_FALSE(failure.message().isEmpty());
    }
}

TEST(NoteCardControlTexts, everyKeyHasAnEnglishText) {
    using namespace NoteCardControlTexts;
    const NoteCardControls controls;
    const std::pair<LocalizedText, QString> texts[] = {
        {kStopTranscription, controls.stopTranscriptionHelp()},
        {kRetry, controls.retryTitle()},
        {kTranslating, controls.translatingText()},
        {kViewFullTranscript, controls.viewFullTranscriptText()},
    };
    for (const auto& [text, shown] : texts) {
        SCOPED_TRACE(text.key);
        const QString english = text.text();
        EXPECT_FALSE(english.trimmed().isEmpty());
        EXPECT_EQ(shown, english);
        expectEnglishFor({text});
    }
}

} // namespace
