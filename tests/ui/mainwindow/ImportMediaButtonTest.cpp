// The import button on the offscreen platform.
#include "ImportAdmissionViewHarness.h"

#include "support/PrintTo.h"
#include "support/SpinUntil.h"

#include <QAccessible>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// Checks the import button in a real view on the offscreen platform: its round shape, its enabled
// and dimmed states, where it takes clicks and what accessibility clients read from it. Each test
// builds its own ButtonWindow, so no state passes between tests. Input goes in as a change of the
// recording state or as mouse events, and results are read from the button item or from the file
// panels that the fake dialogs have counted. After a state change, runPostedWork() runs before the
// item is read again.
struct ButtonWindow : ImportAdmissionViewHarness {
    explicit ButtonWindow(bool importAvailable = true)
        : ImportAdmissionViewHarness(u"main/ImportMediaButton.qml"_s, {}, {}, importAvailable) {}

    QQuickItem* button() const { return item(u"importMediaPressButton"_s); }
    // The point is in the button's own coordinates, so a test need not know where the window
    // places it. The button is dereferenced unchecked: assert that it exists first.
    QPoint buttonPoint(QPointF local) const { return button()->mapToScene(local).toPoint(); }
};

// A visible item of the window that shows `text`, as a tooltip's label does.
bool showsText(QQuickItem* item, const QString& text) {
    // A hidden item ends the search for its whole subtree, so the text of a closed tooltip does
    // not count as shown.
    if (!item || !item->isVisible())
        return false;
    // An item without a text property yields an empty string here, so it cannot match a text that
    // isn't empty.
    if (item->property("text").toString() == text)
        return true;
    const QList<QQuickItem*> children = item->childItems();
    return std::any_of(children.cbegin(), children.cend(),
                       [&text](QQuickItem* child) { return showsText(child, text); });
}

} // namespace

TEST(ImportMediaButton, isACircleAroundItsSymbolDisabledAndDimmedWhileRecording) {
    ButtonWindow window;
    QQuickItem* button = window.button();
    ASSERT_TRUE(button);
    // 17 for the symbol plus 10.5 on both sides makes 38.
    EXPECT_DOUBLE_EQ(button->width(), 17 + 2 * 10.5);
    EXPECT_DOUBLE_EQ(button->height(), button->width());
    EXPECT_TRUE(button->isEnabled());
    EXPECT_DOUBLE_EQ(button->opacity(), 1.0);

    window.state->setRecording(true);
    runPostedWork();
    EXPECT_FALSE(button->isEnabled());
    EXPECT_DOUBLE_EQ(button->opacity(), 0.4);

    window.state->setRecording(false);
    runPostedWork();
    EXPECT_TRUE(button->isEnabled());
    EXPECT_DOUBLE_EQ(button->opacity(), 1.0);
}

TEST(ImportMediaButton, aClickOnTheCircleOpensTheImportPanel) {
    ButtonWindow window;
    QQuickItem* button = window.button();
    ASSERT_TRUE(button);
    // The corner of its box is outside the circle.
    QTest::mouseClick(window.view.get(), Qt::LeftButton, {}, window.buttonPoint({1, 1}));
    // In the box of 38 the circle's radius is 19, while the point (1, 1) lies about 25 from the
    // centre (18 across and 18 down).
    EXPECT_EQ(window.dialogs.filePanelCount(), 0);

    QTest::mouseClick(window.view.get(), Qt::LeftButton, {},
                      window.buttonPoint({button->width() / 2, button->height() / 2}));
    ASSERT_EQ(window.dialogs.filePanelCount(), 1);
    EXPECT_EQ(window.dialogs.lastFilePanel().title, u"Import Audio or Video"_s);
}

TEST(ImportMediaButton, isReadAsTheImportButton) {
    ButtonWindow window;
    QAccessibleInterface* button = QAccessible::queryAccessibleInterface(window.button());
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->role(), QAccessible::Button);
    EXPECT_EQ(button->text(QAccessible::Name), u"Import audio or video file"_s);
}

TEST(ImportMediaButton, withoutMediaImportItIsDisabledAndItsTooltipSaysWhy) {
    ButtonWindow window(false);
    QQuickItem* button = window.button();
    ASSERT_TRUE(button);
    EXPECT_FALSE(button->isEnabled());
    EXPECT_DOUBLE_EQ(button->opacity(), 0.4);
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(button);
    ASSERT_NE(accessible, nullptr);
    EXPECT_EQ(accessible->text(QAccessible::Description), u"Import is not available yet"_s);

    const QPoint centre = window.buttonPoint({button->width() / 2, button->height() / 2});
    // Two moves, so that the pointer also travels within the button before it rests on the centre.
    QTest::mouseMove(window.view.get(), centre - QPoint(3, 0));
    QTest::mouseMove(window.view.get(), centre);
    // The tooltip need not be there as soon as the pointer is, so the whole item tree is searched
    // again until its text shows.
    EXPECT_TRUE(spinUntil([&window] {
        return showsText(window.view->contentItem(), u"Import is not available yet"_s);
    }));
    QTest::mouseClick(window.view.get(), Qt::LeftButton, {}, centre);
    EXPECT_EQ(window.dialogs.filePanelCount(), 0);
}
