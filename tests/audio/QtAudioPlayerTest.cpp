// The note player over Qt Multimedia's FFmpeg backend, playing into a null
// sink of a private PulseAudio daemon whose monitor a parec child records.

#include "audio/playback/QtAudioPlayer.h"

#include "platform/media/FfmpegMediaDecoder.h"
#include "support/LogCapture.h"
#include "support/PrintTo.h"
#include "support/PulseSinkMonitor.h"
#include "support/SpinUntil.h"
#include "support/TempDir.h"
#include "support/WavWriter.h"

#include <QCoreApplication>
#include <QFile>
#include <QMediaPlayer>

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace {

const QString kPlayerSink = u"murmur_player_test"_s;

// A player from player() calls back into this fixture, so it must not outlive it; the tests hold
// it in a local, which is gone before the fixture is. GoogleTest builds a new fixture for each
// test, so finishes starts empty, while the sink and its monitor belong to the suite.
class QtAudioPlayerOnPulse : public ::testing::Test {
protected:
    static void SetUpTestSuite() { PulsePlaybackSuite::setUp(kPlayerSink); }
    // A fatal failure here keeps GoogleTest from running the test body, so a sound server that did
    // not come up is reported as such and not as a wait that timed out.
    void SetUp() override {
        if (!PulsePlaybackSuite::setUpError().empty())
            FAIL() << "the sound server for the player: " << PulsePlaybackSuite::setUpError();
    }

    // The product is cut to whole frames. For 1.0 it is exactly the writer's sample rate, which is
    // what lets a test compare the duration with 1.0.
    QString wav(const QString& name, double seconds) {
        const QString path = dir.file(name);
        const WavWriter writer;
        writer.write(path, qint64(seconds * writer.sampleRate));
        return path;
    }
    // Each finish is appended with its flag, so the list shows how often a playback ended as well
    // as how: a doubled finish would be one element too many.
    std::unique_ptr<AudioPlayer> player(const QString& path) {
        std::unique_ptr<AudioPlayer> made = factory.create(path);
        made->setOnFinished([this](bool successfully) { finishes.push_back(successfully); });
        return made;
    }
    static PulseSinkMonitor& monitor() { return PulsePlaybackSuite::monitor(); }
    // What the backend says of a playback that never got where a test
    // waited for it, for the failure's text.
    static std::string stateOf(AudioPlayer& player) {
        // The QMediaPlayer is looked up as a QObject child. The cast to a reference throws
        // std::bad_cast for another kind of AudioPlayer, while a child that is not there gives
        // null and is answered in words.
        const auto* media = dynamic_cast<QtAudioPlayer&>(player).findChild<QMediaPlayer*>();
        if (!media)
            return "no media player";
        // The enums are printed as their integer values; playback state 0 is stopped, 1 playing
        // and 2 paused.
        return "position " + std::to_string(media->position()) + " ms of " + std::to_string(media->duration())
               + ", playback state " + std::to_string(int(media->playbackState())) + ", media status "
               + std::to_string(int(media->mediaStatus())) + ", error " + std::to_string(int(media->error()));
    }

    TempDir dir;
    QtAudioPlayerFactory factory {FfmpegMediaDecoder::shared()};
    std::vector<bool> finishes;
};

} // namespace

TEST_F(QtAudioPlayerOnPulse, knowsTheProbedDurationBeforeTheMediaLoads) {
    // Nothing turns the event loop between create() and the checks, so the duration cannot have
    // come from a signal of the media player's loading.
    const QString path = wav(u"one second.wav"_s, 1.0);
    const std::unique_ptr<AudioPlayer> made = factory.create(path);
    EXPECT_DOUBLE_EQ(made->duration(), 1.0);
    EXPECT_EQ(made->file(), path);
    EXPECT_FALSE(made->isPlaying());
    EXPECT_EQ(made->currentTime(), 0.0);
}

TEST_F(QtAudioPlayerOnPulse, refusesFilesItCannotOpen) {
    struct Case {
        QString name;
        QByteArray bytes;
        bool exists;
        QtAudioPlayerError::Kind kind;
    };
    // The header row gives its length, because its bytes hold zeros at which a plain C string
    // would end: 4 for RIFF, 4 for the size, 4 for WAVE and 4 for the format tag make 16.
    const Case cases[] = {
        {u"missing.wav"_s, {}, false, QtAudioPlayerError::Kind::missingFile},
        {u"empty.wav"_s, {}, true, QtAudioPlayerError::Kind::unreadable},
        {u"noise.wav"_s, QByteArray(4096, '\x5a'), true, QtAudioPlayerError::Kind::unreadable},
        {u"header only.wav"_s, QByteArray("RIFF\x24\0\0\0WAVEfmt ", 16), true, QtAudioPlayerError::Kind::unreadable},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        const QString path = dir.file(c.name);
        // The flag tells a missing file from an empty one, since both rows have no bytes. The
        // QFile closes at the end of this block, so the bytes are on disk before create() opens
        // the path.
        if (c.exists) {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(c.bytes);
        }
        // A player that is made after all is a non-fatal failure, so the remaining rows still run.
        // An exception of another type is not caught here and fails the test.
        try {
            factory.create(path);
            ADD_FAILURE() << "a player was made";
        } catch (const QtAudioPlayerError& error) {
            EXPECT_EQ(error.kind(), c.kind);
            EXPECT_FALSE(error.logDetail().contains(dir.path()));
        }
    }
}

