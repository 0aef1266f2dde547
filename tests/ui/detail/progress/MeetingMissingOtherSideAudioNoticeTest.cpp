// The missing-audio notice offscreen: its three forms by object name, its
// actions from a click, and how the screen reader reads it.
#include "ProgressViewsHarness.h"

#include "support/PrintTo.h"
#include "ui/qml/detail/MeetingMissingOtherSideAudioNoticeView.h"

#include <QCursor>
#include <QGuiApplication>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

using Status = MeetingMissingOtherSideAudioNoticeView::Status;

// Each rig loads the notice by itself, as the root of a view 420 by 140. The show helpers below
// look the parts up by object name, so renaming one in the QML breaks these tests. What a rig
// loads stays until the harness's destructor resets the view, so a test that needs the notice gone
// must delete it or end the rig's scope.
struct NoticeRig : ProgressViewHarness {
    NoticeRig(Status status, bool needsRestart) {
        // Both values go in with the load, so the notice's first state is already the one under
        // test. The status travels as a plain int because it is put in a variant map.
        loadUi(u"detail/MeetingMissingOtherSideAudioNotice.qml"_s,
               {{u"status"_s, static_cast<int>(status)}, {u"needsRestart"_s, needsRestart}}, QSize(420, 140));
    }
    MeetingMissingOtherSideAudioNoticeView* notice() const {
        // The cast gives null when the root is of another type, which is why tests assert on it or
        // on a found item before going on.
        return qobject_cast<MeetingMissingOtherSideAudioNoticeView*>(root());
    }
    bool showsMarker() const { return shows(u"meetingOtherSideAudioMissingMarker"_s); }
    bool showsLink() const { return shows(u"meetingOtherSideAudioPermissionHint"_s); }
    bool showsRestart() const { return shows(u"meetingOtherSideAudioRestartButton"_s); }
};

} // namespace

