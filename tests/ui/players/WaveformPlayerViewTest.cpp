// The audio player strip offscreen over a fake loader: the placeholder
// giving way to the bars, seeks by click and drag on the waveform and on the
// plain progress bar, the speed button's place and the reduced motion; with
// screenshots light and dark of the strip loading, half played, dragged and
// without levels.
#include "ui/players/WaveformPlayerViewModel.h"

#include "ui/qml/design/DesignPalette.h"

#include "FakeWaveformLoader.h"
#include "ScreenshotProbes.h"
#include "support/PrintTo.h"
#include "support/SpinUntil.h"
#include "ui/view/QuickViewHarness.h"

#include <QAccessible>
#include <QJSValue>
#include <QQmlListReference>
#include <QQuickItem>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

const QUrl kStripAudio = QUrl::fromLocalFile(u"/notes/strip/audio.m4a"_s);

// Levels that rise and fall like a few spoken phrases.
QVector<float> phraseLevels(int count) {
    QVector<float> levels;
    for (int i = 0; i < count; ++i)
        levels.append(float(0.15 + 0.85 * std::abs(std::sin(i * 0.21)) * (0.6 + 0.4 * std::cos(i * 0.05))));
    return levels;
}

struct StripRig : QuickViewHarness {
    explicit StripRig(const QVariantMap& properties = {}) {
        QVariantMap all = properties;
        all.insert(u"viewModel"_s, QVariant::fromValue(&strip));
        load(QUrl::fromLocalFile(QStringLiteral(MURMUR_TEST_SOURCE_DIR) + u"/WaveformPlayerHost.qml"_s), all);
    }
    ~StripRig() { view.reset(); }

    // Loads the strip's file and answers its read with those levels.
    void showLevels(const QVector<float>& levels) {
        ASSERT_TRUE(spinUntil([&] { return fake.requests().size() == 1; }));
        fake.answer(0, levels);
        ASSERT_TRUE(spinUntil([&] { return !strip.isLoadingWaveform(); }));
        settle();
    }
    // The scene point at a fraction of an item's width, on its middle line.
    QPoint pointAt(QQuickItem* item, double fraction) const {
        return item->mapToScene(QPointF(item->width() * fraction, item->height() / 2)).toPoint();
    }
    // What a press, move or release there reports: the clamped fraction of
    // the item under the whole point the pointer took.
    double fractionAt(QQuickItem* item, QPoint scene) const {
        return WaveformPlayerViewModel::clampedFraction(item->mapFromScene(QPointF(scene)).x(), item->width());
    }
    void press(QPoint at) { QTest::mousePress(view.get(), Qt::LeftButton, Qt::NoModifier, at); }
    void move(QPoint to) { QTest::mouseMove(view.get(), to); }
    void release(QPoint at) {
        QTest::mouseRelease(view.get(), Qt::LeftButton, Qt::NoModifier, at);
        settle();
    }
    QList<double> reported(const char* name) const {
        QVariant value = root()->property(name);
        if (value.userType() == qMetaTypeId<QJSValue>())
            value = value.value<QJSValue>().toVariant();
        QList<double> numbers;
        for (const QVariant& number : value.toList())
            numbers.append(number.toDouble());
        return numbers;
    }
    // The time's count and the symbol's change run their course first.
    void saveBothLooks(const QString& name) {
        QQuickItem* elapsed = item(u"playerCurrentTime"_s);
        QQuickItem* symbol = item(u"playerPlayPauseSymbol"_s);
        ASSERT_TRUE(elapsed && symbol);
        ASSERT_TRUE(spinUntil([&] {
            return !elapsed->property("isCounting").toBool() && !symbol->property("isReplacing").toBool();
        }));
        for (const bool dark : {false, true}) {
            setDark(dark);
            saveScreenshot(view->grabWindow(), u"strip-"_s + name + (dark ? u"-dark"_s : u"-light"_s));
        }
        setDark(false);
    }

