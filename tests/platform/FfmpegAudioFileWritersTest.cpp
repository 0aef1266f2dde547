/*
 * Writes generated sine tones through the writers that FfmpegAudioFileWriters creates, then judges
 * the finished files by their permissions, leading bytes and decoded sound. A writer is created
 * for a path and a spec, takes its samples in blocks and is finished before FfmpegMediaDecoder
 * reads the file back. The failure tests compare the kind or the log detail of the
 * AudioFileWriteError they catch. Disk faults come from a FaultInjectingFileOps that the writers
 * are built on.
 */
#include "platform/media/FfmpegAudioFileWriters.h"

#include "audio/AudioTestSupport.h"
#include "core/LinuxFileOps.h"
#include "fakes/core/FaultInjectingFileOps.h"
#include "platform/media/FfmpegMediaDecoder.h"
#include "support/PrintTo.h"
#include "support/TempDir.h"

#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <numbers>
#include <vector>

#include <sys/stat.h>

using namespace Qt::Literals::StringLiterals;

namespace {

std::vector<float> sine(int rate, double seconds, double frequency, double amplitude) {
    // Rounded, so that a product landing just under a whole number does not lose a sample: 44'100
    // × 1.5 gives 66'150.
    std::vector<float> samples(static_cast<size_t>(std::lround(rate * seconds)));
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = float(amplitude * std::sin(2 * std::numbers::pi * frequency * double(i) / rate));
    return samples;
}

// In blocks of an odd size, as a record stream hands them over.
void writeInBlocks(AudioFileWriter& writer, const std::vector<float>& samples, size_t block = 997) {
    // The last block takes what is left: 72'000 samples make 72 blocks of 997 and one of 216.
    // Block ends drift across AAC's frames of 1024 samples instead of falling on them.
    for (size_t at = 0; at < samples.size(); at += block)
        writer.write(std::span<const float>(samples).subspan(at, std::min(block, samples.size() - at)));
}

std::vector<float> decodeTo16k(const QString& path) {
    const std::unique_ptr<MediaAudioReader> reader = FfmpegMediaDecoder::shared().openAsset(path);
    // The length check in the first test relies on this output being mono at 16 kHz: 1.5 s has to
    // come out near 24'000 samples.
    reader->configureOutput(MonoMix::average);
    std::vector<float> out;
    reader->readToEnd(4096, [&](std::span<const float> piece) { out.insert(out.end(), piece.begin(), piece.end()); });
    return out;
}

// Only AudioFileWriteError is caught; an exception of another type leaves the helper and fails the
// test by itself.
AudioFileWriteError::Kind kindOfFailure(const std::function<void()>& call) {
    try {
        call();
    } catch (const AudioFileWriteError& error) {
        return error.kind();
    }
    ADD_FAILURE() << "no AudioFileWriteError";
    // Reached only once the failure above is recorded, so a caller that expects this very kind
    // still fails.
    return AudioFileWriteError::Kind::encoder;
}

} // namespace

