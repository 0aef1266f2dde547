// The video page's player on Qt Multimedia's FFmpeg backend: a 12-second
// video whose picture's luma is 20 × its time and whose sound is a 440 Hz
// sine (and one of 6 s whose sound ends after 4 s), its sound in a null
// sink of a private PulseAudio daemon whose monitor a parec child records,
// its pictures read from the sink. Nothing
// here waits for a time: each step waits for what it is after, bounded only
// against a hang.

#include "platform/media/QtVideoPlayback.h"
#include "ui/players/VideoPlayerController.h"

#include "fakes/core/FakeClock.h"
#include "import/VideoFixtures.h"
#include "support/PrintTo.h"
#include "support/PulseSinkMonitor.h"
#include "support/RequiredTools.h"
#include "support/SpinUntil.h"

#include <QImage>
#include <QVideoFrame>
#include <QVideoSink>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace {

const QString kVideoSink = u"murmur_video_test"_s;
constexpr double kRampSeconds = 12.0;

// The luma of the picture's middle, from the RGB the frame converts to
// (video range).
std::optional<double> middleLuma(const QVideoFrame& frame) {
    const QImage image = frame.toImage();
    if (image.isNull())
        return std::nullopt;
    return 16.0 + qGray(image.pixel(image.width() / 2, image.height() / 2)) * 219.0 / 255.0;
}

// The pitch of each loud tenth of a second, from its rising zero crossings.
std::vector<int> tenthFrequencies(const std::vector<qint16>& samples) {
    constexpr size_t block = PulseSinkMonitor::rate / 10;
    std::vector<int> found;
    for (size_t start = 0; start + block <= samples.size(); start += block) {
        int peak = 0;
        int rising = 0;
        for (size_t i = start; i < start + block; ++i) {
            peak = std::max(peak, std::abs(int(samples[i])));
            if (i > start && samples[i - 1] < 0 && samples[i] >= 0)
                ++rising;
        }
        if (peak > 1000)
            found.push_back(rising * 10);
    }
    return found;
}

class QtVideoPlaybackOnPulse : public ::testing::Test {
protected:
    static void SetUpTestSuite() { PulsePlaybackSuite::setUp(kVideoSink); }
    void SetUp() override {
        REQUIRE_TOOLS(u"ffmpeg"_s);
        if (!PulsePlaybackSuite::setUpError().empty())
            FAIL() << "the sound server for the player: " << PulsePlaybackSuite::setUpError();
        ramp = QUrl::fromLocalFile(VideoFixtures::shared().path(u"ramp-12s.mp4"_s));
    }

    static PulseSinkMonitor& monitor() { return PulsePlaybackSuite::monitor(); }
    QVideoFrame picture() const { return controller.videoSink()->videoFrame(); }
    // The picture on the sink is the one that shows `seconds`.
    bool showing(double seconds) const {
        const QVideoFrame frame = picture();
        const qint64 at = qint64(seconds * 1e6);
        return frame.isValid() && frame.startTime() <= at && at < frame.endTime();
    }
    // Waits for a seek to land: its flag clear and its picture on the sink.
    void seekAndWait(double seconds) {
        controller.seek(seconds);
        ASSERT_TRUE(spinUntil([&] { return !controller.isSeeking() && showing(seconds); }))
            << "the picture shows " << picture().startTime() << " µs";
    }
    // The last `count` loud tenths recorded since `frame` all have about
    // this pitch.
    bool hearsSince(qint64 frame, int hertz, size_t count = 3) {
        const std::vector<int> pitches = tenthFrequencies(monitor().samplesSince(frame));
        if (pitches.size() < count)
            return false;
        return std::all_of(pitches.end() - qsizetype(count), pitches.end(),
                           [hertz](int pitch) { return std::abs(pitch - hertz) <= hertz / 10; });
    }

    QUrl ramp;
    QtVideoPlaybackFactory players {QtTimerSource::shared()};
    VideoPlayerController controller {players, QtTimerSource::shared()};
};

} // namespace

