#pragma once

#include "voicetyping/VoiceTypingInputRoute.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringView>
#include <QUuid>

#include <functional>
#include <optional>

class QDateTime;
struct VoiceTypingAudioReadinessMetrics;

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
std::optional<VoiceTypingStage> voiceTypingStageFromRaw(QStringView raw);

// The privacy-safe event log of dictation sessions: timed stage events that
// hold codes, durations, versions and identifiers, never transcript text,
// clipboard content, file names or window titles. GUI thread.
class VoiceTypingDiagnostics {
public:
    static constexpr qint64 kMaximumEvents = 2400;
    static constexpr qint64 kSchemaVersion = 10;
    static constexpr qint64 kSampleRateHz = 16000;

    // One stored event. Optional fields are absent in records of older
    // versions; the readiness fields are present on readiness events only.
    struct Event {
        // Seconds since 2001-01-01 00:00:00 UTC.
        double timestamp = 0;
        QUuid sessionID;
        std::optional<qint64> schemaVersion;
        std::optional<QString> appVersion;
        std::optional<QString> appBuild;
        std::optional<QString> sourceCommit;
        std::optional<QString> sourceTree;
        std::optional<bool> trackedSourceDirty;
        std::optional<QUuid> processLaunchID;
        std::optional<bool> modelReadyAtStart;
        std::optional<qint64> tailGraceMs;
        std::optional<QString> tailPolicy;
        std::optional<QString> inputMode;
        QString trigger;
        VoiceTypingStage stage = VoiceTypingStage::record;
        qint64 stageElapsedMs = 0;
        qint64 totalElapsedMs = 0;
        QString backend;
        QString model;
        VoiceTypingInputRoute inputRoute = VoiceTypingInputRoute::automatic;
        qint64 sampleRateHz = kSampleRateHz;
        QString targetBundleID;
        std::optional<double> uptimeSeconds;
        QString outcome;
        std::optional<QString> errorCode;
        std::optional<QString> readinessCohort;
        std::optional<QString> actualInputRoute;
        std::optional<QString> audioStartPath;
        std::optional<qint64> requestToFirstFrameMs;
        std::optional<qint64> startToFirstFrameMs;
        std::optional<qint64> requestToFirstVoiceMs;
        std::optional<quint64> renderErrorCount;
        std::optional<QString> renderErrorClass;
        std::optional<qint32> lastRenderStatus;
        std::optional<qint64> framesReceived;
        std::optional<QString> peakDbfs;
        std::optional<bool> exactZeroSession;
        std::optional<QString> silenceAlert;
        std::optional<QString> micAuth;
        std::optional<QString> inputSelection;
        std::optional<QString> inputDevice;
        std::optional<bool> inputMuted;

        bool operator==(const Event&) const = default;

        // Absent fields are left out, never written as null.
        QJsonObject toJson() const;
        // Throws StoredJsonError when a required key is missing or a value
        // has the wrong type. An unknown stage reads as failed, an unknown
        // input route as external.
        static Event fromJson(const QJsonObject& object);
    };

    // What a session is opened with; the texts are sanitised on the way in.
    struct SessionStart {
        QUuid sessionID;
        QString trigger;
        bool modelReadyAtStart = false;
        qint64 tailGraceMs = 0;
        QString tailPolicy;
        QString inputMode;
        QString backend;
        QString model;
        VoiceTypingInputRoute inputRoute = VoiceTypingInputRoute::automatic;
        QString targetBundleID;
    };

    virtual ~VoiceTypingDiagnostics() = default;

    // Opens a session (replacing one with the same id) and writes its first
    // event, stage record with outcome "started".
    virtual void beginSession(const SessionStart& start) = 0;
    // A stage of an open session; nothing for a session that is not open.
    // `at` is the event's uptime in monotonic seconds; none: now.
    virtual void recordStage(const QUuid& sessionID, VoiceTypingStage stage, const QString& outcome,
                             const std::optional<QString>& errorCode, std::optional<double> at) = 0;
    // The recorder's one readiness measurement of an open session.
    virtual void recordAudioReadiness(const QUuid& sessionID, const VoiceTypingAudioReadinessMetrics& metrics) = 0;
    // Closes the session with its final event and saves the log at once.
    virtual void finishSession(const QUuid& sessionID, VoiceTypingStage stage, const QString& outcome,
                               const std::optional<QString>& errorCode) = 0;
    // The log, oldest first, at most kMaximumEvents.
    virtual const QList<Event>& storedEvents() const = 0;
    // The error code of the newest stored event that has one; "none" when
    // no event has.
    QString lastErrorCode() const;

    // Line breaks and every scalar that is neither a letter, a mark nor a
    // digit of any script, nor one of ". _ - + :", become "_"; at most the
    // first 120 characters stay.
    static QString sanitize(QStringView text);
    // One report line of an event; older records print schema 1 and
    // "legacy" for the identity fields they lack.
    static QString summaryLine(const Event& event, const std::function<QString(const QDateTime&)>& formatDate);
};
