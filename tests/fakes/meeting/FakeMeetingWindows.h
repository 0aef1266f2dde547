/*
 * Stands in for the settings, windows and app state that a meeting coordinator talks to, with
 * plain public fields in place of real UI and storage. A test sets the fields that the getters
 * return, lets the code under test run, then reads the lists and counters the calls left behind.
 * Callbacks handed to the prompt and the panel are kept so the test can fire them, which sends
 * control back into the code that installed them. These classes take no lock of their own, so the
 * calls and the test's reads belong on one thread.
 */
#pragma once

#include "fakes/core/FakeHold.h"
#include "meeting/detection/MeetingWindows.h"
#include "meeting/store/MeetingTranscript.h"

#include <QList>
#include <QString>

#include <functional>
#include <memory>

class FakeMeetingRecordingSettings final : public MeetingRecordingSettings {
public:
    bool enabled = true;
    MeetingRecordingMode mode = MeetingRecordingMode::askFirst;
    bool showPanel = false;

    bool isEnabled() const override { return enabled; }
    MeetingRecordingMode recordingMode() const override { return mode; }
    bool showLiveTranscriptPanel() const override { return showPanel; }

    // --- Recording indicator ------------------------------------------------------
    bool hideIndicator = false;
    bool hideRecordingIndicator() const override { return hideIndicator; }

    // --- Meeting detection ----------------------------------------------------------
    bool zoom = true;
    bool teams = true;
    bool googleMeet = true;
    bool genericMic = false;
    bool anyMic = false;
    bool videoSites = false;
    double interval = 2.0;
    bool detectZoom() const override { return zoom; }
    bool detectTeams() const override { return teams; }
    bool detectGoogleMeet() const override { return googleMeet; }
    bool detectGenericMicUsage() const override { return genericMic; }
    bool detectAnyMicUsage() const override { return anyMic; }
    bool detectVideoSites() const override { return videoSites; }
    double detectionInterval() const override { return interval; }

    // As the settings page changes it: observers hear of it.
    void setEnabled(bool value) {
        // Stored before the signal, so a slot that calls isEnabled() sees the new value. Writing
        // the field directly changes the answer without telling observers.
        enabled = value;
        Q_EMIT isEnabledChanged();
    }
};

// Keeps the last prompt's actions so a test can press its buttons.
class FakeMeetingPromptWindow final : public MeetingPromptWindow {
public:
    QList<MeetingApp> prompts;
    std::function<void()> record;
    std::function<void()> dismiss;
    int hides = 0;
    int closes = 0;

    // Each prompt replaces the actions of the one before, and neither hiding nor closing clears
    // them, so a test can still press a button after the window is gone. Before the first prompt
    // both are empty, and calling them throws std::bad_function_call.
    void showPrompt(MeetingApp app, std::function<void()> recordAction, std::function<void()> dismissAction) override {
        prompts.append(app);
        record = std::move(recordAction);
        dismiss = std::move(dismissAction);
    }
    void hidePrompt() override { ++hides; }
    void closePrompt() override { ++closes; }
};

class FakeMeetingTranscriptPanel final : public MeetingTranscriptPanel {
public:
    bool visible = false;
    // The transcripts the panel was opened over, and the previews with them.
    QList<std::shared_ptr<MeetingTranscript>> shownTranscripts;
    QList<std::shared_ptr<MeetingLivePreviewController>> shownPreviews;
    int closeHandlerClears = 0;
    // Each storage notice the coordinator gave, none for one cleared.
    QList<std::optional<QString>> storageProblems;
    bool isPanelVisible() const override { return visible; }
    void showStorageProblem(const std::optional<QString>& text) override { storageProblems.append(text); }
    void showTranscriptWindow(std::shared_ptr<MeetingTranscript> transcript,
                              std::shared_ptr<MeetingLivePreviewController> livePreview,
                              MeetingTranscriptPanelActions panelActions) override {
        // The two lists grow together, so one index gives a transcript and its preview; a null
        // preview is stored as well, which keeps them in step.
        shownTranscripts.append(std::move(transcript));
        shownPreviews.append(std::move(livePreview));
        actions = std::move(panelActions);
        visible = true;
    }
    void clearPanelClosedHandler() override {
        ++closeHandlerClears;
        // Leaves visible alone; a later close() then hides the panel without calling anyone.
        onPanelClosed = {};
    }
    // How often the coordinator said its live transcript changed, and the
    // segment count each time.
    QList<qsizetype> transcriptChangeSegmentCounts;
    void transcriptDidChange() override {
        // -1 marks a change reported before any transcript was shown, which 0 could not, since
        // that is the count of an open but empty transcript. With 3 segments in the last
        // transcript shown, 3 is recorded. That transcript must not be null.
        const qsizetype count = shownTranscripts.isEmpty() ? -1 : shownTranscripts.last()->segments.size();
        transcriptChangeSegmentCounts.append(count);
    }

