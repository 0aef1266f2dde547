// The speaker progress ring and the toolbar label offscreen: what shows for
// each phase, progress and room, the phrase's reveal on a fake clock, the
// ring's animations as configured, and that the screen reader skips both.
#include "ProgressViewsHarness.h"

#include "fakes/core/FakeClock.h"
#include "support/PrintTo.h"
#include "ui/design/DesignMotion.h"
#include "ui/detail/SpeakerProgressText.h"
#include "ui/qml/detail/DiarizationProgressRingView.h"
#include "ui/qml/detail/SpeakerToolbarProgressLabelView.h"

#include <QImage>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

QVariant phase(const SpeakerProgressText& text) {
    return SpeakerProgressText::toVariant(text);
}

struct LabelRig : ProgressViewHarness {
    explicit LabelRig(const QVariantMap& properties) {
        loadUi(u"detail/SpeakerToolbarProgressLabel.qml"_s, properties);
        label()->setTimerSource(clock);
        settle();
    }
    ~LabelRig() { view.reset(); }
    SpeakerToolbarProgressLabelView* label() const { return qobject_cast<SpeakerToolbarProgressLabelView*>(root()); }
    QQuickItem* phrase() const { return item(u"speakerProgressPhrase"_s); }
    DiarizationProgressRingView* ring() const { return item<DiarizationProgressRingView>(u"speakerProgressRing"_s); }
    bool phraseShows() const { return phrase()->isVisible() && phrase()->width() > 0; }
    bool percentShows() const { return shows(u"diarizationRingPercent"_s); }
    QString percent() const { return item(u"diarizationRingPercent"_s)->property("text").toString(); }

    FakeClock clock;
};

struct RingRig : ProgressViewHarness {
    explicit RingRig(const QVariantMap& properties) { loadUi(u"detail/DiarizationProgressRing.qml"_s, properties); }
    DiarizationProgressRingView* ring() const { return qobject_cast<DiarizationProgressRingView*>(root()); }
    QObject* spin() const { return partOf(root(), u"diarizationRingSpin"_s); }
    QQuickItem* arc() const { return partOf<QQuickItem>(root(), u"diarizationRingArc"_s); }
};

} // namespace

TEST(SpeakerToolbarProgressLabel, aDownloadWithRoomShowsItsMegabytesAndTheRingWithoutPercent) {
    LabelRig rig({{u"text"_s, phase(SpeakerProgressText::downloading(12, 480))},
                  {u"progress"_s, 12.0 / 480},
                  {u"allowsText"_s, true}});
    ASSERT_TRUE(rig.label() && rig.ring());
    EXPECT_TRUE(rig.phraseShows());
    EXPECT_EQ(rig.phrase()->property("text").toString(), u"Downloading model 12/480 MB"_s)
        << "the ellipsis is removed";
    EXPECT_FALSE(rig.ring()->showsPercent());
    EXPECT_FALSE(rig.percentShows());
    EXPECT_TRUE(rig.ring()->isDeterminate());
    EXPECT_DOUBLE_EQ(rig.ring()->drawnFraction(), 0.025);

    // Without room the ring tells the progress.
    rig.setRootProperty("allowsText", false);
    EXPECT_FALSE(rig.phraseShows());
    EXPECT_TRUE(rig.percentShows());
    EXPECT_EQ(rig.percent(), u"2%"_s);
}