TEST_F(QtAudioPlayerOnPulse, finishesOncePerPlaybackAfterPlayReturned) {
    const std::unique_ptr<AudioPlayer> made = player(wav(u"one second.wav"_s, 1.0));

    ASSERT_TRUE(made->play());
    EXPECT_TRUE(made->isPlaying());
    // The finish must come through the event loop. A caller that sets its state after play()
    // returns would otherwise see the end before the start.
    EXPECT_TRUE(finishes.empty());
    ASSERT_TRUE(spinUntil([&] { return !finishes.empty(); })) << stateOf(*made);
    EXPECT_EQ(finishes, std::vector<bool>{true});
    EXPECT_FALSE(made->isPlaying());

    // A finished player plays again from the start, and ends once more.
    ASSERT_TRUE(made->play());
    // The file ends at 1.0 s, so a position below 0.5 shows that the second playback went back to
    // the start and did not stay at the end.
    EXPECT_LT(made->currentTime(), 0.5);
    ASSERT_TRUE(spinUntil([&] { return finishes.size() == 2; }));
    EXPECT_EQ(finishes, (std::vector<bool>{true, true}));
    made->stop();
    EXPECT_EQ(made->currentTime(), 0.0);

    // Started at its end, it finishes at once, but not inside play().
    made->setCurrentTime(1.0);
    ASSERT_TRUE(made->play());
    // The count is still 2: neither the stop() nor the seek added a finish, and the one for this
    // playback is not delivered before play() returns.
    EXPECT_EQ(finishes.size(), 2u);
    ASSERT_TRUE(spinUntil([&] { return finishes.size() == 3; }));
    EXPECT_EQ(finishes, (std::vector<bool>{true, true, true}));
}

TEST_F(QtAudioPlayerOnPulse, carriesAudioToTheSinkAndPauseHoldsIt) {
    const std::unique_ptr<AudioPlayer> made = player(wav(u"two seconds.wav"_s, 2.0));
    // The mark is taken before play(), so the sound found later can only have reached the sink
    // after it.
    const qint64 start = monitor().frames();

    ASSERT_TRUE(made->play());
    ASSERT_TRUE(spinUntil([&] { return made->currentTime() > 0.3; })) << stateOf(*made);
    EXPECT_TRUE(monitor().soundSince(start));

    made->pause();
    EXPECT_FALSE(made->isPlaying());
    // Compared for equality after a further second of sink time: a paused position has to stand
    // still, not merely advance slowly.
    const double held = made->currentTime();
    // What the sink had taken before the pause still drains.
    ASSERT_TRUE(monitor().waitForSinkTime(0.5));
    // This second mark comes after the half second that drains the buffers. Marking at the pause
    // itself would count the drained rest as sound.
    const qint64 drained = monitor().frames();
    ASSERT_TRUE(monitor().waitForSinkTime(0.5));
    EXPECT_FALSE(monitor().soundSince(drained));
    EXPECT_EQ(made->currentTime(), held);
    EXPECT_TRUE(finishes.empty());

    // A seek while paused moves the position; playing goes on from there.
    made->setCurrentTime(1.5);
    EXPECT_NEAR(made->currentTime(), 1.5, 0.001);
    ASSERT_TRUE(made->play());
    // The lowest position seen up to the finish is kept. A playback that resumed at the paused
    // position near 0.3, or at 0, would pull it far below 1.5 even if it went on to end normally;
    // 0.05 s is allowed for the position's jitter.
    double lowest = made->currentTime();
    ASSERT_TRUE(spinUntil([&] {
        lowest = std::min(lowest, made->currentTime());
        return !finishes.empty();
    }));
    EXPECT_GE(lowest, 1.45);
    EXPECT_EQ(finishes, std::vector<bool>{true});
}

