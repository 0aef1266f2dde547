/*
 * Checks how audio files become 16 kHz mono float samples, through the audio-file reader and
 * through the asset reader, which differ in channel mixing, video support and completeness checks.
 * A table of generated files runs through the real FFmpeg decoder; its samples are collected first
 * and then compared with ffmpeg's own output, fetched in one batch. The ScriptedDecode tests use a
 * fake decoder instead, to reach states that real files give only at great cost or not at all,
 * such as six hours of audio or a failure halfway. The last tests cover the completeness tolerance
 * and the duration probe.
 */
#include "audio/decode/AudioFileDecoder.h"

#include "AudioFixtures.h"
#include "AudioTestSupport.h"
#include "audio/decode/AudioDecodeError.h"
#include "core/LinuxFileOps.h"
#include "core/PosixError.h"
#include "fakes/platform/FakeMediaDecoder.h"
#include "platform/media/FfmpegMediaDecoder.h"
#include "support/PrintTo.h"
#include "support/RunTask.h"
#include "support/TempDir.h"

#include <QFile>

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <variant>

using namespace Qt::Literals::StringLiterals;

namespace {

// Arguments for the reference decode. With -ac 1 ffmpeg picks the downmix weights itself; the pan
// filters below spell them out.
const QStringList kMono{u"-ac"_s, u"1"_s};
const QStringList kStereoAverage{u"-af"_s, u"pan=mono|c0=0.5*c0+0.5*c1"_s};
const QStringList kFirstChannel{u"-af"_s, u"pan=mono|c0=c0"_s};

// An amplitude of 0 is a demand too: that frequency must be missing from the result.
struct Tone {
    double frequency;
    double amplitude;
};

// What one decoder must give for one file: samples of a known length that
// match ffmpeg's decode with `reference` (empty: no reference) and carry
// `tones`, or an error.
struct Decoded {
    // The length is the sample count divided by 16,000, so 32,000 samples are 2.0 seconds.
    double seconds;
    double secondsTolerance;
    QStringList reference;
    std::vector<Tone> tones;
};
struct Fails {
    // "AudioDecodeError#10", "invalid_duration", "media_video_stream", …
    QString code;
};
using Outcome = std::variant<Decoded, Fails>;

// One file with one expected outcome per reader, as the same file may decode in one and be refused
// by the other.
struct Case {
    const char* file;
    Outcome audioFile;
    Outcome asset;
};

// Runs one decoder; a decode that must fail is checked here, one that must
// succeed is handed back for the comparison with its reference.
std::optional<std::vector<float>> decodeAndCheck(const Outcome& expected,
                                                 const std::function<std::vector<float>()>& decode) {
    // This branch returns nothing whether the decode failed as expected or wrongly succeeded,
    // since neither leaves samples worth comparing.
    if (const auto* fails = std::get_if<Fails>(&expected)) {
        try {
            const std::vector<float> samples = decode();
            ADD_FAILURE() << "decoded " << samples.size() << " samples instead of failing with "
                          << fails->code.toStdString();
        } catch (const Error& error) {
            // Compares the code rather than the type, so one table can hold errors of different
            // classes.
            EXPECT_EQ(error.code(), fails->code) << error.what();
        }
        return std::nullopt;
    }
    const auto& decoded = std::get<Decoded>(expected);
    try {
        std::vector<float> samples = decode();
        // The floating-point divisor keeps fractions of a second; an integer one would drop them.
        EXPECT_NEAR(samples.size() / 16'000.0, decoded.seconds, decoded.secondsTolerance);
        for (const Tone& tone : decoded.tones)
            EXPECT_NEAR(toneAmplitude(samples, tone.frequency), tone.amplitude, 0.01) << tone.frequency << " Hz";
        return samples;
    } catch (const Error& error) {
        // Reported without rethrowing, so the remaining files of the table still run.
        ADD_FAILURE() << "failed with " << error.code().toStdString() << ": " << error.what();
        return std::nullopt;
    }
}

// Two sox channels: 300 Hz and 400 Hz at half scale each; six: 300 to 800 Hz.
const std::vector<Tone> kChannel0Alone{{300, 0.5}, {400, 0}, {500, 0}};
// Averaging two channels halves each tone: 0.5 × 0.5 = 0.25. The set for channel 0 alone keeps 300
// Hz at 0.5 and wants the tones of the other channels at 0.
const std::vector<Tone> kTwoChannelsEvenly{{300, 0.25}, {400, 0.25}};

} // namespace

// Every file the readers should know, and those they must refuse, against
// ffmpeg's own decode of the same file and the tones that were put in.
TEST(AudioFileDecoder, decodesGeneratedFilesLikeFfmpegOrFailsWithTheirCode) {
    // One sample at 16 kHz, the room left for rounding when the rate is converted. Files already
    // at 16 kHz get a tolerance of 0 and must give exactly 32,000 samples.
    const double exact = 1.0 / 16'000;
    // 0.03 s is 480 samples, room for the padding that lossy codecs add at the ends.
    const double lossy = 0.03;
    // Rows with no tones rely on the comparison with ffmpeg alone. The length of speech.wav is
    // deliberately left open, as 0 ± 100 s takes in any short recording. The truncated MP3 has no
    // reference, so only its length is checked.
    const Case cases[] = {
        {"sine-8k-mono.wav", Decoded{2.0, exact, kMono, kChannel0Alone}, Decoded{2.0, exact, kMono, kChannel0Alone}},
        {"sine-16k-mono.wav", Decoded{2.0, 0, kMono, kChannel0Alone}, Decoded{2.0, 0, kMono, kChannel0Alone}},
        {"sine-16k-stereo.wav", Decoded{2.0, 0, kStereoAverage, kTwoChannelsEvenly},
         Decoded{2.0, 0, kStereoAverage, kTwoChannelsEvenly}},
        {"sine-44k-mono.wav", Decoded{2.0, exact, kMono, kChannel0Alone}, Decoded{2.0, exact, kMono, kChannel0Alone}},
        {"sine-44k-stereo.wav", Decoded{2.0, exact, kStereoAverage, kTwoChannelsEvenly},
         Decoded{2.0, exact, kStereoAverage, kTwoChannelsEvenly}},
        {"sine-48k-stereo.wav", Decoded{2.0, exact, kStereoAverage, kTwoChannelsEvenly},
         Decoded{2.0, exact, kStereoAverage, kTwoChannelsEvenly}},
        // The audio-file reader keeps the first of many channels; the asset
        // reader mixes them all as ffmpeg does.
        {"sine-48k-6ch.wav", Decoded{2.0, exact, kFirstChannel, kChannel0Alone}, Decoded{2.0, exact, kMono, {}}},
        {"sine-44k-stereo.flac", Decoded{2.0, exact, kStereoAverage, kTwoChannelsEvenly},
         Decoded{2.0, exact, kStereoAverage, kTwoChannelsEvenly}},
        {"sine-48k-stereo.mp3", Decoded{2.0, lossy, kStereoAverage, {}}, Decoded{2.0, lossy, kStereoAverage, {}}},
        {"sine-48k-mono.ogg", Decoded{2.0, lossy, kMono, {}}, Decoded{2.0, lossy, kMono, {}}},
        {"sine-44k-stereo.m4a", Decoded{2.0, lossy, kStereoAverage, {}}, Decoded{2.0, lossy, kStereoAverage, {}}},
        {"speech.wav", Decoded{0, 100, kMono, {}}, Decoded{0, 100, kMono, {}}},
        // Video goes to the asset reader.
        {"sine-48k-stereo.mp4", Fails{u"media_video_stream"_s}, Decoded{2.0, lossy, kStereoAverage, {}}},
        {"sine-44k-mono.mov", Fails{u"media_video_stream"_s}, Decoded{2.0, lossy, kMono, {}}},
        {"video-only.mp4", Fails{u"media_video_stream"_s}, Fails{u"AudioDecodeError#10"_s}},
        {"video-only.mov", Fails{u"media_video_stream"_s}, Fails{u"AudioDecodeError#10"_s}},
        {"zero-frames.wav", Fails{u"AudioDecodeError#6"_s}, Fails{u"invalid_duration"_s}},
        {"rate-zero.wav", Fails{u"media_open"_s}, Fails{u"media_open"_s}},
        // A header that promises more than the file holds: the demuxer
        // measures what is there.
        {"data-size-past-content.wav", Decoded{4.0, exact, kMono, {}}, Decoded{4.0, exact, kMono, {}}},
        // A file cut short ends where its data does: what it holds decodes.
        // With no index to say so, the asset reader sees that 6 of the 10
        // declared seconds of the FLAC file are missing; the M4A's index at
        // the front tells both readers that the file holds 3.9 s of 10.
        {"truncated.flac", Decoded{3.84, 0.05, kMono, {}}, Fails{u"incomplete_decode"_s}},
        {"truncated.m4a", Decoded{3.88, 0.05, kStereoAverage, {}}, Decoded{3.88, 0.05, kStereoAverage, {}}},
        {"cut-at-packet.m4a", Decoded{3.9, 0.05, kStereoAverage, {}}, Decoded{3.9, 0.05, kStereoAverage, {}}},
        // Half of a 2 s file is within the 2 s tolerance.
        {"truncated.mp3", Decoded{1.0, 0.1, {}, {}}, Decoded{1.0, 0.1, {}, {}}},
    };
    AudioFixtures& fixtures = AudioFixtures::shared();
    // The sources of the cut files too, so that every tool runs in one wave.
    QStringList names{u"sine-16k-mono-10s.flac"_s, u"sine-48k-stereo-10s.m4a"_s};
    for (const Case& c : cases)
        names.append(QString::fromLatin1(c.file));
    // Made before the loop, so the decodes below find their files ready and the tools need not run
    // once per file.
    fixtures.make(names);

    // Samples wait here until the references exist. The reference is kept as an index, not an
    // iterator, because the list still grows and may move its elements.
    struct Comparison {
        std::string trace;
        std::vector<float> samples;
        size_t reference;
    };
    std::vector<Comparison> comparisons;
    std::vector<std::pair<QString, QStringList>> references;
    AudioFileDecoder decoder(FfmpegMediaDecoder::shared(), LinuxFileOps::shared());
    for (const Case& c : cases) {
        const QString file = fixtures.path(QString::fromLatin1(c.file));
        // Pointers to the outcomes let the loop below tell the readers apart by address, so no
        // extra flag is needed.
        const std::pair<const char*, const Outcome*> readers[] = {{"audio-file reader", &c.audioFile},
                                                                  {"asset reader", &c.asset}};
        for (const auto& [reader, expected] : readers) {
            // Kept with the samples as well, since the scoped trace is gone by the time they are
            // compared.
            const std::string trace = std::string(c.file) + ", " + reader;
            SCOPED_TRACE(trace);
            const bool assetReader = expected == &c.asset;
            // The asset reader returns a task, which has to be run to its end; the audio-file
            // reader returns its samples directly.
            std::optional<std::vector<float>> samples = decodeAndCheck(*expected, [&] {
                return assetReader ? runTask(decoder.decodeAudioFileWithAssetReader(file)) : decoder.decodeAudioFile(file);
            });
            const auto* decoded = std::get_if<Decoded>(expected);
            // Skips decodes that failed, expected or not, and those for which the table names no
            // reference.
            if (samples && decoded && !decoded->reference.isEmpty()) {
                const std::pair<QString, QStringList> reference(file, decoded->reference);
                // Both readers often share a reference, and then ffmpeg decodes the file once. The
                // six-channel file needs two entries, because its readers mix differently and so
                // have different arguments.
                auto found = std::find(references.begin(), references.end(), reference);
                // insert() returns a valid iterator even when the list has moved its elements, so
                // the index taken from it below is right.
                if (found == references.end())
                    found = references.insert(references.end(), reference);
                comparisons.push_back({trace, std::move(*samples), static_cast<size_t>(found - references.begin())});
            }
        }
    }
    // The results must come back in the order of the requests, as the stored indexes are used on
    // them.
    const std::vector<std::vector<float>> expected = fixtures.ffmpegReferences(references);
    for (size_t i = 0; i < comparisons.size(); ++i) {
        SCOPED_TRACE(comparisons[i].trace);
        expectMatchesReference(comparisons[i].samples, expected[comparisons[i].reference]);
    }
}

TEST(AudioFileDecoder, copies16kMonoSamplesUnchanged) {
    TempDir dir;
    const QString path = dir.file(u"exact.wav"_s);
    WavWriter writer;
    writer.write(path, 5'000);
    // A second, fresh writer gives the same samples in memory, so the expected values do not come
    // from the code under test.
    const QByteArray bytes = WavWriter{}.bytes(5'000);
    AudioFileDecoder decoder(FfmpegMediaDecoder::shared(), LinuxFileOps::shared());

    const std::vector<float> samples = decoder.decodeAudioFile(path);

    // Stops on a wrong length, as the loop would otherwise read past the end of the bytes.
    ASSERT_EQ(samples.size(), 5'000u);
    for (size_t i = 0; i < samples.size(); ++i) {
        // The samples follow a 44-byte header as 16-bit little-endian values, so sample 3 starts
        // at byte 44 + 6 = 50.
        const auto value = qFromLittleEndian<qint16>(bytes.constData() + 44 + 2 * i);
        // Dividing a 16-bit value by a power of two is exact in a float: 16,384 gives 0.5 and
        // -32,768 gives -1.0. That is why equality is asked for and not nearness.
        ASSERT_EQ(samples[i], value / 32768.0f) << "sample " << i;
    }
}

TEST(AudioFileDecoder, passesOnTheFailureToReadAMissingFile) {
    AudioFileDecoder decoder(FfmpegMediaDecoder::shared(), LinuxFileOps::shared());
    try {
        decoder.decodeAudioFile(u"/nonexistent/missing.wav"_s);
        FAIL() << "decoded a missing file";
    } catch (const PosixError& error) {
        EXPECT_EQ(error.errorNumber(), ENOENT);
    }
}

// An unreadable file of a format the audio-file reader may not know names
// the format; others keep the reader's own error.
TEST(AudioFileDecoder, namesTheFormatOnlyForExtensionsItMayNotRead) {
    TempDir dir;
    FakeMediaDecoder media;
    // The fake fails to open any file in the same way, so only the extension can make the
    // difference between the rows.
    media.audioFile.openError = MediaError(MediaError::Kind::open, u"Invalid data found when processing input"_s);
    AudioFileDecoder decoder(media, LinuxFileOps::shared());
    struct Case {
        const char* name;
        QString code;
    };
    // The upper-case FLAC row shows that case does not matter. An MP3 is a format the reader
    // knows, and a name without an extension has no format to name, so both keep the code
    // media_open.
    const Case cases[] = {{"a.ogg", u"AudioDecodeError#5"_s},  {"b.FLAC", u"AudioDecodeError#5"_s},
                          {"c.opus", u"AudioDecodeError#5"_s}, {"d.wma", u"AudioDecodeError#5"_s},
                          {"e.webm", u"AudioDecodeError#5"_s}, {"f.mp3", u"media_open"_s},
                          {"g", u"media_open"_s}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.file(QString::fromLatin1(c.name));
        // Creates an empty file. It has to exist, or the decoder would report it as missing before
        // it got to the scripted open error.
        QFile(path).open(QIODevice::WriteOnly);
        try {
            decoder.decodeAudioFile(path);
            ADD_FAILURE() << "decoded";
        } catch (const Error& error) {
            EXPECT_EQ(error.code(), c.code);
            if (c.code == u"AudioDecodeError#5"_s) {
                // The message names the extension in capitals, so a.ogg is reported as OGG.
                const QString extension = QFileInfo(path).suffix().toUpper();
                EXPECT_EQ(error.userText(),
                          u"The format '%1' may not be supported. Supported formats include: MP3, WAV, M4A, AAC, "
                          "AIFF. For video files, try MP4 or MOV."_s.arg(extension));
                EXPECT_EQ(static_cast<const AudioDecodeError&>(error).recoverySuggestion(),
                          u"Please convert the file to a supported format (MP3, WAV, M4A, AAC) and try again."_s);
            }
        }
    }
}

namespace {

// Each test gets its own fake and decoder. The fake supplies format, samples and errors, so the
// file itself stays empty. The fake is declared before the decoder that refers to it.
struct ScriptedDecode : ::testing::Test {
    TempDir dir;
    QString path = dir.file(u"source.m4a"_s);
    FakeMediaDecoder media;
    AudioFileDecoder decoder{media, LinuxFileOps::shared()};

    // The path must exist, because the decoder passes on the system's error for a missing file.
    void SetUp() override { QFile(path).open(QIODevice::WriteOnly); }
};

} // namespace

// The limit is 6 hours inclusive, measured on the declared length.
TEST_F(ScriptedDecode, acceptsSixHoursAndRefusesOneSecondMore) {
    // Rate, channels and frames: 21,600 s × 16,000 frames per second is exactly six hours.
    media.audioFile.format = {16'000, 1, 21'600LL * 16'000};
    // Only 100 samples come back for six declared hours, and the audio-file reader accepts them:
    // unlike the asset reader it does not compare what it got with the declared length.
    media.audioFile.outputSamples = 100;
    EXPECT_EQ(decoder.decodeAudioFile(path).size(), 100u);

    media.audioFile.format = {16'000, 1, 21'601LL * 16'000};
    try {
        decoder.decodeAudioFile(path);
        FAIL() << "decoded more than 6 hours";
    } catch (const AudioDecodeError& error) {
        EXPECT_EQ(error.number(), AudioDecodeError::Code::tooLong);
        EXPECT_EQ(error.userText(), u"Audio file is too long to process"_s);
        // 21,601 s is 6.0003 hours, which is rounded to 6.0 in the text even though it is over the
        // limit.
        EXPECT_EQ(error.recoverySuggestion(), u"This file is 6.0 hours long. The maximum supported duration is 6 "
                                              "hours. Please split the file into shorter segments."_s);
    }

    // Past the limit, a short decode of a 6-hour asset fails only its
    // completeness check.
    media.asset.containerDuration = 21'600.0;
    media.asset.outputSamples = 100;
    EXPECT_THROW(runTask(decoder.decodeAudioFileWithAssetReader(path)), NormalizedAudioSourceError);
    // The asset still yields only 100 samples, so getting the length error and not the one about
    // an incomplete decode shows that the limit is checked first.
    media.asset.containerDuration = 21'601.0;
    try {
        runTask(decoder.decodeAudioFileWithAssetReader(path));
        FAIL() << "decoded more than 6 hours";
    } catch (const AudioDecodeError& error) {
        EXPECT_EQ(error.number(), AudioDecodeError::Code::tooLong);
        // The asset reader reports the same error number but offers no advice with it.
        EXPECT_TRUE(error.recoverySuggestion().isEmpty());
    }
}

// Leaving a failed chunk out would shift every later timestamp and still
// look like success; the decode fails instead, with the converter's error.
TEST_F(ScriptedDecode, failsWhenTheConverterFailsMidway) {
    // One minute at 48 kHz is 2,880,000 frames. In steps of 480,000 that makes six reads, so a
    // failure at read 2 has good chunks before it and missing ones after it.
    media.audioFile.format = {48'000, 2, 60 * 48'000};
    media.audioFile.outputSamples = 60 * 16'000;
    media.audioFile.failAtRead = 2;
    EXPECT_THROW(decoder.decodeAudioFile(path), MediaError);

    // Clears the read failure so that the next decode gets to the final flush, the second place
    // where a converter can fail.
    media.audioFile.failAtRead.reset();
    media.audioFile.flushError = MediaError(MediaError::Kind::convert, u"flush"_s);
    EXPECT_THROW(decoder.decodeAudioFile(path), MediaError);

    media.audioFile.flushError.reset();
    // A rate converter may hold samples back until it is flushed. They belong to the result:
    // 960,000 samples from the reads plus 7 give 960,007.
    media.audioFile.flushSamples = 7;
    EXPECT_EQ(decoder.decodeAudioFile(path).size(), 60u * 16'000 + 7);
}

TEST_F(ScriptedDecode, describesAConverterThatCannotBeMade) {
    // The rate and the channel count both differ from 16 kHz mono, so this file cannot do without
    // a converter.
    media.audioFile.format = {44'100, 2, 44'100};
    media.audioFile.configureError = MediaError(MediaError::Kind::converter, u"Invalid argument"_s);
    try {
        decoder.decodeAudioFile(path);
        FAIL() << "decoded without a converter";
    } catch (const AudioDecodeError& error) {
        EXPECT_EQ(error.number(), AudioDecodeError::Code::converterUnavailable);
        // The text gives source and target format and ends with the converter's own reason.
        EXPECT_EQ(error.userText(),
                  u"Failed to create audio converter from 44100.0Hz/2ch to 16000.0Hz/1ch. Invalid argument"_s);
        EXPECT_EQ(error.recoverySuggestion(),
                  u"The audio format may not be compatible. Try converting to MP3 or WAV format."_s);
    }
    media.asset.format = {44'100, 2, 44'100};
    // The same cause gets a different error number from the asset reader.
    media.asset.configureError = media.audioFile.configureError;
    try {
        runTask(decoder.decodeAudioFileWithAssetReader(path));
        FAIL() << "decoded without a converter";
    } catch (const AudioDecodeError& error) {
        EXPECT_EQ(error.number(), AudioDecodeError::Code::cannotAddTrackOutput);
    }
}

// 16 kHz mono needs no converter; two channels are mixed evenly; more keep
// channel 0 in the audio-file reader and are all mixed in the asset reader.
TEST_F(ScriptedDecode, choosesTheChannelRuleByChannelCount) {
    // No mix means that no converter is set up at all, which is only right when rate and channel
    // count both match already.
    struct Case {
        MediaAudioFormat format;
        std::optional<MonoMix> audioFile;
        std::optional<MonoMix> asset;
    };
    // Stereo at 16 kHz shows that the right rate alone is not enough. Averaging a single channel
    // leaves it as it is, so 8 kHz mono uses that rule too. The three-channel row sets the border:
    // the special rules begin right above two channels.
    const Case cases[] = {
        {{16'000, 1, 1'000}, std::nullopt, std::nullopt},
        {{16'000, 2, 1'000}, MonoMix::average, MonoMix::average},
        {{8'000, 1, 1'000}, MonoMix::average, MonoMix::average},
        {{44'100, 2, 1'000}, MonoMix::average, MonoMix::average},
        {{48'000, 6, 1'000}, MonoMix::firstChannel, MonoMix::standardDownmix},
        {{48'000, 3, 1'000}, MonoMix::firstChannel, MonoMix::standardDownmix},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format.channels);
        // A new fake for each row, so its record holds the mixes of these two decodes only.
        FakeMediaDecoder fresh;
        fresh.audioFile.format = c.format;
        fresh.asset.format = c.format;
        // The asset reader checks its result for completeness, so it needs a second's worth of
        // samples to get through.
        fresh.asset.outputSamples = 16'000;
        AudioFileDecoder scripted(fresh, LinuxFileOps::shared());
        scripted.decodeAudioFile(path);
        runTask(scripted.decodeAudioFileWithAssetReader(path));
        // Listed in the order of the two calls above. For 16 kHz mono the list stays empty, which
        // also proves that no converter was configured.
        std::vector<MonoMix> expected;
        if (c.audioFile)
            expected.push_back(*c.audioFile);
        if (c.asset)
            expected.push_back(*c.asset);
        EXPECT_EQ(fresh.record().configuredMixes, expected);
    }
}

// Steps of at most 480,000 source frames keep the buffers small.
TEST_F(ScriptedDecode, readsInBoundedSteps) {
    // 120 s at 48 kHz is 5,760,000 frames, or twelve full steps of 480,000, each holding ten
    // seconds.
    media.audioFile.format = {48'000, 2, 120 * 48'000};
    media.audioFile.outputSamples = 120 * 16'000;
    decoder.decodeAudioFile(path);
    const std::vector<qint64> steps = media.record().readSteps;
    // Without this, a decode that recorded no reads would pass the loop below unnoticed.
    ASSERT_FALSE(steps.empty());
    for (qint64 step : steps)
        EXPECT_EQ(step, 480'000);
}

TEST_F(ScriptedDecode, assetReaderChecksThatItGotEverything) {
    // A row without a text must decode; one with a text must fail with exactly that message.
    struct Case {
        double expected;
        double decoded;
        std::optional<QString> text;
    };
    // Both lengths may fall short by 2 s, limit included: 98.0 of 100 and 8.0 of 10 still pass,
    // while 97.9 and 7.99 fail.
    const Case cases[] = {
        {100.0, 98.2, std::nullopt},
        {100.0, 98.0, std::nullopt},
        {100.0, 97.9, u"Audio decoder stopped early (expected 100.00s, decoded 97.90s)"_s},
        {10.0, 8.0, std::nullopt},
        {10.0, 7.99, u"Audio decoder stopped early (expected 10.00s, decoded 7.99s)"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.decoded);
        media.asset.containerDuration = c.expected;
        // Rounded, not cut off: a product such as 97.9 × 16,000 may land just below 1,566,400, and
        // truncating it would lose a sample.
        media.asset.outputSamples = std::llround(c.decoded * 16'000);
        if (!c.text) {
            // An accepted decode is returned at the length it really has; it is not padded to the
            // declared one.
            EXPECT_EQ(runTask(decoder.decodeAudioFileWithAssetReader(path)).size(),
                      static_cast<size_t>(media.asset.outputSamples));
            continue;
        }
        try {
            runTask(decoder.decodeAudioFileWithAssetReader(path));
            ADD_FAILURE() << "accepted an incomplete decode";
        } catch (const NormalizedAudioSourceError& error) {
            EXPECT_EQ(error.kind(), NormalizedAudioSourceError::Kind::incompleteDecode);
            EXPECT_EQ(error.userText(), *c.text);
        }
    }
}

TEST_F(ScriptedDecode, assetReaderRefusesDurationsThatAreNotPositive) {
    // NaN would pass a plain test for zero or less, since comparisons with it are false. Infinity
    // is positive but no usable length, and it must be refused as invalid, not as too long, so
    // this check comes before the six-hour limit.
    for (double seconds : {0.0, -1.0, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
        SCOPED_TRACE(seconds);
        media.asset.containerDuration = seconds;
        try {
            runTask(decoder.decodeAudioFileWithAssetReader(path));
            ADD_FAILURE() << "decoded";
        } catch (const NormalizedAudioSourceError& error) {
            EXPECT_EQ(error.kind(), NormalizedAudioSourceError::Kind::invalidDuration);
            EXPECT_EQ(error.userText(), u"Audio file has no valid duration"_s);
        }
    }
}

TEST_F(ScriptedDecode, assetReaderReportsAReaderThatStopsWithItsReason) {
    media.asset.containerDuration = 10;
    // 160,000 samples are the full ten declared seconds, so the length gives no cause for
    // complaint and only the scripted read error can end the decode.
    media.asset.outputSamples = 160'000;
    // Reads are counted from 0, so the very first one fails.
    media.asset.failAtRead = 0;
    media.asset.readError = MediaError(MediaError::Kind::read, u"I/O error"_s);
    try {
        runTask(decoder.decodeAudioFileWithAssetReader(path));
        FAIL() << "decoded";
    } catch (const AudioDecodeError& error) {
        EXPECT_EQ(error.number(), AudioDecodeError::Code::readingStoppedEarly);
        // The reader's own reason is carried into the text, where the user can see it.
        EXPECT_EQ(error.userText(), u"Asset reader stopped before completion: I/O error"_s);
    }
}

TEST(AudioFileDecoderTolerance, allowsHalfAPercentBetweenTwoAndFiveSeconds) {
    struct Case {
        double expected;
        double tolerance;
        double lowestComplete;
    };
    // Half a percent of 600 s is 3 s and is used as it is. For 10 s and 100 s it would be 0.05 s
    // and 0.5 s, which are raised to 2 s; for 3,600 s and 86,400 s it would be 18 s and 432 s,
    // which are cut to 5 s.
    const Case cases[] = {{10, 2, 8}, {100, 2, 98}, {600, 3, 597}, {3'600, 5, 3'595}, {86'400, 5, 86'395}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_DOUBLE_EQ(audiodecode::decodeCompletenessTolerance(c.expected), c.tolerance);
        // The limit itself still counts as complete: 597 s of 600 pass, 596.99 s do not.
        EXPECT_TRUE(audiodecode::isDecodeComplete(c.expected, c.lowestComplete));
        EXPECT_FALSE(audiodecode::isDecodeComplete(c.expected, c.lowestComplete - 0.01));
    }
}

TEST(AudioFileDecoderProbe, measuresWhatEitherReaderCanOpen) {
    AudioFileDecoder decoder(FfmpegMediaDecoder::shared(), LinuxFileOps::shared());
    AudioFixtures& fixtures = AudioFixtures::shared();
    // A probe answers a missing file with no value, where decoding the same path throws.
    EXPECT_EQ(runTask(decoder.probeAudioDuration(u"/nonexistent/missing.wav"_s)), std::nullopt);
    const std::optional<double> wav = runTask(decoder.probeAudioDuration(fixtures.path(u"sine-44k-stereo.wav"_s)));
    ASSERT_TRUE(wav);
    // The length follows from a frame count, hence the tight tolerance; the container's duration
    // used for the video below may be a little off.
    EXPECT_NEAR(*wav, 2.0, 1e-6);
    // The audio-file reader refuses video; the asset's duration answers.
    const std::optional<double> video = runTask(decoder.probeAudioDuration(fixtures.path(u"sine-48k-stereo.mp4"_s)));
    ASSERT_TRUE(video);
    EXPECT_NEAR(*video, 2.0, 0.1);
    // With no frames neither reader has a usable length, so the answer is no value and not 0.
    EXPECT_EQ(runTask(decoder.probeAudioDuration(fixtures.path(u"zero-frames.wav"_s))), std::nullopt);
}
