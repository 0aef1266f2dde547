/*
 * Mixes short synthetic tracks and checks the result by listening for tone bursts at known times.
 * The fixtures are encoded once for the suite and copied into a temporary folder per test or case;
 * after the mix, the combined file is decoded and the burst starts of a channel are compared with
 * the expected ones. The system burst lies on the left channel only and the microphone is mono, so
 * the right channel of a stereo mix shows the microphone alone. Other tests inject file errors or
 * a decoder that refuses a file, then check which files remain and what was logged.
 */
#include "meeting/capture/MeetingTrackMixer.h"

#include "core/LinuxFileOps.h"
#include "fakes/core/FaultInjectingFileOps.h"
#include "platform/media/FfmpegAudioFileWriters.h"
#include "platform/media/FfmpegMediaDecoder.h"
#include "support/LogCapture.h"
#include "support/RunTask.h"
#include "support/TempDir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <memory>
#include <numbers>
#include <optional>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace meeting_track_mixer_test {

// The two rates differ, so a correct mix has to resample the microphone: a sample copied without
// conversion would land at a third of its time. The lengths differ too, so the track that ends
// last can be told from the duration.
constexpr int kSystemRate = 48'000;
constexpr int kMicrophoneRate = 16'000;
constexpr double kSystemSeconds = 6.0;
constexpr double kMicrophoneSeconds = 10.0;
// Where the tone bursts lie in each fixture, in seconds of its own track.
constexpr double kSystemBurst = 0.2;
// The WAV and M4A microphone tracks have their bursts at different times, so the onsets in the mix
// reveal which file was used.
constexpr double kWavBursts[] = {1.0, 3.0};
constexpr double kM4aBurst = 2.0;
// The system burst runs from 0.2 to 0.6 s and so ends before any microphone burst expected in
// these tests begins.
constexpr double kBurstSeconds = 0.4;
constexpr double kAmplitude = 0.3;

struct Burst {
    double start;
    double frequency;
};

