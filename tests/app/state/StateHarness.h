#pragma once

#include "app/state/VirevidState.h"
#include "app/state/VirevidStateServices.h"
#include "fakes/CallRecorder.h"
#include "fakes/api/FakeLocalApiControl.h"
#include "fakes/app/FakeBackgroundQueue.h"
#include "fakes/core/FakeClock.h"
#include "fakes/diagnostics/FakeDiagnosticsHooks.h"
#include "fakes/import/FakeExternalImports.h"
#include "fakes/library/FakeLibraryLifecycle.h"
#include "fakes/library/FakeMessageIndexStore.h"
#include "fakes/meeting/FakeMeetingControl.h"
#include "fakes/models/FakeModelInstallQueries.h"
#include "fakes/platform/FakeLoginItemService.h"
#include "fakes/platform/FakeOsFeatures.h"
#include "fakes/platform/FakeSettingsStore.h"
#include "fakes/platform/FakeWindowSystem.h"
#include "fakes/recognition/FakeModelLifecycle.h"
#include "fakes/ui/FakeStatusBar.h"
#include "fakes/voicetyping/FakeVoiceTypingControl.h"

#include <QCoreApplication>
#include <QStringList>

#include <memory>

// Every service of the state object as a fake, all recording into `recorder`.
struct StateHarness {
    CallRecorder recorder;
    FakeSettingsStore settings;
    // Also the timer source.
    FakeClock clock;
    FakeLibraryLifecycle library{&recorder};
    FakeMessageIndexStore messageIndex;
    FakeModelInstallQueries models;
    FakeModelLifecycle modelLifecycle{&recorder};
    FakeVoiceTypingControl voiceTyping{&recorder};
    FakeMeetingControl meetings{&recorder};
    FakeLocalApiControl localApi{&recorder};
    FakeDiagnosticsHooks diagnostics{&recorder};
    FakeStatusBarFactory statusBar{&recorder};
    FakeExternalImports imports{&recorder};
    FakeLoginItemService loginItem;
    FakeOsFeatures osFeatures;
    FakeWindowSystem windows;
    FakeBackgroundQueue background;

    VirevidStateServices services() {
        return servicesOver(settings, clock, library, messageIndex);
    }

    // The fakes, except for the settings, the clock (also the timers), the
    // library lifecycle and the index store a test brings, such as a real
    // library store over a fixture folder.
    VirevidStateServices servicesOver(SettingsStore& ownSettings, FakeClock& ownClock, LibraryLifecycle& ownLibrary,
                                      MessageIndexStore& ownIndex) {
        return VirevidStateServices{
            .settings = ownSettings,
            .clock = ownClock,
            .timers = ownClock,
            .library = ownLibrary,
            .messageIndex = ownIndex,
            .models = models,
            .modelLifecycle = modelLifecycle,
            .voiceTyping = voiceTyping,
            .meetings = meetings,
            .localApi = localApi,
            .diagnostics = diagnostics,
            .statusBar = statusBar,
            .imports = imports,
            .loginItem = loginItem,
            .osFeatures = osFeatures,
            .windows = windows,
            .background = background,
        };
    }

    // The steps the state object ran on its services, in order; the meeting
    // fake also records state queries, which are no steps and are left out.
    QStringList calls() const {
        QStringList steps = recorder.calls();
        steps.removeIf(&FakeMeetingControl::isQuery);
        return steps;
    }

    std::unique_ptr<VirevidState> makeState(bool deferInitialization = true) {
        return std::make_unique<VirevidState>(services(), deferInitialization);
    }
};

// Runs the work the state object posted to later turns of the event loop.
inline void runPostedWork() {
    for (int round = 0; round < 3; ++round) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}
