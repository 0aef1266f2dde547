#pragma once

#include "core/Clock.h"
#include "platform/permissions/MicrophoneAuthorization.h"

#include <chrono>
#include <functional>
#include <memory>

class QObject;

// The one place that asks for microphone access: at most one prompt per
// launch however many callers ask at once, and every caller is answered on
// the main thread. Created on the main thread; `requestAccess` and the
// queries may be called from any thread.
class MicrophonePermissionCoordinator {
public:
    using Completion = std::function<void(bool granted)>;
    // A prompt that is never answered would keep its callers waiting for
    // ever; after this long they are told "not granted".
    static constexpr std::chrono::seconds kAnswerTimeout {60};

    MicrophonePermissionCoordinator(MicrophoneAuthorization& authorization, TimerSource& timers);
    ~MicrophonePermissionCoordinator();
    MicrophonePermissionCoordinator(const MicrophonePermissionCoordinator&) = delete;
    MicrophonePermissionCoordinator& operator=(const MicrophonePermissionCoordinator&) = delete;

    // The completion runs exactly once on the main thread: right away when
    // the answer is known and the caller is on the main thread, later
    // otherwise. It is dropped when the coordinator is gone by then.
    void requestAccess(Completion completion);

    // Never prompt.
    bool isAuthorized() const;
    bool isDeniedOrRestricted() const;
    MicrophoneAuthorizationStatus authorizationStatus() const;

private:
    struct Shared;
    void startPrompt(unsigned long long generation);
    void armDeadline(unsigned long long generation);
    void expirePrompt(unsigned long long generation);
    static void deliver(bool granted, Completion completion);

    MicrophoneAuthorization& m_authorization;
    TimerSource& m_timers;
    std::shared_ptr<Shared> m_shared;
    // Main thread only.
    std::unique_ptr<QObject> m_anchor;
    std::unique_ptr<TimerSource::Timer> m_deadline;
};
