/*
 * Checks the colours, messages, text limits and labels behind the note card's small controls as
 * plain values, without loading a view. Tables of cases go through free functions and a
 * NoteCardControls object, and a scoped trace names the row that failed. The tint rules are tested
 * first as a bare table of states. The controls' own method is then held to the same rules,
 * resolved to real colours for the light and the dark appearance.
 */
#include "ui/notecard/NoteCardControls.h"

#include "state/TranslationFailureText.h"
#include "state/VirevidStateRecords.h"
#include "support/PrintTo.h"
#include "ui/design/LocalizedTextExpectations.h"
#include "ui/notecard/NoteCardControlTexts.h"

#include <QFont>

#include <gtest/gtest.h>

namespace {

struct TintCase {
    const char* name;
    ActionIconButtonState state;
    ControlTint expected;
};

// Disabled outranks destructive, destructive outranks active, and hover only chooses within the
// rule that won. So a destructive and active button at rest is secondary, not the primary that
// active alone gives, and it turns red only under the pointer.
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
        // The 0.4 multiplies whatever alpha the token already has, so the expected value is a
        // product. The 0.005 leaves room for one step of an 8-bit alpha, 1/255 or about 0.0039.
        EXPECT_NEAR(disabled.alphaF(), 0.4 * colorToken(ColorToken::secondaryText).resolved(dark).alphaF(), 0.005);
    }
}

// Retry is offered where trying again can help: not while the pair's
// translator is missing, which only installing a package (or nothing)
// mends.
TEST(NoteCardControls, aTranslationFailureReadsAsItsKindsMessageAndOffersRetryWhereItCanHelp) {
    // A value built without a kind stays silent: an empty message and no Retry.
    EXPECT_TRUE(TranslationFailureKindValue().message().isEmpty());
    EXPECT_FALSE(TranslationFailureKindValue().offersRetry());
    struct Case {
        TranslationFailureKind kind;
        bool offersRetry;
    };
    const Case cases[] = {
        {TranslationFailureKind::sourceLanguageDetection, true},
        {TranslationFailureKind::assetNotInstalled, false},
        {TranslationFailureKind::unsupportedPair, false},
        {TranslationFailureKind::timedOut, true},
        {TranslationFailureKind::framework, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.kind));
        const TranslationFailureKindValue failure(c.kind);
        EXPECT_EQ(failure.message(), translationFailureKindMessage(c.kind));
        EXPECT_FALSE(failure.message().isEmpty());
        EXPECT_EQ(failure.offersRetry(), c.offersRetry);
        EXPECT_FALSE(failure.message().contains(u"retry"_s, Qt::CaseInsensitive))
            << "no text asks for a Retry the view may not offer";
    }
}

// A plain card cut after its lines holds what eleven lines of its width hold
// of characters a quarter of the font's pixel size wide, twice as much for
// each widening, 512 a line when its width is not known, all of it for no
// limit: going back to a shorter search, a card 400 pixels wide held text
// for 512 characters a line, some five times what it shows.
TEST(NoteCardControls, theLeadingShownTextOfACutPlainCardIsWhatItsWidthHolds) {
    const NoteCardControls controls;
    // Longer than the largest limited case below, 11 * 512 or 5632 characters, so the end of the
    // text cannot stand in for the limit under test.
    const QString text(100'000, u'a');
    QFont font;
    // At 16 pixels the assumed character is 4 wide, so a 400 pixel line counts 100 of them, and
    // ten lines plus a spare one hold 1100.
    font.setPixelSize(16);
    struct Case {
        const char* name;
        int lineLimit;
        double lineWidth;
        int widenings;
        qsizetype held;
    };
    // A 20 pixel line would count only 5 characters, so the floor of 16 applies. Eighty widenings
    // would multiply 100 by 2 to the 80th, beyond a 64-bit count, so the result has to stop at the
    // text's own length.
    const Case cases[] = {
        {"a card 400 pixels wide", 10, 400, 0, 11 * 100},
        {"narrower than 64 pixels holds 16 a line", 10, 20, 0, 11 * 16},
        {"one widening", 10, 400, 1, 11 * 200},
        {"two widenings", 10, 400, 2, 11 * 400},
        {"no width yet", 10, 0, 0, 11 * 512},
        {"no limit", 0, 400, 0, text.size()},
        {"widened past the text", 10, 400, 80, text.size()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(controls.leadingShownText(text, c.lineLimit, c.lineWidth, font, c.widenings).size(), c.held);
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
        // Ties each method to its own key, so two controls with swapped texts fail here although
        // both texts are English.
        EXPECT_EQ(shown, english);
        expectEnglishFor({text});
    }
}

} // namespace
