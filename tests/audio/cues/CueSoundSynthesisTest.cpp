/*
 * Takes each cue's WAV bytes down two paths: from memory into a cue player, which gives the
 * duration, and through a temporary file into the FFmpeg decoder, which gives the format and
 * sample levels.
 */
#include "audio/cues/CueSoundSynthesis.h"

#include "platform/media/FfmpegMediaDecoder.h"
#include "platform/pulse/PulseAudioDevices.h"
#include "platform/pulse/PulseCuePlayers.h"
#include "support/TempDir.h"

#include <QByteArray>
#include <QFile>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace Qt::Literals::StringLiterals;

// Every cue is a short 48 kHz mono WAV that the cue players take and FFmpeg
// reads, below full scale, and it begins and ends in silence (no click).
TEST(CueSoundSynthesis, makesShortCleanWavFilesThePlayersTake) {
    TempDir dir;
    TempDir nowhere;
    // The socket path is one this test never creates, so making a player and reading its duration
    // must work without a sound server.
    PulseAudioDevices unreachable(u"unix:"_s + nowhere.file(u"native"_s));
    PulseCuePlayers players(unreachable);
    ASSERT_EQ(cuesounds::cues().size(), 3u);
    for (const cuesounds::Cue& cue : cuesounds::cues()) {
        const QString name = QString::fromLatin1(cue.name.data(), qsizetype(cue.name.size()));
        SCOPED_TRACE(name.toStdString());
        const std::string bytes = cuesounds::wavFile(cue.synthesize());
        // The size is passed because WAV data holds zero bytes, at which a plain C string would
        // end.
        const QByteArray wav(bytes.data(), qsizetype(bytes.size()));
        const std::unique_ptr<CuePlayer> player = players.create(wav);
        ASSERT_TRUE(player);
        EXPECT_GT(player->duration(), 0.1);
        EXPECT_LT(player->duration(), 0.6);

        const QString path = dir.file(name + u".wav"_s);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(wav);
        // Closing flushes QFile's buffer, so the decoder opens a complete file.
        file.close();
        const std::unique_ptr<MediaAudioReader> reader = FfmpegMediaDecoder::shared().openAudioFile(path);
        EXPECT_EQ(reader->format().sampleRate, cuesounds::kSampleRate);
        EXPECT_EQ(reader->format().channels, 1);
        std::vector<float> samples;
        // A block with no source frames ends the loop and is not appended.
        for (MediaAudioReader::Block block = reader->read(4096); block.sourceFrames != 0; block = reader->read(4096))
            samples.insert(samples.end(), block.samples.begin(), block.samples.end());
        ASSERT_FALSE(samples.empty());
        float loudest = 0;
        for (const float sample : samples)
            loudest = std::max(loudest, std::abs(sample));
        // The peak of either sign must lie between about 6 dB and 0.9 dB below full scale.
        EXPECT_GT(loudest, 0.5f);
        EXPECT_LT(loudest, 0.9f);
        EXPECT_LT(std::abs(samples.front()), 0.01f);
        EXPECT_LT(std::abs(samples.back()), 0.01f);
    }
}
