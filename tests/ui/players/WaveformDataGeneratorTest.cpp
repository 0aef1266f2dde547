#include "ui/players/WaveformDataGenerator.h"

#include "audio/AudioFixtures.h"
#include "fakes/platform/FakeMediaDecoder.h"
#include "platform/media/FfmpegMediaDecoder.h"
#include "support/LogCapture.h"
#include "support/PrintTo.h"
#include "support/RequiredTools.h"
#include "support/RunTask.h"
#include "support/TempDir.h"
#include "support/WavWriter.h"

#include <QDateTime>
#include <QFile>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

using namespace Qt::Literals::StringLiterals;

namespace {

const QString kCachedLine = u"WaveformDataGenerator: Using cached waveform data"_s;
const QString kErrorPrefix = u"WaveformDataGenerator: Error generating waveform data: "_s;

QVector<float> generate(MediaDecoder& decoder, const QString& path, int count = 120) {
    return runTask(WaveformDataGenerator::generateWaveformData(decoder, path, count));
}

// A 16-bit PCM WAV of the given interleaved samples.
void writePcmWav(const QString& path, int rate, int channels, const std::vector<qint16>& samples) {
    QByteArray out;
    const auto dataBytes = static_cast<quint32>(samples.size() * 2);
    out.append("RIFF");
    WavWriter::appendLE32(out, 36 + dataBytes);
    out.append("WAVEfmt ");
    WavWriter::appendLE32(out, 16);
    WavWriter::appendLE16(out, 1);
    WavWriter::appendLE16(out, quint16(channels));
    WavWriter::appendLE32(out, quint32(rate));
    WavWriter::appendLE32(out, quint32(rate * channels * 2));
    WavWriter::appendLE16(out, quint16(channels * 2));
    WavWriter::appendLE16(out, 16);
    out.append("data");
    WavWriter::appendLE32(out, dataBytes);
    for (const qint16 sample : samples)
        WavWriter::appendLE16(out, quint16(sample));
    AudioFixtures::writeBytes(path, out);
}

void setModificationTime(const QString& path, qint64 milliseconds) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.setFileTime(QDateTime::fromMSecsSinceEpoch(milliseconds, Qt::UTC),
                                 QFileDevice::FileModificationTime));
}

// Another decoder's readers, counting the seeks made through them: how a
// test tells a file sampled in windows from one read whole.
class SeekCountingDecoder final : public MediaDecoder {
public:
    explicit SeekCountingDecoder(MediaDecoder& decoder) : m_decoder(decoder) {}
    int seeks() const { return *m_seeks; }

    std::unique_ptr<MediaAudioReader> openAudioFile(const QString& path) override {
        return std::make_unique<Reader>(m_decoder.openAudioFile(path), m_seeks);
    }
    std::unique_ptr<MediaAudioReader> openAsset(const QString& path) override {
        return std::make_unique<Reader>(m_decoder.openAsset(path), m_seeks);
    }

private:
    class Reader final : public MediaAudioReader {
    public:
        Reader(std::unique_ptr<MediaAudioReader> reader, std::shared_ptr<int> seeks)
            : m_reader(std::move(reader)), m_seeks(std::move(seeks)) {}
        MediaAudioFormat format() const override { return m_reader->format(); }
        double containerDuration() const override { return m_reader->containerDuration(); }
        std::optional<double> declaredSecondsOfCutFile() const override { return m_reader->declaredSecondsOfCutFile(); }
        void configureOutput(MonoMix mix) override { m_reader->configureOutput(mix); }
        void configureInterleavedOutput(int sampleRate, int channels) override {
            m_reader->configureInterleavedOutput(sampleRate, channels);
        }
        Block read(qint64 maxSourceFrames) override { return m_reader->read(maxSourceFrames); }
        std::span<const float> flush() override { return m_reader->flush(); }
        void seek(qint64 sourceFrame) override {
            ++*m_seeks;
            m_reader->seek(sourceFrame);
        }

