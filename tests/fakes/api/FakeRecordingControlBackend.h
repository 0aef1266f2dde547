#pragma once

#include "api/recordingcontrol/RecordingControlBackend.h"
#include "core/OneShotResult.h"
#include "fakes/CallRecorder.h"

#include <QHash>
#include <QObject>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

// The app as recording control sees it, every member a plain field the test
// sets. Each action writes its name to the call log ("startRecording",
// "stopRecording", "pauseRecording", "resumeRecording",
// "screenRecordingAccess", "startMeeting local_api", "stopMeeting
// shortcuts"), then waits while the test holds it, then runs the effect the
// test gave it. GUI thread.
class FakeRecordingControlBackend final : public RecordingControlBackend {
public:
    struct LibraryNote {
        RecordingControlNote note;
        // Wall-clock seconds; the newest is the latest, ties go to the one
        // earlier in `notes`.
        double createdAt = 0;
        bool isDeleted = false;
    };

    explicit FakeRecordingControlBackend(CallRecorder* recorder = nullptr) : m_log(recorder) {}

    bool modelLoaded = true;
    std::optional<QString> loadError;
    bool modelSwitching = false;
    MicrophoneAuthorizationStatus microphone = MicrophoneAuthorizationStatus::authorized;
    bool recordingStopInProgress = false;
    bool pauseAvailable = true;
    std::optional<AppRecordingSnapshot> app;
    MeetingSnapshot meeting;
    std::optional<QUuid> lastRecordedMeeting;
    bool meetingSupported = true;
    MeetingScreenAccess screenAccess = MeetingScreenAccess::granted;
    // In library order.
    std::vector<LibraryNote> notes;

    // Run when the action is carried out, after any hold.
    std::function<void()> onStartRecording;
    std::function<void()> onStopRecording;
    std::function<void()> onPauseRecording;
    std::function<void()> onResumeRecording;
    std::function<void()> onStartMeeting;
    std::function<void()> onStopMeeting;

    // The next call of the named asynchronous action waits until release().
    // A release before the call lets it through without waiting.
    void hold(const QString& action) { m_gates.insert(action, std::make_shared<OneShotResult<void>>()); }
    void release(const QString& action) {
        if (const auto gate = m_gates.take(action))
            gate->resolve();
    }
    void releaseAll() {
        const auto gates = std::exchange(m_gates, {});
        for (const auto& gate : gates)
            gate->resolve();
    }

    QStringList calls() const { return m_log.calls(); }
    int count(const QString& call) const { return m_log.count(call); }

    bool isModelLoaded() const override { return modelLoaded; }
    std::optional<QString> modelLoadError() const override { return loadError; }
    bool isModelSwitching() const override { return modelSwitching; }
    MicrophoneAuthorizationStatus microphoneAuthorization() const override { return microphone; }
    bool isRecordingStopInProgress() const override { return recordingStopInProgress; }
    bool isPauseAvailable() const override { return pauseAvailable; }
    std::optional<AppRecordingSnapshot> appSnapshot() const override { return app; }
    MeetingSnapshot meetingSnapshot() const override { return meeting; }
    std::optional<QUuid> lastRecordedMeetingNoteID() const override { return lastRecordedMeeting; }
    bool isMeetingRecordingSupported() const override { return meetingSupported; }

    QSet<QUuid> noteIDs() const override {
        QSet<QUuid> ids;
        for (const LibraryNote& entry : notes)
            if (!entry.isDeleted)
                ids.insert(entry.note.id);
        return ids;
    }

    QCoro::Task<> startRecording() override { return act(QStringLiteral("startRecording"), &onStartRecording); }
    QCoro::Task<> stopRecording() override { return act(QStringLiteral("stopRecording"), &onStopRecording); }
    QCoro::Task<> pauseRecording() override { return act(QStringLiteral("pauseRecording"), &onPauseRecording); }
    QCoro::Task<> resumeRecording() override { return act(QStringLiteral("resumeRecording"), &onResumeRecording); }

    QCoro::Task<MeetingScreenAccess> screenRecordingAccess() override {
        QCoro::Task<> asking = act(QStringLiteral("screenRecordingAccess"), nullptr);
        co_await std::move(asking);
        co_return screenAccess;
    }

    void startMeeting(RecordingControlOrigin origin) override {
        m_log.note(QStringLiteral("startMeeting ") + rawText(origin));
        if (onStartMeeting)
            onStartMeeting();
    }
    void stopMeeting(RecordingControlOrigin origin) override {
        m_log.note(QStringLiteral("stopMeeting ") + rawText(origin));
        if (onStopMeeting)
            onStopMeeting();
    }

    std::optional<QUuid> newestNoteID(const QSet<QUuid>& excluding) const override {
        const LibraryNote* newest = nullptr;
        for (const LibraryNote& entry : notes) {
            if (entry.isDeleted || excluding.contains(entry.note.id))
                continue;
            if (!newest || entry.createdAt > newest->createdAt)
                newest = &entry;
        }
        return newest ? std::optional<QUuid>(newest->note.id) : std::nullopt;
    }

    std::optional<RecordingControlNote> note(const QUuid& id) const override {
        for (const LibraryNote& entry : notes)
            if (!entry.isDeleted && entry.note.id == id)
                return entry.note;
        return std::nullopt;
    }

    LibraryNote* libraryNote(const QUuid& id) {
        for (LibraryNote& entry : notes)
            if (entry.note.id == id)
                return &entry;
        return nullptr;
    }

private:
    // The effect is read when the hold ends, so a test may still change it.
    QCoro::Task<> act(QString name, const std::function<void()>* effect) {
        m_log.note(name);
        if (const std::shared_ptr<OneShotResult<void>> gate = m_gates.value(name)) {
            QObject anchor;
            co_await gate->wait(anchor);
        }
        if (effect && *effect)
            (*effect)();
    }

    CallLog m_log;
    QHash<QString, std::shared_ptr<OneShotResult<void>>> m_gates;
};
