#include "ui/settings/MeetingRecordingSettingsViewModel.h"

#include "SettingsPageFixture.h"
#include "SettingsViewHarness.h"
#include "support/LogCapture.h"
#include "support/SpinUntil.h"

#include <QAccessible>
#include <QQuickWindow>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

using Access = ScreenRecordingAccessState;

// The controls Tab stops at while detection is on and the permission is
// missing, in reading order.
const QStringList kMeetingStops{
    u"meetingDetectionRow"_s,      u"meetingRecordingGrantButton"_s, u"meetingAutoRecordRow"_s,
    u"meetingLivePanelRow"_s,      u"meetingHideIndicatorRow"_s,     u"detectZoomRow"_s,
    u"detectTeamsRow"_s,           u"detectGoogleMeetRow"_s,         u"detectOtherMeetingAppsRow"_s,
    u"detectAnyMicUsageRow"_s,     u"detectVideoSitesRow"_s,
};

// The section alone over the page's fixture, motion reduced so that rows
// come and go at once.
struct MeetingSectionView : SettingsViewHarness {
    explicit MeetingSectionView(bool detectionOn = true, Access resolved = Access::notGranted) {
        display.setReduceMotion(true);
        page.harness.settings.seed(u"meetingRecording.isEnabled"_s, detectionOn);
        page.meeting.screenRecordingAccess.answer = {resolved, false, false};
        model = std::make_unique<MeetingRecordingSettingsViewModel>(page.services());
        load(QUrl::fromLocalFile(QStringLiteral(MURMUR_TEST_SOURCE_DIR "/MeetingRecordingSectionHost.qml")),
             {{u"viewModel"_s, QVariant::fromValue(model.get())}});
    }
    ~MeetingSectionView() { view.reset(); }

    // The switch of a row.
    QQuickItem* switchOf(const QString& row) const {
        QQuickItem* found = item(row)->findChild<QQuickItem*>(u"settingsToggleSwitch"_s);
        return found ? found : item(row)->findChild<QQuickItem*>(u"meetingRecordingAppSwitch"_s);
    }
    QString textOf(const QString& name) const { return item(name)->property("text").toString(); }
    qreal cardHeight() const { return item(u"settingsSectionCard"_s)->height(); }

    SettingsPageFixture page;
    std::unique_ptr<MeetingRecordingSettingsViewModel> model;
};

} // namespace

// Tab walks every control of the section in reading order, each with its
// ring, and comes round to the first again.
TEST(MeetingRecordingSectionView, tabWalksEveryControlInReadingOrderWithItsRing) {
    MeetingSectionView v;
    ASSERT_TRUE(v.activate());
    QStringList walked;
    for (int stop = 0; stop < kMeetingStops.size() + 1; ++stop) {
        v.press(Qt::Key_Tab);
        walked.append(v.focusedAmong(kMeetingStops));
        EXPECT_TRUE(v.focusRingShows()) << walked.last().toStdString();
    }
    EXPECT_EQ(walked, kMeetingStops + QStringList{kMeetingStops.first()});
}

// The screen reader names each switch by its row's title (the products'
// names as they are) and each button by its text.
TEST(MeetingRecordingSectionView, eachControlIsNamedByItsTitle) {
    MeetingSectionView v;
    struct Case { QString row; QString name; };
    const Case cases[] = {
        {u"meetingDetectionRow"_s, u"Enable Meeting Detection"_s},
        {u"meetingAutoRecordRow"_s, u"Start recording automatically"_s},
        {u"meetingLivePanelRow"_s, u"Open Live Transcript Panel"_s},
        {u"meetingHideIndicatorRow"_s, u"Hide recording indicator"_s},
        {u"detectZoomRow"_s, u"Zoom"_s},
        {u"detectTeamsRow"_s, u"Microsoft Teams"_s},
        {u"detectGoogleMeetRow"_s, u"Google Meet"_s},
        {u"detectOtherMeetingAppsRow"_s, u"Other meeting apps"_s},
        {u"detectAnyMicUsageRow"_s, u"Any microphone use"_s},
        {u"detectVideoSitesRow"_s, u"Video sites"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row.toStdString());
        QQuickItem* control = v.switchOf(c.row);
        ASSERT_TRUE(control);
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(control);
        ASSERT_TRUE(accessible);
        EXPECT_EQ(accessible->text(QAccessible::Name), c.name);
    }
    QAccessibleInterface* grant = QAccessible::queryAccessibleInterface(v.item(u"meetingRecordingGrantButton"_s));
    ASSERT_TRUE(grant);
    EXPECT_EQ(grant->text(QAccessible::Name), u"Grant"_s);
}

