#include "ui/players/WaveformPlayerViewModel.h"

#include "FakeWaveformLoader.h"
#include "support/LogCapture.h"
#include "support/PrintTo.h"
#include "support/SpinUntil.h"

#include <QCoreApplication>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

// A few turns of the event loop: the strip's loading steps one turn at a
// time.
void stripTurns() {
    for (int turn = 0; turn < 4; ++turn) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}

QVector<float> rampLevels(int count) {
    QVector<float> levels;
    for (int i = 0; i < count; ++i)
        levels.append(float(i + 1) / float(count));
    return levels;
}

const QUrl kNoteAudio = QUrl::fromLocalFile(u"/notes/one/audio.m4a"_s);
const QUrl kOtherAudio = QUrl::fromLocalFile(u"/notes/two/audio.m4a"_s);

// The strip with the note's 120 ramp levels loaded.
void loadRampLevels(FakeWaveformLoader& fake, WaveformPlayerViewModel& strip) {
    strip.setAudioURL(kNoteAudio);
    stripTurns();
    ASSERT_EQ(fake.requests().size(), 1u);
    fake.answer(0, rampLevels(120));
    stripTurns();
    ASSERT_EQ(strip.waveformData().size(), 120);
}

} // namespace

// The symbol, its offset and its name follow the two flags; only playing
// and not paused shows pause.
TEST(WaveformPlayerViewModel, showsPauseOnlyWhilePlayingAndNotPaused) {
    struct Case {
        bool playing;
        bool paused;
        QString symbol;
        double offset;
        QString label;
    };
    const Case cases[] = {
        {false, false, u"play.fill"_s, 1, u"Play"_s},
        {false, true, u"play.fill"_s, 1, u"Play"_s},
        {true, true, u"play.fill"_s, 1, u"Play"_s},
        {true, false, u"pause.fill"_s, 0, u"Pause"_s},
    };
    FakeWaveformLoader fake;
    WaveformPlayerViewModel strip(fake.loader());
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "playing " << c.playing << " paused " << c.paused);
        strip.setPlaying(c.playing);
        strip.setPaused(c.paused);
        EXPECT_EQ(strip.showsPlay(), c.symbol == u"play.fill"_s);
        EXPECT_EQ(strip.playPauseSymbol(), c.symbol);
        EXPECT_EQ(strip.playPauseSymbolOffset(), c.offset);
        EXPECT_EQ(strip.playPauseLabel(), c.label);
    }
}

// The times read whole seconds, minutes uncapped; the progress is the plain
// ratio and 0 without a length, and so is every seek then.
TEST(WaveformPlayerViewModel, readsTimesAndProgressAndSeeksByTheLength) {
    FakeWaveformLoader fake;
    WaveformPlayerViewModel strip(fake.loader());
    struct Case {
        double seconds;
        QString text;
    };
    for (const Case& c : {Case{59.9, u"0:59"_s}, Case{3599, u"59:59"_s}, Case{3600, u"60:00"_s},
                          Case{4503, u"75:03"_s}, Case{0, u"0:00"_s}}) {
        SCOPED_TRACE(c.seconds);
        strip.setCurrentTime(c.seconds);
        strip.setDuration(c.seconds);
        EXPECT_EQ(strip.elapsedText(), c.text);
        EXPECT_EQ(strip.durationText(), c.text);
        EXPECT_EQ(strip.elapsedSeconds(), int(c.seconds));
    }

    strip.setDuration(200);
    strip.setCurrentTime(50);
    EXPECT_DOUBLE_EQ(strip.progress(), 0.25);
    EXPECT_DOUBLE_EQ(strip.secondsForFraction(0.5), 100);
    strip.setCurrentTime(260);
    EXPECT_DOUBLE_EQ(strip.progress(), 1.3) << "not clamped";

    strip.setDuration(0);
    EXPECT_EQ(strip.progress(), 0);
    for (const double fraction : {0.0, 0.5, 1.0})
        EXPECT_EQ(strip.secondsForFraction(fraction), 0);
}

