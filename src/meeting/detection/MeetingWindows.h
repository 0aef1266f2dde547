#pragma once

#include "meeting/MeetingChunkTranscriptionOutcome.h"
#include "meeting/detection/MeetingApp.h"
#include "meeting/detection/MeetingRecordingIndicator.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QStringView>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class Message;
class MeetingLivePreviewController;
struct MeetingTranscript;

enum class MeetingRecordingMode { askFirst, automatic, manual };

// Stored as the enumerator's own name; only those exact texts decode.
inline QString rawText(MeetingRecordingMode mode) {
    switch (mode) {
    case MeetingRecordingMode::askFirst:
        return QStringLiteral("askFirst");
    case MeetingRecordingMode::automatic:
        return QStringLiteral("automatic");
    case MeetingRecordingMode::manual:
        return QStringLiteral("manual");
    }
    return {};
}

inline std::optional<MeetingRecordingMode> meetingRecordingModeFromRaw(QStringView raw) {
    for (MeetingRecordingMode mode :
         {MeetingRecordingMode::askFirst, MeetingRecordingMode::automatic, MeetingRecordingMode::manual}) {
        if (raw == rawText(mode))
            return mode;
    }
    return std::nullopt;
}

// The meeting settings the coordinator and meeting detection read, at every
// decision. `isEnabledChanged` follows every change of `isEnabled()`; the
// other values are read when they are used. The defaults are those of a
// fresh installation. GUI thread.
class MeetingRecordingSettings : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;
    ~MeetingRecordingSettings() override = default;

    // "meetingRecording.isEnabled"
    virtual bool isEnabled() const = 0;
    // "meetingRecording.recordingMode"
    virtual MeetingRecordingMode recordingMode() const = 0;
    // "meetingRecording.showLiveTranscriptPanel", read when a capture starts.
    virtual bool showLiveTranscriptPanel() const = 0;

    // --- Recording indicator ------------------------------------------------------
    // "meetingRecording.hideRecordingIndicator": the user keeps the indicator
    // off; a capture warning still brings it up. Off where nothing is stored.
    virtual bool hideRecordingIndicator() const { return false; }

    // --- Meeting detection ----------------------------------------------------------
    // "meetingRecording.detectZoom", "…detectTeams", "…detectGoogleMeet"
    virtual bool detectZoom() const { return true; }
    virtual bool detectTeams() const { return true; }
    virtual bool detectGoogleMeet() const { return true; }
    // "meetingRecording.detectGenericMicUsage": sustained microphone use while
    // a call application or a meeting page is frontmost.
    virtual bool detectGenericMicUsage() const { return false; }
    // "meetingRecording.detectAnyMicUsage": the same with any application.
    virtual bool detectAnyMicUsage() const { return false; }
    // "meetingRecording.detectVideoSites"
    virtual bool detectVideoSites() const { return false; }
    // "meetingRecording.detectionInterval": seconds between polls.
    virtual double detectionInterval() const { return 2.0; }

Q_SIGNALS:
    void isEnabledChanged();
};

// Meeting recording switched off: never enabled, always asks.
class NullMeetingRecordingSettings final : public MeetingRecordingSettings {
public:
    bool isEnabled() const override { return false; }
    MeetingRecordingMode recordingMode() const override { return MeetingRecordingMode::askFirst; }
    bool showLiveTranscriptPanel() const override { return false; }
};

// The prompt that offers to record a detected meeting. GUI thread.
class MeetingPromptWindow {
public:
    virtual ~MeetingPromptWindow() = default;
    // Replaces a prompt that is shown; the actions run on the GUI thread.
    virtual void showPrompt(MeetingApp app, std::function<void()> record, std::function<void()> dismiss) = 0;
    // Takes a shown prompt off the screen without running either action; the
    // actions stay for a later show. Nothing when none is shown.
    virtual void hidePrompt() = 0;
    virtual void closePrompt() = 0;
};

class NullMeetingPromptWindow final : public MeetingPromptWindow {
public:
    void showPrompt(MeetingApp, std::function<void()>, std::function<void()>) override {}
    void hidePrompt() override {}
    void closePrompt() override {}
};

// What the live transcript panel's buttons do. Both hold the coordinator
// weakly: once it is gone the marker answers false and the stop does nothing.
struct MeetingTranscriptPanelActions {
    std::function<bool()> addMarker;
    std::function<void()> stop;
};

// The live transcript panel of the running meeting. GUI thread.
class MeetingTranscriptPanel {
public:
    virtual ~MeetingTranscriptPanel() = default;
    // The panel exists, is shown and is not fully covered.
    virtual bool isPanelVisible() const = 0;
    // Opens or re-shows the panel over the live transcript, with the live
    // preview's rows and tail when there is a preview, and the panel's two
    // actions: a marker (true when one was added) and the stop.
    virtual void showTranscriptWindow(std::shared_ptr<MeetingTranscript> transcript,
                                      std::shared_ptr<MeetingLivePreviewController> livePreview,
                                      MeetingTranscriptPanelActions actions) = 0;
    // Runs when the user closes the panel; replaces the one set before.
    virtual void setPanelClosedHandler(std::function<void()> onPanelClosed) = 0;
    // The user keeps the panel off: a close of a panel still open does
    // nothing more.
    virtual void clearPanelClosedHandler() = 0;
    // The coordinator changed its live transcript in place (segments,
    // markers, name, recording state); a panel over it redraws.
    virtual void transcriptDidChange() = 0;
    // The meeting's files cannot be written (the text says why), or can be
    // again (none); the panel's notice line tells the user.
    virtual void showStorageProblem(const std::optional<QString>& text) { (void)text; }
};