// Space flips a switch into the settings; flipping detection off leaves the
// card holding only its switch, a divider and the permission row, and a
// Google Meet switched off takes its note along.
TEST(MeetingRecordingSectionView, spaceFlipsSwitchesAndRowsOnlyShownWithDetectionTakeNoSpace) {
    MeetingSectionView v;
    ASSERT_TRUE(v.activate());
    ASSERT_TRUE(v.shows(u"meetingRecordingBrowserNote"_s));
    QQuickItem* meet = v.item(u"detectGoogleMeetRow"_s);
    QQuickItem* other = v.item(u"detectOtherMeetingAppsRow"_s);
    v.switchOf(u"detectGoogleMeetRow"_s)->forceActiveFocus(Qt::TabFocusReason);
    v.press(Qt::Key_Space);
    EXPECT_FALSE(v.page.harness.settings.boolValue(u"meetingRecording.detectGoogleMeet"_s).value_or(true));
    EXPECT_FALSE(v.shows(u"meetingRecordingBrowserNote"_s));
    // Only the divider lies between the Meet row and the next one.
    EXPECT_DOUBLE_EQ(other->y() - (meet->y() + meet->height()), 1);

    QQuickItem* detection = v.item(u"meetingDetectionRow"_s);
    QQuickItem* permission = v.item(u"meetingRecordingPermissionRow"_s);
    v.switchOf(u"meetingDetectionRow"_s)->forceActiveFocus(Qt::TabFocusReason);
    v.press(Qt::Key_Space);
    EXPECT_FALSE(v.model->isEnabled());
    EXPECT_EQ(v.page.harness.settings.boolValue(u"meetingRecording.isEnabled"_s), false);
    EXPECT_FALSE(v.item(u"meetingDetectionRows"_s)->isVisible());
    EXPECT_DOUBLE_EQ(v.cardHeight(), detection->height() + 1 + permission->height());

    // Tab now goes from the switch to Grant and round again.
    v.press(Qt::Key_Tab);
    EXPECT_EQ(v.focusedAmong(kMeetingStops), u"meetingRecordingGrantButton"_s);
    v.press(Qt::Key_Tab);
    EXPECT_EQ(v.focusedAmong(kMeetingStops), u"meetingDetectionRow"_s);

    v.press(Qt::Key_Space);
    EXPECT_TRUE(v.item(u"meetingDetectionRows"_s)->isVisible());
    EXPECT_GT(v.cardHeight(), detection->height() + 1 + permission->height() + 300);
}

