// A note played by the app-wide state through the program's own note
// player, into a null sink of a private PulseAudio daemon whose monitor a
// parec child records, with the system's timers driving the position clock.

#include "state/VirevidState.h"

#include "StateHarness.h"
#include "state/ProgressTicker.h"
#include "audio/playback/AudioPlaybackPreflight.h"
#include "audio/playback/AudioPlayer.h"
#include "audio/playback/QtAudioPlayer.h"
#include "core/Clock.h"
#include "library/record/Message.h"
#include "platform/media/FfmpegMediaDecoder.h"
#include "support/LogCapture.h"
#include "support/PrintTo.h"
#include "support/PulseSinkMonitor.h"
#include "support/SpinUntil.h"
#include "support/TempDir.h"
#include "support/WavWriter.h"
#include "state/recording/RecordingState.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QUrl>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <memory>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace {

const QString kNoteSink = u"murmur_note_playback"_s;

class StatePlaybackOnPulse : public ::testing::Test {
protected:
    static void SetUpTestSuite() { PulsePlaybackSuite::setUp(kNoteSink); }

    void SetUp() override {
        if (!PulsePlaybackSuite::setUpError().empty())
            FAIL() << "the sound server for the player: " << PulsePlaybackSuite::setUpError();
        harness.playbackPreflightOverride = &preflight;
        harness.timersOverride = &QtTimerSource::shared();
        state = harness.makeState();
        note = std::make_shared<Message>(QUuid::createUuid(), u"2026-03-01 09:00"_s, 1'772'355'600.0,
                                         MessageSourceType::recorded, std::nullopt);
        note->setText(u"words"_s);
        const QString path = dir.file(u"two seconds.wav"_s);
        const WavWriter writer;
        writer.write(path, 2 * writer.sampleRate);
        note->setAudioFileURLString(QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded));
        state->setMessages({note});
    }
    void TearDown() override { state.reset(); }

    static PulseSinkMonitor& monitor() { return PulsePlaybackSuite::monitor(); }

    LogCapture log;
    TempDir dir;
    QtAudioPlayerFactory players {FfmpegMediaDecoder::shared()};
    AudioPlaybackPreflight preflight {FfmpegMediaDecoder::shared(), players};
    StateHarness harness;
    std::unique_ptr<VirevidState> state;
    std::shared_ptr<Message> note;
};

} // namespace

TEST_F(StatePlaybackOnPulse, playsANoteIntoTheSinkAndFollowsItOnTheClockUntilItEnds) {
    QSignalSpy ticks(state->recording().playbackClock.get(), &PlaybackClock::currentTimeChanged);
    const qint64 start = monitor().frames();

    QElapsedTimer playing;
    playing.start();
    ASSERT_TRUE(state->recording().playAudioForMessage(*note, false));
    EXPECT_EQ(state->currentlyPlayingMessageID(), note->id());
    ASSERT_TRUE(spinUntil([&] { return state->recording().playbackClock->currentTime() > 0.4; }));
    EXPECT_TRUE(monitor().soundSince(start));
    // The clock moves with the player, twenty times a second at most.
    const double seconds = double(playing.elapsed()) / 1000.0;
    EXPECT_GE(ticks.count(), 2);
    EXPECT_LE(ticks.count(), int(std::ceil(seconds * 20.0)) + 1);

    // Paused, the note stays the playing one and its clock stands still.
    state->recording().pausePlayback();
    EXPECT_EQ(state->currentlyPlayingMessageID(), note->id());
    const double held = state->recording().playbackClock->currentTime();
    const qsizetype ticksAtPause = ticks.count();
    spinFor(400ms);
    EXPECT_EQ(ticks.count(), ticksAtPause);
    EXPECT_EQ(state->recording().playbackClock->currentTime(), held);
    EXPECT_LT(held, 1.2);

    // Played from a later time, the same player goes on from there.
    AudioPlayer* const paused = state->recording().audioPlayer.get();
    ASSERT_TRUE(state->recording().playAudioFromTimestamp(*note, 1.2));
    EXPECT_EQ(state->recording().audioPlayer.get(), paused);
    // The clock jumps there: it shows none of the time in between, though
    // the backend may report the old position for a moment.
    bool showedTheSkippedTime = false;
    QObject::connect(state->recording().playbackClock.get(), &PlaybackClock::currentTimeChanged, state.get(), [&] {
        const double shown = state->recording().playbackClock->currentTime();
        showedTheSkippedTime = showedTheSkippedTime || (shown > 0.95 && shown < 1.15);
    });
    ASSERT_TRUE(spinUntil([&] { return state->recording().playbackClock->currentTime() >= 1.15; }));
    EXPECT_FALSE(showedTheSkippedTime);

    // The end clears the playing note and stops the clock.
    ASSERT_TRUE(spinUntil([&] { return !state->currentlyPlayingMessageID(); }, 10s));
    const qsizetype ticksAtEnd = ticks.count();
    spinFor(200ms);
    EXPECT_EQ(ticks.count(), ticksAtEnd);
}

// The stop before another note leaves the sink quiet.
TEST_F(StatePlaybackOnPulse, stopEndsTheSoundAndClearsTheNote) {
    ASSERT_TRUE(state->recording().playAudioForMessage(*note, false));
    ASSERT_TRUE(spinUntil([&] { return state->recording().playbackClock->currentTime() > 0.2; }));
    state->recording().stopPlayback();
    EXPECT_FALSE(state->currentlyPlayingMessageID());
    EXPECT_FALSE(state->recording().audioPlayer);
    // What the sink had taken before the stop still drains.
    ASSERT_TRUE(monitor().waitForSinkTime(0.5));
    const qint64 drained = monitor().frames();
    ASSERT_TRUE(monitor().waitForSinkTime(0.5));
    EXPECT_FALSE(monitor().soundSince(drained));
}
