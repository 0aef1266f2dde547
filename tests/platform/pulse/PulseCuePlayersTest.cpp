// Cue playback on a private PulseAudio daemon, heard on the null sink's monitor.

#include "platform/pulse/PulseCuePlayers.h"

#include "platform/pulse/PulseAudioDevices.h"
#include "platform/pulse/PulseAudioInputTap.h"
#include "support/PrivatePulseAudio.h"
#include "support/SpinUntil.h"

#include <QtEndian>

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

using namespace Qt::Literals::StringLiterals;

namespace {

// A mono WAV file of a sine at half of full scale.
QByteArray sineWav(int rate, double seconds, quint16 bits = 16) {
    const int frames = int(rate * seconds);
    const int bytesPerSample = bits / 8;
    QByteArray out;
    const auto le32 = [&](quint32 v) { out.append(reinterpret_cast<const char*>(&(v = qToLittleEndian(v))), 4); };
    const auto le16 = [&](quint16 v) { out.append(reinterpret_cast<const char*>(&(v = qToLittleEndian(v))), 2); };
    out.append("RIFF");
    le32(quint32(36 + frames * bytesPerSample));
    out.append("WAVEfmt ");
    le32(16);
    le16(1);
    le16(1);
    le32(quint32(rate));
    le32(quint32(rate * bytesPerSample));
    le16(quint16(bytesPerSample));
    le16(bits);
    out.append("data");
    le32(quint32(frames * bytesPerSample));
    for (int i = 0; i < frames; ++i) {
        const double value = 0.5 * std::sin(2 * std::numbers::pi * 440 * i / rate);
        if (bits == 16)
            le16(quint16(qint16(std::lround(value * 32767))));
        else
            out.append(char(std::lround(128 + value * 127)));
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

    PrivatePulseAudio daemon {{u"module-null-sink sink_name=speakers"_s}};
    // The restart test waits for the reconnection; it need not wait long.
    PulseAudioDevices devices {daemon.server(), {std::chrono::milliseconds(20), std::chrono::milliseconds(200)}};
    PulseAudioInputTap tap {devices};
    PulseCuePlayers players {devices};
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
