// The record button, the pause control, the header badge and their row on
// the offscreen platform.
#include "RecordingControlsViewHarness.h"

#include "support/PrintTo.h"
#include "support/SpinUntil.h"
#include "support/TempDir.h"
#include "support/TestFiles.h"
#include "ui/design/SymbolMap.h"
#include "ui/qml/design/DesignPalette.h"
#include "state/recording/RecordingState.h"

#include <QAccessible>
#include <QQmlComponent>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// What the recording start does once its recorder runs.
void beginOrdinaryRecording(RecordingControlsViewHarness& window) {
    // Writes the state directly instead of starting a recorder. The timeline begins at the harness
    // clock's current reading, so advancing that clock is what moves the elapsed text. The AUHAL
    // flag marks the recorder that the later pause and stop calls are expected to reach.
    window.state->recording().currentRecordingSourceType = MessageSourceType::recorded;
    window.state->recording().activeRecorderIsAUHAL = true;
    window.state->recording().beginRecordingTimeline(window.harness.clock.monotonicSeconds());
    window.state->setRecording(true);
    window.settle();
}

// QTest clicks take window coordinates, and the scene starts at the window's origin, so scene
// coordinates can be passed on as they are. The point reflects the geometry at the time of the
// call, so the item has to be laid out first.
QPoint recordingItemCentre(QQuickItem* item) {
    return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
}

} // namespace

// The button must not shift when its neighbour changes from the import slot to the pause control
// and back, so its position is compared with the same point while idle, while recording and when
// idle again.
TEST(RecordingControlsRow, keepsTheRecordButtonAtTheCentreWhateverTrailsIt) {
    // As the home page places it, with a stand-in for its import button.
    TempDir folder;
    const QString host = folder.path() + u"/RowHost.qml"_s;
    writeFileBytes(host, R"(pragma ComponentBehavior: Bound
import QtQuick
import Murmurscribe.ViewModels
import Murmurscribe.Ui
Item {
    id: host
    required property RecordingControlsViewModel viewModel
    RecordingControlsRow {
        anchors.fill: parent
        viewModel: host.viewModel
        importButton: Component {
            Rectangle {
                objectName: "standInImportButton"
                implicitWidth: 56
                implicitHeight: 56
                color: host.viewModel.isRecording ? "red" : "blue"
            }
        }
    }
}
)");
    RecordingControlsViewHarness window;
    window.loadUrl(QUrl::fromLocalFile(host), {{u"viewModel"_s, window.recordingControls()}}, QSize(800, 86));
    QQuickItem* row = window.item(u"recordingControlsRow"_s);
    QQuickItem* button = window.item(u"recordingButton"_s);
    QQuickItem* pause = window.item(u"recordingPauseControl"_s);
    QQuickItem* importSlot = window.item(u"recordingImportButtonSlot"_s);
    ASSERT_TRUE(row && button && pause && importSlot);
    EXPECT_EQ(row->size(), QSizeF(800, 86));
    // Centred in 800 by 86: (800 - 60) / 2 = 370 across and (86 - 60) / 2 = 13 down.
    EXPECT_EQ(button->position(), QPointF(370, 13));
    EXPECT_EQ(button->size(), QSizeF(60, 60));
    ASSERT_TRUE(window.root()->findChild<QQuickItem*>(u"standInImportButton"_s));
    EXPECT_FALSE(pause->isVisible());
    // The slot begins 8 past the button's right edge, 370 + 60 + 8 = 438, and its height of 56 is
    // centred, (86 - 56) / 2 = 15.
    EXPECT_EQ(importSlot->position(), QPointF(438, 15));
    // Alone, the row would be twice the trailing reach wide.
    EXPECT_DOUBLE_EQ(row->implicitWidth(), 2 * (8 + 30 + 56));

    beginOrdinaryRecording(window);
    EXPECT_TRUE(pause->isVisible());
    EXPECT_FALSE(importSlot->isVisible());
    EXPECT_EQ(button->position(), QPointF(370, 13));
    // The pause control takes the left edge the import slot had, so one replaces the other in
    // place.
    EXPECT_DOUBLE_EQ(pause->x(), 438);
    EXPECT_DOUBLE_EQ(pause->width(), pause->implicitWidth());
    // 43 is the middle of the row's height of 86. The control's height comes from its content, so
    // its top is computed from that height.
    EXPECT_DOUBLE_EQ(pause->y(), 43 - pause->implicitHeight() / 2);

    window.state->recording().endRecordingPauseState();
    window.state->setRecording(false);
    window.settle();
    EXPECT_FALSE(pause->isVisible());
    EXPECT_TRUE(importSlot->isVisible());
    EXPECT_EQ(importSlot->position(), QPointF(438, 15));
    EXPECT_EQ(button->position(), QPointF(370, 13));
}

