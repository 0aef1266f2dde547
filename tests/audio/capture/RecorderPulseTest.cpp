// The capture-session recorder on a private PulseAudio daemon: a sine source
// recorded through the real record streams and FFmpeg's writers, read back
// by the audio decoder.

#include "audio/capture/Recorder.h"

#include "audio/AudioTestSupport.h"
#include "audio/capture/AudioRecorderDelegate.h"
#include "audio/decode/AudioFileDecoder.h"
#include "audio/devices/MicrophoneManager.h"
#include "audio/levels/AudioLevelMonitor.h"
#include "audio/permission/MicrophonePermissionCoordinator.h"
#include "core/Clock.h"
#include "core/LinuxFileOps.h"
#include "fakes/platform/FakeSettingsStore.h"
#include "fakes/platform/FakeTemporaryFolders.h"
#include "platform/media/FfmpegAudioFileWriters.h"
#include "platform/media/FfmpegMediaDecoder.h"
#include "platform/permissions/SoundServerMicrophoneAuthorization.h"
#include "platform/pulse/PulseAudioDevices.h"
#include "platform/pulse/PulseAudioInputTap.h"
#include "support/PrintTo.h"
#include "support/PrivatePulseAudio.h"
#include "support/RunTask.h"
#include "support/SpinUntil.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>

using namespace Qt::Literals::StringLiterals;

namespace {

// The level expected of the sine sources. With the tolerance of 0.03 used for whole recordings, a
// measured amplitude from 0.47 to 0.53 passes.
constexpr double kSineAmplitude = 0.5;

// FFmpeg's writers, counting what the recorder handed them.
class CountingWriters final : public AudioFileWriters {
public:
    explicit CountingWriters(AudioFileWriters& real) : m_real(real) {}

    // Each writer shares one counter, so the count runs across files until reset() is called. A
    // create() that throws passes straight through and counts nothing.
    std::unique_ptr<AudioFileWriter> create(const QString& path, const AudioFileSpec& spec) override {
        return std::make_unique<Counting>(m_real.create(path, spec), m_frames);
    }
    // The count is atomic, so a test can poll it while a writer adds to it on another thread.
    qint64 frames() const { return m_frames->load(); }
    void reset() { *m_frames = 0; }

private:
    class Counting final : public AudioFileWriter {
    public:
        Counting(std::unique_ptr<AudioFileWriter> real, std::shared_ptr<std::atomic<qint64>> frames)
            : m_real(std::move(real)), m_frames(std::move(frames)) {}
        // Samples are counted after the real writer has taken them, so a write that throws adds
        // nothing. One sample counts as one frame, which holds for the mono files recorded here.
        void write(std::span<const float> samples) override {
            m_real->write(samples);
            *m_frames += qint64(samples.size());
        }
        void finish() override { m_real->finish(); }
        qint64 framesWritten() const override { return m_real->framesWritten(); }

    private:
        std::unique_ptr<AudioFileWriter> m_real;
        // Shared ownership keeps the counter alive for a writer that outlasts the factory which
        // made it.
        std::shared_ptr<std::atomic<qint64>> m_frames;
    };

    // Held by reference, so the real factory has to outlive this one; the fixture declares it
    // first for that reason.
    AudioFileWriters& m_real;
    std::shared_ptr<std::atomic<qint64>> m_frames = std::make_shared<std::atomic<qint64>>(0);
};

class RecorderOnPulse : public ::testing::Test {
protected:
    // GoogleTest's ASSERT macros cannot be used in a constructor, so a daemon that does not answer
    // is reported by throwing. The wait for a default input id other than 0 keeps a test from
    // starting an automatic recording before the default source is known.
    RecorderOnPulse() {
        if (!spinUntil([&] { return devices.snapshot().reachable; }))
            throw std::runtime_error("the client did not connect to the private daemon");
        daemon.pactl({u"set-default-source"_s, u"sine"_s});
        if (!spinUntil([&] { return devices.snapshot().defaultInputId() != 0; }))
            throw std::runtime_error("the default source did not arrive");
    }

    // Members are built in this order and destroyed in reverse, so the daemon is up before its
    // clients and goes after them. The two sine sources differ in rate, 48,000 and 44,100, which
    // lets a file's rate tell which one was recorded.
    PrivatePulseAudio daemon {{u"module-null-sink sink_name=speakers"_s,
                               u"module-sine-source source_name=sine rate=48000 frequency=440"_s,
                               u"module-sine-source source_name=tone rate=44100 frequency=440"_s}};
    PulseAudioDevices devices {daemon.server()};
    PulseAudioInputTap tap {devices};
    SoundServerMicrophoneAuthorization authorization {devices};
    MicrophonePermissionCoordinator permission {authorization, QtTimerSource::shared()};
    AudioLevelMonitor monitor {AudioLevelMonitor::defaultEnvironment(permission, tap, QtTimerSource::shared())};
    FakeSettingsStore settings;
    MicrophoneManager microphones {{devices, settings, permission, monitor, SystemClock::shared(),
                                    QtTimerSource::shared(), {}}};
    FfmpegAudioFileWriters ffmpegWriters {LinuxFileOps::shared()};
    CountingWriters writers {ffmpegWriters};
    TempDir dir;
    TempDir temporaryRoot;
    FakeTemporaryFolders temporaryFolders {temporaryRoot.path()};
    NullAudioRecorderDelegate delegate;
    // Last of the members, because it works on the objects above and must be gone before they are.
    Recorder recorder {{permission, microphones, monitor, devices, tap, writers, temporaryFolders,
                        SystemClock::shared(), QtTimerSource::shared()}};
};

} // namespace

