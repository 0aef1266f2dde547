// The capture status section offscreen over the scripted capture: the level
// rows' meters, the split of the width, the notice and its link, the phase
// line, and what the screen reader meets.
#include "CountingGrantRequester.h"

#include "fakes/meeting/FakeMeetingCaptureManager.h"
#include "support/PrintTo.h"
#include "ui/meetingpanel/MeetingCaptureStatus.h"
#include "ui/view/QuickViewHarness.h"

#include <QAccessible>
#include <QQmlContext>
#include <QQmlProperty>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// The host over a capture and settings of the test's own.
struct StatusView : QuickViewHarness {
    // Reduced motion is set before the load, so the page starts out with it. It is on by default
    // because the tests read widths and visibility after one settle() and would otherwise risk
    // catching a value halfway through an animation.
    explicit StatusView(bool reduceMotion = true) {
        display.setReduceMotion(reduceMotion);
        load(QUrl::fromLocalFile(QStringLiteral(MURMUR_TEST_SOURCE_DIR "/StatusHost.qml")),
             {{u"captureManager"_s, QVariant::fromValue(static_cast<QObject*>(&capture))},
              {u"grantRequester"_s, QVariant::fromValue(static_cast<QObject*>(&settings))}});
    }
    // The scene holds raw pointers to capture and settings, which are members of this struct.
    // Members die before the base class does, so without this reset the harness would still own a
    // live view whose two context objects are already gone.
    ~StatusView() { view.reset(); }

    // Both level rows use the same object names for their inner parts, so a part is looked up
    // inside a named row rather than in the whole scene. A missing part is reported here as a
    // non-fatal failure and comes back null, so a test that goes on to use the pointer has to
    // assert it first.
    QQuickItem* part(const QString& within, const QString& name) const {
        QQuickItem* outer = item(within);
        auto* found = outer ? outer->findChild<QQuickItem*>(name) : nullptr;
        EXPECT_NE(found, nullptr) << within.toStdString() << "/" << name.toStdString();
        return found;
    }
    // Flags such as microphoneMissing, systemUnavailable and failureKind are plain fields of the
    // fake that announce nothing when assigned. Tests therefore set them first and call this
    // afterwards, sometimes with unchanged levels, to have the section take them up before
    // anything is checked.
    void publish(float system, float microphone) {
        capture.setLevels(system, microphone);
        settle();
    }

    FakeMeetingCaptureManager capture;
    CountingGrantRequester settings;
};

// The attached property is resolved through the item's own QML context, because the name
// Accessible means something only where that item's file imports it. If it can't be resolved, the
// read gives an invalid variant and so false, which fails the tests that expect a symbol to be
// ignored.
bool isIgnored(QQuickItem* item) {
    return QQmlProperty(item, u"Accessible.ignored"_s, qmlContext(item)).read().toBool();
}

} // namespace

// A level is multiplied by 12 and capped at the full meter. 0.001 gives a share of 0.012, and with
// a row 177 wide that is at most 2.1, so the minimum of 3 applies. That minimum equals the meter's
// height. A level of exactly 0 gets no sliver: its fill is hidden.
TEST(MeetingCaptureStatusSectionView, drawsASliverForAFaintLevelAFullMeterForALoudOneAndNothingForSilence) {
    StatusView v;
    v.publish(0, 0.001f);
    QQuickItem* microphoneMeter = v.part(u"microphoneLevelRow"_s, u"meetingSourceLevelMeter"_s);
    QQuickItem* microphoneFill = v.part(u"microphoneLevelRow"_s, u"meetingSourceLevelFill"_s);
    QQuickItem* systemFill = v.part(u"systemAudioLevelRow"_s, u"meetingSourceLevelFill"_s);
    ASSERT_TRUE(microphoneMeter && microphoneFill && systemFill);
    EXPECT_DOUBLE_EQ(microphoneMeter->height(), 3);
    // The share of the meter alone would be less than the sliver.
    EXPECT_LT(microphoneMeter->width() * (0.001 * 12), 3);
    EXPECT_DOUBLE_EQ(microphoneFill->width(), 3);
    EXPECT_TRUE(microphoneFill->isVisible());
    EXPECT_FALSE(systemFill->isVisible());

    // 0.5 * 12 is 6, far past the cap, so the system fill is as wide as its meter. 0.02 * 12 is
    // 0.24, which is above the sliver and below the cap, so here the plain proportion shows.
    v.publish(0.5f, 0.02f);
    EXPECT_DOUBLE_EQ(systemFill->width(), v.part(u"systemAudioLevelRow"_s, u"meetingSourceLevelMeter"_s)->width());
    // The literal stays a float, like the level that was published. EXPECT_DOUBLE_EQ allows a
    // difference of just 4 units in the last place, and 0.02f already departs from the double 0.02
    // in the tenth decimal.
    EXPECT_DOUBLE_EQ(microphoneFill->width(), microphoneMeter->width() * (0.02f * 12));
}

