/*
 * Builds registries wired to one shared set of fakes, so a test can move time, change access or
 * read stored settings and see the registry react.
 */
#pragma once

#include "audio/devices/MicrophoneManager.h"
#include "audio/levels/AudioLevelMonitor.h"
#include "audio/permission/MicrophonePermissionCoordinator.h"
#include "fakes/audio/FakeLevelMeterEnvironment.h"
#include "fakes/core/FakeClock.h"
#include "fakes/platform/FakeMicrophoneAuthorization.h"
#include "fakes/platform/FakeSettingsStore.h"

#include <memory>

// Everything a device registry needs besides its devices, as fakes: time,
// settings, microphone access (granted) and a level meter that counts.
struct RegistryHarness {
    std::unique_ptr<MicrophoneManager> makeManager(AudioDevices& devices,
                                                   MicrophoneManager::BackgroundRunner background = {}) {
        // The same fake clock fills both clock places, so one advance moves them together.
        return std::make_unique<MicrophoneManager>(MicrophoneManager::Services {
            devices, settings, permission, monitor, clock, clock, std::move(background)});
    }

    // Declaration order matters: the permission coordinator and the meter are built from the
    // clock, and the monitor from the meter.
    FakeClock clock;
    FakeSettingsStore settings;
    FakeMicrophoneAuthorization authorization {MicrophoneAuthorizationStatus::authorized};
    MicrophonePermissionCoordinator permission {authorization, clock};
    FakeLevelMeterEnvironment meter {clock};
    AudioLevelMonitor monitor {meter.environment()};
};