// The restart flag matters for Permission alone, where it swaps the link for the button. For
// Unavailable and NeverAudible both values of the flag must give the same picture: marker and
// title, with no link and no button.
TEST(MeetingMissingOtherSideAudioNotice, showsTheLinkTheRestartOfferOrTheMarkerAlone) {
    struct Case {
        const char* name;
        Status status;
        bool needsRestart;
        bool link;
        bool restart;
    };
    const Case cases[] = {
        {"permission", Status::Permission, false, true, false},
        {"permission waiting for a restart", Status::Permission, true, false, true},
        {"unavailable", Status::Unavailable, false, false, false},
        {"unavailable, restart asked", Status::Unavailable, true, false, false},
        {"never audible", Status::NeverAudible, false, false, false},
        {"never audible, restart asked", Status::NeverAudible, true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NoticeRig rig(c.status, c.needsRestart);
        // An ASSERT returns from the whole test, so a notice that fails to load also ends the
        // cases after it. The EXPECTs below let the remaining cases run.
        ASSERT_TRUE(rig.notice());
        EXPECT_TRUE(rig.showsMarker());
        EXPECT_EQ(rig.item(u"meetingOtherSideAudioMissingTitle"_s)->property("text").toString(),
                  u"No audio from other participants"_s);
        EXPECT_EQ(rig.showsLink(), c.link);
        EXPECT_EQ(rig.showsRestart(), c.restart);
        // The explanation belongs to the button: both show or neither does, so one expected value
        // serves for the two.
        EXPECT_EQ(rig.shows(u"meetingOtherSideAudioRestartDetail"_s), c.restart);
    }
}

// The restart's answer arrives after the notice first showed: it switches
// from the link to the offer in place.
TEST(MeetingMissingOtherSideAudioNotice, switchesToTheRestartOfferWhenTheAnswerArrives) {
    NoticeRig rig(Status::Permission, false);
    ASSERT_TRUE(rig.showsLink());
    // The same rig is kept and only the property changes, so this passes only if the visible parts
    // are bound to it and not chosen once at load.
    rig.setRootProperty("needsRestart", true);
    EXPECT_FALSE(rig.showsLink());
    EXPECT_TRUE(rig.showsRestart());
    const double detailWidth = rig.item(u"meetingOtherSideAudioRestartDetail"_s)->width();
    // 420 is the width the rig gave the view. A text laid out on one long line could be wider than
    // that, and the line count below makes sure that there is a laid-out text to measure.
    EXPECT_LE(detailWidth, 420) << "the explanation wraps within the offered width";
    EXPECT_GT(rig.item(u"meetingOtherSideAudioRestartDetail"_s)->property("lineCount").toInt(), 0);
}

TEST(MeetingMissingOtherSideAudioNotice, aClickOnTheLinkOpensTheSettingsOnce) {
    NoticeRig rig(Status::Permission, false);
    // The spy takes the signal by its text signature because root() isn't typed as the notice's
    // class. The name is looked up at run time, so a renamed signal shows up as a failing test and
    // not as a build error.
    QSignalSpy openSettings(rig.root(), SIGNAL(openSettings()));
    QSignalSpy restart(rig.root(), SIGNAL(restart()));
    // The click goes to the link's centre in scene coordinates, which are the view's own. An item
    // 100 by 20 at scene position (10, 30) is clicked at (60, 40).
    QTest::mouseClick(rig.view.get(), Qt::LeftButton, {}, rig.centreOf(rig.item(u"meetingOtherSideAudioPermissionHint"_s)));
    rig.settle();
    EXPECT_EQ(openSettings.count(), 1);
    EXPECT_EQ(restart.count(), 0);
    // A click on the marker does nothing.
    QTest::mouseClick(rig.view.get(), Qt::LeftButton, {}, rig.centreOf(rig.item(u"meetingOtherSideAudioMissingMarker"_s)));
    rig.settle();
    // The spy was not cleared, so the count is a running total: still 1 means that the second
    // click added nothing.
    EXPECT_EQ(openSettings.count(), 1);
}

// Mirror of the link's test: with the restart pending, the click must raise restart() alone, so
// both signals are watched here too.
TEST(MeetingMissingOtherSideAudioNotice, theRestartButtonAsksForTheRestart) {
    NoticeRig rig(Status::Permission, true);
    QSignalSpy openSettings(rig.root(), SIGNAL(openSettings()));
    QSignalSpy restart(rig.root(), SIGNAL(restart()));
    QQuickItem* button = rig.item(u"meetingOtherSideAudioRestartButton"_s);
    ASSERT_TRUE(button);
    EXPECT_EQ(button->property("text").toString(), u"Restart Murmurscribe"_s);
    QTest::mouseClick(rig.view.get(), Qt::LeftButton, {}, rig.centreOf(button));
    rig.settle();
    EXPECT_EQ(restart.count(), 1);
    EXPECT_EQ(openSettings.count(), 0);
}

// The marker is one element; the link speaks its path with pauses and hints
// at what it opens.
TEST(MeetingMissingOtherSideAudioNotice, readsTheMarkerAsOneElementAndTheLinkWithPauses) {
    NoticeRig rig(Status::Permission, false);
    QQuickItem* marker = rig.item(u"meetingOtherSideAudioMissingMarker"_s);
    QQuickItem* link = rig.item(u"meetingOtherSideAudioPermissionHint"_s);
    ASSERT_TRUE(marker && link);
    // Counts every spoken element whose name contains the title. Were the title text exposed next
    // to the marker, the count would be 2 and the object check in the loop would fail for the
    // extra one.
    int titled = 0;
    for (QAccessibleInterface* element : rig.spokenElements()) {
        if (element->text(QAccessible::Name).contains(u"No audio from other participants"_s)) {
            ++titled;
            EXPECT_EQ(element->object(), marker);
            EXPECT_EQ(element->childCount(), 0) << "icon and title are read as one";
        }
    }
    EXPECT_EQ(titled, 1);
    // The query gives null for an item without an accessible interface, so it is asserted before
    // the role and texts are read.
    QAccessibleInterface* spokenLink = QAccessible::queryAccessibleInterface(link);
    ASSERT_TRUE(spokenLink);
    EXPECT_EQ(spokenLink->role(), QAccessible::Button);
    EXPECT_EQ(spokenLink->text(QAccessible::Name),
              u"Needs system audio \u2014 fix in Settings, Meeting Recording"_s);
    EXPECT_EQ(spokenLink->text(QAccessible::Description), u"Open Settings"_s);
    EXPECT_EQ(spokenLink->childCount(), 0);
}

// The light colour is checked against fixed numbers, the dark ones against what the notice itself
// reports, so this ties the drawn items to the notice's colours without repeating the dark
// palette.
TEST(MeetingMissingOtherSideAudioNotice, drawsTheWarningColoursOfEachAppearance) {
    NoticeRig rig(Status::Unavailable, false);
    MeetingMissingOtherSideAudioNoticeView* notice = rig.notice();
    QQuickItem* icon = rig.item(u"meetingOtherSideAudioMissingIcon"_s);
    ASSERT_TRUE(notice && icon);
    EXPECT_EQ(icon->property("color").value<QColor>(), QColor(178, 92, 0));
    rig.setDark(true);
    EXPECT_TRUE(notice->isDark());
    // Compared as 8-bit rgba, because QColor's own equality also looks at the colour's spec and
    // its finer components, and two colours that draw alike can then differ.
    EXPECT_EQ(icon->property("color").value<QColor>().rgba(), notice->iconColor().rgba());
    // Guards the line before it: icon and notice would also agree if neither had left the light
    // colour.
    EXPECT_NE(notice->iconColor(), QColor(178, 92, 0));
    EXPECT_EQ(rig.item(u"meetingOtherSideAudioMissingMarker"_s)->property("color").value<QColor>().rgba(),
              notice->capsuleFill().rgba());
}

// The pointing hand is pushed once on entering the link and popped once on
// leaving it, when the link goes and when the notice goes, so the cursor
// stack ends as it began.
TEST(MeetingMissingOtherSideAudioNotice, pushesTheHandOnTheLinkAndAlwaysPopsIt) {
    // The override cursor is the top of a stack shared by the whole application, and null when the
    // stack is empty, so the pointer is tested before its shape.
    const auto handShows = [] {
        const QCursor* shown = QGuiApplication::overrideCursor();
        return shown && shown->shape() == Qt::PointingHandCursor;
    };
    // A cursor left behind by an earlier test in the same process would make every null check
    // below meaningless, so the test stops here if the stack isn't empty.
    ASSERT_EQ(QGuiApplication::overrideCursor(), nullptr);
    {
        // The rig lives in an inner scope so that the last check of the test runs after its view
        // has been destroyed.
        NoticeRig rig(Status::Permission, false);
        QQuickItem* link = rig.item(u"meetingOtherSideAudioPermissionHint"_s);
        QQuickItem* marker = rig.item(u"meetingOtherSideAudioMissingMarker"_s);
        ASSERT_TRUE(link && marker);
        // Each pass enters the link, moves on it and leaves. Repeating it shows that leaving
        // resets the notice's state, so that the next entry pushes the hand again.
        for (int pass = 0; pass < 4; ++pass) {
            SCOPED_TRACE(pass);
            QTest::mouseMove(rig.view.get(), rig.centreOf(link));
            rig.settle();
            EXPECT_TRUE(handShows());
            EXPECT_TRUE(rig.notice()->pushedCursor());
            // One pixel is enough to make a real move while the pointer stays on the link.
            QTest::mouseMove(rig.view.get(), rig.centreOf(link) + QPoint(1, 0));
            rig.settle();
            EXPECT_TRUE(handShows()) << "moving on the link pushes nothing more";
            QTest::mouseMove(rig.view.get(), rig.centreOf(marker));
            rig.settle();
            // Null here proves that pushes and pops balance: two pushes followed by one pop would
            // still show a hand.
            EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
        }

        // The link goes while the pointer rests on it.
        QTest::mouseMove(rig.view.get(), rig.centreOf(link));
        rig.settle();
        ASSERT_TRUE(handShows());
        // The mouse doesn't move between this change and the checks, so the pop has to come from
        // the link's going and not from the pointer leaving it.
        rig.setRootProperty("needsRestart", true);
        EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
        // The notice must also forget its push. If it kept the flag, a later clean-up could pop a
        // cursor that it no longer owns.
        EXPECT_FALSE(rig.notice()->pushedCursor());

        // The notice goes while the pointer rests on the link.
        rig.setRootProperty("needsRestart", false);
        // Going by way of the marker makes the next move a fresh entry into the link, which has
        // just come back under a resting pointer.
        QTest::mouseMove(rig.view.get(), rig.centreOf(marker));
        QTest::mouseMove(rig.view.get(), rig.centreOf(link));
        rig.settle();
        ASSERT_TRUE(handShows());
        // Deletes the root while its view lives on. The notice, link and marker pointers are
        // dangling from here, so the checks that follow read only the application's cursor.
        delete rig.notice();
        EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    }
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}
