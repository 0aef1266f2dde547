// Records the meeting microphone into "mic.wav" in the folder given, from
// the default source of the sound server given, through the program's own
// capture over its PulseAudio streams, until it is killed. It prints
// "started" once the capture runs and, after every buffer or pad the track
// writer has put into the file, "recorded <track seconds>", so that its
// killer knows how much of the meeting the file took in.
#include "audio/devices/MicrophoneManager.h"
#include "audio/levels/AudioLevelMonitor.h"
#include "audio/permission/MicrophonePermissionCoordinator.h"
#include "core/Clock.h"
#include "core/LinuxFileOps.h"
#include "fakes/audio/FakeLevelMeterEnvironment.h"
#include "fakes/platform/FakeSettingsStore.h"
#include "meeting/capture/MeetingMicrophoneStreamCapture.h"
#include "platform/meetingmic/PulseMeetingMicrophoneStreams.h"
#include "platform/permissions/SoundServerMicrophoneAuthorization.h"
#include "platform/pulse/PulseAudioDevices.h"
#include "support/ChildOutput.h"
#include "support/RunTask.h"
#include "support/SpinUntil.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <exception>
#include <mutex>
#include <vector>

using namespace Qt::Literals::StringLiterals;

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 3)
        return 2;
    const QString server = QString::fromLocal8Bit(argv[1]);
    const QDir folder(QFile::decodeName(argv[2]));

    Clock& clock = SystemClock::shared();
    TimerSource& timers = QtTimerSource::shared();
    PulseAudioDevices devices(server);
    SoundServerMicrophoneAuthorization authorization(devices);
    MicrophonePermissionCoordinator permission(authorization, timers);
    // The level meter of the settings page has no part in a meeting.
    FakeLevelMeterEnvironment meter(timers);
    AudioLevelMonitor monitor(meter.environment());
    FakeSettingsStore settings;
    MicrophoneManager microphones(
        MicrophoneManager::Services {devices, settings, permission, monitor, clock, timers, {}});
    PulseMeetingMicrophoneStreams streams(devices);

    // Automatic: the server's default source, once the manager knows it.
    const bool ready = spinUntil([&] {
        const AudioDeviceSnapshot snapshot = devices.snapshot();
        return snapshot.reachable && snapshot.defaultSourceId != 0 &&
               microphones.automaticInputDeviceID(false, microphones.silentInputCooldownSnapshot()) ==
                   snapshot.defaultSourceId;
    });
    if (!ready) {
        printChildLine(u"no default source"_s);
        return 3;
    }

    MeetingMicrophoneStreamCapture capture(devices, streams, microphones, permission, LinuxFileOps::shared(), clock,
                                           timers);
    std::mutex recordedLock;
    qint64 recordedFrames = 0;
    capture.onSamples = [&](const std::vector<float>& samples) {
        std::lock_guard guard(recordedLock);
        recordedFrames += qint64(samples.size());
        printChildLine(u"recorded %1"_s.arg(double(recordedFrames) / 16'000, 0, 'f', 4));
    };
    try {
        runTask(capture.start(folder.filePath(u"mic.m4a"_s), capture.nextStartGeneration()));
    } catch (const std::exception& error) {
        printChildLine(u"start failed: "_s + QString::fromUtf8(error.what()));
        return 4;
    }
    printChildLine(u"started"_s);
    return app.exec();
}
