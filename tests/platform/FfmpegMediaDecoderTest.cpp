#include "platform/media/FfmpegMediaDecoder.h"

#include "audio/AudioFixtures.h"
#include "core/LinuxFileOps.h"
#include "platform/media/FfmpegAudioFileWriters.h"
#include "support/LogCapture.h"
#include "support/PrintTo.h"
#include "support/TempDir.h"
#include "support/WavWriter.h"

#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

using namespace Qt::Literals::StringLiterals;

// FFmpeg's own warnings arrive in our log, without the folder of the file.
TEST(FfmpegMediaDecoder, routesFfmpegWarningsIntoTheLog) {
    TempDir dir;
    const QString path = dir.file(u"header-promises-more.wav"_s);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(WavWriter{}.bytes(160'000).left(44 + 8'000));
    file.close();
    LogCapture log;

    const std::unique_ptr<MediaAudioReader> reader = FfmpegMediaDecoder::shared().openAudioFile(path);

    EXPECT_EQ(reader->format(), (MediaAudioFormat{16'000, 1, 4'000}));
    EXPECT_TRUE(log.contains(u"[FFmpeg] level=warning component=wav Estimating duration from bitrate, this may be "
                             "inaccurate"_s))
        << log.lines().join(u'\n').toStdString();
    for (const QString& line : log.lines())
        EXPECT_FALSE(line.contains(dir.path())) << line.toStdString();
}

TEST(FfmpegMediaDecoder, refusesAFileThatIsNotMediaWithFfmpegsReason) {
    TempDir dir;
    const QString path = dir.file(u"not-media.wav"_s);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("plain text, not audio");
    file.close();
    try {
        FfmpegMediaDecoder::shared().openAsset(path);
        FAIL() << "opened";
    } catch (const MediaError& error) {
        EXPECT_EQ(error.kind(), MediaError::Kind::open);
        EXPECT_FALSE(error.reason().isEmpty());
    }
}