TEST(SpeakerToolbarProgressLabel, aRunStartingToIdentifyShowsTheRingAloneForHalfASecond) {
    LabelRig rig({{u"text"_s, phase(SpeakerProgressText::detecting())}, {u"allowsText"_s, true}});
    ASSERT_TRUE(rig.label());
    EXPECT_FALSE(rig.phraseShows());
    EXPECT_TRUE(rig.shows(u"speakerProgressRing"_s));
    EXPECT_FALSE(rig.ring()->isDeterminate());
    rig.clock.advance(0.49);
    rig.settle();
    EXPECT_FALSE(rig.phraseShows());
    rig.clock.advance(0.01);
    rig.settle();
    EXPECT_TRUE(rig.phraseShows());
    EXPECT_EQ(rig.phrase()->property("text").toString(), u"Identifying speakers"_s);

    // Switching to preparation keeps the phrase; its end hides it, and the
    // next phrase waits again.
    rig.setRootProperty("text", phase(SpeakerProgressText::preparing()));
    EXPECT_TRUE(rig.phraseShows());
    EXPECT_EQ(rig.phrase()->property("text").toString(), u"Preparing speaker model"_s);
    rig.setRootProperty("text", QVariant());
    EXPECT_FALSE(rig.phraseShows());
    rig.setRootProperty("text", phase(SpeakerProgressText::detecting()));
    EXPECT_FALSE(rig.phraseShows());
    rig.clock.advance(0.5);
    rig.settle();
    EXPECT_TRUE(rig.phraseShows());
}

TEST(SpeakerToolbarProgressLabel, startingRevealedShowsThePreparingPhraseAtOnce) {
    LabelRig rig({{u"text"_s, phase(SpeakerProgressText::preparing())},
                  {u"allowsText"_s, true},
                  {u"startsRevealed"_s, true}});
    EXPECT_TRUE(rig.phraseShows());
    EXPECT_EQ(rig.clock.pendingTimerCount(), 1) << "the reveal still waits; the phrase does not";
    EXPECT_TRUE(rig.percentShows() == false) << "no progress: no percentage";
}

TEST(SpeakerToolbarProgressLabel, leavingTheWindowDropsThePendingReveal) {
    LabelRig rig({{u"text"_s, phase(SpeakerProgressText::detecting())}, {u"allowsText"_s, true}});
    QQuickItem* host = rig.label()->parentItem();
    rig.clock.advance(0.3);
    rig.label()->setParentItem(nullptr);
    rig.settle();
    EXPECT_EQ(rig.clock.pendingTimerCount(), 0);
    rig.clock.advance(1.0);
    rig.label()->setParentItem(host);
    rig.settle();
    EXPECT_FALSE(rig.label()->phraseShown()) << "back in the window the wait starts again";
    rig.clock.advance(0.5);
    EXPECT_TRUE(rig.label()->phraseShown());
}

TEST(SpeakerToolbarProgressLabel, thePhraseIsCappedAndTheScreenReaderSkipsTheLabel) {
    LabelRig rig({{u"text"_s, phase(SpeakerProgressText::downloadingUnknownSize())},
                  {u"progress"_s, 0.5},
                  {u"allowsText"_s, true}});
    EXPECT_TRUE(rig.phraseShows());
    EXPECT_DOUBLE_EQ(rig.phrase()->property("maxWidth").toDouble(), 224);
    EXPECT_LE(rig.phrase()->width(), 224);
    EXPECT_EQ(rig.phrase()->property("style").toInt(), 1) << "the toolbar preset";
    EXPECT_TRUE(rig.percentShows());
    EXPECT_EQ(rig.percent(), u"50%"_s);
    EXPECT_FALSE(rig.readsAnythingOf(rig.label()));
}