TEST_F(QtAudioPlayerOnPulse, stopReturnsToTheBeginningWithoutFinishing) {
    const std::unique_ptr<AudioPlayer> made = player(wav(u"one second.wav"_s, 1.0));

    ASSERT_TRUE(made->play());
    ASSERT_TRUE(spinUntil([&] { return made->currentTime() > 0.2; })) << stateOf(*made);
    made->stop();
    EXPECT_FALSE(made->isPlaying());
    EXPECT_EQ(made->currentTime(), 0.0);

    // Longer than the rest of the file.
    ASSERT_TRUE(monitor().waitForSinkTime(1.5));
    EXPECT_TRUE(finishes.empty());
    EXPECT_EQ(made->currentTime(), 0.0);
}

// Errors of the backend after the start arrive through the media player's
// signal; the test raises it as the backend would.
TEST_F(QtAudioPlayerOnPulse, laterErrorEndsPlaybackUnsuccessfullyAndLogsOnlyItsKind) {
    const QString path = wav(u"one second.wav"_s, 1.0);
    std::unique_ptr<AudioPlayer> made = player(path);
    auto* media = dynamic_cast<QtAudioPlayer&>(*made).findChild<QMediaPlayer*>();
    ASSERT_NE(media, nullptr);
    LogCapture log;

    ASSERT_TRUE(made->play());
    // The message carries the path on purpose, so the log lines can be checked for leaving it out.
    // The signal is raised directly, yet the finish is still pending on the next line, as it is
    // queued.
    Q_EMIT media->errorOccurred(QMediaPlayer::ResourceError, u"Could not read "_s + path);
    EXPECT_TRUE(finishes.empty());
    ASSERT_TRUE(spinUntil([&] { return !finishes.empty(); }));
    EXPECT_EQ(finishes, std::vector<bool>{false});
    EXPECT_FALSE(made->isPlaying());
    EXPECT_EQ(log.count(u"[Playback] player error kind=resource"_s), 1);
    for (const QString& line : log.lines())
        EXPECT_FALSE(line.contains(path)) << line.toStdString();
    // An error is final for the player: it refuses to play again, and the test needs a new one to
    // go on.
    EXPECT_FALSE(made->play());

    // A finish still queued is dropped with its player.
    made = player(path);
    ASSERT_TRUE(made->play());
    // The earlier pointer died with the replaced player, so the child has to be looked up again.
    media = dynamic_cast<QtAudioPlayer&>(*made).findChild<QMediaPlayer*>();
    Q_EMIT media->errorOccurred(QMediaPlayer::FormatError, QString());
    // The player goes before the event loop has turned, so its queued finish is undelivered at
    // this point. The list must keep only the first player's false after the events are processed.
    made.reset();
    QCoreApplication::processEvents();
    EXPECT_EQ(finishes, std::vector<bool>{false});
}

TEST_F(QtAudioPlayerOnPulse, factoryPinsTheFfmpegBackendUnlessOneIsChosen) {
    // The fixture's own factory was built before this body and may have set the variable already,
    // so it is cleared for the first case.
    qunsetenv("QT_MEDIA_BACKEND");
    const QtAudioPlayerFactory unchosen(FfmpegMediaDecoder::shared());
    EXPECT_EQ(qgetenv("QT_MEDIA_BACKEND"), "ffmpeg");

    qputenv("QT_MEDIA_BACKEND", "gstreamer");
    const QtAudioPlayerFactory chosen(FfmpegMediaDecoder::shared());
    EXPECT_EQ(qgetenv("QT_MEDIA_BACKEND"), "gstreamer");
    // The environment belongs to the process and a factory keeps a value it finds, so leaving
    // gstreamer here would carry over to the tests that follow.
    qputenv("QT_MEDIA_BACKEND", "ffmpeg");
}

// A seek while playing goes on from there to the end. Qt 6.4's FFmpeg
// backend at times stops rendering after such a seek, mostly on a busy
// machine; the player sets it going again.
TEST_F(QtAudioPlayerOnPulse, seekWhilePlayingGoesOnToTheEnd) {
    const std::unique_ptr<AudioPlayer> made = player(wav(u"two seconds.wav"_s, 2.0));
    ASSERT_TRUE(made->play());
    ASSERT_TRUE(spinUntil([&] { return made->currentTime() > 0.3; })) << stateOf(*made);
    made->setCurrentTime(1.2);
    // Tracking starts after the seek, so the first 0.3 s do not count. A jump back to the old
    // position would show as a value below 1.15.
    double lowest = made->currentTime();
    ASSERT_TRUE(spinUntil([&] {
        lowest = std::min(lowest, made->currentTime());
        return !finishes.empty();
    }));
    EXPECT_GE(lowest, 1.15);
    EXPECT_EQ(finishes, std::vector<bool>{true});
}
