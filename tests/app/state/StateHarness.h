#pragma once

#include "api/LocalApiControl.h"
#include "app/state/VirevidState.h"
#include "app/state/VirevidStateServices.h"
#include "fakes/app/FakeBackgroundQueue.h"
#include "fakes/diagnostics/FakeDiagnosticsHooks.h"
#include "fakes/import/FakeExternalImports.h"
#include "fakes/library/FakeLibraryLifecycle.h"
#include "fakes/models/FakeModelInstallQueries.h"
#include "fakes/platform/FakeLoginItemService.h"
#include "fakes/platform/FakeOsFeatures.h"
#include "fakes/platform/FakeSettingsStore.h"
#include "fakes/platform/FakeWindowSystem.h"
#include "fakes/recognition/FakeModelLifecycle.h"
#include "fakes/ui/FakeStatusBar.h"
#include "fakes/voicetyping/FakeVoiceTypingControl.h"
#include "meeting/MeetingControl.h"

#include <QCoreApplication>
#include <QStringList>

#include <memory>

// The meeting and local-API calls the deferred start-up makes, in the shared
// call list.
class RecordingMeetingControl final : public MeetingControl {
public:
    explicit RecordingMeetingControl(QStringList& calls) : m_calls(calls) {}
    void configure() override { m_calls.append(QStringLiteral("meetings.configure")); }
    void startDetection() override { m_calls.append(QStringLiteral("meetings.startDetection")); }
    void logSystemRequirementNote() override { m_calls.append(QStringLiteral("meetings.logSystemRequirementNote")); }
    bool hasUnstoppedMeeting() const override { return false; }
    std::optional<double> stopTransactionElapsed(double) const override { return std::nullopt; }
    bool isCapturing() const override { return false; }
    void closeRecordingIndicatorWindow() override {}
    void closePermissionPanel() override {}
    void closePrompt() override {}
    void cleanup() override {}
    void handlePermissionCacheChanged() override {}

private:
    QStringList& m_calls;
};

class RecordingLocalApiControl final : public LocalApiControl {
public:
    explicit RecordingLocalApiControl(QStringList& calls) : m_calls(calls) {}
    void configure() override { m_calls.append(QStringLiteral("localApi.configure")); }
    void shutdown() override { m_calls.append(QStringLiteral("localApi.shutdown")); }

private:
    QStringList& m_calls;
};

class FixedClock final : public Clock {
public:
    double nowSeconds() const override { return wallSeconds; }
    double monotonicSeconds() const override { return 1000.0; }
    double wallSeconds = 1'700'000'000.0;
};

// The state object starts no timer of its own yet.
class UnusedTimerSource final : public TimerSource {
public:
    std::unique_ptr<Timer> singleShot(std::chrono::milliseconds, QObject*, std::function<void()>) override {
        return nullptr;
    }
    std::unique_ptr<Timer> repeating(std::chrono::milliseconds, QObject*, std::function<void()>) override {
        return nullptr;
    }
};

// Every service of the state object as a fake, all recording into `calls`.
struct StateHarness {
    QStringList calls;
    FakeSettingsStore settings;
    FixedClock clock;
    UnusedTimerSource timers;
    FakeLibraryLifecycle library{&calls};
    FakeModelInstallQueries models;
    FakeModelLifecycle modelLifecycle{&calls};
    FakeVoiceTypingControl voiceTyping{&calls};
    RecordingMeetingControl meetings{calls};
    RecordingLocalApiControl localApi{calls};
    FakeDiagnosticsHooks diagnostics{&calls};
    FakeStatusBarFactory statusBar{&calls};
    FakeExternalImports imports{&calls};
    FakeLoginItemService loginItem;
    FakeOsFeatures osFeatures;
    FakeWindowSystem windows;
    FakeBackgroundQueue background;

    VirevidStateServices services() {
        return VirevidStateServices{
            .settings = settings,
            .clock = clock,
            .timers = timers,
            .library = library,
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