// Both formats at the rates devices run at: the file is a private file of
// its container's kind, and decodes to what was written, as long and as loud.
TEST(FfmpegAudioFileWriters, writesFilesThatDecodeToWhatWasWritten) {
    struct Case {
        AudioFileFormat format;
        int rate;
        QByteArray magic;
        int magicOffset;
    };
    const Case cases[] = {
        {AudioFileFormat::m4aAac, 48'000, "ftypM4A ", 4},
        {AudioFileFormat::m4aAac, 44'100, "ftypM4A ", 4},
        {AudioFileFormat::wavPcm16, 48'000, "RIFF", 0},
        {AudioFileFormat::wavPcm16, 16'000, "RIFF", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rate);
        TempDir dir;
        const QString path = dir.file(c.format == AudioFileFormat::m4aAac ? u"take.m4a"_s : u"take.wav"_s);
        FfmpegAudioFileWriters writers(LinuxFileOps::shared());
        const std::vector<float> samples = sine(c.rate, 1.5, 440, 0.5);

        const std::unique_ptr<AudioFileWriter> writer = writers.create(path, {c.format, c.rate, 1, 128'000});
        writeInBlocks(*writer, samples);
        writer->finish();

        // With one channel, frames and samples are the same count.
        EXPECT_EQ(writer->framesWritten(), qint64(samples.size()));
        struct stat info {};
        ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0600u);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        // An M4A file opens with a four-byte box size, so its type and brand start at offset 4: 12
        // bytes are read and the first four dropped. RIFF stands at the very start.
        EXPECT_EQ(file.read(c.magicOffset + c.magic.size()).mid(c.magicOffset), c.magic);
        const std::unique_ptr<MediaAudioReader> reader = FfmpegMediaDecoder::shared().openAudioFile(path);
        EXPECT_EQ(reader->format().sampleRate, c.rate);
        EXPECT_EQ(reader->format().channels, 1);

        const std::vector<float> decoded = decodeTo16k(path);
        // The container declares the exact length. FFmpeg's decoder trims AAC's
        // priming but not the padding of the last frame: up to one frame more.
        EXPECT_NEAR(reader->containerDuration(), 1.5, 0.001);
        // One AAC frame is 1024 samples, which at 16 kHz become about 372 from 44'100 Hz and 341
        // from 48'000 Hz; 400 covers both. WAV has no such padding and gets 1 ms.
        EXPECT_NEAR(double(decoded.size()), 1.5 * 16'000, c.format == AudioFileFormat::m4aAac ? 400 : 16);
        EXPECT_NEAR(toneAmplitude(decoded, 440), 0.5, 0.02);
    }
}

TEST(FfmpegAudioFileWriters, neverWritesOverAnExistingFile) {
    TempDir dir;
    const QString path = dir.file(u"taken.wav"_s);
    QFile existing(path);
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.write("someone else's");
    existing.close();
    FfmpegAudioFileWriters writers(LinuxFileOps::shared());

    EXPECT_EQ(kindOfFailure([&] { writers.create(path, {AudioFileFormat::wavPcm16, 48'000, 1, 0}); }),
              AudioFileWriteError::Kind::file);

    // The error alone would not show that the file was left as it was, since it could have been
    // emptied before the refusal.
    ASSERT_TRUE(existing.open(QIODevice::ReadOnly));
    EXPECT_EQ(existing.readAll(), QByteArray("someone else's"));
}

// A rate the AAC encoder cannot take is the encoder's refusal, and no file
// is made for it.
TEST(FfmpegAudioFileWriters, refusesARateTheEncoderCannotTakeWithoutMakingAFile) {
    TempDir dir;
    const QString path = dir.file(u"odd.m4a"_s);
    FfmpegAudioFileWriters writers(LinuxFileOps::shared());

    EXPECT_EQ(kindOfFailure([&] { writers.create(path, {AudioFileFormat::m4aAac, 50'000, 1, 128'000}); }),
              AudioFileWriteError::Kind::encoder);
    EXPECT_FALSE(QFileInfo::exists(path));
}

// A full disk during the recording, or a sync that fails at the end, is a
// file error, and the writer takes nothing after it.
TEST(FfmpegAudioFileWriters, reportsFileFailuresAndTakesNothingAfterThem) {
    struct Case {
        FileOps::Op op;
        int errorNumber;
        int skip;
        QString detail;
    };
    const Case cases[] = {
        {FileOps::Op::write, ENOSPC, 2, u"file step=write errno=ENOSPC"_s},
        {FileOps::Op::fsync, EIO, 0, u"file step=fsync errno=EIO"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.detail.toStdString());
        for (const AudioFileFormat format : {AudioFileFormat::m4aAac, AudioFileFormat::wavPcm16}) {
            TempDir dir;
            FaultInjectingFileOps files;
            FfmpegAudioFileWriters writers(files);
            const std::unique_ptr<AudioFileWriter> writer =
                writers.create(dir.file(format == AudioFileFormat::m4aAac ? u"take.m4a"_s : u"take.wav"_s), {format, 48'000, 1, 128'000});
            // Armed only after create(), so the file is made without a fault and the error belongs
            // to the recording or its end.
            files.failNext(c.op, c.errorNumber, c.skip);

            // Stays empty when nothing throws, and the comparison below then fails.
            QString detail;
            try {
                // The write fault may surface in a block or in finish(), the sync fault at the
                // end, so one try spans both calls.
                writeInBlocks(*writer, sine(48'000, 4, 440, 0.5));
                writer->finish();
            } catch (const AudioFileWriteError& error) {
                detail = error.logDetail();
            }
            EXPECT_EQ(detail, c.detail);
            EXPECT_EQ(kindOfFailure([&] { writer->write(sine(48'000, 0.1, 440, 0.5)); }),
                      AudioFileWriteError::Kind::file);
        }
    }
}
