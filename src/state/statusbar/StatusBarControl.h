#pragma once

#include <QString>

#include <memory>

// The status-bar item's controller as the app-wide state holds it. The tray
// subsystem implements it; until then the null stands in.
class StatusBarControl {
public:
    virtual ~StatusBarControl() = default;
    virtual void updateStatusText(const QString& text) = 0;
    // The recording mark of the status item; cleared when a transcription ends.
    virtual void setRecording(bool isRecording) = 0;
    virtual void registerToggleRecordingHotKey() = 0;
    virtual void unregisterHotKeys() = 0;
    // True registers the toggle key anew, false takes it away.
    virtual void setToggleRecordingHotKeyEnabled(bool enabled) = 0;
    // The copy key anew from the stored shortcut, or none without one.
    virtual void registerCopyLastTranscriptionHotKey() = 0;
};

class StatusBarFactory {
public:
    virtual ~StatusBarFactory() = default;
    virtual std::unique_ptr<StatusBarControl> create() = 0;
};

class NullStatusBarControl final : public StatusBarControl {
public:
    void updateStatusText(const QString&) override {}
    void setRecording(bool) override {}
    void registerToggleRecordingHotKey() override {}
    void unregisterHotKeys() override {}
    void setToggleRecordingHotKeyEnabled(bool) override {}
    void registerCopyLastTranscriptionHotKey() override {}
};

class NullStatusBarFactory final : public StatusBarFactory {
public:
    std::unique_ptr<StatusBarControl> create() override { return std::make_unique<NullStatusBarControl>(); }
};