// The permission row per state: its symbol, status line and the one
// control the state calls for, which does what it says.
TEST(MeetingRecordingSectionView, thePermissionRowShowsTheControlItsStateCallsFor) {
    struct Case {
        const char* name;
        bool allowed;
        Access resolved;
        QString status;
        bool mark;
        bool restart;
        bool grant;
    };
    const Case cases[] = {
        {"granted", true, Access::notGranted, u"System audio available"_s, true, false, false},
        {"needs restart", false, Access::needsRestart, u"Turns on after Murmurscribe restarts"_s, false, true, false},
        {"missing", false, Access::notGranted, u"Required for audio capture"_s, false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Detection off: the row works all the same.
        MeetingSectionView v(false, c.resolved);
        v.page.meeting.screenCapture.allowed = c.allowed;
        v.model->applicationDidBecomeActive();
        v.settle();
        EXPECT_EQ(v.textOf(u"meetingRecordingPermissionStatus"_s), c.status);
        EXPECT_EQ(v.shows(u"meetingRecordingPermissionGrantedMark"_s), c.mark);
        EXPECT_EQ(v.shows(u"meetingScreenRecordingRestartButton"_s), c.restart);
        EXPECT_EQ(v.shows(u"meetingRecordingGrantButton"_s), c.grant);
        EXPECT_EQ(v.item(u"meetingRecordingPermissionSymbol"_s)->property("name").toString(),
                  c.mark ? u"checkmark.circle.fill"_s : u"exclamationmark.triangle.fill"_s);
    }
}

// Return on Restart asks for the relaunch; Grant turns disabled until its
// request answers, then shows what to do where no settings pane opens.
TEST(MeetingRecordingSectionView, restartAndGrantActFromTheKeyboard) {
    MeetingSectionView v(false, Access::needsRestart);
    ASSERT_TRUE(v.activate());
    v.model->applicationDidBecomeActive();
    v.settle();
    QStringList relaunches;
    v.page.state->relaunchForScreenRecordingPermission = [&](const QString& tag) {
        relaunches.append(tag);
        return false;
    };
    QQuickItem* restart = v.item(u"meetingScreenRecordingRestartButton"_s);
    QAccessibleInterface* restartName = QAccessible::queryAccessibleInterface(restart);
    ASSERT_TRUE(restartName);
    EXPECT_EQ(restartName->text(QAccessible::Name), u"Restart Murmurscribe"_s);
    restart->forceActiveFocus(Qt::TabFocusReason);
    v.press(Qt::Key_Return);
    EXPECT_EQ(relaunches, QStringList{u"[ScreenRecording]"_s});

    v.page.meeting.screenRecordingAccess.answer = {Access::notGranted, false, false};
    v.model->applicationDidBecomeActive();
    v.settle();
    v.page.meeting.screenRecordingAccess.hold.arm();
    QQuickItem* grant = v.item(u"meetingRecordingGrantButton"_s);
    grant->forceActiveFocus(Qt::TabFocusReason);
    v.press(Qt::Key_Space);
    EXPECT_FALSE(grant->isEnabled());
    EXPECT_FALSE(v.shows(u"meetingRecordingPermissionInstruction"_s));
    v.page.meeting.screenRecordingAccess.hold.release();
    ASSERT_TRUE(spinUntil([&] { return !v.model->isCheckingGrant(); }));
    v.settle();
    EXPECT_TRUE(grant->isEnabled());
    EXPECT_TRUE(v.shows(u"meetingRecordingPermissionInstruction"_s));
    EXPECT_TRUE(v.textOf(u"meetingRecordingPermissionInstruction"_s).contains(u"PulseAudio"_s));
}

// The section looks at the permission when it appears, logging a missing
// one, and again, quietly, each time the program becomes the active one.
TEST(MeetingRecordingSectionView, rechecksOnAppearanceAndWhenTheProgramBecomesActive) {
    LogCapture log;
    MeetingSectionView v(false, Access::needsRestart);
    HeldScreenRecordingAccessResolver& resolution = v.page.meeting.screenRecordingAccess;
    ASSERT_FALSE(resolution.reasons.isEmpty());
    EXPECT_EQ(log.count(u"[MeetingRecordingSettings] Screen recording permission not granted"_s), 1);
    EXPECT_EQ(v.textOf(u"meetingRecordingPermissionStatus"_s), u"Turns on after Murmurscribe restarts"_s);

    // The offscreen platform keeps the application active whatever its
    // windows do, so the test tells of the change as the platform would.
    resolution.answer = {Access::granted, false, false};
    const qsizetype before = resolution.reasons.size();
    Q_EMIT qGuiApp->applicationStateChanged(Qt::ApplicationInactive);
    EXPECT_EQ(resolution.reasons.size(), before);
    Q_EMIT qGuiApp->applicationStateChanged(Qt::ApplicationActive);
    v.settle();
    EXPECT_EQ(resolution.reasons.size(), before + 1);
    EXPECT_EQ(resolution.reasons.last(), u"settings_row"_s);
    EXPECT_EQ(log.count(u"[MeetingRecordingSettings] Screen recording permission not granted"_s), 1);
    EXPECT_EQ(v.textOf(u"meetingRecordingPermissionStatus"_s), u"System audio available"_s);
}
