// The working-card sheen over a card, on the offscreen platform.
#include "ui/qml/design/WorkingCardSheenItem.h"

#include "fakes/platform/FakeDesktopAppearance.h"
#include "fakes/platform/FakeSettingsStore.h"
#include "support/SpinUntil.h"
#include "ui/design/ThemeManager.h"
#include "ui/qml/design/WindowAppearance.h"

#include <QAbstractAnimation>
#include <QImage>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

// A card that counts its clicks, with the sheen laid over it.
const QByteArray kSheenCard = R"(
import QtQuick
import Murmurscribe.Design
Item {
    width: 300; height: 100
    property int clicks: 0
    MouseArea {
        anchors.fill: parent
        onClicked: parent.clicks++
    }
    WorkingCardSheen {
        anchors.fill: parent
        cornerRadius: 12
    }
}
)";

// Puts the card with its sheen in a window that already follows the theme and the display
// settings. The card is made last, so the sheen meets the chosen motion setting from its first
// moment in the window.
struct SheenWindow {
    explicit SheenWindow(bool reduceMotion = false) {
        display.setReduceMotion(reduceMotion);
        window.resize(300, 100);
        window.setColor(Qt::white);
        WindowAppearance::installFollowingTheme(window, theme, display);
        // The design module's QML types are resources under qrc:/Murmurscribe/Design.
        engine.addImportPath(u"qrc:/"_s);
        QQmlComponent component(&engine);
        component.setData(kSheenCard, QUrl(u"qrc:/test/SheenCard.qml"_s));
        card.reset(qobject_cast<QQuickItem*>(component.create()));
        EXPECT_TRUE(card) << component.errorString().toStdString();
        // The visual parent puts the card into the window's scene but does not own it; the unique
        // pointer does.
        if (card)
            card->setParentItem(window.contentItem());
    }
    // The card goes first, while the window showing it and the engine that made it still exist.
    ~SheenWindow() { card.reset(); }

    WorkingCardSheenItem* sheen() const {
        return card ? card->findChild<WorkingCardSheenItem*>(u"workingCardSheen"_s) : nullptr;
    }
    // Counts the animations held directly by the sheen that are running now. It dereferences the
    // sheen unchecked, so each test asserts that one was found before calling this.
    int runningSweeps() const {
        int running = 0;
        const auto sweeps = sheen()->findChildren<QAbstractAnimation*>(QString(), Qt::FindDirectChildrenOnly);
        for (const QAbstractAnimation* animation : sweeps) {
            if (animation->state() == QAbstractAnimation::Running)
                ++running;
        }
        return running;
    }
    bool show() {
        window.show();
        // Exposure comes with a later event, not with the show call, so this spins until it has
        // happened.
        return spinUntil([this] { return window.isExposed(); });
    }

    FakeSettingsStore settings;
    FakeDesktopAppearance desktop;
    FakeAccessibilityDisplaySettings display;
    ThemeManager theme{settings, desktop};
    QQmlEngine engine;
    QQuickWindow window;
    std::unique_ptr<QQuickItem> card;
};

} // namespace

TEST(WorkingCardSheenItem, sweepsOverTheCardAndLetsItsClicksThrough) {
    SheenWindow f;
    ASSERT_TRUE(f.sheen());
    ASSERT_TRUE(f.show());
    EXPECT_EQ(f.runningSweeps(), 1);
    EXPECT_EQ(f.sheen()->acceptedMouseButtons(), Qt::NoButton);

    // The point is the middle of the 300 by 100 card, under the sheen. The click reaches the
    // MouseArea below because the sheen accepts no mouse buttons.
    QTest::mouseClick(&f.window, Qt::LeftButton, {}, QPoint(150, 50));
    EXPECT_EQ(f.card->property("clicks").toInt(), 1);
}

TEST(WorkingCardSheenItem, dropsItsSweepWhenTheCardLeavesTheWindowAndStartsItOnReturn) {
    SheenWindow f;
    ASSERT_TRUE(f.sheen());
    ASSERT_EQ(f.runningSweeps(), 1);
    // This only takes the card out of the scene; the fixture still owns it, so the same sheen can
    // come back two steps later.
    f.card->setParentItem(nullptr);
    EXPECT_EQ(f.runningSweeps(), 0);
    f.card->setParentItem(f.window.contentItem());
    EXPECT_EQ(f.runningSweeps(), 1);
}

TEST(WorkingCardSheenItem, underReduceMotionRunsNoSweepButStillDimsTheCardInsideItsCorners) {
    SheenWindow f(true);
    ASSERT_TRUE(f.sheen());
    ASSERT_TRUE(f.show());
    EXPECT_EQ(f.runningSweeps(), 0);

    const QImage image = f.window.grabWindow();
    ASSERT_FALSE(image.isNull());
    // The grabbed image can have more pixels than the window has units. At a width of 600 the
    // scale is 2 and the point (150, 95) is read at (300, 190).
    const double scale = image.width() / 300.0;
    // Outside the rounded corner the card's own white shows; inside, the dim.
    EXPECT_EQ(image.pixelColor(QPoint(0, 0)).rgb(), QColor(Qt::white).rgb());
    EXPECT_LT(image.pixelColor(QPointF(150 * scale, 95 * scale).toPoint()).red(), 250);

    // The setting also works on a living sheen: the sweep starts and stops without the card being
    // made again.
    f.display.setReduceMotion(false);
    EXPECT_EQ(f.runningSweeps(), 1);
    f.display.setReduceMotion(true);
    EXPECT_EQ(f.runningSweeps(), 0);
}