// The host gives the section a width of 400. Less two insets of 14 and a gap of 18, that leaves
// 354, or 177 for each row: the microphone spans 14 to 191 and the system audio 209 to 386.
TEST(MeetingCaptureStatusSectionView, splitsItsWidthBetweenTheTwoRowsInsideItsInsets) {
    StatusView v;
    QQuickItem* section = v.item(u"section"_s);
    QQuickItem* microphone = v.item(u"microphoneLevelRow"_s);
    QQuickItem* system = v.item(u"systemAudioLevelRow"_s);
    ASSERT_TRUE(section && microphone && system);
    // An item's x() is relative to its direct parent, which need not be the section. Mapping the
    // origin into the section makes the insets comparable however deeply the rows are nested.
    const QPointF microphoneAt = microphone->mapToItem(section, QPointF(0, 0));
    const QPointF systemAt = system->mapToItem(section, QPointF(0, 0));
    EXPECT_DOUBLE_EQ(microphoneAt.x(), 14);
    EXPECT_DOUBLE_EQ(microphone->width(), (400 - 2 * 14 - 18) / 2.0);
    EXPECT_DOUBLE_EQ(systemAt.x(), 14 + microphone->width() + 18);
    EXPECT_DOUBLE_EQ(systemAt.x() + system->width(), 400 - 14);
    // Nothing but the rows: 6 above, 10 below.
    EXPECT_DOUBLE_EQ(section->implicitHeight(), 6 + std::max(microphone->height(), system->height()) + 10);
    // A healthy capture takes no space for a notice or a phase line. These two checks explain the
    // height above: if either part were shown, the sum of 6, the taller row and 10 would no longer
    // hold.
    EXPECT_FALSE(v.shows(u"meetingCaptureHealthNotice"_s));
    EXPECT_FALSE(v.shows(u"meetingCaptureStatusLine"_s));
}

TEST(MeetingCaptureStatusSectionView, showsTheMissingTrackInTheWarningLook) {
    StatusView v;
    v.capture.microphoneMissing = true;
    // The microphone level is 0.3 although its track is missing. That level alone would fill the
    // meter (0.3 * 12 is 3.6), so the hidden fill checked below shows that the missing track
    // outranks the level.
    v.publish(0.3f, 0.3f);
    QQuickItem* symbol = v.part(u"microphoneLevelRow"_s, u"meetingSourceLevelSymbol"_s);
    QQuickItem* fill = v.part(u"microphoneLevelRow"_s, u"meetingSourceLevelFill"_s);
    QQuickItem* title = v.part(u"section"_s, u"meetingCaptureNoticeTitle"_s);
    ASSERT_TRUE(symbol && fill && title);
    EXPECT_EQ(symbol->property("name").toString(), u"exclamationmark.triangle.fill"_s);
    // The symbol is compared with its row's title instead of a fixed colour, so the test holds for
    // whichever warning colour is used as long as both parts share it. Comparing rgba() leaves out
    // the colour spec, which QColor's own == takes into account.
    EXPECT_EQ(symbol->property("color").value<QColor>().rgba(),
              v.part(u"microphoneLevelRow"_s, u"meetingSourceLevelTitle"_s)->property("color").value<QColor>().rgba());
    EXPECT_FALSE(fill->isVisible());
    EXPECT_TRUE(v.shows(u"meetingCaptureHealthNotice"_s));
    EXPECT_EQ(title->property("text").toString(), u"Recording system audio only"_s);
    // The other row keeps its ordinary symbol: one lost track must not put the warning look on
    // both.
    EXPECT_EQ(v.part(u"systemAudioLevelRow"_s, u"meetingSourceLevelSymbol"_s)->property("name").toString(),
              u"speaker.wave.2.fill"_s);
}

