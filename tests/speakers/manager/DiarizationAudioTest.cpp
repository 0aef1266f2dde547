#include "speakers/DiarizationAudio.h"

#include "ToneFiles.h"
#include "audio/decode/AudioDecodeError.h"
#include "audio/normalize/NormalizedAudioSource.h"
#include "core/LinuxFileOps.h"
#include "fakes/core/FakeClock.h"
#include "fakes/platform/FakeVolumeCapacity.h"
#include "platform/media/FfmpegMediaDecoder.h"
#include "platform/media/MediaDecoder.h"
#include "platform/tempdir/PrivateTemporaryFolders.h"
#include "support/LogCapture.h"
#include "support/PrintTo.h"
#include "support/RequiredTools.h"
#include "support/RunTask.h"
#include "support/TempDir.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QUrl>

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace {

// The tone's frequency from its zero crossings: two per period.
double toneFrequency(const std::vector<float>& samples, double rate) {
    qint64 crossings = 0;
    for (size_t i = 1; i < samples.size(); ++i)
        crossings += (samples[i - 1] < 0) != (samples[i] < 0) ? 1 : 0;
    return static_cast<double>(crossings) / 2.0 / (static_cast<double>(samples.size()) / rate);
}

std::vector<float> allSamples(const SpeakerDetectionSampleSource& source) {
    std::vector<float> samples(static_cast<size_t>(source.sampleCount()));
    source.copySamples(0, source.sampleCount(), samples.data());
    return samples;
}

void writeFloats(const QString& path, const std::vector<float>& samples, qint64 dropBytes = 0) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    const qint64 size = static_cast<qint64>(samples.size() * sizeof(float)) - dropBytes;
    ASSERT_EQ(file.write(reinterpret_cast<const char*>(samples.data()), size), size);
}

NormalizedAudioSourceReceipt receiptFor(const QString& path, qint64 sampleCount) {
    NormalizedAudioSourceReceipt receipt;
    receipt.url = QUrl::fromLocalFile(path);
    receipt.sampleCount = sampleCount;
    receipt.normalizedByteCount = static_cast<quint64>(sampleCount) * 4;
    return receipt;
}

std::vector<float> ramp(int count) {
    std::vector<float> samples(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        samples[static_cast<size_t>(i)] = static_cast<float>(i);
    return samples;
}

struct DiarizationAudioFixture : ::testing::Test {
    void SetUp() override { REQUIRE_TOOLS(u"sox"_s); }

    QString tone(const QString& name, int rate, int channels, double frequency, double seconds = 1.0) {
        const QString path = dir.file(name);
        EXPECT_TRUE(writeToneFile(path, rate, channels, frequency, seconds));
        return path;
    }
    QString cacheFolder() const { return dir.file(u"private/Murmurscribe-NormalizedAudio-v1"_s); }
    QStringList leftovers() const { return QDir(cacheFolder()).entryList(QDir::Files | QDir::Hidden | QDir::System); }

    TempDir dir;
    LinuxFileOps files;
    PrivateTemporaryFolders folders{files, dir.file(u"private"_s)};
    FakeVolumeCapacity capacity;
    FakeClock clock{static_cast<double>(QDateTime::currentSecsSinceEpoch())};
    NormalizedAudioSource normalizer{FfmpegMediaDecoder::shared(), files, folders, capacity, clock};
    DiarizationAudioMaterializer materializer{FfmpegMediaDecoder::shared(), normalizer};
};

} // namespace

