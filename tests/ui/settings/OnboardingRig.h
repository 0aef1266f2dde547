/*
 * Gathers the fakes and real coordinators that the onboarding tests share, and hands them out as
 * the services of a whole flow or as single members for one page. Callbacks end in counters, so a
 * test can check how often each was called.
 */
#pragma once

#include "audio/permission/MicrophonePermissionCoordinator.h"
#include "fakes/audio/FakeLevelMeterEnvironment.h"
#include "fakes/platform/FakeMicrophoneAuthorization.h"
#include "ui/onboarding/OnboardingViewModel.h"
#include "voicetyping/KeyMonitorRig.h"

#include <functional>
#include <memory>

// The welcome's services as the program wires them, over fakes: the key
// monitor and the keyboard grant, the microphone grant behind the one
// coordinator, and the level meter, all on the rig's fake time.
struct OnboardingRig {
    explicit OnboardingRig(bool keyboardGranted = true,
                           MicrophoneAuthorizationStatus microphone = MicrophoneAuthorizationStatus::authorized)
        : keys(std::nullopt, keyboardGranted), microphoneGrant(microphone) {}
    // Queued work is let through while the members it may refer to are still alive.
    ~OnboardingRig() { KeyMonitorRig::drain(); }

    // The services refer to the rig's members and their callbacks capture the rig, so it must stay
    // in place and outlive the flow.
    OnboardingViewModel::Services services() {
        return OnboardingViewModel::Services{
            .settings = keys.settings,
            .timers = keys.clock,
            .microphonePermission = coordinator,
            .levels = levels,
            .accessibility = *keys.manager,
            .keyMonitor = *keys.monitor,
            .trust = keys.trust,
            .bundle = {},
            .installFnKeyHandlers = [this] { ++handlerInstalls; },
            .fnKeyDictationSettingChanged = [this] { ++settingNotices; },
            .completeMeetingOnboarding = [this] { ++meetingCompletions; },
            .observeActivation = [this](QObject*, std::function<void()> activated) {
                // Kept for the test to call as the activation. The context object is ignored, so
                // call it only while the flow lives.
                activate = std::move(activated);
            },
        };
    }
    std::unique_ptr<OnboardingViewModel> makeFlow(bool isReviewMode) {
        return std::make_unique<OnboardingViewModel>(services(), isReviewMode, [this] { ++finishes; });
    }
    bool fnStoredOn() const { return keys.settings.boolValue(QStringLiteral("fnKeyDictationEnabled"), false); }

    // The members below are built from keys and microphoneGrant, so these two must stay first.
    KeyMonitorRig keys;
    FakeMicrophoneAuthorization microphoneGrant;
    MicrophonePermissionCoordinator coordinator{microphoneGrant, keys.clock};
    FakeLevelMeterEnvironment levelInput{keys.clock};
    AudioLevelMonitor levels{levelInput.environment()};
    std::function<void()> activate;
    int handlerInstalls = 0;
    int settingNotices = 0;
    int meetingCompletions = 0;
    int finishes = 0;
};
