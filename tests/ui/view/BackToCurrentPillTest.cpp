// The back-to-current pill on the offscreen platform.
#include "fakes/platform/FakeDesktopAppearance.h"
#include "fakes/platform/FakeSettingsStore.h"
#include "support/SpinUntil.h"
#include "ui/design/DesignColors.h"
#include "ui/design/SymbolMap.h"
#include "ui/design/ThemeManager.h"
#include "ui/qml/design/WindowAppearance.h"

#include <QAccessible>
#include <QQuickItem>
#include <QQuickView>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

struct PillWindow {
    explicit PillWindow(bool pointsUp) {
        WindowAppearance::installFollowingTheme(view, theme, display);
        view.setInitialProperties({{u"pointsUp"_s, pointsUp}});
        view.setSource(QUrl(u"qrc:/Murmurscribe/Design/BackToCurrentPill.qml"_s));
        EXPECT_EQ(view.status(), QQuickView::Ready);
    }

    QQuickItem* pill() const { return view.rootObject(); }
    QQuickItem* part(const QString& name) const {
        auto* found = pill() ? pill()->findChild<QQuickItem*>(name) : nullptr;
        EXPECT_NE(found, nullptr) << name.toStdString();
        return found;
    }
    bool show() {
        view.show();
        return spinUntil([this] { return view.isExposed(); });
    }

    FakeSettingsStore settings;
    FakeDesktopAppearance desktop;
    FakeAccessibilityDisplaySettings display;
    ThemeManager theme{settings, desktop};
    QQuickView view;
};

} // namespace

TEST(BackToCurrentPill, itsIdentifierAndChevronPointTowardsThePlayingSentence) {
    struct Case {
        bool pointsUp;
        QString objectName;
        QString symbol;
    };
    const Case cases[] = {
        {true, u"backToCurrent.up"_s, u"chevron.up"_s},
        {false, u"backToCurrent.down"_s, u"chevron.down"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.objectName.toStdString());
        PillWindow window(c.pointsUp);
        ASSERT_TRUE(window.pill());
        EXPECT_EQ(window.pill()->objectName(), c.objectName);
        QQuickItem* symbol = window.part(u"backToCurrentSymbol"_s);
        ASSERT_TRUE(symbol);
        EXPECT_EQ(symbol->property("name").toString(), c.symbol);
        EXPECT_EQ(symbol->property("text").toString(), SymbolMap::glyph(c.symbol));
        EXPECT_DOUBLE_EQ(symbol->property("size").toDouble(), 11);
    }
}

TEST(BackToCurrentPill, isOneButtonNamedByItsTextAtLeast32PointsHigh) {
    PillWindow window(true);
    ASSERT_TRUE(window.pill());
    EXPECT_GE(window.pill()->height(), 32);
    EXPECT_GE(window.pill()->implicitHeight(), 32);
    EXPECT_DOUBLE_EQ(window.pill()->property("leftPadding").toDouble(), 16);
    EXPECT_DOUBLE_EQ(window.pill()->property("rightPadding").toDouble(), 16);
    QQuickItem* label = window.part(u"backToCurrentLabel"_s);
    ASSERT_TRUE(label);
    EXPECT_EQ(label->property("text").toString(), u"Return to the sentence being played"_s);
    EXPECT_EQ(label->property("font").value<QFont>().pixelSize(), 13);
    EXPECT_EQ(label->property("font").value<QFont>().weight(), QFont::Medium);

    QAccessibleInterface* button = QAccessible::queryAccessibleInterface(window.pill());
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->role(), QAccessible::Button);
    EXPECT_EQ(button->text(QAccessible::Name), u"Return to the sentence being played"_s);
    // The chevron and the label are read as part of the button, not apart.
    EXPECT_EQ(button->childCount(), 0);
}

TEST(BackToCurrentPill, drawsInItsWindowsAppearance) {
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        PillWindow window(false);
        window.theme.setCurrentTheme(dark ? AppTheme::dark : AppTheme::light);
        QQuickItem* label = window.part(u"backToCurrentLabel"_s);
        QQuickItem* fill = window.part(u"surfaceFill"_s);
        QQuickItem* hairline = window.part(u"surfaceHairline"_s);
        ASSERT_TRUE(label && fill && hairline);
        EXPECT_EQ(label->property("color").value<QColor>(), colorToken(ColorToken::primaryText).resolved(dark));
        EXPECT_EQ(fill->property("color").value<QColor>(), colorToken(ColorToken::cardBackground).resolved(dark));
        EXPECT_EQ(hairline->property("border").value<QObject*>()->property("color").value<QColor>(),
                  colorToken(ColorToken::glassBorder).resolved(dark));
    }
}

TEST(BackToCurrentPill, aClickInsideTheCapsuleActivatesItAndOneInItsCornerDoesNot) {
    PillWindow window(true);
    ASSERT_TRUE(window.pill());
    ASSERT_TRUE(window.show());
    QSignalSpy activated(window.pill(), SIGNAL(activated()));
    ASSERT_TRUE(activated.isValid());

    QTest::mouseClick(&window.view, Qt::LeftButton, {}, QPoint(1, 1));
    EXPECT_EQ(activated.count(), 0);
    const QPointF centre(window.pill()->width() / 2, window.pill()->height() / 2);
    QTest::mouseClick(&window.view, Qt::LeftButton, {}, centre.toPoint());
    EXPECT_EQ(activated.count(), 1);
}