class NullMeetingTranscriptPanel final : public MeetingTranscriptPanel {
public:
    bool isPanelVisible() const override { return false; }
    void showTranscriptWindow(std::shared_ptr<MeetingTranscript>, std::shared_ptr<MeetingLivePreviewController>,
                              MeetingTranscriptPanelActions) override {}
    void setPanelClosedHandler(std::function<void()>) override {}
    void clearPanelClosedHandler() override {}
    void transcriptDidChange() override {}
};

// The recording indicator and the capture-error alert. The coordinator
// decides when; this only shows and closes. GUI thread.
class MeetingRecordingPanels {
public:
    virtual ~MeetingRecordingPanels() = default;
    // An indicator window exists.
    virtual bool hasRecordingIndicator() const = 0;
    // Opens the floating indicator over this content, placed above the
    // meeting app's largest window; replaces an indicator that is shown.
    virtual void showRecordingIndicator(const MeetingRecordingIndicatorContent& content) = 0;
    // New content for the shown indicator, which keeps its top edge and
    // horizontal centre when its size changes; nothing when none is shown.
    virtual void updateRecordingIndicator(const MeetingRecordingIndicatorContent& content) = 0;
    // Closes the window; nothing when none.
    virtual void closeRecordingIndicator() = 0;
    // A modal alert "meeting_recording_error_title" with `text` and "OK";
    // `offersSettings` adds "Open Settings" for a denied microphone.
    virtual void showCaptureErrorAlert(const QString& text, bool offersSettings) = 0;
};

class NullMeetingRecordingPanels final : public MeetingRecordingPanels {
public:
    bool hasRecordingIndicator() const override { return false; }
    void showRecordingIndicator(const MeetingRecordingIndicatorContent&) override {}
    void updateRecordingIndicator(const MeetingRecordingIndicatorContent&) override {}
    void closeRecordingIndicator() override {}
    void showCaptureErrorAlert(const QString&, bool) override {}
};

// What the coordinator reads of the app-wide state: whether it still
// exists, whether a note recording or a dictation runs, whether cues are on,
// how many speech model switches are under way and which backend is chosen.
// GUI thread.
class MeetingAppState {
public:
    virtual ~MeetingAppState() = default;
    // False once the app-wide state has gone; the other answers are then
    // those of no state at all.
    virtual bool isAvailable() const = 0;
    virtual bool isRecording() const = 0;
    virtual bool isSoundEffectsEnabled() const = 0;
    // Model and backend switches admitted and not yet finished; 0 without a
    // state.
    virtual qint64 pendingModelSwitchCount() const = 0;
    // The stored raw text of the active speech backend, as the user chose
    // it (it may name no backend); empty without a state.
    virtual QString activeBackend() const = 0;

    // --- The note library --------------------------------------------------------
    // The listed note with this id, in the Recycle Bin or not; none without
    // a state.
    virtual std::shared_ptr<Message> message(const QUuid& id) const = 0;
    // The note is listed and not in the Recycle Bin.
    virtual bool hasActiveMessage(const QUuid& id) const = 0;
    // Appends the note to the list, publishing the change, and refreshes the
    // list's caches; false without a state.
    virtual bool appendMessage(std::shared_ptr<Message> message) = 0;
    // Saves the note index: the snapshot is taken before it first suspends,
    // the write runs off this thread; false when it failed or without a
    // state. Never throws.
    virtual QCoro::Task<bool> saveMessagesAwaited() = 0;
    // Asks for a generated title of the note; the state decides whether one
    // is made.
    virtual void generateAutoTitleIfEnabled(const QUuid& id) = 0;

    // --- Meeting transcription ---------------------------------------------------
    // One window of 16 kHz mono samples of a finished track through the
    // active engine, behind the transcription gate; `failed` when the gate
    // cannot be had, the engine fails or there is no state. Never throws.
    virtual QCoro::Task<MeetingChunkTranscriptionOutcome> transcribeMeetingChunkGated(std::vector<float> samples) = 0;
    // The per-meeting reload budget of the meeting model; a new token starts
    // a fresh budget, none ends it.
    virtual void setMeetingReTranscriptionBudgetToken(std::optional<QUuid> token) = 0;
};

// No app-wide state: nothing else records, cues are on, no switch runs.
class NullMeetingAppState final : public MeetingAppState {
public:
    bool isAvailable() const override { return false; }
    bool isRecording() const override { return false; }
    bool isSoundEffectsEnabled() const override { return true; }
    qint64 pendingModelSwitchCount() const override { return 0; }
    QString activeBackend() const override { return {}; }
    std::shared_ptr<Message> message(const QUuid&) const override { return nullptr; }
    bool hasActiveMessage(const QUuid&) const override { return false; }
    bool appendMessage(std::shared_ptr<Message>) override { return false; }
    QCoro::Task<bool> saveMessagesAwaited() override;
    void generateAutoTitleIfEnabled(const QUuid&) override {}
    QCoro::Task<MeetingChunkTranscriptionOutcome> transcribeMeetingChunkGated(std::vector<float> samples) override;
    void setMeetingReTranscriptionBudgetToken(std::optional<QUuid>) override {}
};
