// The start cue of a meeting through the program's sound manager on a
// private PulseAudio daemon, heard on the null sink's monitor; none with
// sound effects off.
#include "MeetingCoordinatorFixture.h"

#include "audio/cues/SoundManager.h"
#include "core/Clock.h"
#include "platform/pulse/PulseAudioDevices.h"
#include "platform/pulse/PulseAudioInputTap.h"
#include "platform/pulse/PulseCuePlayers.h"
#include "support/PrivatePulseAudio.h"

#include <QDir>
#include <QFile>
#include <QtEndian>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <numbers>

using namespace Qt::Literals::StringLiterals;

namespace {

// A mono 16-bit WAV file of a 440 Hz sine at the given fraction of full scale.
QByteArray sineWav(double amplitude, double seconds) {
    constexpr int rate = 48'000;
    const int frames = int(rate * seconds);
    QByteArray out;
    const auto le32 = [&](quint32 v) { out.append(reinterpret_cast<const char*>(&(v = qToLittleEndian(v))), 4); };
    const auto le16 = [&](quint16 v) { out.append(reinterpret_cast<const char*>(&(v = qToLittleEndian(v))), 2); };
    out.append("RIFF");
    le32(quint32(36 + frames * 2));
    out.append("WAVEfmt ");
    le32(16);
    le16(1);
    le16(1);
    le32(quint32(rate));
    le32(quint32(rate * 2));
    le16(2);
    le16(16);
    out.append("data");
    le32(quint32(frames * 2));
    for (int i = 0; i < frames; ++i)
        le16(quint16(qint16(std::lround(amplitude * std::sin(2 * std::numbers::pi * 440 * i / rate) * 32767))));
    return out;
}

// The start cue is loud and the end cue quiet, so the monitor tells which
// one it heard.
constexpr double kStartAmplitude = 0.8;
constexpr double kEndAmplitude = 0.1;

class MeetingStartCueOnPulse : public MeetingCoordinatorFixture {
protected:
    MeetingStartCueOnPulse() {
        if (!spinUntil([&] { return devices.snapshot().reachable && !devices.snapshot().sources.empty(); }))
            throw std::runtime_error("the client did not connect to the private daemon");
        daemon.pactl({u"set-sink-volume"_s, u"speakers"_s, u"100%"_s});
        QDir().mkpath(resources.file(u"data/sounds"_s));
        writeCue(u"record-start"_s, kStartAmplitude);
        writeCue(u"record-end"_s, kEndAmplitude);
        sounds = std::make_unique<SoundManager>(SoundManager::Services{
            devices, devices, players, ResourceLocator(resources.path()), LinuxFileOps::shared(),
            resources.file(u"state/output-mute-recovery.json"_s), SystemClock::shared(), QtTimerSource::shared()});
        sounds->preloadSounds();

        AudioDeviceId monitorId = 0;
        for (const AudioDeviceInfo& source : devices.snapshot().sources)
            monitorId = source.isMonitor ? source.id : monitorId;
        monitor = tap.open({monitorId, u"speakers.monitor"_s, u"Monitor"_s, 48'000, 1}, 256,
                           [this](const float* samples, int frames) {
                               float peak = 0;
                               for (int i = 0; i < frames; ++i)
                                   peak = std::max(peak, std::abs(samples[i]));
                               lastBlockPeak = peak;
                               loudest = std::max(loudest.load(), peak);
                           });

        coordinator.reset();
        MeetingCoordinatorServices services{detector,  capture,  settings, prompt,   panel,    panels, store,
                                            pipelines, previews, sleep,    defaults, appState, clock,  clock};
        services.sounds = sounds.get();
        coordinator = std::make_unique<MeetingCoordinator>(services);
        coordinator->configure();
        // Nothing of the set-up may still be sounding when a test listens.
        EXPECT_TRUE(spinUntil([&] { return lastBlockPeak < 0.005f; }, std::chrono::seconds(3)));
        loudest = 0;
    }
    ~MeetingStartCueOnPulse() override {
        spinUntil([&] { return coordinator->startStopActivity().starts() == 0; });
        coordinator.reset();
        monitor.reset();
        // The fixture's destructor ends over a coordinator.
        coordinator = std::make_unique<MeetingCoordinator>(services(appState, clock));
    }

    void writeCue(const QString& name, double amplitude) {
        QFile file(resources.file(u"data/sounds/"_s + name + u".wav"_s));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(sineWav(amplitude, 0.3));
    }
    // The monitor trails the sink: played sound has passed once it is quiet.
    bool waitUntilQuiet() {
        return spinUntil([&] { return lastBlockPeak < 0.005f; }, std::chrono::seconds(3));
    }

    PrivatePulseAudio daemon{{u"module-null-sink sink_name=speakers"_s}};
    PulseAudioDevices devices{daemon.server()};
    PulseAudioInputTap tap{devices};
    PulseCuePlayers players{devices};
    TempDir resources;
    std::unique_ptr<SoundManager> sounds;
    std::atomic<float> loudest = 0;
    std::atomic<float> lastBlockPeak = 1;
    std::unique_ptr<AudioInputTap::Stream> monitor;
};

TEST_F(MeetingStartCueOnPulse, aStartedMeetingIsHeardWithItsStartCue) {
    appState.soundEffects = true;
    startRecording();
    // The quietest cue volume is 0.12; the start cue's peak is well above
    // what the end cue could ever reach.
    EXPECT_TRUE(spinUntil([&] { return loudest > kStartAmplitude * 0.12 * 0.8; }, std::chrono::seconds(5)))
        << "loudest " << loudest;
    EXPECT_TRUE(waitUntilQuiet());
}

// With effects off the start plays nothing: the end cue, played after the
// start has run through, is the only sound the monitor hears.
TEST_F(MeetingStartCueOnPulse, aStartWithSoundEffectsOffIsSilent) {
    appState.soundEffects = false;
    startRecording();
    runPostedTasks();
    sounds->playEndSound();
    ASSERT_TRUE(spinUntil([&] { return loudest > 0.005f; }, std::chrono::seconds(5)));
    ASSERT_TRUE(waitUntilQuiet());
    EXPECT_LT(loudest, kEndAmplitude * 0.6) << "loudest " << loudest;
}

} // namespace