    private:
        std::unique_ptr<MediaAudioReader> m_reader;
        std::shared_ptr<int> m_seeks;
    };

    MediaDecoder& m_decoder;
    std::shared_ptr<int> m_seeks = std::make_shared<int>(0);
};

QCoro::Task<QThread*> threadAfterGenerating(MediaDecoder& decoder, QString path) {
    co_await WaveformDataGenerator::generateWaveformData(decoder, path, 4);
    co_return QThread::currentThread();
}

} // namespace

// Half an hour is read whole; anything longer is sampled in one window per
// bar and says so with its length in minutes.
TEST(WaveformDataGenerator, readsHalfAnHourWholeAndSamplesLongerFilesInWindows) {
    REQUIRE_TOOLS(u"ffmpeg"_s);
    TempDir dir;
    struct Case {
        const char* seconds;
        int seeks;
        bool sparse;
    };
    const Case cases[] = {{"1800", 0, false}, {"1800.6", 120, true}};
    std::vector<AudioFixtures::Command> commands;
    for (const Case& c : cases)
        commands.push_back({u"ffmpeg"_s,
                            {u"-v"_s, u"error"_s, u"-f"_s, u"lavfi"_s, u"-i"_s,
                             u"sine=frequency=440:sample_rate=8000:duration=%1"_s.arg(QLatin1String(c.seconds)),
                             u"-c:a"_s, u"pcm_u8"_s, dir.file(u"%1.wav"_s.arg(QLatin1String(c.seconds)))}});
    AudioFixtures::runAll(commands);

    for (const Case& c : cases) {
        SCOPED_TRACE(c.seconds);
        SeekCountingDecoder decoder(FfmpegMediaDecoder::shared());
        LogCapture log;
        const QVector<float> bars = generate(decoder, dir.file(u"%1.wav"_s.arg(QLatin1String(c.seconds))));

        EXPECT_EQ(decoder.seeks(), c.seeks);
        EXPECT_EQ(log.count(u"WaveformDataGenerator: Using sparse sampling for 30.0 minute audio"_s), c.sparse ? 1 : 0);
        EXPECT_EQ(log.countStartingWith(u"WaveformDataGenerator: Using sparse"_s), c.sparse ? 1 : 0);
        ASSERT_EQ(bars.size(), 120);
        // A steady tone: every bar as loud as the loudest.
        EXPECT_EQ(*std::max_element(bars.cbegin(), bars.cend()), 1.0f);
        EXPECT_GT(*std::min_element(bars.cbegin(), bars.cend()), 0.95f);
    }
}

// Fewer frames than bars: a bar per frame, each the mean magnitude of its
// channels, the loudest exactly 1. Silence stays all zeros.
TEST(WaveformDataGenerator, givesABarPerFrameOfAShortFileAndZerosForSilence) {
    TempDir dir;
    const std::vector<qint16> stereo{1000,   -3000, 0,     0,    -16384, 16384, 32767, -32768, -1,    1,
                                     2000,   0,     0,     -2000, 100,   100,   -7000, -9000,  12345, -54};
    writePcmWav(dir.file(u"ten-frames.wav"_s), 8000, 2, stereo);
    writePcmWav(dir.file(u"silence.wav"_s), 8000, 1, std::vector<qint16>(8000, 0));

    const QVector<float> bars = generate(FfmpegMediaDecoder::shared(), dir.file(u"ten-frames.wav"_s));
    ASSERT_EQ(bars.size(), 10);
    std::vector<double> levels;
    for (size_t frame = 0; frame < 10; ++frame)
        levels.push_back((std::abs(double(stereo[2 * frame])) + std::abs(double(stereo[2 * frame + 1]))) / 2);
    const double loudest = *std::max_element(levels.cbegin(), levels.cend());
    for (qsizetype frame = 0; frame < 10; ++frame)
        EXPECT_NEAR(bars[frame], levels[size_t(frame)] / loudest, 1e-6) << frame;
    EXPECT_EQ(bars[3], 1.0f);

    const QVector<float> silent = generate(FfmpegMediaDecoder::shared(), dir.file(u"silence.wav"_s));
    EXPECT_EQ(silent, QVector<float>(120, 0.0f));
}

