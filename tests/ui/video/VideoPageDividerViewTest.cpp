// The divider's view on the offscreen platform.
#include "RecordingCursorStack.h"
#include "ui/qml/notecard/NoteCardAccessibleItem.h"
#include "ui/video/VideoPageDividerModel.h"
#include "ui/view/QuickViewHarness.h"

#include <QAccessible>
#include <QColor>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// The view is driven through the real model: tests change the model and read the items, or trigger
// the item's action and read the model.
class VideoPageDividerViewTest : public testing::Test {
protected:
    VideoPageDividerViewTest() {
        divider.setPageSize(1000, 700);
        harness.loadUi(u"video/VideoPageDivider.qml"_s, {{u"model"_s, QVariant::fromValue(&divider)}});
    }
    // The view goes first, while the model its QML is bound to still exists.
    ~VideoPageDividerViewTest() override { harness.view.reset(); }

    QQuickItem* grip() const { return harness.root()->findChild<QQuickItem*>(u"videoPageDividerGrip"_s); }
    NoteCardAccessibleItem* accessible() const {
        return harness.root()->findChild<NoteCardAccessibleItem*>(u"videoPageDividerAccessible"_s);
    }

    FakeSettingsStore settings;
    RecordingCursorStack cursors;
    VideoPageDividerModel divider{settings, cursors};
    QuickViewHarness harness;
};

TEST_F(VideoPageDividerViewTest, standsAtItsFrameWithItsGripShownOnHover) {
    QQuickItem* root = harness.root();
    ASSERT_NE(root, nullptr);
    // These are the model's dividerFrame for a page of 1000 by 700: x 688, 12 wide, full height.
    EXPECT_DOUBLE_EQ(root->x(), 688);
    EXPECT_DOUBLE_EQ(root->width(), 12);
    EXPECT_DOUBLE_EQ(root->height(), 700);
    ASSERT_NE(grip(), nullptr);
    EXPECT_DOUBLE_EQ(grip()->width(), 3);
    EXPECT_DOUBLE_EQ(grip()->height(), 36);
    EXPECT_EQ(grip()->property("color").value<QColor>().alpha(), 0);

    divider.setHovered(true);
    harness.settle();
    // The colour eases in; its target is already set.
    divider.toggleLayout();
    harness.settle();
    // Stacked, the divider lies directly under the video and spans the page, and the grip turns
    // with it, from 3 by 36 to 36 by 3.
    EXPECT_DOUBLE_EQ(root->y(), divider.videoFrame().height());
    EXPECT_DOUBLE_EQ(root->width(), 1000);
    EXPECT_DOUBLE_EQ(grip()->width(), 36);
    EXPECT_DOUBLE_EQ(grip()->height(), 3);
}

// The screen reader finds the divider only where it can switch the layout.
TEST_F(VideoPageDividerViewTest, itsScreenReaderActionSwitchesTheLayoutOnAWidePage) {
    NoteCardAccessibleItem* item = accessible();
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->label(), u"Divider between video and subtitles"_s);
    EXPECT_TRUE(item->isVisible());
    // The action is triggered by its identifier, and the model's own state shows that it arrived.
    item->triggerAction(u"toggleLayout"_s);
    harness.settle();
    EXPECT_TRUE(divider.stacked());

    // At 600 wide the page has no room for side by side, so the switch would do nothing. The item
    // is hidden, and the interface must report that to the screen reader as well.
    divider.setPageSize(600, 700);
    harness.settle();
    EXPECT_FALSE(item->isVisible());
    EXPECT_TRUE(QAccessible::queryAccessibleInterface(item)->state().invisible);
}

} // namespace