// The sound server went away: both meters drop to the warning look and the
// notice names both sides.
TEST(MeetingCaptureStatusSectionView, showsBothSidesLostWhenTheSoundServerIsGone) {
    StatusView v;
    v.publish(0.3f, 0.3f);
    QQuickItem* microphoneFill = v.part(u"microphoneLevelRow"_s, u"meetingSourceLevelFill"_s);
    QQuickItem* systemFill = v.part(u"systemAudioLevelRow"_s, u"meetingSourceLevelFill"_s);
    ASSERT_TRUE(microphoneFill && systemFill);
    // Both fills have to be visible before the loss. Otherwise the checks for hidden fills further
    // down would also pass in a view that had not drawn them in the first place.
    ASSERT_TRUE(microphoneFill->isVisible() && systemFill->isVisible());

    // The levels stay at 0.3 from the earlier publish, so what changes the rows is the loss and
    // not silence. The warning names just the system audio, yet the notice must have a line for
    // the microphone too, because both sides are marked lost.
    v.capture.setHealthWarning(MeetingCaptureHealthWarning::systemAudioInterrupted);
    v.capture.setLost(true, true);
    v.settle();
    for (const QString& row : {u"microphoneLevelRow"_s, u"systemAudioLevelRow"_s}) {
        SCOPED_TRACE(row.toStdString());
        EXPECT_EQ(v.part(row, u"meetingSourceLevelSymbol"_s)->property("name").toString(),
                  u"exclamationmark.triangle.fill"_s);
        EXPECT_FALSE(v.part(row, u"meetingSourceLevelFill"_s)->isVisible());
    }
    QQuickItem* title = v.part(u"section"_s, u"meetingCaptureNoticeTitle"_s);
    ASSERT_TRUE(title);
    EXPECT_TRUE(v.shows(u"meetingCaptureHealthNotice"_s));
    EXPECT_EQ(title->property("text").toString(),
              u"Meeting system audio looks silent\nMeeting microphone looks silent"_s);
    // Both lines are drawn.
    EXPECT_EQ(title->property("lineCount").toInt(), 2);
}

// Two failures of the same track are compared. captureFailed shows the notice without a link,
// since a settings page is offered for a refusal alone; permissionDenied shows the notice with it.
TEST(MeetingCaptureStatusSectionView, offersOpenSettingsOnlyForARefusedPermissionAndItAsksOnce) {
    StatusView v;
    v.capture.systemUnavailable = true;
    v.capture.failureKind = MeetingSystemAudioFailureKind::captureFailed;
    v.publish(0, 0.05f);
    EXPECT_TRUE(v.shows(u"meetingCaptureHealthNotice"_s));
    EXPECT_FALSE(v.shows(u"meetingCaptureOpenSettings"_s));

    v.capture.failureKind = MeetingSystemAudioFailureKind::permissionDenied;
    v.publish(0, 0.05f);
    QQuickItem* link = v.item(u"meetingCaptureOpenSettings"_s);
    ASSERT_NE(link, nullptr);
    EXPECT_TRUE(v.shows(u"meetingCaptureOpenSettings"_s));
    EXPECT_EQ(link->property("text").toString(), u"Open Settings"_s);
    // The point is given in the link's coordinates and mapped to the scene, which for a Quick
    // window is also the window's coordinate system that QTest expects.
    QTest::mouseClick(v.view.get(), Qt::LeftButton, {}, link->mapToScene(QPointF(link->width() / 2, 8)).toPoint());
    // The size is asserted, not just expected, because the next line indexes the first request.
    // Exactly one request also shows that a single click isn't reported twice.
    ASSERT_EQ(v.settings.requests.size(), 1u);
    EXPECT_EQ(v.settings.requests[0].entry, ScreenRecordingGrantEntry::livePanelOpenSettings);

    // A health warning takes the notice, and the link goes with it.
    v.capture.setHealthWarning(MeetingCaptureHealthWarning::microphoneSilent);
    v.settle();
    // The permission is still refused in the capture at this point. The link is gone because the
    // notice now speaks about the microphone, not because the refusal was cleared.
    EXPECT_FALSE(v.shows(u"meetingCaptureOpenSettings"_s));
}