// A window that cannot be read is a silent bar and sampling goes on; each
// window starts at its bar's first frame, at the file's own rate and
// channels.
TEST(WaveformDataGenerator, aSparseWindowThatFailsIsASilentBarAndTheCountStaysWhole) {
    TempDir dir;
    FakeMediaDecoder decoder;
    constexpr int kCount = 12;
    constexpr qint64 kFrames = 1801 * 8000;
    constexpr qint64 kStep = kFrames / kCount;
    decoder.asset.format = {8000, 2, kFrames};
    decoder.asset.outputSamples = kFrames * 2;
    // The first 1024 frames of each bar at a level of (bar + 1) / 50, the
    // channels unalike; the rest, which no window averages, loud throughout.
    decoder.asset.sample = [](qint64 i) {
        const qint64 frame = i / 2;
        if (frame % kStep >= 1024)
            return 0.9f;
        const double bar = double(frame / kStep) + 1;
        return static_cast<float>(i % 2 == 0 ? bar / 100 : -bar * 3 / 100);
    };
    decoder.asset.failAtRead = 5;
    LogCapture log;

    const QVector<float> bars = generate(decoder, dir.file(u"long.m4a"_s), kCount);

    ASSERT_EQ(bars.size(), kCount);
    for (int bar = 0; bar < kCount; ++bar)
        EXPECT_NEAR(bars[bar], bar == 5 ? 0.0 : (bar + 1.0) / kCount, 1e-6) << bar;
    const FakeMediaDecoder::Record record = decoder.record();
    EXPECT_EQ(record.interleavedOutputs, (std::vector<std::pair<int, int>>{{8000, 2}}));
    std::vector<qint64> starts;
    for (int bar = 0; bar < kCount; ++bar)
        starts.push_back(bar * kStep);
    EXPECT_EQ(record.seeks, starts);
    EXPECT_EQ(record.readSteps, std::vector<qint64>(kCount, 2048));
    EXPECT_TRUE(log.contains(u"WaveformDataGenerator: Using sparse sampling for 30.0 minute audio"_s));
}