// The player moves the position four times a second: the texts and the
// symbol tell a change only when theirs comes, so that a move within one
// second hands the view's bindings no new strings; the numbers move each
// time.
TEST(WaveformPlayerViewModel, tellsItsTextsChangeOnlyWhenTheyChange) {
    FakeWaveformLoader fake;
    WaveformPlayerViewModel strip(fake.loader());
    strip.setDuration(200);
    const QMetaObject& meta = WaveformPlayerViewModel::staticMetaObject;
    struct Case {
        const char* property;
        double nextTime;
        bool nextPlaying;
        bool tells;
    };
    const Case cases[] = {
        {"elapsedText", 10.25, true, false},     {"durationText", 10.25, true, false},
        {"playPauseLabel", 10.25, true, false},  {"playPauseSymbol", 10.25, true, false},
        {"showsPlay", 10.25, true, false},       {"currentTime", 10.25, true, true},
        {"progress", 10.25, true, true},         {"elapsedText", 11.0, true, true},
        {"durationText", 11.0, true, false},
        {"playPauseLabel", 10.0, false, true},   {"playPauseSymbol", 10.0, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.property << " at " << c.nextTime << (c.nextPlaying ? " playing" : ""));
        strip.setCurrentTime(10.0);
        strip.setPlaying(true);
        const QMetaProperty property = meta.property(meta.indexOfProperty(c.property));
        ASSERT_TRUE(property.hasNotifySignal());
        QSignalSpy told(&strip, property.notifySignal());
        const QVariant before = property.read(&strip);
        strip.setCurrentTime(c.nextTime);
        strip.setPlaying(c.nextPlaying);
        EXPECT_EQ(told.count() > 0, c.tells);
        EXPECT_EQ(property.read(&strip) != before, c.tells);
    }
}

// A handed-in time that is not finite reads as the start and keys nothing
// undefined.
TEST(WaveformPlayerViewModel, readsANonFiniteTimeAsTheStart) {
    FakeWaveformLoader fake;
    WaveformPlayerViewModel strip(fake.loader());
    for (const double odd : {std::nan(""), double(INFINITY), -double(INFINITY), -3.0}) {
        strip.setCurrentTime(odd);
        EXPECT_EQ(strip.elapsedText(), u"0:00"_s);
        EXPECT_LE(strip.elapsedSeconds(), 0);
    }
}

// The speed's spoken value is the label's number: the "×" taken out and
// spaces and tabs trimmed at both ends, line breaks kept.
TEST(WaveformPlayerViewModel, speaksTheSpeedAsItsNumber) {
    struct Case {
        QString label;
        QString value;
    };
    const Case cases[] = {
        {u"1.25×"_s, u"1.25 times"_s},
        {u"2×"_s, u"2 times"_s},
        {u" \t0.75 × "_s, u"0.75 times"_s},
        {u"×1×5×"_s, u"15 times"_s},
        {u"1.5×\n"_s, u"1.5\n times"_s},
        {u""_s, u" times"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label.toStdString());
        EXPECT_EQ(WaveformPlayerViewModel::speedAccessibilityValue(c.label), c.value);
    }
    FakeWaveformLoader fake;
    WaveformPlayerViewModel strip(fake.loader());
    QSignalSpy speed(&strip, &WaveformPlayerViewModel::speedChanged);
    strip.setPlaybackSpeedLabel(u"1.25×"_s);
    strip.setPlaybackSpeedLabel(u"1.25×"_s);
    EXPECT_EQ(speed.count(), 1);
    EXPECT_EQ(strip.speedAccessibilityValue(), u"1.25 times"_s);
}