// The refused permission and isSilent both stay set through all the cases, so there is a reason
// for a notice the whole time. That leaves the phase as the one thing that can hide it.
TEST(MeetingCaptureStatusSectionView, replacesEveryNoticeByThePhaseLineOnceTheMeetingNoLongerRecords) {
    StatusView v;
    v.capture.systemUnavailable = true;
    v.capture.failureKind = MeetingSystemAudioFailureKind::permissionDenied;
    v.publish(0, 0.05f);
    v.setRootProperty("isSilent", true);
    struct Case {
        LivePanelPhase phase;
        const char* symbol;
        QString text;
    };
    const Case cases[] = {
        {LivePanelPhase::finishing, "hourglass", u"Processing audio..."_s},
        {LivePanelPhase::stopped, "stop.circle", u"Recording stopped"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.symbol);
        v.setRootProperty("phase", static_cast<int>(c.phase));
        EXPECT_FALSE(v.shows(u"meetingCaptureHealthNotice"_s));
        EXPECT_TRUE(v.shows(u"meetingCaptureStatusLine"_s));
        EXPECT_EQ(v.item(u"meetingCaptureStatusSymbol"_s)->property("name").toString(), QString::fromLatin1(c.symbol));
        EXPECT_EQ(v.item(u"meetingCaptureStatusText"_s)->property("text").toString(), c.text);
        // For the screen reader the line is a single element: its name is the visible text, and
        // with no children neither the symbol nor the text is read a second time.
        QAccessibleInterface* line = QAccessible::queryAccessibleInterface(v.item(u"meetingCaptureStatusLine"_s));
        ASSERT_NE(line, nullptr);
        EXPECT_EQ(line->text(QAccessible::Name), c.text);
        EXPECT_EQ(line->childCount(), 0);
    }
    // Going back to recording brings the notice back without a new publish. The notice has to
    // follow from the current phase and capture state; a phase line that cleared the warning for
    // good would fail here.
    v.setRootProperty("phase", static_cast<int>(LivePanelPhase::recording));
    EXPECT_TRUE(v.shows(u"meetingCaptureHealthNotice"_s));
    EXPECT_FALSE(v.shows(u"meetingCaptureStatusLine"_s));
}

// Both thresholds are inclusive: 44.9 shows nothing, 45 already shows the first text and 90
// already the second. The cases run upwards on one view, so the step from one notice to the next
// is covered as well.
TEST(MeetingCaptureStatusSectionView, showsTheLagNoticesFrom45AndFrom90Seconds) {
    StatusView v;
    struct Case {
        double lag;
        QString title;
    };
    const Case cases[] = {
        {44.9, QString()},
        {45, u"Transcript is catching up. Your audio is safe."_s},
        {90, u"Transcript is delayed. Your audio is safe and it will catch up."_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lag);
        v.setRootProperty("transcriptLag", c.lag);
        // An empty title in the table stands for no notice at all, so the same row says whether a
        // notice is expected and what it reads.
        EXPECT_EQ(v.shows(u"meetingCaptureHealthNotice"_s), !c.title.isEmpty());
        if (!c.title.isEmpty()) {
            EXPECT_EQ(v.item(u"meetingCaptureNoticeTitle"_s)->property("text").toString(), c.title);
            EXPECT_EQ(v.item(u"meetingCaptureNoticeSymbol"_s)->property("name").toString(),
                      u"clock.arrow.circlepath"_s);
            // The lag notices have a title and no advice line. The advice item still exists in the
            // scene, so its visibility is checked rather than its absence.
            EXPECT_FALSE(v.item(u"meetingCaptureNoticeRecovery"_s)->isVisible());
        }
    }
}

