// Cue playback on a private PulseAudio daemon, heard on the null sink's monitor.

#include "platform/pulse/PulseCuePlayers.h"

#include "platform/pulse/OwnCueLedger.h"
#include "platform/pulse/PulseAudioDevices.h"
#include "platform/pulse/PulseAudioInputTap.h"
#include "support/PrivatePulseAudio.h"
#include "support/SpinUntil.h"

#include <QtEndian>

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include <time.h>

using namespace Qt::Literals::StringLiterals;

namespace {

double monotonicNow() {
    timespec now {};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// A WAV file of a 440 Hz sine at half of full scale, in every channel but
// the second, which is silent.
QByteArray sineWav(int rate, double seconds, quint16 bits = 16, quint16 channels = 1) {
    const int frames = int(rate * seconds);
    const int bytesPerSample = bits / 8;
    QByteArray out;
    const auto le32 = [&](quint32 v) { out.append(reinterpret_cast<const char*>(&(v = qToLittleEndian(v))), 4); };
    const auto le16 = [&](quint16 v) { out.append(reinterpret_cast<const char*>(&(v = qToLittleEndian(v))), 2); };
    const int frameBytes = bytesPerSample * channels;
    out.append("RIFF");
    le32(quint32(36 + frames * frameBytes));
    out.append("WAVEfmt ");
    le32(16);
    le16(1);
    le16(channels);
    le32(quint32(rate));
    le32(quint32(rate * frameBytes));
    le16(quint16(frameBytes));
    le16(bits);
    out.append("data");
    le32(quint32(frames * frameBytes));
    for (int i = 0; i < frames; ++i) {
        for (int channel = 0; channel < channels; ++channel) {
            const double value = channel == 1 ? 0.0 : 0.5 * std::sin(2 * std::numbers::pi * 440 * i / rate);
            if (bits == 16)
                le16(quint16(qint16(std::lround(value * 32767))));
            else
                out.append(char(std::lround(128 + value * 127)));
        }
    }
    return out;
}

class PulseCuePlayersOnDaemon : public ::testing::Test {
protected:
    PulseCuePlayersOnDaemon() { listen(); }

    // Opens the null sink's monitor on the current connection.
    void listen() {
        if (!spinUntil([&] { return devices.snapshot().reachable && !devices.snapshot().sources.empty(); }))
            throw std::runtime_error("the client did not connect to the private daemon");
        AudioDeviceId monitorId = 0;
        for (const AudioDeviceInfo& source : devices.snapshot().sources)
            monitorId = source.isMonitor ? source.id : monitorId;
        monitor = tap.open({monitorId, u"speakers.monitor"_s, u"Monitor"_s, 48'000, 1}, 256,
                           [this](const float* samples, int frames) {
                               float peak = 0;
                               for (int i = 0; i < frames; ++i)
                                   peak = std::max(peak, std::abs(samples[i]));
                               lastBlockPeak = peak;
                               loudest = std::max(loudest, peak);
                           });
    }

    // Plays the cue to its end; the loudest sample the monitor heard meanwhile.
    float playAndListen(CuePlayer& player, float volume) {
        player.setVolume(volume);
        // The monitor trails the sink: what an earlier play left in it must
        // have passed before this play is measured.
        EXPECT_TRUE(spinUntil([&] { return lastBlockPeak < 0.01f; }, std::chrono::seconds(3)));
        loudest = 0;
        player.play();
        EXPECT_TRUE(player.isPlaying());
        EXPECT_TRUE(spinUntil([&] { return !player.isPlaying(); }));
        // The monitor trails the sink by its own latency.
        spinUntil([&] { return loudest > volume * 0.4f; }, std::chrono::seconds(2));
        return loudest;
    }

    // A suspended sink plays nothing: no play of a cue ends by itself, and
    // each stream's drain waits until the stream goes.
    void suspendTheSink() {
        monitor.reset();
        daemon.pactl({u"suspend-sink"_s, u"speakers"_s, u"1"_s});
    }

    // Until `count` plays begun since `since` are in the ledger, the last of
    // them placed: its stream is set up, and the same pass of the client
    // library wrote the whole cue and asked for its drain.
    bool placed(double since, std::size_t count) {
        return spinUntil([&] {
            const std::vector<OwnCueLedger::Play> plays = ledger.playsSince(since);
            return plays.size() == count && !plays.back().sink.isEmpty();
        });
    }

    PrivatePulseAudio daemon {{u"module-null-sink sink_name=speakers"_s}};
    // The restart test waits for the reconnection; it need not wait long.
    PulseAudioDevices devices {daemon.server(), {std::chrono::milliseconds(20), std::chrono::milliseconds(200)}};
    PulseAudioInputTap tap {devices};
    OwnCueLedger ledger;
    PulseCuePlayers players {devices, &ledger};
    float loudest = 0;
    float lastBlockPeak = 1;
    std::unique_ptr<AudioInputTap::Stream> monitor;
};

} // namespace

// A cue reaches the default sink whole, as loud as its volume says, and its
// play ends by itself.
TEST_F(PulseCuePlayersOnDaemon, playsACueOnTheDefaultSinkAtItsVolume) {
    const std::unique_ptr<CuePlayer> player = players.create(sineWav(48'000, 0.3));
    ASSERT_TRUE(player);
    EXPECT_NEAR(player->duration(), 0.3, 1e-9);
    EXPECT_EQ(player->currentTime(), 0.0);

    const float full = playAndListen(*player, 1.0f);
    EXPECT_NEAR(full, 0.5f, 0.05f);
    const float quarter = playAndListen(*player, 0.25f);
    EXPECT_NEAR(quarter, 0.125f, 0.02f);

    player->play();
    EXPECT_TRUE(player->isPlaying());
    player->stop();
    EXPECT_FALSE(player->isPlaying());
    EXPECT_EQ(player->currentTime(), 0.0);
}

// Cues are loaded once at start; a sound server that restarted since still
// plays them.
TEST_F(PulseCuePlayersOnDaemon, aCueLoadedBeforeTheServerRestartedStillPlays) {
    const std::unique_ptr<CuePlayer> player = players.create(sineWav(48'000, 0.3));
    ASSERT_TRUE(player);
    monitor.reset();
    daemon.kill();
    ASSERT_TRUE(spinUntil([&] { return !devices.snapshot().reachable; }));
    player->play();
    EXPECT_FALSE(player->isPlaying()) << "nothing to play on";

    daemon.start();
    listen();
    EXPECT_NEAR(playAndListen(*player, 1.0f), 0.5f, 0.05f);
}

TEST_F(PulseCuePlayersOnDaemon, refusesBytesThatAreNotAPlayableWav) {
    EXPECT_FALSE(players.create(QByteArray("not a sound at all")));
    EXPECT_FALSE(players.create(sineWav(48'000, 0.1, 8)));
    EXPECT_FALSE(players.create(sineWav(48'000, 0.1).left(30)));
    EXPECT_FALSE(players.create(sineWav(48'000, 0.0)));
}

// Every play is in the ledger: on the sink the server put it on, with its
// first frame due between its mix and its play, which the stream's timing
// tells; a play stopped before its end is cut there.
TEST_F(PulseCuePlayersOnDaemon, tellsTheLedgerWhereAndWhenEachPlaySounds) {
    const std::unique_ptr<CuePlayer> player = players.create(sineWav(48'000, 0.3));
    ASSERT_TRUE(player);
    const double before = monotonicNow();
    playAndListen(*player, 0.5f);
    std::vector<OwnCueLedger::Play> plays = ledger.playsSince(before);
    ASSERT_EQ(plays.size(), 1u);
    const OwnCueLedger::Play& whole = plays.front();
    EXPECT_EQ(whole.sink, u"speakers"_s);
    ASSERT_TRUE(whole.timed());
    EXPECT_GE(whole.earliest, whole.begunAt);
    EXPECT_GE(whole.latest, whole.earliest);
    // A playing null sink's latency is far below its idle two seconds.
    EXPECT_LT(whole.latest - whole.begunAt, 2.5);
    EXPECT_EQ(whole.cutAt, OwnCueLedger::kNotYet);
    EXPECT_DOUBLE_EQ(whole.seconds(), 0.3);
    ASSERT_TRUE(whole.samples);
    ASSERT_EQ(whole.samples->size(), 14'400u);
    EXPECT_NEAR((*whole.samples)[27], 0.5 * std::sin(2 * std::numbers::pi * 440 * 27 / 48'000), 1e-4);

    const double stoppedAt = monotonicNow();
    player->play();
    ASSERT_TRUE(spinUntil([&] {
        const std::vector<OwnCueLedger::Play> now = ledger.playsSince(stoppedAt);
        return now.size() == 1 && now[0].timed();
    }));
    player->stop();
    plays = ledger.playsSince(stoppedAt);
    ASSERT_EQ(plays.size(), 1u);
    EXPECT_GE(plays.front().cutAt, stoppedAt);
    EXPECT_LE(plays.front().cutAt, monotonicNow());
}

// The ledger keeps a cue of another rate and layout as one channel at its
// own rate: the channels' mean, over the same length of time.
TEST_F(PulseCuePlayersOnDaemon, theLedgerKeepsEveryCueAsOneChannelAtItsRate) {
    const std::unique_ptr<CuePlayer> player = players.create(sineWav(44'100, 0.2, 16, 2));
    ASSERT_TRUE(player);
    const double before = monotonicNow();
    player->play();
    player->stop();
    const std::vector<OwnCueLedger::Play> plays = ledger.playsSince(before);
    ASSERT_EQ(plays.size(), 1u);
    ASSERT_TRUE(plays.front().samples);
    const std::vector<float>& samples = *plays.front().samples;
    EXPECT_NEAR(double(samples.size()), 0.2 * 48'000, 2);
    // Half the sine (the second channel is silent), at 48 kHz.
    for (const std::size_t at : {std::size_t(100), std::size_t(4321)}) {
        const double expected = 0.25 * std::sin(2 * std::numbers::pi * 440 * double(at) / 48'000);
        EXPECT_NEAR(samples[at], expected, 2e-3) << at;
    }
}

// A cue played again before its end: the server answers the old stream's
// drain as it lets that stream go, and that answer is not the new play's
// end. The new play still plays, and stopping it cuts it in the ledger.
TEST_F(PulseCuePlayersOnDaemon, aCuePlayedAgainBeforeItsEndKeepsTheNewPlayGoing) {
    const std::unique_ptr<CuePlayer> player = players.create(sineWav(48'000, 0.3));
    ASSERT_TRUE(player);
    suspendTheSink();
    const double before = monotonicNow();
    player->play();
    ASSERT_TRUE(placed(before, 1));
    player->play();
    // The server answers the old stream's drain before it sets the new
    // stream up.
    ASSERT_TRUE(placed(before, 2));
    EXPECT_TRUE(player->isPlaying());

    const double stoppedAt = monotonicNow();
    player->stop();
    const std::vector<OwnCueLedger::Play> plays = ledger.playsSince(before);
    ASSERT_EQ(plays.size(), 2u);
    EXPECT_GE(plays[0].cutAt, before);
    EXPECT_LE(plays[0].cutAt, stoppedAt);
    EXPECT_GE(plays[1].cutAt, stoppedAt);
    EXPECT_LE(plays[1].cutAt, monotonicNow());
}

// A player freed while its cue's drain waits: the server's answer comes as
// the stream goes, after the player, and touches nothing of it (the address
// sanitizer build tells); the next player plays on.
TEST_F(PulseCuePlayersOnDaemon, aPlayerFreedBeforeItsCuesEndLeavesTheNextOnePlaying) {
    suspendTheSink();
    const double before = monotonicNow();
    std::unique_ptr<CuePlayer> first = players.create(sineWav(48'000, 0.3));
    ASSERT_TRUE(first);
    first->play();
    ASSERT_TRUE(placed(before, 1));
    first.reset();
    const std::unique_ptr<CuePlayer> next = players.create(sineWav(48'000, 0.3));
    ASSERT_TRUE(next);
    next->play();
    // Set up after the server let the first stream go and answered its drain.
    ASSERT_TRUE(placed(before, 2));
    EXPECT_TRUE(next->isPlaying());
}
