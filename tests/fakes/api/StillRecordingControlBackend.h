/*
 * Stands in for the recording app in tests that need settled answers and no recording behaviour.
 * The model, microphone and stop-in-progress queries give fixed replies, while the app snapshot,
 * the meeting snapshot and meeting support come from public fields. Actions only raise one shared
 * counter: they leave the snapshots as they were, so a start is not seen by later queries.
 */
#pragma once

#include "api/recordingcontrol/RecordingControlBackend.h"

#include <QCoro/QCoroTask>

// A backend whose app records nothing and whose model is loaded: it answers
// from its fields and counts the actions asked of it.
class StillRecordingControlBackend final : public RecordingControlBackend {
public:
    bool isModelLoaded() const override { return true; }
    std::optional<QString> modelLoadError() const override { return std::nullopt; }
    bool isModelSwitching() const override { return false; }
    MicrophoneAuthorizationStatus microphoneAuthorization() const override {
        return MicrophoneAuthorizationStatus::authorized;
    }
    bool isRecordingStopInProgress() const override { return false; }
    bool isPauseAvailable() const override { return true; }
    std::optional<AppRecordingSnapshot> appSnapshot() const override { return app; }
    MeetingSnapshot meetingSnapshot() const override { return meeting; }
    bool isMeetingRecordingSupported() const override { return meetingSupported; }
    // The library is empty here, in step with newestNoteID() and note(), which find nothing.
    QSet<QUuid> noteIDs() const override { return {}; }

    // A QCoro task starts running when it is called, so the count rises at the call itself and not
    // at a later co_await. The co_return makes the body a coroutine.
    QCoro::Task<> startRecording() override {
        ++actions;
        co_return;
    }
    QCoro::Task<> stopRecording() override {
        ++actions;
        co_return;
    }
    QCoro::Task<> pauseRecording() override {
        ++actions;
        co_return;
    }
    QCoro::Task<> resumeRecording() override {
        ++actions;
        co_return;
    }
    // Answers at once and is not counted in `actions`.
    QCoro::Task<MeetingScreenAccess> screenRecordingAccess() override { co_return MeetingScreenAccess::granted; }
    void startMeeting(RecordingControlOrigin) override { ++actions; }
    void stopMeeting(RecordingControlOrigin) override { ++actions; }
    std::optional<QUuid> newestNoteID(const QSet<QUuid>&) const override { return std::nullopt; }
    std::optional<RecordingControlNote> note(const QUuid&) const override { return std::nullopt; }

    std::optional<AppRecordingSnapshot> app;
    MeetingSnapshot meeting;
    bool meetingSupported = true;
    // One total for recording and meeting actions together: a startRecording() followed by a
    // stopMeeting() gives 2.
    int actions = 0;
};