    FakeWaveformLoader fake;
    WaveformPlayerViewModel strip{fake.loader()};
};

} // namespace

// While the file is read the placeholder pulses with 100 bars of 8 to 28
// points in a row of 498, centred and clipped by the waveform area; then
// the bars take its place, as many as the area's width holds.
TEST(WaveformPlayerView, showsThePlaceholderUntilTheBarsArrive) {
    StripRig rig({{u"audioURL"_s, kStripAudio}, {u"duration"_s, 83.0}});
    QQuickItem* placeholder = rig.shown(u"waveformLoadingPlaceholder"_s);
    ASSERT_TRUE(placeholder);
    EXPECT_TRUE(placeholder->property("isAnimating").toBool());
    EXPECT_DOUBLE_EQ(placeholder->width(), 498);
    const QList<QQuickItem*> grey = placeholder->childItems();
    int bars = 0;
    for (QQuickItem* bar : grey) {
        if (bar->width() != 3)
            continue;
        ++bars;
        EXPECT_GE(bar->height(), 8);
        EXPECT_LE(bar->height(), 28);
    }
    EXPECT_EQ(bars, 100);
    QQuickItem* area = rig.item(u"playerWaveformArea"_s);
    ASSERT_TRUE(area);
    EXPECT_TRUE(rig.item(u"playerWaveformViews"_s)->clip());
    EXPECT_LT(area->width(), 498);
    EXPECT_NEAR(placeholder->mapToItem(area, QPointF(249, 0)).x(), area->width() / 2, 0.5) << "centred";
    EXPECT_FALSE(rig.shows(u"audioWaveform"_s));
    EXPECT_FALSE(rig.shows(u"simpleProgressBar"_s));
    rig.saveBothLooks(u"loading"_s);

    ASSERT_EQ(rig.fake.requests().size(), 1u);
    EXPECT_EQ(rig.fake.requests().at(0).count, 120);
    rig.showLevels(phraseLevels(120));
    ASSERT_TRUE(rig.shown(u"audioWaveform"_s));
    EXPECT_TRUE(rig.items(u"waveformLoadingPlaceholder"_s).isEmpty()) << "the placeholder is gone";
    const int expected = std::min(120, WaveformPlayerViewModel::barCount(area->width(), 2, 2));
    EXPECT_EQ(rig.items(u"waveformBar"_s).size(), expected);
    EXPECT_EQ(rig.strip.barHeights().size(), expected);
}

// Half way through, the bars up to the middle are played and the rest not;
// the times read the position and the length.
TEST(WaveformPlayerView, drawsThePlayedPartOfTheWaveform) {
    StripRig rig({{u"audioURL"_s, kStripAudio}, {u"duration"_s, 83.0}, {u"currentTime"_s, 41.5},
                  {u"isPlaying"_s, true}});
    rig.showLevels(phraseLevels(120));
    const QList<QQuickItem*> bars = rig.items(u"waveformBar"_s);
    ASSERT_GT(bars.size(), 10);
    EXPECT_TRUE(bars.front()->property("isPlayed").toBool());
    EXPECT_FALSE(bars.back()->property("isPlayed").toBool());
    const int middle = int(bars.size()) / 2;
    EXPECT_TRUE(bars.at(middle - 1)->property("isPlayed").toBool());
    EXPECT_FALSE(bars.at(middle + 1)->property("isPlayed").toBool());
    EXPECT_EQ(rig.item(u"playerCurrentTime"_s)->property("text").toString(), u"0:41"_s);
    EXPECT_EQ(rig.item(u"playerDuration"_s)->property("text").toString(), u"1:23"_s);
    EXPECT_EQ(rig.item(u"playerPlayPauseSymbol"_s)->property("name").toString(), u"pause.fill"_s);
    rig.saveBothLooks(u"half-played"_s);

    // The playback passing a bar fades it to the played colour; its height
    // stays.
    QQuickItem* passed = bars.at(middle + 1);
    const double height = passed->height();
    rig.root()->setProperty("currentTime", 83.0 * (middle + 1.5) / double(bars.size() - 1));
    EXPECT_TRUE(passed->property("isPlayed").toBool());
    EXPECT_EQ(passed->property("playedAmount").toDouble(), 0) << "read in the same turn: the fade has begun";
    ASSERT_TRUE(spinUntil([&] { return passed->property("playedAmount").toDouble() == 1; }));
    EXPECT_EQ(passed->height(), height);
    EXPECT_LE(colorDistance(passed->property("color").value<QColor>(),
                            DesignPalette::forAppearance(false)->waveformPlayed()),
              3);
}

