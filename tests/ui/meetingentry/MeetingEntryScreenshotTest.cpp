// The meeting entries drawn for real in the main window, light and dark: the
// capsule on the home page while a meeting is seen, and the meeting filter's
// empty state with its start button, and the sidebar meeting row's menu. Written into the build tree for a
// person to look at; a few pixels are probed.
#include "ui/mainwindow/ContentViewHarness.h"

#include "ScreenshotProbes.h"
#include "XvfbGui.h"

#include "state/MessageFilterOption.h"
#include "support/PrintTo.h"
#include "ui/design/DesignColors.h"

#include <QTest>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

struct EntryScene {
    const char* name;
    bool dark;
};

class MeetingEntryScreenshot : public testing::TestWithParam<EntryScene> {};

TEST_P(MeetingEntryScreenshot, drawsTheCapsuleOnItsCardFillAndTheEmptyStatesButton) {
    if (!xvfbAvailable())
        GTEST_SKIP() << "Xvfb is not installed";
    const EntryScene scene = GetParam();
    const QString variant = QString::fromLatin1(scene.name);
    {
        ContentViewHarness h;
        h.setDark(scene.dark);
        h.display.setReduceMotion(true);
        for (int i = 0; i < 3; ++i)
            h.notes.addNote(MessageSourceType::recorded, u"Notes from the planning call, part %1."_s.arg(i + 1));
        h.content.meetingContext.setDetectionState(MeetingDetectionState::meetingActive(MeetingApp::zoom));
        h.settle();
        QTest::qWait(400);
        ASSERT_TRUE(h.shows(u"meetingEntryCapsule"_s));
        const QImage image = h.view->grabWindow();
        saveScreenshot(image, u"entry-capsule-"_s + variant);
        QQuickItem* capsule = h.item(u"meetingEntryCapsule"_s);
        // Beside the label, on the capsule's own fill.
        EXPECT_LE(colorDistance(pixelAt(image, capsule, {capsule->width() - 6, capsule->height() / 2}),
                                colorToken(ColorToken::cardBackground).resolved(scene.dark)),
                  12);
    }
    {
        ContentViewHarness h;
        h.setDark(scene.dark);
        h.notes.addNote(MessageSourceType::recorded, u"a note"_s);
        h.content.state->setSelectedFilter(MessageFilterOption::meeting);
        h.settle();
        QTest::qWait(400);
        ASSERT_TRUE(h.shows(u"meetingListStartButton"_s));
        saveScreenshot(h.view->grabWindow(), u"entry-meeting-filter-"_s + variant);

        // The meeting row's context menu over the same page.
        const QList<QQuickItem*> rows = h.items(u"sidebarFilter4"_s);
        ASSERT_FALSE(rows.isEmpty());
        QQuickItem* row = rows.front();
        QTest::mouseClick(h.view.get(), Qt::RightButton, {}, row->mapToScene(QPointF(40, row->height() / 2)).toPoint());
        h.settle();
        QTest::qWait(300);
        ASSERT_TRUE(h.shows(u"meetingSidebarStartMenuItem"_s));
        saveScreenshot(h.view->grabWindow(), u"entry-sidebar-menu-"_s + variant);
    }
}

INSTANTIATE_TEST_SUITE_P(LightAndDark, MeetingEntryScreenshot,
                         testing::Values(EntryScene{"light", false}, EntryScene{"dark", true}),
                         [](const testing::TestParamInfo<EntryScene>& info) { return std::string(info.param.name); });

} // namespace
