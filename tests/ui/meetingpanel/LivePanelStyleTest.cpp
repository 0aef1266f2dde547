// The live panel's fonts and colours as a view reads them, in both
// appearances.
#include "support/PrintTo.h"
#include "ui/design/DesignColors.h"
#include "ui/view/QuickViewHarness.h"

#include <QFont>
#include <QJSValue>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// The host scene exposes the style as groups on its root, "fonts" and "colors", so the tests read
// the values from the QML side.
struct StyleView : QuickViewHarness {
    StyleView() { load(QUrl::fromLocalFile(QStringLiteral(MURMUR_TEST_SOURCE_DIR "/StyleHost.qml"))); }

    // A name missing from the group raises no error: it comes back undefined, and value<QFont>()
    // or value<QColor>() then gives a default object. A misspelt name therefore shows up as a
    // wrong size or colour.
    QVariant value(const char* group, const QString& name) const {
        return root()->property(group).value<QJSValue>().property(name).toVariant();
    }
};

} // namespace

TEST(LivePanelStyle, drawsWithTheSystemFontAtTheTablesSizesAndWeights) {
    StyleView v;
    struct Case {
        QString name;
        int pixelSize;
        int weight;
    };
    // durationFont and captionDigitsFont expect the same size and weight as controlFont and
    // captionFont; nothing here checks how their digits are set.
    const Case cases[] = {
        {u"titleFont"_s, 13, QFont::DemiBold},       {u"bodyFont"_s, 13, QFont::Normal},
        {u"controlFont"_s, 12, QFont::Medium},       {u"durationFont"_s, 12, QFont::Medium},
        {u"captionFont"_s, 11, QFont::Normal},       {u"captionStrongFont"_s, 11, QFont::DemiBold},
        {u"captionDigitsFont"_s, 11, QFont::Normal},
    };
    // A default QFont carries the application's font, so the family is compared with whatever the
    // machine running the test uses and no name is written down.
    const QString systemFamily = QFont().family();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        const QFont font = v.value("fonts", c.name).value<QFont>();
        EXPECT_EQ(font.pixelSize(), c.pixelSize);
        EXPECT_EQ(font.weight(), c.weight);
        EXPECT_FALSE(font.italic());
        EXPECT_EQ(font.family(), systemFamily);
    }
}

TEST(LivePanelStyle, takesItsColoursFromTheDesignKitInBothAppearances) {
    StyleView v;
    // Used as it is for the secondary text and at an opacity of 0.16 for both the hairline and the
    // track, so these three move together when the token changes.
    const AdaptiveColor secondary = colorToken(ColorToken::secondaryText);
    struct Case {
        QString name;
        AdaptiveColor expected;
    };
    // Most rows are design tokens, with or without an opacity. The recording red is fixed, the
    // same in light and dark, while the chip's fill names a separate colour and opacity for each
    // appearance.
    const Case cases[] = {
        {u"background"_s, colorToken(ColorToken::appBackground)},
        {u"primaryText"_s, colorToken(ColorToken::primaryText)},
        {u"secondaryText"_s, secondary},
        {u"accent"_s, colorToken(ColorToken::accent)},
        {u"recordingRed"_s, fixedColor(displayP3(0.98, 0.24, 0.24))},
        {u"warning"_s, withOpacity(DesignBaseColors::systemOrange(), 0.85)},
        {u"hairline"_s, withOpacity(secondary, 0.16)},
        {u"track"_s, withOpacity(secondary, 0.16)},
        {u"chipFill"_s, adaptiveColor(srgb255(20, 20, 19, 0.05), srgb255(250, 249, 246, 0.07))},
    };
    // The view is loaded once and switched, and the values are read again after each switch, so a
    // colour fixed at load time would fail in the dark round.
    for (bool dark : {false, true}) {
        v.setDark(dark);
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.name.toStdString() << (dark ? " dark" : " light"));
            const QColor drawn = v.value("colors", c.name).value<QColor>();
            const QColor expected = c.expected.resolved(dark);
            // QML colours travel as 16-bit channels; compare at 8 bits.
            EXPECT_EQ(drawn.rgba(), expected.rgba());
        }
    }
}