// The bars take their played state from one count: a move of the position
// inside a bar changes it not, passing a bar changes it once, and a drag
// shows the held place's bars played; each bar reads played exactly below it.
TEST(WaveformPlayerView, playsTheBarsBelowOneCountThatMovesOnlyAsABarIsPassed) {
    StripRig rig({{u"audioURL"_s, kStripAudio}, {u"duration"_s, 83.0}, {u"currentTime"_s, 10.0}});
    rig.showLevels(phraseLevels(120));
    QQuickItem* waveform = rig.shown(u"audioWaveform"_s);
    ASSERT_TRUE(waveform);
    const QList<QQuickItem*> bars = rig.items(u"waveformBar"_s);
    ASSERT_GT(bars.size(), 10);
    const QMetaProperty count =
        waveform->metaObject()->property(waveform->metaObject()->indexOfProperty("playedBars"));
    ASSERT_TRUE(count.isValid());
    const auto playedBelowTheCount = [&] {
        const int played = count.read(waveform).toInt();
        for (int index = 0; index < bars.size(); ++index) {
            if (bars.at(index)->property("isPlayed").toBool() != (index < played))
                return false;
        }
        return played > 0;
    };
    const double perBar = 83.0 / double(bars.size() - 1);
    rig.root()->setProperty("currentTime", 20 * perBar);
    EXPECT_EQ(count.read(waveform).toInt(), 21);
    EXPECT_TRUE(playedBelowTheCount());
    QSignalSpy moved(waveform, count.notifySignal());
    for (const double within : {0.25, 0.5, 0.75}) {
        rig.root()->setProperty("currentTime", (20 + within) * perBar);
        EXPECT_EQ(moved.count(), 0) << within << " of a bar on";
    }
    rig.root()->setProperty("currentTime", 21 * perBar);
    EXPECT_EQ(moved.count(), 1);
    EXPECT_EQ(count.read(waveform).toInt(), 22);
    EXPECT_TRUE(playedBelowTheCount());

    const QPoint held = rig.pointAt(waveform, 0.75);
    rig.press(held);
    EXPECT_EQ(count.read(waveform).toInt(),
              WaveformPlayerViewModel::playedBarCount(int(bars.size()), rig.fractionAt(waveform, held)));
    EXPECT_GT(count.read(waveform).toInt(), 22);
    EXPECT_TRUE(playedBelowTheCount());
    rig.release(held);
}