// `channels` channels at `rate`, the bursts on `channel` only.
void writeTrack(const QString& path, AudioFileFormat format, int rate, int channels, int channel, double seconds,
                const std::vector<Burst>& bursts) {
    // Samples are interleaved: 6 s at 48000 Hz gives 288000 frames and, with two channels, 576000
    // floats. Everything outside the bursts stays zero.
    const auto frames = static_cast<qint64>(seconds * rate);
    std::vector<float> samples(static_cast<size_t>(frames * channels), 0.0f);
    for (const Burst& burst : bursts) {
        // A start of 0.2 s at 48000 Hz gives frames 9600 up to but not including 28800. The loop
        // also stops at the last frame, so a burst that reaches past the track's end is cut and
        // does not write outside the buffer.
        const auto from = static_cast<qint64>(burst.start * rate);
        const auto to = static_cast<qint64>((burst.start + kBurstSeconds) * rate);
        for (qint64 i = from; i < to && i < frames; ++i)
            samples[static_cast<size_t>(i * channels + channel)] =
                float(kAmplitude * std::sin(2 * std::numbers::pi * burst.frequency * double(i) / rate));
    }
    FfmpegAudioFileWriters writers(LinuxFileOps::shared());
    const std::unique_ptr<AudioFileWriter> writer =
        writers.create(path, AudioFileSpec {format, rate, channels, 64'000 * channels});
    writer->write(samples);
    // The file has to be finished before anything opens it: an M4A cannot be read without its
    // index.
    writer->finish();
}

struct Decoded {
    int rate = 0;
    int channels = 0;
    std::vector<std::vector<float>> channel;
    // An object without channels returns 0 before the division, so the default rate of 0 is never
    // used as a divisor.
    double seconds() const { return channel.empty() ? 0 : double(channel[0].size()) / rate; }
};

// The output is configured with the file's own rate and channel count, before reading starts, so
// the tests see the format that was really written and not a converted one.
Decoded decode(const QString& path) {
    const std::unique_ptr<MediaAudioReader> reader = FfmpegMediaDecoder::shared().openAsset(path);
    Decoded decoded;
    decoded.rate = static_cast<int>(reader->format().sampleRate);
    decoded.channels = reader->format().channels;
    reader->configureInterleavedOutput(decoded.rate, decoded.channels);
    decoded.channel.resize(static_cast<size_t>(decoded.channels));
    // The remainder picks the channel from the position within the block, which holds only because
    // a block begins at the start of a frame.
    reader->readToEnd(4096, [&](std::span<const float> samples) {
        for (size_t i = 0; i < samples.size(); ++i)
            decoded.channel[i % static_cast<size_t>(decoded.channels)].push_back(samples[i]);
    });
    return decoded;
}

// Starts of the loud stretches, judged in 10 ms windows.
std::vector<double> onsets(const std::vector<float>& samples, int rate) {
    // 480 samples at 48000 Hz, 160 at 16000 Hz. A last stretch shorter than a window is not
    // examined.
    const auto window = static_cast<size_t>(rate / 100);
    std::vector<double> found;
    // Far enough below zero that a burst in the very first window counts as new.
    double lastLoudEnd = -1;
    for (size_t at = 0; at + window <= samples.size(); at += window) {
        double sum = 0;
        for (size_t i = at; i < at + window; ++i)
            sum += double(samples[i]) * samples[i];
        // Compares the root mean square of the window. A tone of amplitude 0.3 gives about 0.21,
        // well above the limit, while silence and faint coding noise stay below it.
        if (std::sqrt(sum / double(window)) < 0.05)
            continue;
        // A window opens a new stretch only after more than 50 ms without a loud one. For a burst
        // at 1.0 s the first window is recorded and sets lastLoudEnd to 1.01; the next begins at
        // 1.01, a gap of about 0, and is joined to it. Short dips therefore do not split a burst.
        const double start = double(at) / rate;
        if (start - lastLoudEnd > 0.05)
            found.push_back(start);
        lastLoudEnd = start + 0.01;
    }
    return found;
}

// The size check returns before the loop can read past the shorter list, but it leaves only this
// function; the calling test carries on. The tolerance of 0.03 s is three windows of onsets.
void expectOnsets(const std::vector<double>& actual, const std::vector<double>& expected) {
    ASSERT_EQ(actual.size(), expected.size()) << ::testing::PrintToString(actual);
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_NEAR(actual[i], expected[i], 0.03) << "burst " << i;
}

// Refuses to find audio in the files whose name is given, as a container
// without an audio stream does; reads every other file with FFmpeg.
class NoAudioIn final : public MediaDecoder {
public:
    // Only the file name is compared, so the same object works in whatever temporary folder the
    // test uses.
    explicit NoAudioIn(QString fileName) : m_fileName(std::move(fileName)) {}
    // Goes through openAsset so that the refusal holds whichever of the two methods the mixer
    // calls.
    std::unique_ptr<MediaAudioReader> openAudioFile(const QString& path) override { return openAsset(path); }
    std::unique_ptr<MediaAudioReader> openAsset(const QString& path) override {
        if (QFileInfo(path).fileName() == m_fileName)
            throw MediaError(MediaError::Kind::noAudioStream, u"the container holds no audio stream"_s);
        return FfmpegMediaDecoder::shared().openAsset(path);
    }

private:
    QString m_fileName;
};

class MeetingTrackMixerTest : public ::testing::Test {
protected:
    // Tests copy these files and never mix inside this folder, so no test can change the input of
    // another.
    static void SetUpTestSuite() {
        s_fixtures = new TempDir;
        // Two channels with the burst on channel 0, the left one; the right channel is silent.
        writeTrack(s_fixtures->file(u"system.m4a"_s), AudioFileFormat::m4aAac, kSystemRate, 2, 0, kSystemSeconds,
                   {{kSystemBurst, 440}});
        writeTrack(s_fixtures->file(u"mic.wav"_s), AudioFileFormat::wavFloat32, kMicrophoneRate, 1, 0,
                   kMicrophoneSeconds, {{kWavBursts[0], 1000}, {kWavBursts[1], 1000}});
        writeTrack(s_fixtures->file(u"mic.m4a"_s), AudioFileFormat::m4aAac, kMicrophoneRate, 1, 0,
                   kMicrophoneSeconds, {{kM4aBurst, 1000}});
        // The crash-safe copy of the system track, mono 16-bit.
        writeTrack(s_fixtures->file(u"system-recovery.wav"_s), AudioFileFormat::wavPcm16, kSystemRate, 1, 0,
                   kSystemSeconds, {{kSystemBurst, 440}});
    }
    static void TearDownTestSuite() {
        delete s_fixtures;
        s_fixtures = nullptr;
    }

    // QFile::copy does not overwrite, so placing the same name twice in one folder fails. The
    // assertion leaves only this helper, not the test.
    void place(const QString& name) { ASSERT_TRUE(QFile::copy(s_fixtures->file(name), folder->file(name))); }
    void placeBytes(const QString& name, const QByteArray& bytes) {
        // The file is closed when this object goes out of scope, so the bytes are on disk before
        // the mixer looks.
        QFile file(folder->file(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    QString combined() const { return folder->file(u"combined.m4a"_s); }
    QString partial() const { return folder->file(u"combined.partial.m4a"_s); }
    // Counts success and failure lines alike, so 0 means that the mixer stayed silent and 1 that
    // it reported exactly once.
    int mixerLines() const { return log.countStartingWith(u"[MeetingAudioMixer]"_s); }

    // The same file operations go to the writers and to the mixer, so an injected fault can strike
    // while encoding as well as at the later sync or rename. The tests inspect the folder straight
    // afterwards and rely on the mix being over when this returns.
    void mixWith(MediaDecoder& media, FileOps& files, double offset) {
        FfmpegAudioFileWriters writers(files);
        MeetingTrackMixer mixer(media, writers, files);
        runTask(mixer.mixTracks(folder->path(), offset));
    }
    void mix(double offset) { mixWith(FfmpegMediaDecoder::shared(), LinuxFileOps::shared(), offset); }

    // Each case of a table starts in an empty folder with no lines seen.
    void freshFolder() {
        // Replacing the pointer deletes the previous folder. The log must be cleared too, because
        // the tests compare total line counts.
        folder = std::make_unique<TempDir>();
        log.clear();
    }

    static TempDir* s_fixtures;
    std::unique_ptr<TempDir> folder = std::make_unique<TempDir>();
    LogCapture log;
};

TempDir* MeetingTrackMixerTest::s_fixtures = nullptr;

// The microphone lands at its offset on both channels, over the system
// track's left-only burst, and the file runs to the later end of the two.
TEST_F(MeetingTrackMixerTest, laysTheMicrophoneAtItsOffsetOnBothChannels) {
    // Burst times and length are those expected in the mixed file, not in the microphone's own
    // track.
    struct Case {
        double offset;
        std::vector<double> microphoneBursts;
        double seconds;
        QString line;
    };
    // A burst moves by the offset, and the length is the later of 6 s and 10 s plus the offset.
    // With 1.25 the bursts at 1 and 3 s go to 2.25 and 4.25 s and the file lasts 11.25 s. With -12
    // the microphone would end at -2 s, so only the system track's 6 s remain.
    const Case cases[] = {
        {0, {1.0, 3.0}, 10.0, u"[MeetingAudioMixer] ✅ Mixed to combined.m4a (mic offset 0.000 s)"_s},
        {1.25, {2.25, 4.25}, 11.25, u"[MeetingAudioMixer] ✅ Mixed to combined.m4a (mic offset 1.250 s)"_s},
        // The first 2 s are cut: the burst at 1 s goes, the one at 3 s starts at 1 s.
        {-2, {1.0}, 8.0, u"[MeetingAudioMixer] ✅ Mixed to combined.m4a (mic offset -2.000 s)"_s},
        // The whole microphone track lies before the system track's start.
        {-12, {}, kSystemSeconds, u"[MeetingAudioMixer] ✅ Mixed to combined.m4a (mic offset -12.000 s)"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.offset);
        freshFolder();
        place(u"system.m4a"_s);
        place(u"mic.wav"_s);

        mix(c.offset);

        ASSERT_TRUE(QFileInfo::exists(combined()));
        EXPECT_FALSE(QFileInfo::exists(partial()));
        // Compares the whole log, so any further line would fail as well.
        EXPECT_EQ(log.lines(), QStringList {c.line});
        const Decoded mixed = decode(combined());
        ASSERT_EQ(mixed.rate, kSystemRate);
        // Has to stop the test on failure, because channel 1 is indexed below.
        ASSERT_EQ(mixed.channels, 2);
        EXPECT_NEAR(mixed.seconds(), c.seconds, 0.05);
        // The list stays in time order because the system burst at 0.2 s comes before every
        // microphone burst in the table.
        std::vector<double> left {kSystemBurst};
        left.insert(left.end(), c.microphoneBursts.begin(), c.microphoneBursts.end());
        expectOnsets(onsets(mixed.channel[0], mixed.rate), left);
        // Without the system burst here, the system track has kept its channels apart; with the
        // microphone bursts, the mono track has reached both sides.
        expectOnsets(onsets(mixed.channel[1], mixed.rate), c.microphoneBursts);
    }
}

TEST_F(MeetingTrackMixerTest, takesMicM4aBeforeMicWav) {
    struct Case {
        QStringList microphoneFiles;
        std::vector<double> bursts;
    };
    // With both files present only the burst at 2 s may appear; bursts at 1 and 3 s as well would
    // mean that both were mixed.
    const Case cases[] = {
        {{u"mic.wav"_s}, {kWavBursts[0], kWavBursts[1]}},
        {{u"mic.m4a"_s, u"mic.wav"_s}, {kM4aBurst}},
        {{u"mic.m4a"_s}, {kM4aBurst}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.microphoneFiles.join(u' ').toStdString());
        freshFolder();
        place(u"system.m4a"_s);
        for (const QString& name : c.microphoneFiles)
            place(name);

        mix(0);

        ASSERT_TRUE(QFileInfo::exists(combined()));
        const Decoded mixed = decode(combined());
        // The right channel carries no system sound, so these onsets come from the microphone
        // alone.
        expectOnsets(onsets(mixed.channel[1], mixed.rate), c.bursts);
    }
}

// A recovered meeting plays its crash-safe copy of the far side when
// "system.m4a" never got its index: that copy is mixed with the microphone;
// the folder's usual names would find nothing to mix.
TEST_F(MeetingTrackMixerTest, mixesTheTrackFilesItIsGivenAndOnlyOnce) {
    place(u"system-recovery.wav"_s);
    place(u"mic.wav"_s);
    mix(0);
    EXPECT_FALSE(QFileInfo::exists(combined())) << "no system.m4a, so the usual names mix nothing";

    FfmpegAudioFileWriters writers(LinuxFileOps::shared());
    MeetingTrackMixer mixer(FfmpegMediaDecoder::shared(), writers, LinuxFileOps::shared());
    runTask(mixer.mixSessionTracks(folder->path(), folder->file(u"system-recovery.wav"_s), folder->file(u"mic.wav"_s),
                                   1.25));

    ASSERT_TRUE(QFileInfo::exists(combined()));
    // Two mixes have run but there is one line: the first found nothing to mix and logged nothing.
    EXPECT_EQ(log.lines(), QStringList{u"[MeetingAudioMixer] ✅ Mixed to combined.m4a (mic offset 1.250 s)"_s});
    const Decoded mixed = decode(combined());
    // Both inputs are mono here, so the mix is mono too and all bursts share one channel: 0.2 s
    // from the system copy, then 1 and 3 s moved by 1.25.
    ASSERT_EQ(mixed.channels, 1);
    EXPECT_NEAR(mixed.seconds(), 11.25, 0.05);
    expectOnsets(onsets(mixed.channel[0], mixed.rate), {kSystemBurst, 2.25, 4.25});

    // Kept for comparison with the file after the next run. That run asks for offset 0, so mixing
    // again would move the bursts and change the bytes.
    const QByteArray first = [&] {
        QFile file(combined());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }();
    runTask(mixer.mixSessionTracks(folder->path(), folder->file(u"system-recovery.wav"_s), folder->file(u"mic.wav"_s),
                                   0));
    QFile again(combined());
    ASSERT_TRUE(again.open(QIODevice::ReadOnly));
    EXPECT_EQ(again.readAll(), first) << "a meeting is mixed once";
    // This microphone file was never placed in the folder. The existing mix still ends the call
    // quietly, with no failure line.
    runTask(mixer.mixSessionTracks(folder->path(), folder->file(u"system-recovery.wav"_s),
                                   folder->file(u"mic.m4a"_s), 0));
    EXPECT_EQ(mixerLines(), 1);
}

// Nothing to mix, or mixed already: the folder is left exactly as it was.
TEST_F(MeetingTrackMixerTest, leavesTheFolderAloneWhenThereIsNothingToMix) {
    struct Case {
        const char* name;
        QStringList files;
    };
    const Case cases[] = {
        {"already mixed", {u"system.m4a"_s, u"mic.wav"_s, u"combined.m4a"_s}},
        {"microphone-only meeting", {u"mic.wav"_s}},
        {"no microphone track", {u"system.m4a"_s}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        freshFolder();
        for (const QString& name : c.files) {
            // The earlier mix is plain text and not audio, so a rewrite of the file cannot go
            // unnoticed.
            if (name == u"combined.m4a"_s)
                placeBytes(name, "an earlier mix");
            else
                place(name);
        }
        // Sorted names make the two listings comparable, but they say nothing about contents,
        // which is why the earlier mix is also read back below.
        const QStringList before = QDir(folder->path()).entryList(QDir::Files, QDir::Name);

        mix(0);

        EXPECT_EQ(QDir(folder->path()).entryList(QDir::Files, QDir::Name), before);
        EXPECT_EQ(mixerLines(), 0);
        if (c.files.contains(u"combined.m4a"_s)) {
            QFile file(combined());
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            EXPECT_EQ(file.readAll(), QByteArray("an earlier mix"));
        }
    }
}

// A mix that fails at any step leaves neither the combined file nor its
// temporary one, so a later run makes it whole; the failure is one line.
TEST_F(MeetingTrackMixerTest, leavesNothingWhenTheMixFails) {
    // failing is empty when the fault lies in the microphone file and not in a file operation.
    // skip is the number of such operations that succeed before one fails.
    struct Case {
        const char* name;
        std::optional<FileOps::Op> failing;
        int skip;
        bool brokenMicrophone;
    };
    // The two sync cases differ only in skip: with 0 the encoded file's sync fails, with 1 the
    // folder's sync after the rename. By then the file already has its final name, so the mixer
    // has to remove it under that name. The write case lets three writes through first, so the
    // fault comes in the middle of encoding.
    const Case cases[] = {
        {"encoding write", FileOps::Op::write, 3, false},
        {"file sync", FileOps::Op::fsync, 0, false},
        {"rename into place", FileOps::Op::rename, 0, false},
        {"folder sync after the rename", FileOps::Op::fsync, 1, false},
        {"unreadable microphone track", std::nullopt, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        freshFolder();
        place(u"system.m4a"_s);
        if (c.brokenMicrophone)
            placeBytes(u"mic.wav"_s, QByteArray(4096, 'x'));
        else
            place(u"mic.wav"_s);
        FaultInjectingFileOps files;
        if (c.failing)
            files.failNext(*c.failing, EIO, c.skip);

        mixWith(FfmpegMediaDecoder::shared(), files, 0.5);

        EXPECT_FALSE(QFileInfo::exists(combined()));
        EXPECT_FALSE(QFileInfo::exists(partial()));
        // Together with the next check, this shows that the single line is the failure and that no
        // success was reported beside it.
        EXPECT_EQ(mixerLines(), 1);
        EXPECT_EQ(log.countStartingWith(u"[MeetingAudioMixer] Failed to mix: "_s), 1);

        // The broken microphone is left out because its file would still be unreadable on a second
        // run. For the others mix uses the ordinary file operations, so the injected fault is
        // gone.
        if (!c.brokenMicrophone) {
            // Nothing is left in the way of the next run.
            mix(0.5);
            EXPECT_TRUE(QFileInfo::exists(combined()));
        }
    }
}

// Until the encoded file is synced, "combined.m4a" does not exist, so a
// mix killed on the way is never taken for a finished one.
TEST_F(MeetingTrackMixerTest, namesTheFileCombinedOnlyOnceItIsWhole) {
    place(u"system.m4a"_s);
    place(u"mic.wav"_s);
    FaultInjectingFileOps files;
    // Starts empty so that a hook that never ran can be told from one that ran and found no
    // combined file.
    std::optional<bool> combinedAtSync;
    bool partialAtSync = false;
    // What counts is the sync of the encoded file, before the rename. At the folder sync that
    // follows, the combined name already exists and the temporary one is gone.
    files.runAfter(FileOps::Op::fsync, [&] {
        combinedAtSync = QFileInfo::exists(combined());
        partialAtSync = QFileInfo::exists(partial());
    });

    mixWith(FfmpegMediaDecoder::shared(), files, 0);

    ASSERT_TRUE(combinedAtSync.has_value());
    EXPECT_FALSE(*combinedAtSync);
    EXPECT_TRUE(partialAtSync);
    EXPECT_TRUE(QFileInfo::exists(combined()));
    EXPECT_FALSE(QFileInfo::exists(partial()));
}

// A temporary file left by a mix that was killed goes first.
TEST_F(MeetingTrackMixerTest, replacesATemporaryFileLeftByAKilledMix) {
    place(u"system.m4a"_s);
    place(u"mic.wav"_s);
    // These bytes are no playable audio, so the decoding below succeeds only if the leftover was
    // replaced and not kept or continued.
    placeBytes(u"combined.partial.m4a"_s, QByteArray(100'000, '\0'));

    mix(0);

    EXPECT_FALSE(QFileInfo::exists(partial()));
    const Decoded mixed = decode(combined());
    // At offset 0 the microphone's 10 s outlast the system's 6 s and set the length.
    EXPECT_NEAR(mixed.seconds(), kMicrophoneSeconds, 0.05);
    expectOnsets(onsets(mixed.channel[1], mixed.rate), {kWavBursts[0], kWavBursts[1]});
}

// A track without audio leaves the other one alone in the combined file,
// in its own format.
TEST_F(MeetingTrackMixerTest, mixesTheOtherTrackAloneWhenOneHoldsNoAudio) {
    // silentFile names the track the decoder refuses; the file on disk does hold a tone. The other
    // fields describe the track that remains.
    struct Case {
        QString silentFile;
        int rate;
        int channels;
        double seconds;
        std::vector<double> firstChannelBursts;
    };
    // Without the system track the result has the microphone's 16000 Hz and one channel, not the
    // 48000 Hz of an ordinary mix. The length likewise follows the remaining track: 6 s or 10 s.
    const Case cases[] = {
        {u"mic.wav"_s, kSystemRate, 2, kSystemSeconds, {kSystemBurst}},
        {u"system.m4a"_s, kMicrophoneRate, 1, kMicrophoneSeconds, {kWavBursts[0], kWavBursts[1]}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.silentFile.toStdString());
        freshFolder();
        place(u"system.m4a"_s);
        place(u"mic.wav"_s);
        NoAudioIn media(c.silentFile);

        mixWith(media, LinuxFileOps::shared(), 0);

        ASSERT_TRUE(QFileInfo::exists(combined()));
        const Decoded mixed = decode(combined());
        EXPECT_EQ(mixed.rate, c.rate);
        EXPECT_EQ(mixed.channels, c.channels);
        EXPECT_NEAR(mixed.seconds(), c.seconds, 0.05);
        expectOnsets(onsets(mixed.channel[0], mixed.rate), c.firstChannelBursts);
    }
}

TEST_F(MeetingTrackMixerTest, refusesAnOffsetThatIsNoNumber) {
    place(u"system.m4a"_s);
    place(u"mic.wav"_s);

    // Both tracks are good, so the offset is the only reason to fail. NaN makes every ordered
    // comparison false, so a plain test against a lower or upper limit would not notice it.
    mix(std::nan(""));

    EXPECT_FALSE(QFileInfo::exists(combined()));
    EXPECT_FALSE(QFileInfo::exists(partial()));
    EXPECT_EQ(log.countStartingWith(u"[MeetingAudioMixer] Failed to mix: MeetingAudioMixerError"_s), 1);
}

} // namespace meeting_track_mixer_test
