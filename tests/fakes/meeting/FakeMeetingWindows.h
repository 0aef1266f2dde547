#pragma once

#include "meeting/coordinator/MeetingWindows.h"

#include <QList>
#include <QString>

#include <functional>

class FakeMeetingRecordingSettings final : public MeetingRecordingSettings {
public:
    bool enabled = true;
    MeetingRecordingMode mode = MeetingRecordingMode::askFirst;
    bool showPanel = false;

    bool isEnabled() const override { return enabled; }
    MeetingRecordingMode recordingMode() const override { return mode; }
    bool showLiveTranscriptPanel() const override { return showPanel; }
};

// Keeps the last prompt's actions so a test can press its buttons.
class FakeMeetingPromptWindow final : public MeetingPromptWindow {
public:
    QList<MeetingApp> prompts;
    std::function<void()> record;
    std::function<void()> dismiss;
    int closes = 0;

    void showPrompt(MeetingApp app, std::function<void()> recordAction, std::function<void()> dismissAction) override {
        prompts.append(app);
        record = std::move(recordAction);
        dismiss = std::move(dismissAction);
    }
    void closePrompt() override { ++closes; }
};

class FakeMeetingTranscriptPanel final : public MeetingTranscriptPanel {
public:
    bool visible = false;
    bool isPanelVisible() const override { return visible; }
};

class FakeMeetingRecordingPanels final : public MeetingRecordingPanels {
public:
    bool indicatorShown = false;
    QList<bool> indicatorShows;
    int indicatorCloses = 0;
    QList<QString> alerts;
    int permissionPanelCloses = 0;

    bool hasRecordingIndicator() const override { return indicatorShown; }
    void showRecordingIndicator(bool forced) override {
        indicatorShown = true;
        indicatorShows.append(forced);
    }
    void closeRecordingIndicator() override {
        indicatorShown = false;
        ++indicatorCloses;
    }
    void showCaptureErrorAlert(const QString& text, bool) override { alerts.append(text); }
    void closePermissionPanel() override { ++permissionPanelCloses; }
};

class FakeMeetingAppState final : public MeetingAppState {
public:
    bool available = true;
    bool recording = false;
    bool soundEffects = true;
    qint64 modelSwitches = 0;
    QString backend = QStringLiteral("parakeet");
    bool isAvailable() const override { return available; }
    bool isRecording() const override { return recording; }
    bool isSoundEffectsEnabled() const override { return soundEffects; }
    qint64 pendingModelSwitchCount() const override { return modelSwitches; }
    QString activeBackend() const override { return backend; }
};
