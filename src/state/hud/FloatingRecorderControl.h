#pragma once

#include "models/ModelLoadDiagnosticPhase.h"

#include <QString>

#include <optional>

// A state the floating recorder panel shows. appleSpeechFallback: the system
// speech analyser is not ready, and this recording is transcribed with
// Parakeet instead; modelLoading carries the load's phase.
struct FloatingRecorderState {
    enum class Kind {
        modelLoading,
        recording,
        transcribing,
        done,
        noSpeech,
        pasteFailed,
        failedAudioSaved,
        recordingNotSaved,
        recordingStartFailed,
        appleSpeechFallback,
        busy,
        microphoneRequired,
        accessibilityRequired,
    };
    FloatingRecorderState() = default;
    FloatingRecorderState(Kind stateKind, std::optional<ModelLoadDiagnosticPhase> phase = std::nullopt)
        : kind(stateKind), modelLoadPhase(phase) {}

    Kind kind = Kind::done;
    std::optional<ModelLoadDiagnosticPhase> modelLoadPhase;
    bool operator==(const FloatingRecorderState&) const = default;
};

// The floating recorder panel as the quit path closes it and the
// transcription paths show their endings on it.
class FloatingRecorderControl {
public:
    virtual ~FloatingRecorderControl() = default;
    virtual void closeWindow() = 0;
    // Shows the panel in the state without activating the application.
    virtual void show(const FloatingRecorderState& state) = 0;
    // Shows why the input was quiet; false when the panel could not show it.
    virtual bool showQuietInputExplanation(const QString& message) = 0;
    // Closes the panel once a result state or notice it shows has stayed up
    // for its minimum time; at once when nothing needs to stay.
    virtual void hide() = 0;
    // The text under the transcribing state, such as the analyser's volatile
    // text; empty clears it.
    virtual void setTranscribingDetail(const QString& detail) = 0;
    // The transcribing state with a progress fill over the estimated time.
    virtual void showTranscribing(double estimatedSeconds) = 0;
    // An input-device notice, shown only while the panel is visible in the
    // recording state: 4 s when prominent, 3 s otherwise. False when not shown.
    virtual bool showDeviceToast(const QString& text, bool prominent) = 0;
    // A transient notice in the visible panel; false when it is not visible.
    virtual bool showNotice(const QString& text) = 0;
    virtual bool isWindowVisible() const = 0;
    // The meter of a running recording: its level and seconds since it began.
    virtual void setAudioLevel(float level, double recordingDuration) = 0;
    // Seconds since the running recording began, as the last level report
    // said; 0 without a recording.
    virtual double recordingDuration() const = 0;
    // The done state, shown only while the panel is hidden; true when the
    // panel shows it.
    virtual bool showDoneIfHidden() = 0;
};

class NullFloatingRecorderControl final : public FloatingRecorderControl {
public:
    void closeWindow() override {}
    void show(const FloatingRecorderState&) override {}
    bool showQuietInputExplanation(const QString&) override { return false; }
    void hide() override {}
    void setTranscribingDetail(const QString&) override {}
    void showTranscribing(double) override {}
    bool showDeviceToast(const QString&, bool) override { return false; }
    bool showNotice(const QString&) override { return false; }
    bool isWindowVisible() const override { return false; }
    void setAudioLevel(float, double) override {}
    double recordingDuration() const override { return 0; }
    bool showDoneIfHidden() override { return false; }
};