// The interleaved output keeps every channel apart, spreads or mixes only
// when the count changes, and resamples to the rate asked for.
TEST(FfmpegMediaDecoder, convertsToTheInterleavedFormatAskedFor) {
    struct Case {
        const char* name;
        int sourceRate;
        int sourceChannels;
        int outputRate;
        int outputChannels;
        std::vector<float> expectedFrame;
    };
    // Channel c of the source holds 0.2 × (c + 1) throughout.
    const Case cases[] = {
        {"stereo as it is", 48'000, 2, 48'000, 2, {0.2f, 0.4f}},
        {"stereo to one channel", 48'000, 2, 48'000, 1, {0.3f}},
        {"mono spread to stereo", 16'000, 1, 16'000, 2, {0.2f, 0.2f}},
        {"mono up to 48 kHz", 16'000, 1, 48'000, 1, {0.2f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const QString path = dir.file(u"levels.wav"_s);
        {
            FfmpegAudioFileWriters writers(LinuxFileOps::shared());
            const std::unique_ptr<AudioFileWriter> writer = writers.create(
                path, AudioFileSpec {AudioFileFormat::wavFloat32, c.sourceRate, c.sourceChannels, 0});
            std::vector<float> samples(static_cast<size_t>(c.sourceRate * c.sourceChannels));
            for (size_t i = 0; i < samples.size(); ++i)
                samples[i] = 0.2f * float(i % static_cast<size_t>(c.sourceChannels) + 1);
            writer->write(samples);
            writer->finish();
        }
        const std::unique_ptr<MediaAudioReader> reader = FfmpegMediaDecoder::shared().openAsset(path);

        reader->configureInterleavedOutput(c.outputRate, c.outputChannels);
        std::vector<float> out;
        reader->readToEnd(4096, [&](std::span<const float> samples) {
            out.insert(out.end(), samples.begin(), samples.end());
        });

        const auto width = static_cast<size_t>(c.outputChannels);
        ASSERT_EQ(out.size() % width, 0u);
        EXPECT_NEAR(double(out.size() / width), c.outputRate, c.outputRate == c.sourceRate ? 0 : 64);
        // Away from the edges, where a resampler's filter reaches past the signal.
        for (size_t frame = out.size() / width / 4; frame < out.size() / width * 3 / 4; ++frame)
            for (size_t channel = 0; channel < width; ++channel)
                ASSERT_NEAR(out[frame * width + channel], c.expectedFrame[channel], 1e-3)
                    << "frame " << frame << " channel " << channel;
    }
}

TEST(FfmpegMediaDecoder, refusesAnInterleavedOutputWithoutChannels) {
    TempDir dir;
    const QString path = dir.file(u"short.wav"_s);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(WavWriter{}.bytes(3'200));
    file.close();
    const std::unique_ptr<MediaAudioReader> reader = FfmpegMediaDecoder::shared().openAsset(path);
    try {
        reader->configureInterleavedOutput(16'000, 0);
        FAIL() << "configured";
    } catch (const MediaError& error) {
        EXPECT_EQ(error.kind(), MediaError::Kind::converter);
    }
}

namespace {

// Source frames of the whole stream, read as the decoders do.
qint64 framesReadToTheEnd(MediaAudioReader& reader) {
    qint64 frames = 0;
    for (MediaAudioReader::Block block = reader.read(48'000); block.sourceFrames != 0; block = reader.read(48'000))
        frames += block.sourceFrames;
    return frames;
}

} // namespace

// An M4A cut short with its index at the front says what it holds and what
// its index declares, and reads to where its data ends, through the packet
// the cut went through; a whole file declares no more than it holds. Bytes
// spoilt inside a file are still a read error: only the end of the file
// ends a stream early.
TEST(FfmpegMediaDecoder, aFileCutShortReadsWhatItHolds) {
    AudioFixtures& fixtures = AudioFixtures::shared();
    fixtures.make({u"sine-48k-stereo-10s.m4a"_s, u"truncated.m4a"_s});
    FfmpegMediaDecoder& decoder = FfmpegMediaDecoder::shared();

    const std::unique_ptr<MediaAudioReader> whole = decoder.openAsset(fixtures.path(u"sine-48k-stereo-10s.m4a"_s));
    EXPECT_EQ(whole->declaredSecondsOfCutFile(), std::nullopt);
    EXPECT_NEAR(whole->containerDuration(), 10.0, 0.05);

    for (const bool assetReader : {false, true}) {
        SCOPED_TRACE(assetReader ? "asset reader" : "audio-file reader");
        const QString cut = fixtures.path(u"truncated.m4a"_s);
        const std::unique_ptr<MediaAudioReader> reader =
            assetReader ? decoder.openAsset(cut) : decoder.openAudioFile(cut);
        ASSERT_TRUE(reader->declaredSecondsOfCutFile());
        EXPECT_NEAR(*reader->declaredSecondsOfCutFile(), 10.0, 0.05);
        const double held = reader->containerDuration();
        EXPECT_GT(held, 3.0);
        EXPECT_LT(held, 5.0);
        EXPECT_NEAR(reader->format().frameCount / 48'000.0, held, 0.05);
        EXPECT_NEAR(framesReadToTheEnd(*reader) / 48'000.0, held, 0.05);
    }

    TempDir dir;
    const QString spoilt = dir.file(u"spoilt.m4a"_s);
    QByteArray bytes = AudioFixtures::readAll(fixtures.path(u"sine-48k-stereo-10s.m4a"_s));
    bytes.replace(bytes.size() / 2, 4096, QByteArray(4096, '\xff'));
    AudioFixtures::writeBytes(spoilt, bytes);
    const std::unique_ptr<MediaAudioReader> reader = decoder.openAsset(spoilt);
    EXPECT_EQ(reader->declaredSecondsOfCutFile(), std::nullopt);
    try {
        framesReadToTheEnd(*reader);
        FAIL() << "read a spoilt packet";
    } catch (const MediaError& error) {
        EXPECT_EQ(error.kind(), MediaError::Kind::read);
    }
}

// A failed open says whether the file's own bytes are at fault: bytes of no
// known format (text, two gigabytes of holes under an audio name), a file
// without audio, or a known format damaged (an M4A whose index, at its end,
// was cut off); a missing file says nothing about any bytes.
TEST(FfmpegMediaDecoder, tellsADamagedFileFromOneOfNoKnownFormat) {
    TempDir dir;
    AudioFixtures& fixtures = AudioFixtures::shared();
    const QString text = dir.file(u"notes.m4a"_s);
    AudioFixtures::writeBytes(text, "plain text, not audio, and long enough to be looked at by every demuxer");
    const QString holes = dir.file(u"holes.m4a"_s);
    {
        QFile file(holes);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_TRUE(file.resize(qint64(2) << 30));
    }
    const QString indexLast = dir.file(u"index-last.m4a"_s);
    {
        FfmpegAudioFileWriters writers(LinuxFileOps::shared());
        const std::unique_ptr<AudioFileWriter> writer =
            writers.create(indexLast, AudioFileSpec{AudioFileFormat::m4aAac, 48'000, 1, 0});
        std::vector<float> samples(48'000 * 4);
        for (size_t i = 0; i < samples.size(); ++i)
            samples[i] = 0.3f * float(std::sin(2 * std::numbers::pi * 440.0 * double(i) / 48'000.0));
        writer->write(samples);
        writer->finish();
    }
    const QString cutBeforeIndex = dir.file(u"cut-before-index.m4a"_s);
    const QByteArray whole = AudioFixtures::readAll(indexLast);
    ASSERT_GT(whole.indexOf("moov"), whole.size() / 2) << "the writer put the index first";
    AudioFixtures::writeBytes(cutBeforeIndex, whole.left(whole.size() / 2));

    struct Case {
        const char* name;
        QString path;
        MediaError::Kind kind;
        MediaError::Content content;
    };
    const Case cases[] = {
        {"text", text, MediaError::Kind::open, MediaError::Content::unrecognised},
        {"holes", holes, MediaError::Kind::open, MediaError::Content::unrecognised},
        {"no audio", fixtures.path(u"video-only.mp4"_s), MediaError::Kind::noAudioStream,
         MediaError::Content::unrecognised},
        {"index cut off", cutBeforeIndex, MediaError::Kind::open, MediaError::Content::damaged},
        {"missing", dir.file(u"missing.m4a"_s), MediaError::Kind::open, MediaError::Content::unknown},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            FfmpegMediaDecoder::shared().openAsset(c.path);
            ADD_FAILURE() << "opened";
        } catch (const MediaError& error) {
            EXPECT_EQ(error.kind(), c.kind);
            EXPECT_EQ(error.content(), c.content);
        }
    }
    EXPECT_NO_THROW(FfmpegMediaDecoder::shared().openAsset(indexLast));
}

namespace {

// Moves the file's modification time by a second, its bytes untouched.
void touchLater(const QString& path) {
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0);
    const timespec times[2] = {info.st_atim, {info.st_mtim.tv_sec + 1, info.st_mtim.tv_nsec}};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
}

} // namespace

// A probe remembers what it found for the file as it was (its inode, size
// and modification time): an unchanged file is not opened again, whether it
// opened or failed for its own bytes, and any change opens it afresh. The
// FFmpeg line that every open of these files writes shows each real open.
TEST(FfmpegMediaDecoder, probesAFileOnceWhileItIsUnchanged) {
    TempDir dir;
    FfmpegMediaDecoder decoder;
    const QString holes = dir.file(u"holes.m4a"_s);
    {
        QFile file(holes);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_TRUE(file.resize(qint64(256) << 20));
    }
    const auto failedProbe = [&] {
        try {
            decoder.probeAsset(holes);
        } catch (const MediaError& error) {
            return error.content();
        }
        return MediaError::Content::unknown;
    };
    const QString notFound = u"moov atom not found"_s;
    {
        LogCapture log;
        EXPECT_EQ(failedProbe(), MediaError::Content::unrecognised);
        EXPECT_EQ(failedProbe(), MediaError::Content::unrecognised);
        EXPECT_EQ(log.linesContainingAny({notFound}).size(), 1) << log.lines().join(u'\n').toStdString();
        // The other reader is another question.
        EXPECT_THROW(decoder.probeAudioFile(holes), MediaError);
        EXPECT_EQ(log.linesContainingAny({notFound}).size(), 2);
    }
    {
        LogCapture log;
        touchLater(holes);
        EXPECT_EQ(failedProbe(), MediaError::Content::unrecognised);
        EXPECT_EQ(log.linesContainingAny({notFound}).size(), 1);
    }

    const QString wav = dir.file(u"header-promises-more.wav"_s);
    AudioFixtures::writeBytes(wav, WavWriter{}.bytes(160'000).left(44 + 8'000));
    const QString estimating = u"Estimating duration from bitrate"_s;
    {
        LogCapture log;
        const MediaFileFacts first = decoder.probeAudioFile(wav);
        EXPECT_EQ(first.format, (MediaAudioFormat{16'000, 1, 4'000}));
        EXPECT_EQ(decoder.probeAudioFile(wav), first);
        EXPECT_EQ(log.linesContainingAny({estimating}).size(), 1);
        // Grown in place: the same inode, another size.
        QFile file(wav);
        ASSERT_TRUE(file.open(QIODevice::Append));
        file.write(QByteArray(8'000, '\0'));
        file.close();
        EXPECT_EQ(decoder.probeAudioFile(wav).format, (MediaAudioFormat{16'000, 1, 8'000}));
        EXPECT_EQ(log.linesContainingAny({estimating}).size(), 2);
    }
    // Decoding always opens the file itself.
    LogCapture log;
    decoder.openAudioFile(wav);
    EXPECT_EQ(log.linesContainingAny({estimating}).size(), 1);
}
