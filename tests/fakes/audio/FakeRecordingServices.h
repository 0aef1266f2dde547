/*
 * Answers microphone, cue and device questions from public fields that a test may change at any
 * time. Permission requests, cues, output muting and the microphone reset are logged; the plain
 * queries are not. A permission request either completes inside the call or is parked until the
 * test answers it.
 */
#pragma once

#include "audio/RecordingServices.h"
#include "fakes/CallRecorder.h"

#include <QHash>

#include <functional>
#include <optional>

// Microphone access, cues and devices as tests script them; records
// "recording.<operation>". A permission request is answered at once with
// `microphoneGranted`, unless `holdPermission` keeps it for answerPermission().
class FakeRecordingServices final : public RecordingServices {
public:
    explicit FakeRecordingServices(CallRecorder* recorder = nullptr) : m_log(recorder) {}

    void requestMicrophoneAccess(std::function<void(bool granted)> completion) override {
        m_log.note(QStringLiteral("recording.requestMicrophoneAccess"));
        if (holdPermission) {
            // One slot only: a second held request takes the place of the first.
            pendingPermission = std::move(completion);
            return;
        }
        // Runs before requestMicrophoneAccess() returns, so the caller must be ready for its
        // completion by then.
        completion(microphoneGranted);
    }
    // Answers the held request; false when none waits.
    bool answerPermission(bool granted) {
        if (!pendingPermission)
            return false;
        // The slot is emptied before the call, so the completion may itself make a new request
        // that is held.
        std::function<void(bool)> completion = std::exchange(pendingPermission, {});
        // The answer goes to the completion alone. isMicrophoneAuthorized() goes on reporting
        // `microphoneGranted`, which the test sets separately.
        completion(granted);
        return true;
    }
    bool isMicrophoneAuthorized() const override { return microphoneGranted; }
    void setLevelMonitorPermission(bool granted) override {
        // Only logged, for example as "recording.setLevelMonitorPermission(true)";
        // `microphoneGranted` does not change.
        m_log.note(QStringLiteral("recording.setLevelMonitorPermission(%1)").arg(granted ? u"true" : u"false"));
    }
    void playRecordingStartCue() override { m_log.note(QStringLiteral("recording.playRecordingStartCue")); }
    void playRecordingStopCue() override { m_log.note(QStringLiteral("recording.playRecordingStopCue")); }
    void muteOutputForRecording() override { m_log.note(QStringLiteral("recording.muteOutputForRecording")); }
    void restoreOutputAfterRecording() override { m_log.note(QStringLiteral("recording.restoreOutputAfterRecording")); }
    std::optional<AudioDeviceId> resolveRecordingDeviceID(bool preferBuiltIn) const override {
        // With `builtInDevice` 3 and `resolvedDevice` 7, preferring the built-in gives 3 and not
        // preferring it gives 7. With no built-in device set, both give 7.
        return preferBuiltIn && builtInDevice ? builtInDevice : resolvedDevice;
    }
    std::optional<QString> audioDeviceUID(AudioDeviceId device) const override {
        const auto found = deviceUIDs.constFind(device);
        // An unknown device has no UID, whereas audioDeviceName() answers an empty string for one.
        return found == deviceUIDs.cend() ? std::nullopt : std::optional<QString>(*found);
    }
    QString audioDeviceName(AudioDeviceId device) const override { return deviceNames.value(device); }
    QString selectedMicrophoneID() const override { return selectedMicrophone; }
    void resetMicrophoneToAutomatic() override {
        m_log.note(QStringLiteral("recording.resetMicrophoneToAutomatic"));
        selectedMicrophone = QStringLiteral("automatic");
    }

    QStringList calls() const { return m_log.calls(); }
    int count(const QString& call) const { return m_log.count(call); }

    bool microphoneGranted = true;
    bool holdPermission = false;
    std::function<void(bool)> pendingPermission;
    // Matches the key in `deviceUIDs` and `deviceNames`, so the default device has a UID and a
    // name. A test that changes it needs entries there too.
    std::optional<AudioDeviceId> resolvedDevice = 7;
    std::optional<AudioDeviceId> builtInDevice;
    QHash<AudioDeviceId, QString> deviceUIDs {{7, QStringLiteral("uid-usb-7")}};
    QHash<AudioDeviceId, QString> deviceNames {{7, QStringLiteral("USB Microphone")}};
    QString selectedMicrophone = QStringLiteral("automatic");

private:
    CallLog m_log;
};
