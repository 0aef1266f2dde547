#pragma once

#include <QString>

// A state the floating recorder panel shows during or at the end of a
// transcription. appleSpeechFallback: the system speech analyser is not
// ready, and this recording is transcribed with Parakeet instead.
struct FloatingRecorderState {
    enum class Kind { done, noSpeech, pasteFailed, failedAudioSaved, appleSpeechFallback };
    Kind kind = Kind::done;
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
};

class NullFloatingRecorderControl final : public FloatingRecorderControl {
public:
    void closeWindow() override {}
    void show(const FloatingRecorderState&) override {}
    bool showQuietInputExplanation(const QString&) override { return false; }
    void hide() override {}
    void setTranscribingDetail(const QString&) override {}
};
