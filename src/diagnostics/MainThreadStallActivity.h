#pragma once

#include <QStringList>
#include <QtGlobal>

#include <functional>
#include <optional>

// What the program was doing when the GUI thread stopped answering, as
// flags whose names the stall records store, in bit order.
class MainThreadStallActivity {
public:
    enum Flag : quint32 {
        appActive = 0x1,
        recording = 0x2,
        transcribing = 0x4,
        voiceTypingSession = 0x8,
        meetingRecording = 0x10,
        meetingStopInProgress = 0x20,
        meetingCaptureActive = 0x40,
        quitRequested = 0x80,
        watchdogSuspended = 0x100,
    };

    // The app state's part of the activity.
    struct LiveState {
        bool isRecording = false;
        bool isTranscribing = false;
        bool hasVoiceTypingSession = false;
        bool isInitializationCompleted = false;
    };
    // The meeting coordinator's part.
    struct Meeting {
        bool isRecording = false;
        bool stopInProgress = false;
        bool isCapturing = false;
    };

    MainThreadStallActivity() = default;
    explicit MainThreadStallActivity(quint32 rawValue) : m_raw(rawValue) {}

    quint32 rawValue() const { return m_raw; }
    bool contains(Flag flag) const { return (m_raw & flag) != 0; }
    void insert(Flag flag) { m_raw |= flag; }
    // "app_active", "recording", ... for the set flags, in bit order.
    QStringList names() const;

    bool operator==(const MainThreadStallActivity&) const = default;

    // GUI thread. Without a live app state only "app_active" can be set; the
    // meeting coordinator is asked only once the state's start-up completed.
    static MainThreadStallActivity current(bool applicationActive, const std::optional<LiveState>& state,
                                           const std::function<Meeting()>& meeting);

private:
    quint32 m_raw = 0;
};
