/*
 * Runs the real reader on generated media and on files it must reject. The container read accepts
 * audio and video alike, the audio-file read gives exact frame counts but refuses video, and the
 * player read fails.
 */
#include "library/record/MediaAudioDurationReader.h"

#include "audio/AudioFixtures.h"
#include "platform/media/FfmpegMediaDecoder.h"
#include "support/RunTask.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// True only if the read throws AudioDurationReadError with a non-empty detail. A normal result or
// an empty detail gives false, and an exception of another type escapes and fails the test.
template <typename T>
bool failsToRead(QCoro::Task<T> task) {
    try {
        runTask(std::move(task));
    } catch (const AudioDurationReadError& error) {
        return !error.logDetail().isEmpty();
    }
    return false;
}

} // namespace

TEST(MediaAudioDurationReader, readsTheContainerAndTheAudioStreamAndNeverAPlayer) {
    AudioFixtures& fixtures = AudioFixtures::shared();
    fixtures.make({u"sine-44k-stereo.flac"_s, u"sine-44k-stereo.m4a"_s, u"sine-48k-stereo.mp4"_s});
    MediaAudioDurationReader reader(FfmpegMediaDecoder::shared());

    // Container durations are compared with a tolerance, wider for the video, because they need
    // not equal the length of the sound exactly.
    EXPECT_NEAR(runTask(reader.containerDuration(fixtures.path(u"sine-44k-stereo.m4a"_s))), 2.0, 0.05);
    EXPECT_NEAR(runTask(reader.containerDuration(fixtures.path(u"sine-48k-stereo.mp4"_s))), 2.0, 0.15)
        << "the asset reader opens any container";

    const AudioDurationReader::AudioFileLength flac =
        runTask(reader.audioFileLength(fixtures.path(u"sine-44k-stereo.flac"_s)));
    // The FLAC gives an exact length: 2 seconds at 44100 frames per second are 88200 frames.
    EXPECT_EQ(flac.frameCount, 88'200);
    EXPECT_EQ(flac.sampleRate, 44'100);
    EXPECT_TRUE(failsToRead(reader.audioFileLength(fixtures.path(u"sine-48k-stereo.mp4"_s))))
        << "the audio-file reader refuses video";

    EXPECT_TRUE(failsToRead(reader.playerDuration(fixtures.path(u"sine-44k-stereo.m4a"_s))));
}

TEST(MediaAudioDurationReader, aFileThatIsNotMediaFailsEveryRead) {
    TempDir dir;
    const QString noise = dir.file(u"noise.m4a"_s);
    AudioFixtures::writeBytes(noise, QByteArray(4096, '\x5a'));
    MediaAudioDurationReader reader(FfmpegMediaDecoder::shared());
    // Noise under an audio extension and a path with no file must end the same way, in the
    // reader's own error type.
    for (const QString& path : {noise, dir.file(u"missing.wav"_s)}) {
        SCOPED_TRACE(path.toStdString());
        EXPECT_TRUE(failsToRead(reader.containerDuration(path)));
        EXPECT_TRUE(failsToRead(reader.audioFileLength(path)));
    }
}