// Both paths in both formats: the file decodes to as much sine as the source
// gave while recording, at the sine's level.
TEST_F(RecorderOnPulse, recordsASineSourceIntoM4aAndWav) {
    struct Case {
        QString selection;
        RecorderFormat format;
        QString name;
        double rate;
    };
    const Case cases[] = {
        {u"automatic"_s, RecorderFormat::aac, u"auto.m4a"_s, 48'000},
        {u"automatic"_s, RecorderFormat::linearPCM, u"auto.wav"_s, 48'000},
        {u"tone"_s, RecorderFormat::aac, u"chosen.m4a"_s, 44'100},
        {u"tone"_s, RecorderFormat::linearPCM, u"chosen.wav"_s, 44'100},
    };
    AudioFileDecoder decoder(FfmpegMediaDecoder::shared(), LinuxFileOps::shared());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        microphones.setSelectedDeviceId(c.selection);
        const QString path = dir.file(c.name);

        // Cleared before the start, so the count covers this row's file alone.
        writers.reset();
        runTask(recorder.startRecording(QUrl::fromLocalFile(path), delegate, c.format));
        ASSERT_EQ(recorder.activeRecordingURL(), QUrl::fromLocalFile(path));
        EXPECT_EQ(recorder.isUsingCaptureSession(), c.selection != u"automatic"_s);
        // The tone measure reads half a second from a quarter into the file.
        ASSERT_TRUE(spinUntil([&] { return writers.frames() >= qint64(c.rate * 0.75); }));
        runTask(recorder.stopRecording());
        // Read after the stop, so blocks that were written while stopping are included. At 48,000
        // Hz, 36,000 frames make 0.75 s.
        const double written = double(writers.frames()) / c.rate;

        const std::unique_ptr<MediaAudioReader> reader = FfmpegMediaDecoder::shared().openAudioFile(path);
        EXPECT_EQ(reader->format().sampleRate, c.rate);
        EXPECT_EQ(reader->format().channels, 1);
        // Only PCM can match to the frame. AAC is coded in frames of 1,024 samples, so its length
        // is checked as a duration instead.
        if (c.format == RecorderFormat::linearPCM) {
            EXPECT_EQ(reader->format().frameCount, writers.frames());
        }
        const double declared = reader->containerDuration();
        EXPECT_NEAR(declared, written, 0.001);
        // The decoder delivers 16,000 samples a second whatever the file's rate, hence the
        // division below. One AAC frame lasts 1,024 / 44,100 = 23.2 ms, or 21.3 ms at 48,000 Hz,
        // which the 25 ms allowance covers; PCM has no padding and gets 1 ms.
        const std::vector<float> decoded = decoder.decodeAudioFile(path);
        // One AAC frame of padding at most beyond the declared length.
        EXPECT_NEAR(double(decoded.size()) / 16'000, written, c.format == RecorderFormat::aac ? 0.025 : 0.001);
        EXPECT_NEAR(toneAmplitude(decoded, 440), kSineAmplitude, 0.03);
    }
}

// The chosen source going away mid-recording ends the recording through the
// owner's handler, and what was recorded is a complete file.
TEST_F(RecorderOnPulse, aSourceThatGoesEndsTheRecordingWithAFinishedFile) {
    const QString module = daemon.loadModule(u"module-sine-source"_s, {u"source_name=usb"_s, u"rate=48000"_s});
    // The source must be in the client's snapshot before it is selected, because a start with a
    // selection that is not connected fails.
    ASSERT_TRUE(spinUntil([&] {
        const auto sources = devices.snapshot().sources;
        return std::any_of(sources.begin(), sources.end(), [](const AudioDeviceInfo& d) { return d.serverName == u"usb"_s; });
    }));
    microphones.setSelectedDeviceId(u"usb"_s);
    bool interrupted = false;
    recorder.onCaptureSessionInterrupted = [&] { interrupted = true; };
    const QString path = dir.file(u"cut.m4a"_s);
    runTask(recorder.startRecording(QUrl::fromLocalFile(path), delegate, RecorderFormat::aac));
    // 36,000 frames are 0.75 s at this source's 48,000 Hz, enough audio for the file to be
    // measured after the cut.
    ASSERT_TRUE(spinUntil([&] { return writers.frames() >= 36'000; }));

    daemon.unloadModule(module);
    ASSERT_TRUE(spinUntil([&] { return interrupted; }));

    // Checked without a further wait: by the time the handler has been called the session is down
    // and the file can be decoded.
    EXPECT_FALSE(recorder.isUsingCaptureSession());
    EXPECT_EQ(recorder.activeRecordingURL(), std::nullopt);
    AudioFileDecoder decoder(FfmpegMediaDecoder::shared(), LinuxFileOps::shared());
    const std::vector<float> decoded = decoder.decodeAudioFile(path);
    // 4,000 samples are a quarter of a second at 16,000 a second. It is a floor, not an exact
    // length, as the moment of the cut is not fixed.
    EXPECT_GT(decoded.size(), 16'000u / 4);
    EXPECT_NEAR(toneAmplitude(decoded, 440), kSineAmplitude, 0.05);
}