// One bar per four points of width, at least one and at most 100000; a
// non-finite width gives one.
TEST(WaveformPlayerViewModel, countsBarsByTheWidth) {
    struct Case {
        double width;
        int bars;
    };
    const Case cases[] = {{300, 75}, {600, 150}, {2, 1}, {0, 1}, {-40, 1}, {5, 1}, {6, 2},
                          {1e9, 100000}, {INFINITY, 1}, {std::nan(""), 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        EXPECT_EQ(WaveformPlayerViewModel::barCount(c.width, 2, 2), c.bars);
    }
}

// More levels than bars: each bar the mean of its run, every level used;
// fewer: the levels as they are, never stretched.
TEST(WaveformPlayerViewModel, averagesLevelsIntoFewerBarsAndNeverStretches) {
    const QList<float> levels{0.1f, 0.3f, 0.5f, 0.7f, 0.2f};
    const QList<float> two = WaveformPlayerViewModel::resampleLevels(levels, 2);
    ASSERT_EQ(two.size(), 2);
    EXPECT_FLOAT_EQ(two.at(0), 0.2f) << "levels 0 and 1";
    EXPECT_FLOAT_EQ(two.at(1), (0.5f + 0.7f + 0.2f) / 3) << "levels 2 to 4";
    EXPECT_EQ(WaveformPlayerViewModel::resampleLevels(levels, 5), levels);
    EXPECT_EQ(WaveformPlayerViewModel::resampleLevels(levels, 9), levels);
    EXPECT_EQ(WaveformPlayerViewModel::resampleLevels(levels, 0), levels);
    EXPECT_TRUE(WaveformPlayerViewModel::resampleLevels({}, 3).isEmpty());
}

// 120 levels in 300 points: 75 bars of (300 - 148) / 75; in 600 points all
// 120, each (600 - 238) / 120 wide. The bars fill the width exactly.
TEST(WaveformPlayerViewModel, laysOutTheLoadedLevelsForTheWidth) {
    FakeWaveformLoader fake;
    WaveformPlayerViewModel strip(fake.loader());
    ASSERT_NO_FATAL_FAILURE(loadRampLevels(fake, strip));

    QSignalSpy bars(&strip, &WaveformPlayerViewModel::barsChanged);
    strip.setWaveformWidth(300);
    EXPECT_EQ(strip.barHeights().size(), 75);
    EXPECT_NEAR(strip.barWidth(), 152.0 / 75, 1e-9);
    EXPECT_NEAR(75 * strip.barWidth() + 74 * 2, 300, 1e-9);
    strip.setWaveformWidth(600);
    EXPECT_EQ(strip.barHeights().size(), 120);
    EXPECT_NEAR(strip.barWidth(), 362.0 / 120, 1e-9);
    EXPECT_EQ(bars.count(), 2);
    strip.setWaveformWidth(600);
    EXPECT_EQ(bars.count(), 2) << "no change, no signal";
    // The heights are the shaped levels' heights, in order.
    EXPECT_DOUBLE_EQ(strip.barHeights().at(119),
                     WaveformPlayerViewModel::barHeight(strip.waveformData().at(119), 4, 36));
    EXPECT_GT(strip.barHeights().at(119), strip.barHeights().at(10));
}

// Bar i is played from progress i / (bars - 1) on: the first from 0, the
// last only at 1; a single bar from 0.
TEST(WaveformPlayerViewModel, countsABarPlayedFromItsShareOfTheProgress) {
    struct Case {
        int index;
        int bars;
        double progress;
        bool played;
    };
    const Case cases[] = {
        {0, 75, 0, true},        {0, 75, -0.01, false},  {74, 75, 0.999, false}, {74, 75, 1, true},
        {74, 75, 1.4, true},     {37, 75, 0.5, true},    {38, 75, 0.5, false},   {0, 1, 0, true},
        {0, 0, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.index << " of " << c.bars << " at " << c.progress);
        EXPECT_EQ(WaveformPlayerViewModel::isBarPlayed(c.index, c.bars, c.progress), c.played);
    }
}

// The played bars are the first ones: their count is the number of bars the
// rule above holds for, at any progress, and the strip tells it only when the
// position passes a bar.
TEST(WaveformPlayerViewModel, countsThePlayedBarsAndTellsOnlyWhenABarIsPassed) {
    for (const int bars : {0, 1, 2, 75, 600}) {
        for (const double progress : {-0.01, 0.0, 0.001, 1.0 / 3, 0.5, 0.999, 1.0, 1.4, std::nan("")}) {
            SCOPED_TRACE(testing::Message() << bars << " bars at " << progress);
            int expected = 0;
            for (int index = 0; index < bars; ++index)
                expected += WaveformPlayerViewModel::isBarPlayed(index, bars, progress) ? 1 : 0;
            EXPECT_EQ(WaveformPlayerViewModel::playedBarCount(bars, progress), expected);
        }
    }

    FakeWaveformLoader fake;
    WaveformPlayerViewModel strip(fake.loader());
    ASSERT_NO_FATAL_FAILURE(loadRampLevels(fake, strip));
    strip.setWaveformWidth(300);
    ASSERT_EQ(strip.barHeights().size(), 75);
    // Bar i is played from second i on.
    strip.setDuration(74);
    QSignalSpy told(&strip, &WaveformPlayerViewModel::playedBarCountChanged);
    struct Step {
        double seconds;
        int played;
        bool tells;
    };
    const Step steps[] = {{10, 11, true}, {10.25, 11, false}, {10.75, 11, false}, {11, 12, true}, {0, 1, true}};
    for (const Step& step : steps) {
        SCOPED_TRACE(step.seconds);
        told.clear();
        strip.setCurrentTime(step.seconds);
        EXPECT_EQ(strip.playedBarCount(), step.played);
        EXPECT_EQ(told.count() > 0, step.tells);
    }
    // Bars laid out anew count again at the same position.
    strip.setCurrentTime(37);
    EXPECT_EQ(strip.playedBarCount(), 38);
    strip.setWaveformWidth(600);
    ASSERT_EQ(strip.barHeights().size(), 120);
    EXPECT_EQ(strip.playedBarCount(), 60);
    EXPECT_EQ(strip.playedBarCountAt(1), 120) << "a drag's progress";
}

// Heights run from 4 points at level 0 to 36 at level 1, at least 4 and not
// capped above.
TEST(WaveformPlayerViewModel, sizesABarByItsLevel) {
    struct Case {
        double level;
        double height;
    };
    for (const Case& c : {Case{0, 4}, Case{0.5, 20}, Case{1, 36}, Case{-0.2, 4}, Case{1.25, 44}}) {
        SCOPED_TRACE(c.level);
        EXPECT_DOUBLE_EQ(WaveformPlayerViewModel::barHeight(c.level, 4, 36), c.height);
    }
}

// A pointer past either end of the strip seeks to its end; a strip without
// width seeks to the start.
TEST(WaveformPlayerViewModel, clampsTheDraggedFractionToTheStrip) {
    struct Case {
        double x;
        double width;
        double fraction;
    };
    const Case cases[] = {{100, 200, 0.5}, {-30, 200, 0}, {260, 200, 1}, {0, 200, 0},
                          {200, 200, 1},   {10, 0, 0},    {10, -5, 0},   {std::nan(""), 200, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << " of " << c.width);
        EXPECT_DOUBLE_EQ(WaveformPlayerViewModel::clampedFraction(c.x, c.width), c.fraction);
    }
}

// The progress bar's knob is centred on the shown progress: half outside
// the track at either end.
TEST(WaveformPlayerViewModel, centresTheProgressKnobOnTheProgress) {
    FakeWaveformLoader fake;
    const WaveformPlayerViewModel strip(fake.loader());
    EXPECT_DOUBLE_EQ(strip.progressKnobX(0, 200), -7);
    EXPECT_DOUBLE_EQ(strip.progressKnobX(0.5, 200), 93);
    EXPECT_DOUBLE_EQ(strip.progressKnobX(1, 200), 193);
}

// The placeholder draws at most 100 bars, and nothing for none; its heights
// lie between 8 and 28 points.
TEST(WaveformPlayerViewModel, sizesTheLoadingPlaceholder) {
    struct Case {
        int samples;
        int bars;
    };
    for (const Case& c : {Case{120, 100}, Case{100, 100}, Case{7, 7}, Case{1, 1}, Case{0, 0}, Case{-4, 0}}) {
        SCOPED_TRACE(c.samples);
        EXPECT_EQ(WaveformPlayerViewModel::placeholderBarCount(c.samples), c.bars);
    }
    FakeWaveformLoader fake;
    WaveformPlayerViewModel strip(fake.loader());
    strip.setWaveformSampleCount(7);
    const QList<double> heights = strip.placeholderBarHeights();
    ASSERT_EQ(heights.size(), 7);
    for (const double height : heights) {
        EXPECT_GE(height, 8);
        EXPECT_LE(height, 28);
    }
}

// Without a file the strip settles on the progress bar a turn later and
// reads nothing.
TEST(WaveformPlayerViewModel, endsLoadingWithoutAFile) {
    FakeWaveformLoader fake;
    WaveformPlayerViewModel strip(fake.loader());
    EXPECT_TRUE(strip.isLoadingWaveform()) << "starts loading";
    EXPECT_EQ(strip.waveformArea(), WaveformPlayerViewModel::WaveformArea::Loading);
    stripTurns();
    EXPECT_FALSE(strip.isLoadingWaveform());
    EXPECT_EQ(strip.waveformArea(), WaveformPlayerViewModel::WaveformArea::ProgressBar);
    EXPECT_TRUE(fake.requests().empty());
}

// The file's levels are read for the wanted count and shaped: as many as
// read, each 0 to 1; no levels leave the progress bar.
TEST(WaveformPlayerViewModel, loadsAndShapesTheFilesLevels) {
    FakeWaveformLoader fake;
    WaveformPlayerViewModel strip(fake.loader());
    strip.setWaveformSampleCount(60);
    strip.setAudioURL(kNoteAudio);
    stripTurns();
    ASSERT_EQ(fake.requests().size(), 1u);
    EXPECT_EQ(fake.requests().at(0).path, u"/notes/one/audio.m4a"_s);
    EXPECT_EQ(fake.requests().at(0).count, 60);
    EXPECT_EQ(strip.waveformArea(), WaveformPlayerViewModel::WaveformArea::Loading);

    // Mostly quiet with one loud click: shaped against a high percentile, the
    // quiet parts still show.
    QVector<float> levels(60, 0.05f);
    levels[30] = 1;
    fake.answer(0, levels);
    EXPECT_TRUE(strip.isLoadingWaveform()) << "the result lands a turn later";
    stripTurns();
    EXPECT_FALSE(strip.isLoadingWaveform());
    EXPECT_EQ(strip.waveformArea(), WaveformPlayerViewModel::WaveformArea::Waveform);
    ASSERT_EQ(strip.waveformData().size(), 60);
    for (const float level : strip.waveformData()) {
        EXPECT_GE(level, 0);
        EXPECT_LE(level, 1);
    }
    EXPECT_GT(strip.waveformData().at(5), 0.5f) << "not flattened by the click";

    strip.setAudioURL(kOtherAudio);
    stripTurns();
    ASSERT_EQ(fake.requests().size(), 2u);
    EXPECT_EQ(strip.waveformArea(), WaveformPlayerViewModel::WaveformArea::Loading)
        << "the placeholder shows while the new file is read";
    fake.answer(1, {});
    stripTurns();
    EXPECT_EQ(strip.waveformArea(), WaveformPlayerViewModel::WaveformArea::ProgressBar);
}

// A new file while the old one is read: the old result is dropped, and the
// new one's shows.
TEST(WaveformPlayerViewModel, dropsTheResultOfAFileItNoLongerShows) {
    FakeWaveformLoader fake;
    WaveformPlayerViewModel strip(fake.loader());
    strip.setAudioURL(kNoteAudio);
    stripTurns();
    strip.setAudioURL(kOtherAudio);
    stripTurns();
    ASSERT_EQ(fake.requests().size(), 2u);
    EXPECT_EQ(fake.requests().at(1).path, u"/notes/two/audio.m4a"_s);

    fake.answer(0, rampLevels(120));
    stripTurns();
    EXPECT_TRUE(strip.isLoadingWaveform()) << "the old file's levels are not shown";
    EXPECT_TRUE(strip.waveformData().isEmpty());
    fake.answer(1, rampLevels(8));
    stripTurns();
    EXPECT_FALSE(strip.isLoadingWaveform());
    EXPECT_EQ(strip.waveformData().size(), 8);

    // Back and forth within one turn reads the file once more, and a file
    // taken away settles on the progress bar.
    strip.setAudioURL(kNoteAudio);
    strip.setAudioURL(QUrl());
    stripTurns();
    EXPECT_EQ(fake.requests().size(), 2u);
    EXPECT_FALSE(strip.isLoadingWaveform());
    EXPECT_EQ(strip.waveformArea(), WaveformPlayerViewModel::WaveformArea::ProgressBar);
}

// A strip that goes while its file is read is left alone by the result.
TEST(WaveformPlayerViewModel, outlivesNoStripThatWentWhileReading) {
    LogCapture log;
    FakeWaveformLoader fake;
    auto strip = std::make_unique<WaveformPlayerViewModel>(fake.loader());
    strip->setAudioURL(kNoteAudio);
    stripTurns();
    ASSERT_EQ(fake.requests().size(), 1u);
    strip.reset();
    fake.answer(0, rampLevels(120));
    stripTurns();
    EXPECT_EQ(log.countStartingWith(u"WaveformPlayerView"_s), 0) << "the task ended quietly";
}

// A read that fails shows the progress bar and says so in the log.
TEST(WaveformPlayerViewModel, showsTheProgressBarWhenTheReadFails) {
    LogCapture log;
    FakeWaveformLoader fake;
    WaveformPlayerViewModel strip(fake.loader());
    strip.setAudioURL(kNoteAudio);
    stripTurns();
    fake.fail(0);
    stripTurns();
    EXPECT_FALSE(strip.isLoadingWaveform());
    EXPECT_EQ(strip.waveformArea(), WaveformPlayerViewModel::WaveformArea::ProgressBar);
    EXPECT_EQ(log.countStartingWith(u"WaveformPlayerView: waveform not loaded"_s), 1);
}

// Without a loader every file reads as one without levels.
TEST(WaveformPlayerViewModel, showsTheProgressBarWithoutALoader) {
    WaveformPlayerViewModel strip(WaveformLoader{});
    strip.setAudioURL(kNoteAudio);
    stripTurns();
    EXPECT_FALSE(strip.isLoadingWaveform());
    EXPECT_EQ(strip.waveformArea(), WaveformPlayerViewModel::WaveformArea::ProgressBar);
}