// No model is loaded throughout, so the recording state alone decides whether the press area is
// enabled: a start needs a model, a stop does not.
TEST(RecordingButton, drawsItsStateAndStaysAStopWhileNoModelIsLoaded) {
    // In a window with room above the button, as on the home page: in a
    // window of the button's own size its tooltip, shown half a second into
    // the hover, would cover the button and take the click.
    TempDir folder;
    const QString host = folder.path() + u"/ButtonHost.qml"_s;
    writeFileBytes(host, R"(pragma ComponentBehavior: Bound
import QtQuick
import Murmurscribe.ViewModels
import Murmurscribe.Ui
Item {
    id: host
    required property RecordingControlsViewModel viewModel
    RecordingButton {
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        viewModel: host.viewModel
    }
}
)");
    RecordingControlsViewHarness window;
    window.loadUrl(QUrl::fromLocalFile(host), {{u"viewModel"_s, window.recordingControls()}}, QSize(400, 200));
    QQuickItem* button = window.item(u"recordingButton"_s);
    QQuickItem* press = window.item(u"recordingPressButton"_s);
    QQuickItem* stopMark = window.item(u"recordingButtonStopMark"_s);
    QQuickItem* dot = window.item(u"recordingButtonDot"_s);
    ASSERT_TRUE(button && press && stopMark && dot);
    EXPECT_DOUBLE_EQ(button->width(), 60);
    EXPECT_DOUBLE_EQ(dot->width(), 52);

    // No model, idle: a dim dot and no click.
    EXPECT_FALSE(press->isEnabled());
    EXPECT_FALSE(stopMark->isVisible());
    EXPECT_DOUBLE_EQ(dot->opacity(), 0.35);
    // Fetched once and read again after the state changes, so the second read shows that the name
    // follows the state. Qt's accessibility cache owns the interface; it must not be deleted here.
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(press);
    ASSERT_NE(accessible, nullptr);
    EXPECT_EQ(accessible->role(), QAccessible::Button);
    EXPECT_EQ(accessible->text(QAccessible::Name), u"Start Recording"_s);
    // Sent although the press area is disabled: the state has to stay idle after a real click, not
    // just report a disabled button.
    QTest::mouseClick(window.view.get(), Qt::LeftButton, {}, recordingItemCentre(press));
    window.settle();
    EXPECT_FALSE(window.state->isRecording());

    beginOrdinaryRecording(window);
    EXPECT_TRUE(press->isEnabled());
    EXPECT_TRUE(stopMark->isVisible());
    EXPECT_EQ(accessible->text(QAccessible::Name), u"Stop Recording"_s);
    // Polled instead of read once, because the dot may still be on its way up from 0.35.
    ASSERT_TRUE(spinUntil([&] { return qFuzzyCompare(dot->opacity(), 1.0); }));
    window.state->setRecordingPaused(true);
    window.settle();
    EXPECT_DOUBLE_EQ(dot->opacity(), 0.55);

    // The click stops the recording although no model is loaded.
    QTest::mouseClick(window.view.get(), Qt::LeftButton, {}, recordingItemCentre(press));
    ASSERT_TRUE(spinUntil([&] { return !window.state->isRecording(); }));
    // The cleared flag alone would not show that a recorder was told to stop, so the call log is
    // checked as well.
    EXPECT_TRUE(window.harness.calls().contains(u"auhal.stopRecording"_s));
}

TEST(RecordingPauseControl, showsASpinnerAndTakesNoClickWhileTheRecorderSwitches) {
    RecordingControlsViewHarness window;
    // Recording starts before the control is loaded, so the control has to pick up a running
    // recording as it is created and show 0:00 at once.
    beginOrdinaryRecording(window);
    window.load(u"main/RecordingPauseControl.qml"_s, {{u"viewModel"_s, window.recordingControls()}});
    QQuickItem* button = window.item(u"recordingPauseButton"_s);
    QQuickItem* symbol = window.item(u"recordingPauseSymbol"_s);
    QQuickItem* spinner = window.item(u"recordingPauseSpinner"_s);
    QQuickItem* elapsed = window.item(u"recordingElapsedText"_s);
    QQuickItem* capsule = window.item(u"recordingPauseCapsule"_s);
    ASSERT_TRUE(button && symbol && spinner && elapsed && capsule);
    EXPECT_DOUBLE_EQ(capsule->height(), 40);
    EXPECT_GE(elapsed->width(), 40);
    EXPECT_EQ(symbol->property("text").toString(), SymbolMap::glyph(u"pause.fill"_s));
    EXPECT_EQ(elapsed->property("text").toString(), u"0:00"_s);

    // 65 seconds read as one minute and a zero-padded 05.
    window.harness.clock.advance(65.0);
    window.settle();
    EXPECT_EQ(elapsed->property("text").toString(), u"1:05"_s);

    // Armed before the click, so the fake recorder's pause call stays suspended and the state
    // between the click and the finished pause can be examined for as long as needed.
    window.harness.auhal->pauseHold.arm();
    QTest::mouseClick(window.view.get(), Qt::LeftButton, {}, recordingItemCentre(button));
    window.settle();
    // Shows that the click reached the recorder and is held there; without it the checks below
    // could pass or fail for another reason.
    ASSERT_TRUE(window.harness.auhal->pauseHold.isWaiting());
    EXPECT_FALSE(button->isEnabled());
    EXPECT_TRUE(spinner->isVisible());
    EXPECT_FALSE(symbol->isVisible());
    // A second click during the switch must not queue another pause, so the recorder's call count
    // stays at 1.
    QTest::mouseClick(window.view.get(), Qt::LeftButton, {}, recordingItemCentre(button));
    window.settle();
    EXPECT_EQ(window.harness.auhal->calls().count(u"auhal.pauseRecording"_s), 1);

    window.harness.auhal->pauseHold.release();
    // The paused state is set only after the held call returns, on a later turn of the event loop,
    // hence the wait.
    ASSERT_TRUE(spinUntil([&] { return window.state->isRecordingPaused(); }));
    window.settle();
    EXPECT_TRUE(button->isEnabled());
    EXPECT_FALSE(spinner->isVisible());
    EXPECT_EQ(symbol->property("text").toString(), SymbolMap::glyph(u"play.fill"_s));
    // Time spent paused is not counted: after 65 + 30 seconds on the clock the text still reads
    // 1:05, not 1:35.
    window.harness.clock.advance(30.0);
    window.settle();
    EXPECT_EQ(elapsed->property("text").toString(), u"1:05"_s);
}

