#pragma once

#include "audio/devices/RegistryHarness.h"
#include "audio/recorder/AUHALRecorder.h"
#include "fakes/audio/FakeVoiceTypingRecorderHooks.h"
#include "fakes/platform/FakeSystemSleepEvents.h"
#include "platform/pulse/PulseAudioDevices.h"
#include "platform/pulse/PulseAudioRecordStreams.h"
#include "platform/recording/WavRecordingFiles.h"
#include "support/SpinUntil.h"

#include <QString>

#include <memory>
#include <stdexcept>

// The recorder on its own thread over a real sound server, with real time
// and real WAV files; microphone access and sleep are fakes.
struct PulseRecorderRig : RegistryHarness {
    explicit PulseRecorderRig(const QString& server) : devices(server) {
        if (!spinUntil([&] { return devices.snapshot().reachable; }))
            throw std::runtime_error("the client did not connect to the sound server");
        microphones = makeManager(devices);
        recorder = std::make_unique<AUHALRecorder>(AUHALRecorder::Services {
            devices, *microphones, permission, settings, streams, files, sleep, SystemClock::shared(),
            QtTimerSource::shared(), hooks, hooks, nullptr, AUHALRecorder::Thread::own});
    }

    // Waits until the server's default source is `name`, as the registry sees it.
    bool useDefault(const QString& name) {
        return spinUntil([&] {
            const AudioDeviceSnapshot snapshot = devices.snapshot();
            const AudioDeviceInfo* source = snapshot.source(snapshot.defaultSourceId);
            return source && source->serverName == name;
        });
    }

    PulseAudioDevices devices;
    std::unique_ptr<MicrophoneManager> microphones;
    PulseAudioRecordStreams streams {devices};
    WavRecordingFiles files;
    FakeSystemSleepEvents sleep;
    FakeVoiceTypingRecorderHooks hooks;
    std::unique_ptr<AUHALRecorder> recorder;
};
