#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringView>
#include <QUuid>

#include <optional>

// The records of the status method and of the six record and meeting
// methods. Optional fields are left out when they have no value and read as
// absent when missing or null; a missing required field or a value of the
// wrong type makes a record unreadable (fromJson gives none). Enumerations
// read only from their exact raw texts.

enum class RecordingKind { recording, voiceTyping, meeting };
QString recordingKindRawValue(RecordingKind kind);
std::optional<RecordingKind> recordingKindFromRawValue(QStringView raw);

// In the protocol's namespace: the app's recording slice of the state is
// the class RecordingState.
namespace LocalAPI {
enum class RecordingState { starting, recording, paused };
}
QString recordingStateRawValue(LocalAPI::RecordingState state);
std::optional<LocalAPI::RecordingState> recordingStateFromRawValue(QStringView raw);

enum class RecordingOutcome {
    started,
    alreadyRecording,
    starting,
    stopped,
    alreadyStopping,
    notRecording,
    cancelledPendingStart,
    paused,
    resumed,
    alreadyPaused,
    notPaused,
};
QString recordingOutcomeRawValue(RecordingOutcome outcome);
std::optional<RecordingOutcome> recordingOutcomeFromRawValue(QStringView raw);

// What is being recorded: kind and state belong together and exist exactly
// while something is under way, so they are one optional member.
struct RecordingActivity {
    RecordingKind kind = RecordingKind::recording;
    LocalAPI::RecordingState state = LocalAPI::RecordingState::recording;
    bool operator==(const RecordingActivity&) const = default;
};

struct RecordingStatus {
    // Written as "active", "kind" and "state".
    std::optional<RecordingActivity> activity;
    // Written as ISO 8601 text in UTC with whole seconds.
    std::optional<QDateTime> startedAt;
    std::optional<double> durationSec;
    std::optional<QString> meetingApp;
    std::optional<QUuid> meetingNoteId;
    bool meetingFinishing = false;

    bool active() const { return activity.has_value(); }
    bool operator==(const RecordingStatus&) const = default;

    // Nothing recording, no meeting being finished.
    static const RecordingStatus& inactive();

    QJsonObject toJson() const;
    // None also when "active" is true without a readable kind and state.
    static std::optional<RecordingStatus> fromJson(const QJsonValue& value);
};

struct RecordingStopParams {
    bool wait = false;
    bool operator==(const RecordingStopParams&) const = default;

    QJsonObject toJson() const;
    static std::optional<RecordingStopParams> fromJson(const QJsonValue& value);
    // A request's params as the stop methods take them: anything that does
    // not read, absent and null included, means not waiting.
    static RecordingStopParams fromParams(const QJsonValue& params);
};

struct RecordingControlResult {
    RecordingOutcome outcome = RecordingOutcome::notRecording;
    QString message;
    RecordingStatus recording;
    std::optional<QUuid> noteId;
    // Both present when the reply carries the note (a stop that waited).
    std::optional<QString> text;
    // "normal", "failed" or "noSpeech".
    std::optional<QString> noteStatus;

    bool operator==(const RecordingControlResult&) const = default;

    QJsonObject toJson() const;
    static std::optional<RecordingControlResult> fromJson(const QJsonValue& value);
};

struct BuildProvenanceStatus {
    bool receiptAvailable = false;
    std::optional<QString> schemaVersion;
    std::optional<QString> sourceCommit;
    std::optional<QString> sourceTree;
    std::optional<bool> trackedSourceDirty;
    std::optional<QString> configuration;
    std::optional<QString> sdkName;
    std::optional<QString> architectures;
    std::optional<QString> executableSHA256;
    std::optional<QString> virevidFrameworkSHA256;
    std::optional<QString> sileroModelSHA256;
    std::optional<QString> speechToolkitRevision;
    std::optional<QString> speechModelLibraryRevision;
    std::optional<QString> arrayFrameworkRevision;
    std::optional<QString> languageModelLibraryRevision;
    std::optional<QString> tokenizerRevision;
    std::optional<QString> mlxMetallibManifestSHA256;
    std::optional<QString> qwenModelRevision;
    std::optional<QString> qwenArtifactMerkleSHA256;
    double vadThreshold = 0;
    qint64 vadMinSpeechMS = 0;
    qint64 vadMinSilenceMS = 0;
    double vadMaxSpeechSeconds = 0;
    qint64 vadSpeechPadMS = 0;
    double vadMergeGapSeconds = 0;
    double vadMaxWindowSeconds = 0;

    bool operator==(const BuildProvenanceStatus&) const = default;

    QJsonObject toJson() const;
    static std::optional<BuildProvenanceStatus> fromJson(const QJsonValue& value);
};

struct StatusResult {
    QString appVersion;
    QString appBuild;
    qint64 protocolVersion = 0;
    qint32 pid = 0;
    QString instanceNonce;
    QString executablePath;
    QString backend;
    QString activeLanguage;
    QString modelDisplayName;
    bool modelLoaded = false;
    bool canTranscribe = false;
    qint64 messageCount = 0;
    std::optional<BuildProvenanceStatus> buildProvenance;
    std::optional<RecordingStatus> recording;

    bool operator==(const StatusResult&) const = default;

    QJsonObject toJson() const;
    static std::optional<StatusResult> fromJson(const QJsonValue& value);
};