TEST(RecordingHeaderBadge, blinksOnlyWhileRecordingUnpausedWithMotion) {
    struct Case {
        const char* name;
        bool paused;
        bool reduceMotion;
        bool blinks;
    };
    const Case cases[] = {
        {"recording", false, false, true},
        {"paused", true, false, false},
        {"reduce motion", false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingControlsViewHarness window;
        // Set before the badge is loaded, so the badge is created under this setting. A new
        // harness for each case keeps the setting from carrying over.
        window.display.setReduceMotion(c.reduceMotion);
        window.load(u"main/RecordingHeaderBadge.qml"_s,
                    {{u"viewModel"_s, window.recordingControls()}, {u"isPaused"_s, c.paused}});
        // Looked up as a plain QObject because the blink is not a visual item.
        QObject* blink = window.item<QObject>(u"recordingHeaderBadgeBlink"_s);
        QQuickItem* dot = window.item(u"recordingHeaderBadgeDot"_s);
        QQuickItem* text = window.item(u"recordingHeaderBadgeText"_s);
        ASSERT_TRUE(blink && dot && text);
        EXPECT_EQ(blink->property("running").toBool(), c.blinks);
        EXPECT_EQ(text->property("text").toString(), u"REC"_s);
        // The colour follows the pause alone: with reduced motion the badge keeps the accent
        // colour and just stops blinking.
        EXPECT_EQ(window.root()->property("badgeColor").value<QColor>(),
                  c.paused ? DesignPalette::forAppearance(false)->secondaryText()
                           : DesignPalette::forAppearance(false)->accent());
        if (!c.blinks) {
            EXPECT_DOUBLE_EQ(dot->opacity(), 1.0);
        } else {
            // A running flag does not prove that the blink reaches the dot, so the opacity itself
            // has to fall.
            EXPECT_TRUE(spinUntil([&] { return dot->opacity() < 0.9; }));
        }
    }
}

TEST(RecordingHeaderBadge, aPauseStopsTheBlinkAtFullOpacityAndAResumeStartsItAgain) {
    RecordingControlsViewHarness window;
    window.load(u"main/RecordingHeaderBadge.qml"_s,
                {{u"viewModel"_s, window.recordingControls()}, {u"isPaused"_s, false}});
    QObject* blink = window.item<QObject>(u"recordingHeaderBadgeBlink"_s);
    QQuickItem* dot = window.item(u"recordingHeaderBadgeDot"_s);
    ASSERT_TRUE(blink && dot);
    // The dot must have dimmed before the pause; otherwise an opacity of 1.0 afterwards would not
    // show that the pause restored it.
    ASSERT_TRUE(spinUntil([&] { return dot->opacity() < 0.9; }));

    window.root()->setProperty("isPaused", true);
    window.settle();
    EXPECT_FALSE(blink->property("running").toBool());
    EXPECT_DOUBLE_EQ(dot->opacity(), 1.0);

    // Read at once: the blink starts over from the bright dot, and a slow
    // turn of the event loop would let it dim meanwhile.
    window.root()->setProperty("isPaused", false);
    EXPECT_TRUE(blink->property("running").toBool());
    EXPECT_GT(dot->opacity(), 0.9);
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(window.root());
    ASSERT_NE(accessible, nullptr);
    EXPECT_EQ(accessible->text(QAccessible::Name), u"Recording..."_s);
    // Assistive tools get the badge as one element with its own name; the dot and the REC text are
    // not exposed as children.
    EXPECT_EQ(accessible->childCount(), 0);
}
