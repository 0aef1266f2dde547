/*
 * Writes generated tones through the recording file and checks both the samples that decode from
 * it and the raw bytes of its header. Input arrives as 16-bit samples at the device's rate and
 * ends up as 16 kHz mono, so expected counts follow from duration: one second is 16000 samples
 * whatever the input rate. The later tests cover a missing close, a rate change midway and a write
 * cut short by a full disk, and the last one exercises the resampler alone.
 */
#include "platform/recording/WavRecordingFiles.h"

#include "platform/media/FfmpegMediaDecoder.h"
#include "platform/recording/MonoResampler.h"
#include "support/TempDir.h"

#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace {

// A 440 Hz sine whose sample count is rate times seconds: 48000 Hz for 0.5 s gives 24000 samples.
// The default amplitude peaks near 16384, half of full scale, so nothing clips.
std::vector<qint16> tone(double rate, double seconds, double amplitude = 0.5) {
    std::vector<qint16> samples(std::size_t(rate * seconds));
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = qint16(std::lround(amplitude * 32767 * std::sin(2 * std::numbers::pi * 440 * double(i) / rate)));
    return samples;
}

// Decodes the whole file and checks on the way that it is 16 kHz mono, so each test that reads
// back covers the format too.
std::vector<float> readAll(const QString& path) {
    std::unique_ptr<MediaAudioReader> reader = FfmpegMediaDecoder::shared().openAudioFile(path);
    EXPECT_EQ(reader->format().sampleRate, 16000);
    EXPECT_EQ(reader->format().channels, 1);
    std::vector<float> out;
    reader->readToEnd(4096, [&](std::span<const float> samples) { out.insert(out.end(), samples.begin(), samples.end()); });
    return out;
}

// The last block may be shorter than the others. A failed assertion in here leaves only this
// helper; the calling test goes on.
void writeInBlocks(RecordingFile& file, const std::vector<qint16>& samples, std::size_t block) {
    for (std::size_t at = 0; at < samples.size(); at += block)
        ASSERT_EQ(file.write(samples.data() + at, std::min(block, samples.size() - at)), 0);
}

} // namespace

TEST(WavRecordingFiles, aSecondAtTheDeviceRateBecomesASecondAt16kHzWithTheRealLengthsInTheHeader) {
    for (const double rate : {48000.0, 44100.0, 16000.0}) {
        SCOPED_TRACE(rate);
        TempDir dir;
        const QString path = dir.file(u"one.wav"_s);
        WavRecordingFiles files;
        std::unique_ptr<RecordingFile> file = files.create(path, rate);
        // A twentieth of a second per block: 2400 samples at 48000 Hz, 2205 at 44100 and 800 at
        // 16000.
        writeInBlocks(*file, tone(rate, 1.0), std::size_t(rate / 20));
        file->close();
        const std::vector<float> samples = readAll(path);
        // At 16000 Hz nothing is resampled and the count must be exact; otherwise the resampler
        // may be off by 32 samples, which is 2 ms.
        EXPECT_NEAR(double(samples.size()), 16000, rate == 16000 ? 0 : 32);
        QFile raw(path);
        ASSERT_TRUE(raw.open(QIODevice::ReadOnly));
        const QByteArray header = raw.read(44);
        // WAV header numbers are little-endian. The uchar cast keeps bytes of 0x80 and above from
        // being sign-extended into the higher bits.
        const auto le32 = [&](int at) {
            return quint32(uchar(header[at])) | quint32(uchar(header[at + 1])) << 8
                   | quint32(uchar(header[at + 2])) << 16 | quint32(uchar(header[at + 3])) << 24;
        };
        // Offset 40 holds the size of the sample data and offset 4 the size of all that follows
        // the first 8 bytes. One second at 16000 Hz gives 32000 and 32036 in a file of 32044
        // bytes.
        EXPECT_EQ(le32(40), quint32(QFileInfo(path).size() - 44));
        EXPECT_EQ(le32(4), quint32(QFileInfo(path).size() - 8));
        // A recording must not be readable by the group or by other users.
        EXPECT_EQ(QFileInfo(path).permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup), 0);
    }
}

// What reached the file before its writer died reads back; nothing later is needed.
TEST(WavRecordingFiles, aFileThatWasNeverClosedReadsUpToItsLastBlock) {
    TempDir dir;
    const QString path = dir.file(u"open.wav"_s);
    WavRecordingFiles files;
    std::unique_ptr<RecordingFile> file = files.create(path, 16000);
    writeInBlocks(*file, tone(16000, 0.5), 800);
    // The copy is taken while the writer is still open, so neither close() nor the destructor can
    // have completed the header it carries.
    const QString copy = dir.file(u"copy.wav"_s);
    ASSERT_TRUE(QFile::copy(path, copy));
    EXPECT_EQ(readAll(copy).size(), 8000u);
}