// A chunk that cannot be read ends the whole read with the bars so far and
// the open bar's mean.
TEST(WaveformDataGenerator, aFailedChunkEndsTheWholeReadWithTheOpenBar) {
    TempDir dir;
    FakeMediaDecoder decoder;
    decoder.asset.format = {8000, 1, 200'000};
    decoder.asset.outputSamples = 200'000;
    decoder.asset.sample = [](qint64 i) { return i < 50'000 ? 0.25f : -0.5f; };
    decoder.asset.failAtRead = 1;

    const QVector<float> bars = generate(decoder, dir.file(u"short.m4a"_s), 4);

    EXPECT_EQ(bars, (QVector<float>{0.5f, 1.0f}));
    EXPECT_EQ(decoder.record().readSteps, (std::vector<qint64>{65'536, 65'536}));
    EXPECT_TRUE(decoder.record().seeks.empty());
}

// A repeat is served from the cache without opening the file, and the
// caller goes on on its own thread either way.
TEST(WaveformDataGenerator, servesARepeatFromTheCacheWithoutOpeningTheFile) {
    TempDir dir;
    FakeMediaDecoder decoder;
    const QString path = dir.file(u"note.m4a"_s);
    LogCapture log;

    EXPECT_EQ(runTask(threadAfterGenerating(decoder, path)), QThread::currentThread());
    const QVector<float> first = generate(decoder, path, 4);
    EXPECT_EQ(runTask(threadAfterGenerating(decoder, path)), QThread::currentThread());

    EXPECT_EQ(decoder.record().assetOpens, QStringList{path});
    EXPECT_EQ(log.count(kCachedLine), 2);
    EXPECT_EQ(first.size(), 4);
    EXPECT_EQ(generate(decoder, path, 4), first);
}

// Twenty files fill the cache; a lookup makes its file the most recently
// used, so the twenty-first evicts the one used least recently after it.
TEST(WaveformDataGenerator, evictsTheLeastRecentlyUsedOfTwentyOneFiles) {
    TempDir dir;
    FakeMediaDecoder decoder;
    const auto file = [&](int i) { return dir.file(u"note-%1.m4a"_s.arg(i)); };
    for (int i = 0; i < 20; ++i)
        generate(decoder, file(i), 4);
    generate(decoder, file(0), 4);
    generate(decoder, file(20), 4);
    ASSERT_EQ(decoder.record().assetOpens.size(), 21);
    LogCapture log;

    generate(decoder, file(0), 4);
    EXPECT_EQ(log.count(kCachedLine), 1);
    EXPECT_EQ(decoder.record().assetOpens.size(), 21);
    generate(decoder, file(1), 4);
    EXPECT_EQ(log.count(kCachedLine), 1);
    EXPECT_EQ(decoder.record().assetOpens.size(), 22);
    EXPECT_EQ(decoder.record().assetOpens.last(), file(1));
}

// The key carries the modification time, so a rewritten file is read again.
TEST(WaveformDataGenerator, readsAFileAgainOnceItsModificationTimeChanges) {
    TempDir dir;
    FakeMediaDecoder decoder;
    const QString path = dir.file(u"note.m4a"_s);
    AudioFixtures::writeBytes(path, "audio");
    setModificationTime(path, 12'500);
    EXPECT_EQ(WaveformDataGenerator::cacheKey(path), path + u"_12.5"_s);
    generate(decoder, path);
    generate(decoder, path);
    EXPECT_EQ(decoder.record().assetOpens.size(), 1);

    setModificationTime(path, 1'700'000'000'000);
    EXPECT_EQ(WaveformDataGenerator::cacheKey(path), path + u"_1700000000.0"_s);
    generate(decoder, path);
    EXPECT_EQ(decoder.record().assetOpens.size(), 2);

    EXPECT_EQ(WaveformDataGenerator::cacheKey(dir.file(u"gone.m4a"_s)), dir.file(u"gone.m4a"_s));
}

// A file that cannot be opened gives nothing, logs the decoder's reason
// (which names no path) and is tried again next time; a file of no frames
// gives nothing too, but that answer is kept.
TEST(WaveformDataGenerator, cachesAnEmptyFileButNotOneThatCannotBeOpened) {
    TempDir dir;
    const QString missing = dir.file(u"missing.m4a"_s);
    QString reason;
    try {
        FfmpegMediaDecoder::shared().openAsset(missing);
    } catch (const MediaError& error) {
        reason = error.reason();
    }
    ASSERT_FALSE(reason.isEmpty());
    FakeMediaDecoder empty;
    empty.asset.format = {8000, 1, 0};
    empty.asset.containerDuration = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* name;
        MediaDecoder& decoder;
        QString path;
        QStringList linesOfEachRequest;
        QStringList linesOfTheRepeat;
    };
    const Case cases[] = {
        {"missing", FfmpegMediaDecoder::shared(), missing, {kErrorPrefix + reason}, {kErrorPrefix + reason}},
        {"no frames", empty, dir.file(u"empty.m4a"_s), {}, {kCachedLine}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture first;
        EXPECT_EQ(generate(c.decoder, c.path), QVector<float>());
        EXPECT_EQ(first.linesContainingAny({u"WaveformDataGenerator"_s}), c.linesOfEachRequest);
        LogCapture repeat;
        EXPECT_EQ(generate(c.decoder, c.path), QVector<float>());
        EXPECT_EQ(repeat.linesContainingAny({u"WaveformDataGenerator"_s}), c.linesOfTheRepeat);
        EXPECT_FALSE(repeat.lines().join(u'\n').contains(c.path));
    }
}