// A drag shows the pointer's place and a scrub line without seeking; the
// release seeks once, there, clamped to the strip; a click seeks once too.
TEST(WaveformPlayerView, seeksOnceAtTheReleaseOfAClickOrADrag) {
    StripRig rig({{u"audioURL"_s, kStripAudio}, {u"duration"_s, 100.0}, {u"currentTime"_s, 10.0}});
    rig.showLevels(phraseLevels(120));
    QQuickItem* waveform = rig.shown(u"audioWaveform"_s);
    ASSERT_TRUE(waveform);
    auto* scrub = waveform->findChild<QQuickItem*>(u"waveformScrubLine"_s);
    ASSERT_TRUE(scrub);
    EXPECT_FALSE(scrub->isVisible());

    const QPoint start = rig.pointAt(waveform, 0.25);
    rig.press(start);
    EXPECT_TRUE(waveform->property("isDragging").toBool());
    EXPECT_DOUBLE_EQ(waveform->property("shownProgress").toDouble(), rig.fractionAt(waveform, start));
    EXPECT_TRUE(scrub->isVisible());
    const QPoint middle = rig.pointAt(waveform, 0.6);
    rig.move(middle);
    const double moved = rig.fractionAt(waveform, middle);
    EXPECT_DOUBLE_EQ(waveform->property("shownProgress").toDouble(), moved);
    EXPECT_NEAR(scrub->x(), moved * waveform->width() - 1, 1e-9);
    EXPECT_TRUE(rig.reported("seeks").isEmpty()) << "playback is not touched while dragging";
    rig.settle();
    rig.saveBothLooks(u"dragging"_s);
    rig.release(middle);
    EXPECT_EQ(rig.reported("seeks"), QList<double>{moved * 100});
    EXPECT_FALSE(waveform->property("isDragging").toBool());
    EXPECT_FALSE(scrub->isVisible());
    EXPECT_DOUBLE_EQ(waveform->property("shownProgress").toDouble(), 0.1) << "the given progress again";

    const QPoint click = rig.pointAt(waveform, 0.5);
    rig.press(click);
    rig.release(click);
    ASSERT_EQ(rig.reported("seeks").size(), 2);
    EXPECT_DOUBLE_EQ(rig.reported("seeks").at(1), rig.fractionAt(waveform, click) * 100);

    // Past the right end and past the left: the ends.
    rig.press(click);
    const QPoint beyond = rig.pointAt(waveform, 1.3);
    rig.move(beyond);
    EXPECT_DOUBLE_EQ(waveform->property("shownProgress").toDouble(), 1);
    rig.release(beyond);
    rig.press(click);
    const QPoint before = rig.pointAt(waveform, -0.2);
    rig.move(before);
    EXPECT_DOUBLE_EQ(waveform->property("shownProgress").toDouble(), 0);
    rig.release(before);
    EXPECT_EQ(rig.reported("seeks").mid(2), (QList<double>{100, 0}));
}

// Without levels the plain bar stands in, and seeks the same way; with no
// length every seek is to 0.
TEST(WaveformPlayerView, fallsBackToTheProgressBarWithoutLevels) {
    StripRig rig({{u"audioURL"_s, kStripAudio}, {u"duration"_s, 0.0}});
    rig.showLevels({});
    QQuickItem* bar = rig.shown(u"simpleProgressBar"_s);
    ASSERT_TRUE(bar);
    EXPECT_FALSE(rig.shows(u"audioWaveform"_s));
    EXPECT_DOUBLE_EQ(bar->height(), 14);
    const QPoint at = rig.pointAt(bar, 0.7);
    rig.press(at);
    rig.release(at);
    EXPECT_EQ(rig.reported("seeks"), QList<double>{0});

    rig.setRootProperty("duration", 83.0);
    rig.setRootProperty("currentTime", 41.5);
    rig.saveBothLooks(u"plain-bar"_s);
    rig.press(at);
    rig.release(at);
    ASSERT_EQ(rig.reported("seeks").size(), 2);
    EXPECT_DOUBLE_EQ(rig.reported("seeks").at(1), rig.fractionAt(bar, at) * 83);
}