TEST_F(QtVideoPlaybackOnPulse, showsTheFirstPictureAndPlaysPictureAndSound) {
    controller.load(ramp);
    ASSERT_TRUE(spinUntil([&] { return showing(0.0); }));
    EXPECT_NEAR(controller.playback().duration(), kRampSeconds, 0.05);
    EXPECT_EQ(controller.playback().state(), VideoPlayback::State::paused);

    const qint64 start = monitor().frames();
    controller.play();
    EXPECT_TRUE(controller.isPlaying());
    ASSERT_TRUE(spinUntil([&] { return controller.currentTime() > 1.0; }));
    EXPECT_GT(picture().startTime(), 500'000);
    ASSERT_TRUE(spinUntil([&] { return hearsSince(start, 440); }));
}

TEST_F(QtVideoPlaybackOnPulse, seeksExactlyToThePictureOfTheTarget) {
    controller.load(ramp);
    // 3.3 s lies between the key frames, 7.7 s after the second one at 6.4 s.
    for (const double target : {3.3, 7.7, 3.3}) {
        SCOPED_TRACE(target);
        seekAndWait(target);
        // The backend may report its new position after the picture: on two
        // busy cores the time still said 7.7 s once the picture of 3.3 s showed.
        spinUntil([&] { return std::abs(controller.currentTime() - target) <= 0.001; });
        EXPECT_NEAR(controller.currentTime(), target, 0.001);
        const std::optional<double> luma = middleLuma(picture());
        ASSERT_TRUE(luma.has_value());
        EXPECT_NEAR(*luma, 20.0 * target, 3.0);
    }
    // Paused: nothing was played to get there.
    EXPECT_FALSE(controller.isPlaying());
}

// Paused, the backend reads about a second ahead; from near the end it had
// read the whole file and brought no picture for a later seek.
TEST_F(QtVideoPlaybackOnPulse, aPausedSeekFromNearTheEndStillBringsItsPicture) {
    controller.load(ramp);
    seekAndWait(11.5);
    seekAndWait(3.3);
    const std::optional<double> luma = middleLuma(picture());
    ASSERT_TRUE(luma.has_value());
    EXPECT_NEAR(*luma, 66.0, 3.0);
}

TEST_F(QtVideoPlaybackOnPulse, playsToTheEndAndReplaysFromTheBeginning) {
    controller.load(ramp);
    seekAndWait(10.8);
    controller.play();
    ASSERT_TRUE(spinUntil([&] { return !controller.isPlaying(); }));
    EXPECT_FALSE(controller.isPaused());
    EXPECT_TRUE(controller.playback().isAtEnd());
    EXPECT_GT(controller.currentTime(), 10.8);

    // Twice: the backend restarts a finished file only every other time by
    // itself.
    for (int replay = 0; replay < 2; ++replay) {
        SCOPED_TRACE(replay);
        const qint64 start = monitor().frames();
        controller.play();
        EXPECT_TRUE(controller.isPlaying());
        ASSERT_TRUE(spinUntil([&] { return controller.currentTime() > 0.5 && controller.currentTime() < 6.0; }));
        ASSERT_TRUE(spinUntil([&] { return hearsSince(start, 440); }));
        controller.seek(11.0);
        ASSERT_TRUE(spinUntil([&] { return !controller.isPlaying(); }));
    }
}

// A seek back once playback came within 1.3 s of the end froze the
// backend's rendering while it reported playing.
TEST_F(QtVideoPlaybackOnPulse, aSeekBackFromNearTheEndPlaysOn) {
    controller.load(ramp);
    seekAndWait(10.0);
    controller.play();
    ASSERT_TRUE(spinUntil([&] { return controller.currentTime() > 10.75; }));
    const qint64 start = monitor().frames();
    controller.seek(5.0);
    ASSERT_TRUE(spinUntil([&] { return controller.currentTime() > 6.0; }));
    EXPECT_TRUE(controller.isPlaying());
    EXPECT_GT(picture().startTime(), 5'500'000);
    EXPECT_TRUE(spinUntil([&] { return hearsSince(start, 440); }));
}

// Past a sound that ends before the picture, the backend's position stood
// still at the sound's end while it reported playing, the picture crawling
// on by a tenth of a second every half second or so. Playback ends with
// the sound, as at the end of the file, before the silent picture has got
// far, and a start plays from the beginning again.
TEST_F(QtVideoPlaybackOnPulse, aSoundShorterThanThePictureEndsPlaybackWhereItEnds) {
    controller.load(QUrl::fromLocalFile(VideoFixtures::shared().path(u"ramp-6s-sound-4s.mp4"_s)));
    controller.setSoundEnd(4.0);
    seekAndWait(2.5);
    controller.play();
    ASSERT_TRUE(spinUntil([&] { return !controller.isPlaying(); })) << "at " << controller.currentTime() << " s";
    EXPECT_FALSE(controller.isPaused());
    EXPECT_TRUE(controller.playback().isAtEnd());
    EXPECT_NEAR(controller.currentTime(), 4.0, 0.5);
    EXPECT_LT(picture().startTime(), 5'000'000) << "ended with the sound, not once the picture had crawled on";

    const qint64 start = monitor().frames();
    controller.play();
    EXPECT_TRUE(controller.isPlaying());
    ASSERT_TRUE(spinUntil([&] { return controller.currentTime() > 0.5 && controller.currentTime() < 3.0; }));
    ASSERT_TRUE(spinUntil([&] { return hearsSince(start, 440); }));
}

// The backend speeds the sound up by playing it faster, so the sine's
// pitch tells the rate whatever the load.
TEST_F(QtVideoPlaybackOnPulse, playsAtTheChosenRate) {
    controller.load(ramp);
    const qint64 start = monitor().frames();
    controller.play();
    ASSERT_TRUE(spinUntil([&] { return hearsSince(start, 440); }));

    const qint64 changed = monitor().frames();
    controller.setPlaybackRate(2.0f);
    EXPECT_EQ(controller.playback().rate(), 2.0);
    ASSERT_TRUE(spinUntil([&] { return hearsSince(changed, 880); }));

    // Kept across a pause.
    controller.pause();
    const qint64 resumed = monitor().frames();
    controller.play();
    ASSERT_TRUE(spinUntil([&] { return hearsSince(resumed, 880); }));
}

// The layer itself: which seeks complete, and how.
TEST(QtVideoPlayback, endsSupersededAndReleasedSeeksUnfinishedAndBoundsTheWait) {
    REQUIRE_TOOLS(u"ffmpeg"_s);
    qputenv("QT_MEDIA_BACKEND", "ffmpeg");
    const QUrl ramp = QUrl::fromLocalFile(VideoFixtures::shared().path(u"ramp-12s.mp4"_s));
    FakeClock clock;
    QtVideoPlayback playback(clock);
    std::vector<QString> ends;
    auto record = [&ends](QString name) {
        return [&ends, name](bool finished) { ends.push_back(name + (finished ? u" finished"_s : u" cut"_s)); };
    };

    // Without a file a seek ends at once.
    playback.seek(1.0, record(u"no file"_s));
    EXPECT_EQ(ends, std::vector<QString>{u"no file cut"_s});
    EXPECT_TRUE(std::isnan(playback.position()));

    playback.setSource(ramp);
    playback.seek(2.0, record(u"first"_s));
    playback.seek(4.0, record(u"second"_s));
    EXPECT_EQ(ends.back(), u"first cut"_s);
    EXPECT_NEAR(playback.position(), 4.0, 0.001);
    ASSERT_TRUE(spinUntil([&] { return ends.size() == 3; }));
    EXPECT_EQ(ends.back(), u"second finished"_s);

    playback.seek(6.0, record(u"released"_s));
    playback.setSource(QUrl());
    EXPECT_EQ(ends.back(), u"released cut"_s);
    EXPECT_TRUE(playback.source().isEmpty());

    playback.setSource(ramp);
    playback.seek(3.0, record(u"cancelled"_s));
    playback.cancelPendingSeeks();
    EXPECT_EQ(ends.back(), u"cancelled cut"_s);

    // The pictures are looked at in the event loop, which does not run
    // here: the bound comes first and ends the wait unfinished.
    playback.seek(5.0, record(u"waited"_s));
    clock.advance(QtVideoPlayback::kSeekBound - std::chrono::milliseconds(1));
    EXPECT_EQ(ends.back(), u"cancelled cut"_s);
    clock.advance(std::chrono::milliseconds(1));
    EXPECT_EQ(ends.back(), u"waited cut"_s);
    ASSERT_TRUE(spinUntil([&] { return playback.videoSink()->videoFrame().startTime() == 5'000'000; }));
    EXPECT_EQ(ends.size(), 6u);
}