TEST(WavRecordingFiles, aNewClientRateCarriesOnInTheSameFile) {
    TempDir dir;
    const QString path = dir.file(u"switched.wav"_s);
    WavRecordingFiles files;
    std::unique_ptr<RecordingFile> file = files.create(path, 48000);
    writeInBlocks(*file, tone(48000, 0.5), 2400);
    // Half a second before and half a second after the switch give about 8000 samples each, so the
    // file holds 16000 although the input rates differ.
    ASSERT_EQ(file->setClientSampleRate(16000), 0);
    writeInBlocks(*file, tone(16000, 0.5), 800);
    file->close();
    EXPECT_NEAR(double(readAll(path).size()), 16000, 32);
    // A closed file takes nothing more.
    EXPECT_EQ(file->write(tone(16000, 0.1).data(), 1600), EBADF);
}

// A disk that fills up mid-block: the part of the block that reached the
// disk is cut off again, so the blocks written after it stay sample-aligned
// and the header declares exactly what the file holds.
TEST(WavRecordingFiles, aBlockWrittenOnlyInPartLeavesNoStrayBytes) {
    TempDir dir;
    const QString path = dir.file(u"full.wav"_s);
    WavRecordingFiles files;
    std::unique_ptr<RecordingFile> file = files.create(path, 16000);
    const std::vector<qint16> first = tone(16000, 0.1);
    ASSERT_EQ(file->write(first.data(), first.size()), 0);

    // The file may grow by an odd number of bytes more, then no further. The
    // limit holds for the whole process, so it is lifted again at once.
    struct sigaction ignore {};
    // Writing past the file size limit raises SIGXFSZ, which ends the process by default. Ignored,
    // it lets the write fail with EFBIG instead.
    struct sigaction previous {};
    ignore.sa_handler = SIG_IGN;
    ASSERT_EQ(::sigaction(SIGXFSZ, &ignore, &previous), 0);
    rlimit limit {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &limit), 0);
    const rlimit saved = limit;
    // The first block takes 1600 samples or 3200 bytes, so the limit is 4245 bytes. Of the next
    // 3200 bytes 1001 fit: 500 samples and half of another. Only the soft limit is lowered, so it
    // can be raised again.
    limit.rlim_cur = rlim_t(44 + first.size() * 2 + 1001);
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
    const std::vector<qint16> refused = tone(16000, 0.1, 0.9);
    const int status = file->write(refused.data(), refused.size());
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &saved), 0);
    ASSERT_EQ(::sigaction(SIGXFSZ, &previous, nullptr), 0);
    EXPECT_EQ(status, EFBIG);

    const std::vector<qint16> after = tone(16000, 0.1, 0.25);
    ASSERT_EQ(file->write(after.data(), after.size()), 0);
    file->close();

    QFile raw(path);
    ASSERT_TRUE(raw.open(QIODevice::ReadOnly));
    const QByteArray bytes = raw.readAll();
    const auto le32 = [&](int at) {
        return quint32(uchar(bytes[at])) | quint32(uchar(bytes[at + 1])) << 8 | quint32(uchar(bytes[at + 2])) << 16
               | quint32(uchar(bytes[at + 3])) << 24;
    };
    const quint32 dataBytes = le32(40);
    EXPECT_EQ(qsizetype(44 + dataBytes), bytes.size()) << "no bytes beyond the declared data";
    EXPECT_EQ(dataBytes % 2, 0u);
    // Two blocks of 1600 samples make 6400 bytes; the refused block adds nothing.
    EXPECT_EQ(dataBytes, (first.size() + after.size()) * 2);
    // The last block reads back as it was written.
    const auto sampleAt = [&](qsizetype index) {
        return qint16(quint16(uchar(bytes[44 + index * 2])) | quint16(uchar(bytes[45 + index * 2])) << 8);
    };
    // Had an odd byte stayed behind, each later sample would be put together from halves of two
    // neighbours, and these last two would not match.
    const qsizetype total = qsizetype(dataBytes / 2);
    EXPECT_EQ(sampleAt(total - 1), after.back());
    EXPECT_EQ(sampleAt(total - 2), after[after.size() - 2]);
}

TEST(MonoResampler, keepsItsStateAcrossBlocksAndPassesEqualRatesThrough) {
    MonoResampler same(16000, 16000, MonoResampler::Format::float32);
    const std::vector<float> block(800, 0.25f);
    // With equal rates all 800 samples come back at once; nothing is held for a later call.
    EXPECT_EQ(same.convert(block.data(), int(block.size())).size(), 800 * sizeof(float));
    MonoResampler down(48000, 16000, MonoResampler::Format::float32);
    const std::vector<float> input(2400, 0.25f);
    std::size_t total = 0;
    for (int i = 0; i < 20; ++i)
        total += down.convert(input.data(), int(input.size())).size() / sizeof(float);
    // Twenty blocks of 2400 samples are one second at 48000 Hz. flush() hands out what the filter
    // still held back; if each block started afresh, the error would add up over twenty blocks and
    // exceed the tolerance of 2.
    total += down.flush().size() / sizeof(float);
    EXPECT_NEAR(double(total), 16000, 2);
    EXPECT_THROW(MonoResampler(0, 16000, MonoResampler::Format::int16), MonoResamplerError);
}
