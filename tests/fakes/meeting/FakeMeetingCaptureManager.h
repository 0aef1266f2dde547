/*
 * Stands in for the capture, the track mixer and the screen recording permission in meeting tests,
 * without recording or mixing sound. Tests write public fields and the overrides answer from them;
 * a start and a stop switch the capturing flag, each after passing a FakeHold where a test can
 * look at the state midway. The setters store values and then emit the matching signals, while a
 * field written directly changes the answer silently. Discards are counted in the object that
 * systemCapture() returns.
 */
#pragma once

#include "fakes/core/FakeHold.h"
#include "fakes/meeting/DiscardOnlySystemAudioCapture.h"
#include "meeting/capture/MeetingCaptureManager.h"

#include <QCoro/QCoroTask>

#include <exception>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

// A capture that tests script: what a stop hands back or throws, and the
// flags a start leaves. Records discards of the crash-safe copy.
class FakeMeetingCaptureManager final : public MeetingCaptureManager {
public:
    bool capturing = false;
    double duration = 0;
    bool systemUnavailable = false;
    bool microphoneMissing = false;
    std::optional<MeetingSystemAudioFailureKind> failureKind;
    // A start throws this when set.
    std::exception_ptr startFailure;
    std::optional<MeetingCaptureStopResult> stopResult;
    std::exception_ptr stopFailure;
    int starts = 0;
    int stops = 0;
    // Armed, a start or a stop waits there until the test releases it.
    FakeHold startHold;
    FakeHold stopHold;

    int discardedRecoveryFiles() const { return m_system.discards; }
    // Runs at each discard, before it is counted.
    void onDiscardRecoveryFile(std::function<void()> hook) { m_system.hook = std::move(hook); }

    bool isCapturing() const override { return capturing; }
    double capturedDuration() const override { return duration; }
    bool systemAudioUnavailable() const override { return systemUnavailable; }
    bool microphoneUnavailable() const override { return microphoneMissing; }
    std::optional<MeetingSystemAudioFailureKind> systemAudioFailureKind() const override { return failureKind; }
    SystemAudioCapture& systemCapture() override { return m_system; }

    // --- Recording indicator ------------------------------------------------------
    std::optional<MeetingCaptureHealthWarning> health;
    std::optional<MeetingCaptureHealthWarning> healthWarning() const override { return health; }
    // Sets the warning and tells observers, as the capture does.
    void setHealthWarning(std::optional<MeetingCaptureHealthWarning> warning) {
        // Stored first, so a slot that calls healthWarning() sees the new value. The signal goes
        // out even when the warning is unchanged.
        health = warning;
        Q_EMIT healthWarningChanged();
    }

    // --- Levels -------------------------------------------------------------------
    float systemLevel = 0;
    float microphoneInputLevel = 0;
    float systemAudioLevel() const override { return systemLevel; }
    float microphoneLevel() const override { return microphoneInputLevel; }
    void setLevels(float system, float microphone) {
        // Both levels are stored before either signal: during setLevels(0.5, 0.2), a slot directly
        // connected to the system signal already reads 0.2 from microphoneLevel().
        systemLevel = system;
        microphoneInputLevel = microphone;
        Q_EMIT systemAudioLevelChanged(system);
        Q_EMIT microphoneLevelChanged(microphone);
    }

    // --- Sides lost on the way ------------------------------------------------------
    bool systemLost = false;
    bool microphoneGone = false;
    bool systemAudioLost() const override { return systemLost; }
    bool microphoneLost() const override { return microphoneGone; }
    void setLost(bool system, bool microphone) {
        systemLost = system;
        microphoneGone = microphone;
        Q_EMIT lostSidesChanged();
    }

    QCoro::Task<> startCapture(const QString& bundleIdentifier, bool includeMicrophone, MeetingAudioHostKind hostKind,
                               const MeetingTrackDestinations& destinations) override {
        // Counted and copied before the first wait, so a test can check the arguments while the
        // start is held. The copies also matter because a suspended coroutine does not keep its
        // reference parameters alive.
        ++starts;
        lastBundleIdentifier = bundleIdentifier;
        lastIncludeMicrophone = includeMicrophone;
        lastHostKind = hostKind;
        lastDestinations = destinations;
        co_await startHold.wait();
        // Read after the hold, so a test can still choose the failure while the start waits. A
        // failed start leaves capturing as it was.
        if (startFailure)
            std::rethrow_exception(startFailure);
        capturing = true;
        co_return;
    }
    QCoro::Task<MeetingCaptureStopResult> stopCapture() override {
        ++stops;
        co_await stopHold.wait();
        // Cleared before the outcome is chosen, so isCapturing() is false even after a stop that
        // throws, yet keeps its value while the stop is held.
        capturing = false;
        if (stopFailure)
            std::rethrow_exception(stopFailure);
        // With neither outcome scripted a stop throws, even after a successful start. stopFailure
        // wins when both are set, and a result stays in place for later stops.
        if (!stopResult)
            throw CaptureError(CaptureError::Kind::notCapturing);
        co_return *stopResult;
    }

    std::optional<MeetingTrackDestinations> lastDestinations;
    QString lastBundleIdentifier;
    std::optional<bool> lastIncludeMicrophone;
    std::optional<MeetingAudioHostKind> lastHostKind;

private:
    struct CountingSystemCapture final : DiscardOnlySystemAudioCapture {
        int discards = 0;
        std::function<void()> hook;
        void discardRecoveryFile() override {
            // A hook that throws leaves the discard uncounted.
            if (hook)
                hook();
            ++discards;
        }
    };
    CountingSystemCapture m_system;
};

// Records the mixes asked for.
class FakeMeetingAudioMixer final : public MeetingAudioMixer {
public:
    std::vector<std::pair<QString, double>> mixes;
    QCoro::Task<> mixTracks(const QString& sessionFolder, double microphoneOffsetSeconds) override {
        mixes.emplace_back(sessionFolder, microphoneOffsetSeconds);
        co_return;
    }
};

// Answers what the test sets and records the reasons asked with.
class FakeScreenRecordingAccessResolver final : public ScreenRecordingAccessResolver {
public:
    // Access is granted unless the test says otherwise.
    ScreenRecordingAccess answer{ScreenRecordingAccessState::granted, false, false};
    std::vector<QString> reasons;
    QCoro::Task<ScreenRecordingAccess> resolveScreenRecordingAccessState(QString reason) override {
        reasons.push_back(reason);
        co_return answer;
    }
};