// The lone bar of 200 points: no fill and the knob's centre on the leading
// edge at 0, full at 1; a click at its middle moves fill and knob to 100
// points while held and seeks 0.5 once at the release; a drag out either
// side reports that end.
TEST(WaveformPlayerView, movesTheProgressBarWithThePointerAndSeeksOnce) {
    StripRig rig;
    QQuickItem* bar = rig.item(u"standaloneProgressBar"_s);
    ASSERT_TRUE(bar);
    const auto child = [&](const QString& name) { return bar->findChild<QQuickItem*>(name); };
    QQuickItem* fill = child(u"progressFill"_s);
    QQuickItem* knob = child(u"progressKnob"_s);
    ASSERT_TRUE(fill && knob);
    EXPECT_DOUBLE_EQ(fill->width(), 0);
    EXPECT_DOUBLE_EQ(knob->x() + knob->width() / 2, 0);
    rig.setRootProperty("barProgress", 1.0);
    EXPECT_DOUBLE_EQ(fill->width(), 200);
    EXPECT_DOUBLE_EQ(knob->x() + knob->width() / 2, 200);
    rig.setRootProperty("barProgress", 0.2);

    const QPoint middle = bar->mapToScene(QPointF(100, 7)).toPoint();
    ASSERT_DOUBLE_EQ(bar->mapFromScene(QPointF(middle)).x(), 100) << "a whole point in this window";
    rig.press(middle);
    EXPECT_DOUBLE_EQ(fill->width(), 100);
    EXPECT_DOUBLE_EQ(knob->x() + knob->width() / 2, 100);
    EXPECT_TRUE(rig.reported("barSeeks").isEmpty());
    rig.release(middle);
    EXPECT_EQ(rig.reported("barSeeks"), QList<double>{0.5});
    EXPECT_DOUBLE_EQ(fill->width(), 40) << "the given progress again";

    rig.press(middle);
    rig.move(bar->mapToScene(QPointF(-40, 7)).toPoint());
    rig.release(bar->mapToScene(QPointF(-40, 7)).toPoint());
    rig.press(middle);
    rig.move(bar->mapToScene(QPointF(260, 7)).toPoint());
    rig.release(bar->mapToScene(QPointF(260, 7)).toPoint());
    EXPECT_EQ(rig.reported("barSeeks"), (QList<double>{0.5, 0, 1}));
}

// Without a speed action there is no speed button and the waveform area
// takes its width; the button speaks the speed's number.
TEST(WaveformPlayerView, givesTheSpeedButtonsWidthToTheWaveformWithoutIt) {
    StripRig rig({{u"audioURL"_s, kStripAudio}, {u"duration"_s, 83.0}});
    QQuickItem* speed = rig.item(u"playerSpeed"_s);
    QQuickItem* area = rig.item(u"playerWaveformArea"_s);
    ASSERT_TRUE(speed && area);
    ASSERT_TRUE(speed->isVisible());
    EXPECT_EQ(speed->height(), 28);
    QAccessibleInterface* spoken = QAccessible::queryAccessibleInterface(speed);
    ASSERT_TRUE(spoken);
    EXPECT_EQ(spoken->text(QAccessible::Name), u"Playback speed"_s);
    EXPECT_EQ(spoken->text(QAccessible::Description), u"1.25 times"_s);
    const double withSpeed = area->width();
    const double speedWidth = speed->width();

    rig.setRootProperty("canCycleSpeed", false);
    EXPECT_FALSE(speed->isVisible());
    EXPECT_DOUBLE_EQ(area->width(), withSpeed + speedWidth + 12);
    EXPECT_EQ(rig.strip.waveformWidth(), area->width()) << "the bars are laid out for the wider area";
}

// The elapsed time and the play symbol change with a transition, and at
// once with reduced motion.
TEST(WaveformPlayerView, changesTimeAndSymbolAtOnceWithReducedMotion) {
    for (const bool reduced : {false, true}) {
        SCOPED_TRACE(reduced ? "reduced motion" : "motion");
        StripRig rig({{u"duration"_s, 83.0}});
        rig.display.setReduceMotion(reduced);
        rig.settle();
        QQuickItem* elapsed = rig.item(u"playerCurrentTime"_s);
        QQuickItem* symbol = rig.item(u"playerPlayPauseSymbol"_s);
        ASSERT_TRUE(elapsed && symbol);
        // Read in the same turn as the change, before any animation could
        // have run its course.
        rig.root()->setProperty("currentTime", 3.2);
        EXPECT_EQ(elapsed->property("text").toString(), u"0:03"_s);
        EXPECT_EQ(elapsed->property("isCounting").toBool(), !reduced);
        rig.root()->setProperty("isPlaying", true);
        EXPECT_EQ(symbol->property("name").toString(), u"pause.fill"_s);
        EXPECT_EQ(symbol->property("isReplacing").toBool(), !reduced);
    }
}

