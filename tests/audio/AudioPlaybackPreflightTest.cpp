/*
 * Checks which recordings the preflight turns away before playback, and with which reason code. A
 * fake decoder supplies the format or an open error, a fake factory supplies the player and its
 * duration, and validate() either returns a live player or throws a refusal. The captured log
 * shows what a refusal leaves behind.
 */
#include "audio/playback/AudioPlaybackPreflight.h"

#include "fakes/audio/FakeAudioPlayers.h"
#include "fakes/platform/FakeMediaDecoder.h"
#include "support/LogCapture.h"
#include "support/PrintTo.h"

#include <gtest/gtest.h>

#include <limits>

using namespace Qt::Literals::StringLiterals;

namespace {

// NaN compares false with everything, so a plain "not above zero" check would let it through;
// hence its own cases for rate and duration.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInfinity = std::numeric_limits<double>::infinity();

} // namespace

// The sample rate is judged before the channels, and a format that cannot
// be read is left to the player.
TEST(AudioPlaybackPreflight, refusesFormatsAndDurationsThatCannotPlay) {
    struct Case {
        std::optional<MediaAudioFormat> format;
        double duration;
        std::optional<QString> reason;
    };
    // The row with rate 0 and 0 channels proves the order of the checks, since both are wrong and
    // the rate is named. The last row shows that an unreadable format does not skip the duration
    // check.
    const Case cases[] = {
        {MediaAudioFormat{44'100, 2, 100}, 3.0, std::nullopt},
        {MediaAudioFormat{0, 0, 100}, 3.0, u"invalid_sample_rate"_s},
        {MediaAudioFormat{-8'000, 1, 100}, 3.0, u"invalid_sample_rate"_s},
        {MediaAudioFormat{kInfinity, 1, 100}, 3.0, u"invalid_sample_rate"_s},
        {MediaAudioFormat{kNaN, 1, 100}, 3.0, u"invalid_sample_rate"_s},
        {MediaAudioFormat{48'000, 0, 100}, 3.0, u"no_channels"_s},
        {MediaAudioFormat{48'000, 1, 100}, 0.0, u"invalid_duration"_s},
        {MediaAudioFormat{48'000, 1, 100}, kNaN, u"invalid_duration"_s},
        {MediaAudioFormat{48'000, 1, 100}, kInfinity, u"invalid_duration"_s},
        {std::nullopt, 3.0, std::nullopt},
        {std::nullopt, 0.0, u"invalid_duration"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason.value_or(u"plays"_s).toStdString());
        FakeMediaDecoder media;
        if (c.format)
            media.audioFile.format = *c.format;
        else
            media.audioFile.openError = MediaError(MediaError::Kind::open, u"Invalid data"_s);
        FakeAudioPlayerFactory players;
        players.duration = c.duration;
        AudioPlaybackPreflight preflight(media, players);
        LogCapture log;
        try {
            // The player must stay in a variable, or it would be destroyed before alive() is read.
            const std::unique_ptr<AudioPlayer> player = preflight.validate(u"/home/someone/Notes/Audio/take 1.m4a"_s);
            EXPECT_FALSE(c.reason) << "played";
            EXPECT_EQ(players.alive(), 1);
        } catch (const AudioPlaybackRefusal& refusal) {
            // Stops here when no refusal was expected, because the lines below dereference the
            // reason.
            ASSERT_TRUE(c.reason) << "refused with " << refusal.code().toStdString();
            EXPECT_EQ(refusal.code(), *c.reason);
            // The line names the file without its folders.
            EXPECT_EQ(log.lines(), QStringList{u"[Playback] refused file=take 1.m4a reason=%1"_s.arg(*c.reason)});
            EXPECT_EQ(players.alive(), 0);
        }
    }
}

TEST(AudioPlaybackPreflight, passesOnThePlayersOwnCreationError) {
    FakeMediaDecoder media;
    FakeAudioPlayerFactory players;
    // The factory's error must reach the caller as its own type, without a refusal line in the
    // log.
    players.createError = AudioPlayerUnavailableError();
    AudioPlaybackPreflight preflight(media, players);
    LogCapture log;
    EXPECT_THROW(preflight.validate(u"/tmp/a.wav"_s), AudioPlayerUnavailableError);
    EXPECT_EQ(log.lines(), QStringList{});
}