// Several channels take the program's decoder; the samples are the tone at
// 16 kHz, and the release leaves nothing of the run in the private folder.
TEST_F(DiarizationAudioFixture, stereoTakesTheAppDecoderAndReleasesItsFile) {
    const QString stereo = tone(u"two voices.wav"_s, 44'100, 2, 440);
    LogCapture log;
    const DiarizationAudio audio = runTask(materializer.materializeAudio(stereo, 16'000));

    EXPECT_EQ(audio.origin, u"2-channel source: app decoder, two voices.wav"_s);
    EXPECT_NEAR(static_cast<double>(audio.source->sampleCount()), 16'000, 16);
    EXPECT_NEAR(toneFrequency(allSamples(*audio.source), 16'000), 440, 3);
    ASSERT_EQ(leftovers().size(), 1);

    releaseDiarizationAudio(audio, stereo);
    EXPECT_TRUE(leftovers().isEmpty());
    EXPECT_TRUE(log.contains(u"[Diarization] released speaker-model audio for two voices.wav"_s));
}

// A mono file takes the mono reader, says so, and leaves no file either.
TEST_F(DiarizationAudioFixture, monoTakesTheFfmpegReaderAndReleasesItsFile) {
    const QString mono = tone(u"one.wav"_s, 22'050, 1, 1'000);
    const DiarizationAudio audio = runTask(materializer.materializeAudio(mono, 16'000));

    EXPECT_EQ(audio.origin, u"mono source: FFmpeg reader"_s);
    EXPECT_NEAR(toneFrequency(allSamples(*audio.source), 16'000), 1'000, 3);
    ASSERT_EQ(leftovers().size(), 1);
    audio.release();
    EXPECT_TRUE(leftovers().isEmpty());
}

// Each run has a file of its own, so releasing one never takes the other's.
TEST_F(DiarizationAudioFixture, twoRunsOnOneFileGetTwoFiles) {
    const QString stereo = tone(u"note.wav"_s, 16'000, 2, 300);
    const DiarizationAudio first = runTask(materializer.materializeAudio(stereo, 16'000));
    const DiarizationAudio second = runTask(materializer.materializeAudio(stereo, 16'000));
    EXPECT_EQ(leftovers().size(), 2);
    first.release();
    ASSERT_EQ(leftovers().size(), 1);
    EXPECT_EQ(allSamples(*second.source), allSamples(*first.source));
    second.release();
    EXPECT_TRUE(leftovers().isEmpty());
}

// At any rate but 16 kHz several channels take the mono reader, which keeps
// the first channel alone at the asked rate, and says so.
TEST_F(DiarizationAudioFixture, otherRatesKeepTheLeftChannelAloneAndSaySo) {
    const QString stereo = dir.file(u"left and right.wav"_s);
    QProcess sox;
    sox.start(u"sox"_s, {u"-n"_s, u"-r"_s, u"44100"_s, u"-c"_s, u"2"_s, u"-b"_s, u"16"_s, stereo, u"synth"_s, u"1"_s,
                         u"sine"_s, u"440"_s, u"sine"_s, u"1500"_s, u"vol"_s, u"0.5"_s});
    ASSERT_TRUE(sox.waitForFinished(kHangBoundMs) && sox.exitCode() == 0);

    const DiarizationAudio audio = runTask(materializer.materializeAudio(stereo, 22'050));
    EXPECT_EQ(audio.origin, u"2-channel source but 22050 Hz requested: FFmpeg reader, LEFT CHANNEL ONLY"_s);
    EXPECT_NEAR(static_cast<double>(audio.source->sampleCount()), 22'050, 22);
    // The left tone alone: a mix would cross zero at the right one's rate.
    EXPECT_NEAR(toneFrequency(allSamples(*audio.source), 22'050), 440, 3);
    ASSERT_EQ(leftovers().size(), 1);
    audio.release();
    EXPECT_TRUE(leftovers().isEmpty());

    const QString mono = tone(u"one.wav"_s, 16'000, 1, 300);
    const DiarizationAudio monoAudio = runTask(materializer.materializeAudio(mono, 8'000));
    EXPECT_EQ(monoAudio.origin, u"mono source: FFmpeg reader"_s);
    EXPECT_NEAR(toneFrequency(allSamples(*monoAudio.source), 8'000), 300, 3);
    monoAudio.release();
    EXPECT_TRUE(leftovers().isEmpty());
}

// A file the reader cannot open is the decoder's error, and leaves no file
// behind.
TEST_F(DiarizationAudioFixture, refusesUnreadableFiles) {
    const QString junk = dir.file(u"junk.wav"_s);
    writeFloats(junk, ramp(10));
    EXPECT_THROW(runTask(materializer.materializeAudio(junk, 16'000)), MediaError);
    EXPECT_THROW(runTask(materializer.materializeAudio(dir.file(u"missing.wav"_s), 16'000)), MediaError);
    EXPECT_TRUE(leftovers().isEmpty());
}

// A normalised file one byte short is refused with the length found, and
// removed: it is the normaliser's own.
TEST_F(DiarizationAudioFixture, refusesAShortFileAndRemovesIt) {
    const QString path = cacheFolder() + u"/normalized-short.f32"_s;
    writeFloats(path, ramp(100), 1);
    try {
        DiarizationAudioMaterializer::openDecodedAudioSource(receiptFor(path, 100));
        FAIL() << "a short file was accepted";
    } catch (const NormalizedAudioSourceError& error) {
        EXPECT_EQ(error.kind(), NormalizedAudioSourceError::Kind::invalidPayloadSize);
        EXPECT_EQ(error.first(), 399);
    }
    EXPECT_FALSE(QFileInfo::exists(path));
}

// A receipt is a value that could point anywhere: only a "normalized-" file
// directly inside the private folder is ever deleted, on failure or release.
TEST_F(DiarizationAudioFixture, deletesOnlyTheNormalisersOwnFiles) {
    struct Case {
        QString path;
        bool deleted;
    };
    const Case cases[] = {
        {cacheFolder() + u"/normalized-a.f32"_s, true},
        {cacheFolder() + u"/other-a.f32"_s, false},
        {cacheFolder() + u"/.normalized-a.f32"_s, false},
        {dir.file(u"elsewhere/normalized-a.f32"_s), false},
        {cacheFolder() + u"/inner/normalized-a.f32"_s, false},
        {dir.file(u"Murmurscribe-NormalizedAudio-v1x/normalized-a.f32"_s), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        writeFloats(c.path, ramp(10), 2);
        EXPECT_THROW(DiarizationAudioMaterializer::openDecodedAudioSource(receiptFor(c.path, 10)),
                     NormalizedAudioSourceError);
        EXPECT_EQ(QFileInfo::exists(c.path), !c.deleted);

        writeFloats(c.path, ramp(10));
        const auto source = DiarizationAudioMaterializer::openDecodedAudioSource(receiptFor(c.path, 10));
        EXPECT_EQ(allSamples(*source), ramp(10));
        releaseNormalizedAudioFile(c.path);
        EXPECT_EQ(QFileInfo::exists(c.path), !c.deleted);
        QFile::remove(c.path);
    }
}

// A negative offset reads from sample 0, the tail is cut at the end, and an
// offset at or past the end or a count below 1 copies nothing.
TEST_F(DiarizationAudioFixture, copiesTheRangeInsideTheFile) {
    const QString path = cacheFolder() + u"/normalized-ramp.f32"_s;
    writeFloats(path, ramp(10));
    const auto source = DiarizationAudioMaterializer::openDecodedAudioSource(receiptFor(path, 10));
    ASSERT_EQ(source->sampleCount(), 10);
    struct Case {
        qint64 offset;
        qint64 count;
        std::vector<float> expected;
    };
    const float u = -1; // untouched
    const Case cases[] = {
        {0, 4, {0, 1, 2, 3}},
        {-3, 4, {0, 1, 2, 3}},
        {7, 4, {7, 8, 9, u}},
        {10, 4, {u, u, u, u}},
        {12, 4, {u, u, u, u}},
        {3, 0, {u, u, u, u}},
        {3, -2, {u, u, u, u}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.offset << " " << c.count);
        std::vector<float> destination(4, u);
        source->copySamples(c.offset, c.count, destination.data());
        EXPECT_EQ(destination, c.expected);
    }
}
