#pragma once

#include <QString>
#include <QUuid>

#include <optional>

// The stages of a dictation, in the order a session passes them.
enum class VoiceTypingStage {
    record,
    audioReadiness,
    captureStarted,
    liveStreamStarted,
    firstPartialReady,
    firstConfirmedReady,
    firstTextInserted,
    liveInputFallback,
    released,
    releaseHandled,
    tailWaitCompleted,
    captureStopped,
    queued,
    gateAcquired,
    audioDecoded,
    inferenceStarted,
    inferenceCompleted,
    finalReady,
    resultPersisted,
    backendCompleted,
    transcribe,
    cleanup,
    paste,
    pasteIssued,
    pasteFallback,
    inputCompleted,
    completed,
    cancelled,
    failed,
};

// The stored name: the case in snake_case ("gate_acquired").
QString voiceTypingStageRawText(VoiceTypingStage stage);

// The event log of each open dictation session, as the transcription paths
// write into it. The voice-typing subsystem implements it; GUI thread.
class VoiceTypingDiagnostics {
public:
    virtual ~VoiceTypingDiagnostics() = default;
    // A stage of an open session; nothing for a session that is not open.
    // No time: now.
    virtual void recordStage(const QUuid& sessionID, VoiceTypingStage stage, const QString& outcome,
                             const std::optional<QString>& errorCode, std::optional<double> at) = 0;
    // Closes the session with its final event.
    virtual void finishSession(const QUuid& sessionID, VoiceTypingStage stage, const QString& outcome,
                               const std::optional<QString>& errorCode) = 0;
};

class NullVoiceTypingDiagnostics final : public VoiceTypingDiagnostics {
public:
    void recordStage(const QUuid&, VoiceTypingStage, const QString&, const std::optional<QString>&,
                     std::optional<double>) override {}
    void finishSession(const QUuid&, VoiceTypingStage, const QString&, const std::optional<QString>&) override {}
};
