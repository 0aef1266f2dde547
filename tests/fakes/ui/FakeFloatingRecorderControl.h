#pragma once

#include "fakes/CallRecorder.h"
#include "state/hud/FloatingRecorderControl.h"

#include <QList>

// Records "recorder.closeWindow", "recorder.show",
// "recorder.showQuietInputExplanation" and "recorder.hide"; keeps the states
// and explanations shown, and the transcribing details set.
class FakeFloatingRecorderControl final : public FloatingRecorderControl {
public:
    explicit FakeFloatingRecorderControl(CallRecorder* recorder = nullptr) : m_log(recorder) {}

    void closeWindow() override { m_log.note(QStringLiteral("recorder.closeWindow")); }
    void show(const FloatingRecorderState& state) override {
        m_log.note(QStringLiteral("recorder.show"));
        shownStates.append(state.kind);
        states.append(state);
    }
    bool showQuietInputExplanation(const QString& message) override {
        m_log.note(QStringLiteral("recorder.showQuietInputExplanation"));
        explanations.append(message);
        return canShowExplanation;
    }
    void hide() override { m_log.note(QStringLiteral("recorder.hide")); }
    void setTranscribingDetail(const QString& detail) override { transcribingDetails.append(detail); }
    void showTranscribing(double estimatedSeconds) override {
        m_log.note(QStringLiteral("recorder.showTranscribing"));
        transcribingEstimates.append(estimatedSeconds);
    }
    bool showDeviceToast(const QString& text, bool prominent) override {
        m_log.note(prominent ? QStringLiteral("recorder.showDeviceToast(prominent)")
                             : QStringLiteral("recorder.showDeviceToast"));
        const bool shown = visible && showsRecording;
        if (shown)
            deviceToasts.append(text);
        return shown;
    }
    bool showNotice(const QString& text) override {
        m_log.note(QStringLiteral("recorder.showNotice"));
        if (visible)
            notices.append(text);
        return visible;
    }
    bool isWindowVisible() const override { return visible; }
    void setAudioLevel(float level, double recordingDuration) override {
        levels.append(level);
        levelDurations.append(recordingDuration);
    }
    // The last level report's duration, as the panel keeps it.
    double recordingDuration() const override { return levelDurations.isEmpty() ? 0 : levelDurations.last(); }
    bool showDoneIfHidden() override {
        ++doneIfHiddenRequests;
        return doneIfHiddenShows;
    }
    int doneIfHiddenRequests = 0;
    // What the panel answers: true as a hidden panel that showed its done state.
    bool doneIfHiddenShows = false;

    QStringList calls() const { return m_log.calls(); }

    QList<FloatingRecorderState::Kind> shownStates;
    QStringList explanations;
    QStringList transcribingDetails;
    bool canShowExplanation = true;
    // The panel's window is on screen, and shows the recording state.
    bool visible = false;
    bool showsRecording = true;
    QList<double> transcribingEstimates;
    QStringList deviceToasts;
    QStringList notices;
    QList<float> levels;
    QList<double> levelDurations;
    // Full states shown, phase included.
    QList<FloatingRecorderState> states;

private:
    CallLog m_log;
};