// A new second stands 5 points low and rises into place; a jump of more than
// one second rises from the same depth.
TEST(WaveformPlayerView, theNewSecondRisesIntoPlace) {
    StripRig rig({{u"duration"_s, 83.0}});
    rig.settle();
    QQuickItem* elapsed = rig.item(u"playerCurrentTime"_s);
    ASSERT_TRUE(elapsed);
    QQmlListReference transforms(elapsed, "transform");
    ASSERT_EQ(transforms.count(), 1);
    QObject* shift = transforms.at(0);
    for (const double time : {1.0, 20.0}) {
        SCOPED_TRACE(time);
        rig.root()->setProperty("currentTime", time);
        EXPECT_DOUBLE_EQ(shift->property("y").toDouble(), 5);
        ASSERT_TRUE(spinUntil([&] { return !elapsed->property("isCounting").toBool(); }));
        EXPECT_DOUBLE_EQ(shift->property("y").toDouble(), 0);
    }
}

// The scrubber's rules are one object whose outputs move with the position,
// not a value made anew at every tick of the player: its slider follows a
// tick without the rules themselves changing, and it still reads and seeks
// by them.
TEST(WaveformPlayerView, movesTheScrubberWithoutNewRulesAtEachTick) {
    StripRig rig({{u"audioURL"_s, kStripAudio}, {u"duration"_s, 83.0}, {u"currentTime"_s, 10.0}});
    rig.showLevels(phraseLevels(120));
    QQuickItem* scrubber = rig.item(u"playerSeekBar"_s);
    ASSERT_TRUE(scrubber);
    const QMetaProperty rules = scrubber->metaObject()->property(scrubber->metaObject()->indexOfProperty("rules"));
    ASSERT_TRUE(rules.isValid());
    QSignalSpy newRules(scrubber, rules.notifySignal());
    for (const double seconds : {10.25, 10.5, 11.0, 40.0}) {
        SCOPED_TRACE(seconds);
        rig.root()->setProperty("currentTime", seconds);
        rig.settle();
        EXPECT_DOUBLE_EQ(scrubber->property("value").toDouble(), seconds);
    }
    EXPECT_EQ(newRules.count(), 0);
    EXPECT_DOUBLE_EQ(scrubber->property("to").toDouble(), 83.0);
}

// Tab reaches the waveform as the scrubber: its ring shows around the area,
// clipped by nothing, and the arrows seek by 15 seconds.
TEST(WaveformPlayerView, takesTheArrowKeysOnTheWaveform) {
    StripRig rig({{u"audioURL"_s, kStripAudio}, {u"duration"_s, 83.0}, {u"currentTime"_s, 10.0}});
    rig.showLevels(phraseLevels(120));
    QQuickItem* scrubber = rig.item(u"playerSeekBar"_s);
    ASSERT_TRUE(scrubber);
    scrubber->forceActiveFocus(Qt::TabFocusReason);
    rig.settle();
    QQuickItem* ring = scrubber->findChild<QQuickItem*>(u"focusRing"_s);
    ASSERT_TRUE(ring);
    EXPECT_TRUE(ring->isVisible());
    for (QQuickItem* up = ring; up; up = up->parentItem())
        EXPECT_FALSE(up->clip()) << up->objectName().toStdString();
    QAccessibleInterface* spoken = QAccessible::queryAccessibleInterface(scrubber);
    ASSERT_TRUE(spoken);
    EXPECT_EQ(spoken->text(QAccessible::Name), u"Playback position"_s);

    QTest::keyClick(rig.view.get(), Qt::Key_Right);
    rig.settle();
    EXPECT_EQ(rig.reported("seeks"), QList<double>{25});
}