    // --- Live panel hand-offs -----------------------------------------------------
    // The last panel's buttons and close handler, so a test can press them.
    MeetingTranscriptPanelActions actions;
    std::function<void()> onPanelClosed;
    void setPanelClosedHandler(std::function<void()> handler) override { onPanelClosed = std::move(handler); }
    // The user closes the panel.
    void close() {
        // Hidden first, so a handler that asks isPanelVisible() gets false.
        visible = false;
        // Called through a copy, because the handler may clear or replace onPanelClosed and would
        // otherwise destroy the function it is running in.
        if (const std::function<void()> handler = onPanelClosed)
            handler();
    }
};

class FakeMeetingRecordingPanels final : public MeetingRecordingPanels {
public:
    bool indicatorShown = false;
    // What each show and each refresh was given.
    QList<MeetingRecordingIndicatorContent> indicatorShows;
    QList<MeetingRecordingIndicatorContent> indicatorUpdates;
    int indicatorCloses = 0;
    QList<QString> alerts;
    QList<bool> alertsOfferingSettings;

    bool hasRecordingIndicator() const override { return indicatorShown; }
    void showRecordingIndicator(const MeetingRecordingIndicatorContent& content) override {
        indicatorShows.append(content);
        indicatorShown = true;
    }
    void updateRecordingIndicator(const MeetingRecordingIndicatorContent& content) override {
        // A refresh with no indicator up is dropped: show, update, close, update leaves one entry
        // in indicatorUpdates.
        if (indicatorShown)
            indicatorUpdates.append(content);
    }
    void closeRecordingIndicator() override {
        indicatorShown = false;
        // Counted even when no indicator was shown.
        ++indicatorCloses;
    }
    void showCaptureErrorAlert(const QString& text, bool offersSettings) override {
        // Runs before the lists grow, so a hook that reads alerts does not yet find this one.
        if (onAlert)
            onAlert();
        alerts.append(text);
        alertsOfferingSettings.append(offersSettings);
    }
    // Runs as an alert is about to show.
    std::function<void()> onAlert;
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

    // The note library: a plain list; `saveSucceeds` answers every save.
    QList<std::shared_ptr<Message>> notes;
    bool saveSucceeds = true;
    int saveCount = 0;
    QList<QUuid> titleRequests;
    std::shared_ptr<Message> message(const QUuid& id) const override;
    bool hasActiveMessage(const QUuid& id) const override;
    // The note is kept even when available is false; the flag decides just the answer, so a
    // refused append shows in the return value and not in the list.
    bool appendMessage(std::shared_ptr<Message> message) override {
        notes.append(std::move(message));
        return available;
    }
    // Answers at once, or once the test releases `saveHold` while it is armed.
    QCoro::Task<bool> saveMessagesAwaited() override;
    FakeHold saveHold;
    void generateAutoTitleIfEnabled(const QUuid& id) override { titleRequests.append(id); }

    // Window transcription: `chunkTranscriber` when set, else `failed`.
    std::function<QCoro::Task<MeetingChunkTranscriptionOutcome>(std::vector<float>)> chunkTranscriber;
    QCoro::Task<MeetingChunkTranscriptionOutcome> transcribeMeetingChunkGated(std::vector<float> samples) override;
    std::optional<QUuid> budgetToken;
    QList<std::optional<QUuid>> budgetTokenHistory;
    void setMeetingReTranscriptionBudgetToken(std::optional<QUuid> token) override {
        // The field holds the latest token and the history all of them, clears included: setting a
        // token and then null leaves the field empty and two entries in the history.
        budgetToken = token;
        budgetTokenHistory.append(token);
    }
};