// Each row is one element, named by its track and valued by its level; the
// notice keeps its title, advice and link apart; symbols say nothing.
TEST(MeetingCaptureStatusSectionView, isReadAsOneElementPerRowAndTheNoticesPartsApart) {
    // The spoken value uses the same scale as the meter: 0.05 * 12 is 0.6, read as "60 %", while
    // 0.5 * 12 is 6 and is capped at "100 %".
    StatusView v;
    v.publish(0.5f, 0.05f);
    struct Case {
        QString row;
        QString name;
        QString value;
    };
    const Case cases[] = {
        {u"microphoneLevelRow"_s, u"Microphone"_s, u"60 %"_s},
        {u"systemAudioLevelRow"_s, u"System Audio"_s, u"100 %"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row.toStdString());
        QAccessibleInterface* row = QAccessible::queryAccessibleInterface(v.item(c.row));
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->role(), QAccessible::Indicator);
        EXPECT_EQ(row->text(QAccessible::Name), c.name);
        EXPECT_EQ(row->text(QAccessible::Description), c.value);
        EXPECT_EQ(row->childCount(), 0);
        EXPECT_TRUE(isIgnored(v.part(c.row, u"meetingSourceLevelSymbol"_s)));
    }

    v.capture.microphoneMissing = true;
    v.capture.systemUnavailable = true;
    v.capture.failureKind = MeetingSystemAudioFailureKind::permissionDenied;
    v.publish(0, 0);
    QAccessibleInterface* microphone = QAccessible::queryAccessibleInterface(v.item(u"microphoneLevelRow"_s));
    ASSERT_NE(microphone, nullptr);
    // A row with a warning is valued by that warning and not by a percentage. Otherwise a missing
    // microphone would sound the same as a quiet one.
    EXPECT_EQ(microphone->text(QAccessible::Description), u"Recording system audio only"_s);

    QAccessibleInterface* notice = QAccessible::queryAccessibleInterface(v.item(u"meetingCaptureHealthNotice"_s));
    ASSERT_NE(notice, nullptr);
    QStringList names;
    // The names are gathered in child order and compared as a whole list. That covers the reading
    // order of title, advice and link, and also that no further element, such as the symbol, sits
    // among them.
    for (int child = 0; child < notice->childCount(); ++child)
        names.append(notice->child(child)->text(QAccessible::Name));
    // The expected title and advice come from the same fake the view reads, so rewording them
    // there does not break this test.
    const MeetingSystemAudioWarningTexts refused = v.capture.systemAudioWarningTexts();
    EXPECT_EQ(names, (QStringList{refused.title, refused.detail, u"Open Settings"_s}));
    EXPECT_TRUE(isIgnored(v.item(u"meetingCaptureNoticeSymbol"_s)));
}

TEST(MeetingCaptureStatusSectionView, showsTextsAsPlainText) {
    StatusView v;
    // A lag of 50 lies between the two thresholds of 45 and 90, so the notice is filled when its
    // texts are examined.
    v.setRootProperty("transcriptLag", 50.0);
    for (const QString& name : {u"meetingCaptureNoticeTitle"_s, u"meetingCaptureNoticeRecovery"_s,
                                u"meetingCaptureStatusText"_s, u"meetingSourceLevelTitle"_s}) {
        SCOPED_TRACE(name.toStdString());
        // A name can occur more than once, as the level title does with one in each row, and the
        // first match is taken. value(0) gives null for an empty list, so a missing text fails the
        // assertion below instead of reading out of range.
        QQuickItem* text = v.items(name).value(0);
        ASSERT_NE(text, nullptr);
        // 0 is the value of Text.PlainText. The default of a QML Text is AutoText, which would
        // interpret a string that looks like markup.
        EXPECT_EQ(text->property("textFormat").toInt(), 0);
    }
}
