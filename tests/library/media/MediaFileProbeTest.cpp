/*
 * Checks the sample rate and frame count that MediaFileProbe reports for generated audio in five
 * formats, and that it gives no length for input that is not a plain audio file.
 */
#include "library/media/MediaFileProbe.h"

#include "audio/AudioFixtures.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

TEST(MediaFileProbe, measuresWavNativelyAndEveryOtherAudioFileThroughTheDecoders) {
    struct Case {
        const char* fixture;
        double rate;
        double seconds;
        // Compressed streams declare their length with codec padding.
        double tolerance;
    };
    // With a tolerance of 0 the wav and flac lengths must match to the frame, 32,000 and 88,200 of
    // them. The 0.05 s allowed for m4a at 44,100 Hz is about 2,200 frames.
    const Case cases[] = {
        {"sine-16k-mono.wav", 16'000, 2.0, 0},
        {"sine-44k-stereo.flac", 44'100, 2.0, 0},
        {"sine-44k-stereo.m4a", 44'100, 2.0, 0.05},
        {"sine-48k-stereo.mp3", 48'000, 2.0, 0.06},
        {"sine-48k-mono.ogg", 48'000, 2.0, 0.05},
    };
    AudioFixtures& fixtures = AudioFixtures::shared();
    QStringList names;
    for (const Case& c : cases)
        names.append(QString::fromLatin1(c.fixture));
    fixtures.make(names);
    const MediaFileProbe& probe = MediaFileProbe::shared();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fixture);
        const std::optional<AudioFileLength> length = probe.length(fixtures.path(QString::fromLatin1(c.fixture)));
        ASSERT_TRUE(length.has_value());
        EXPECT_EQ(length->sampleRate, c.rate);
        EXPECT_NEAR(double(length->frameCount) / length->sampleRate, c.seconds, c.tolerance);
    }
}

TEST(MediaFileProbe, whatIsNotAnAudioFileDoesNotOpen) {
    TempDir dir;
    AudioFixtures& fixtures = AudioFixtures::shared();
    const QString noise = dir.file(u"noise.m4a"_s);
    AudioFixtures::writeBytes(noise, QByteArray(4096, '\x5a'));
    const QString cut = dir.file(u"cut.m4a"_s);
    AudioFixtures::writeBytes(cut, fixtures.readAll(fixtures.path(u"sine-48k-stereo-10s.m4a"_s)).left(200));
    // A video stream is enough to refuse a file. The noise is one byte repeated, the cut file
    // keeps only the first 200 bytes of an m4a, and the last two paths are a missing file and a
    // folder.
    const QString paths[] = {
        fixtures.path(u"sine-48k-stereo.mp4"_s), // has a video stream
        fixtures.path(u"video-only.mp4"_s),
        noise,
        cut,
        dir.file(u"missing.m4a"_s),
        dir.path(),
    };
    for (const QString& path : paths) {
        SCOPED_TRACE(path.toStdString());
        EXPECT_EQ(MediaFileProbe::shared().length(path), std::nullopt);
    }
}
