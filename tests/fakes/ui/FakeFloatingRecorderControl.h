#pragma once

#include "fakes/CallRecorder.h"
#include "ui/hud/FloatingRecorderControl.h"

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
    }
    bool showQuietInputExplanation(const QString& message) override {
        m_log.note(QStringLiteral("recorder.showQuietInputExplanation"));
        explanations.append(message);
        return canShowExplanation;
    }
    void hide() override { m_log.note(QStringLiteral("recorder.hide")); }
    void setTranscribingDetail(const QString& detail) override { transcribingDetails.append(detail); }

    QStringList calls() const { return m_log.calls(); }

    QList<FloatingRecorderState::Kind> shownStates;
    QStringList explanations;
    QStringList transcribingDetails;
    bool canShowExplanation = true;

private:
    CallLog m_log;
};