// A fraction of 0.004 still draws a short arc and reads 0%; a finished or
// overshooting run draws the circle and reads 99%.
TEST(DiarizationProgressRing, drawsAShortArcAtTheStartAndTheCircleAtTheEnd) {
    struct Case {
        double progress;
        double drawn;
        QString percent;
    };
    const Case cases[] = {{0.004, 0.02, u"0%"_s}, {0.5, 0.5, u"50%"_s}, {1.0, 1.0, u"99%"_s}, {1.7, 1.0, u"99%"_s}};
    RingRig rig({{u"progress"_s, 0.3}, {u"showsPercent"_s, true}});
    ASSERT_TRUE(rig.ring());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.progress);
        rig.setRootProperty("progress", c.progress);
        EXPECT_TRUE(rig.ring()->isDeterminate());
        EXPECT_DOUBLE_EQ(rig.ring()->drawnFraction(), c.drawn);
        EXPECT_TRUE(rig.shows(u"diarizationRingPercent"_s));
        EXPECT_EQ(rig.item(u"diarizationRingPercent"_s)->property("text").toString(), c.percent);
        EXPECT_FALSE(rig.spin()->property("running").toBool());
    }
    // A change of progress eases over 0.2 s.
    QObject* ease = rig.item<QObject>(u"diarizationRingProgressAnimation"_s);
    ASSERT_TRUE(ease);
    EXPECT_EQ(ease->property("duration").toInt(), 200);
    EXPECT_EQ(ease->property("easing").value<QEasingCurve>(), easeInOutCurve());
}

TEST(DiarizationProgressRing, withoutProgressAQuarterArcSpinsAndNoPercentShows) {
    RingRig rig({{u"showsPercent"_s, true}});
    ASSERT_TRUE(rig.ring());
    EXPECT_FALSE(rig.ring()->isDeterminate());
    EXPECT_DOUBLE_EQ(rig.ring()->drawnFraction(), 0.25);
    EXPECT_FALSE(rig.shows(u"diarizationRingPercent"_s));
    QObject* spin = rig.spin();
    ASSERT_TRUE(spin);
    EXPECT_TRUE(spin->property("running").toBool());
    EXPECT_EQ(spin->property("duration").toInt(), 900);
    EXPECT_EQ(spin->property("loops").toInt(), -1) << "Animation.Infinite";
    EXPECT_DOUBLE_EQ(spin->property("from").toDouble(), 0);
    EXPECT_DOUBLE_EQ(spin->property("to").toDouble(), 360);
    EXPECT_EQ(spin->property("easing").value<QEasingCurve>().type(), QEasingCurve::Linear);

    // Known progress stops the turning and puts the arc at twelve o'clock.
    rig.setRootProperty("progress", 0.4);
    EXPECT_FALSE(spin->property("running").toBool());
    EXPECT_DOUBLE_EQ(rig.arc()->rotation(), 0);
    // Null and undefined alike mean no progress again.
    rig.root()->setProperty("progress", QVariant::fromValue(nullptr));
    rig.settle();
    EXPECT_FALSE(rig.ring()->isDeterminate());
    EXPECT_TRUE(spin->property("running").toBool());
    EXPECT_FALSE(rig.readsAnythingOf(rig.ring()));
}

// Qt's software renderer keeps, for each shape, the node it drew into last,
// and takes a new node at the same address for that one: a shape that left
// its window and came back then wrote past the new node's empty list. Each
// round draws the window with the ring out and back in, so that a node freed
// by one frame can be handed out again by the next.
TEST(DiarizationProgressRing, aRingThatLeavesItsWindowAndComesBackDrawsAndTurnsAgain) {
    RingRig rig({});
    QQuickItem* host = rig.root()->parentItem();
    ASSERT_TRUE(host);
    for (int round = 0; round < 200; ++round) {
        rig.root()->setParentItem(nullptr);
        rig.view->grabWindow();
        rig.root()->setParentItem(host);
        rig.view->grabWindow();
    }
    rig.settle();
    EXPECT_EQ(rig.items(u"diarizationRingArc"_s).size(), 1);
    EXPECT_TRUE(rig.spin()->property("running").toBool()) << "back in the window the arc turns again";
    const QImage frame = rig.view->grabWindow();
    const QQuickItem* arc = rig.arc();
    ASSERT_TRUE(arc);
    const QPointF top = arc->mapToScene(QPointF(arc->width() / 2, 1));
    EXPECT_NE(frame.pixelColor(top.toPoint()), frame.pixelColor(0, 0)) << "the arc is drawn";
}
