#pragma once

#include "meeting/store/MeetingAudioRecovery.h"
#include "meeting/store/MeetingMicrophoneRestartReceipt.h"
#include "meeting/store/MeetingSystemAudioFailureReceipt.h"
#include "meeting/store/MeetingSystemStreamInterruptionReceipt.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringView>

#include <optional>

// How much of a requested track reached its file. A new receipt is pending.
enum class MeetingTrackCoverage { pending, complete, incomplete, recovered, unavailable, missing, invalid, legacyUnknown };
QString rawText(MeetingTrackCoverage coverage);
std::optional<MeetingTrackCoverage> meetingTrackCoverageFromRaw(QStringView raw);

// Which file a track's facts were read from.
enum class MeetingTrackRecoverySource { primary, systemRecoveryPCM, none };
QString rawText(MeetingTrackRecoverySource source);
std::optional<MeetingTrackRecoverySource> meetingTrackRecoverySourceFromRaw(QStringView raw);

enum class MeetingSystemAudioFailureKind { permissionDenied, captureFailed };
QString rawText(MeetingSystemAudioFailureKind kind);
std::optional<MeetingSystemAudioFailureKind> meetingSystemAudioFailureKindFromRaw(QStringView raw);

// How far a track's writer got by the time the capture handed its receipt
// over: not started, still writing (a checkpoint), finished its file, or
// stopped without finishing it.
enum class MeetingTrackWriterState { notStarted, writing, finished, interrupted, failed };
QString rawText(MeetingTrackWriterState state);
std::optional<MeetingTrackWriterState> meetingTrackWriterStateFromRaw(QStringView raw);

// What the capture's callbacks and writer saw of a track. Offsets are seconds
// since the capture started.
struct MeetingTrackTransportReceipt {
    struct Gap {
        double startOffsetSeconds = 0;
        double endOffsetSeconds = 0;
        bool operator==(const Gap&) const = default;
    };
    std::optional<double> firstCallbackOffsetSeconds;
    std::optional<double> lastCallbackEndOffsetSeconds;
    std::optional<double> sessionDurationAtCheckpointSeconds;
    qint64 callbackBufferCount = 0;
    qint64 normalizedSampleCount = 0;
    int normalizedSampleRate = 16000;
    qint64 writerAcceptedBufferCount = 0;
    qint64 writerDroppedBufferCount = 0;
    QList<Gap> gapIntervals;
    bool operator==(const MeetingTrackTransportReceipt&) const = default;

    static MeetingTrackTransportReceipt empty() { return {}; }
    QJsonObject toJson() const;
    static MeetingTrackTransportReceipt fromJson(const QJsonObject& object);
};

struct MeetingTrackAcousticReceipt {
    // Single precision, as the capture measures it.
    float peak = 0;
    std::optional<double> lastAudibleOffsetSeconds;
    std::optional<double> lastActiveOffsetSeconds;
    bool operator==(const MeetingTrackAcousticReceipt&) const = default;
    QJsonObject toJson() const;
    static MeetingTrackAcousticReceipt fromJson(const QJsonObject& object);
};

// What the track's file held when it was inspected at stop.
struct MeetingTrackFileReceipt {
    MeetingTrackWriterState writerState = MeetingTrackWriterState::notStarted;
    std::optional<qint64> byteCount;
    std::optional<qint64> decodedSampleFrameCount;
    std::optional<double> decodedSampleRate;
    std::optional<double> decodedDurationSeconds;
    MeetingTrackRecoverySource recoverySource = MeetingTrackRecoverySource::none;
    bool operator==(const MeetingTrackFileReceipt&) const = default;
    QJsonObject toJson() const;
    static MeetingTrackFileReceipt fromJson(const QJsonObject& object);
};

struct MeetingTrackCaptureReceipt {
    bool requested = true;
    std::optional<QString> sourceDisplayName;
    std::optional<MeetingMicrophoneRouteCategory> requestedSourceCategory;
    std::optional<MeetingMicrophoneRouteCategory> effectiveSourceCategory;
    std::optional<bool> routeFallback;
    // At most the capture's first 50 route repairs; absent when there were none.
    std::optional<QList<MeetingMicrophoneRestartReceipt>> microphoneRestarts;
    MeetingTrackTransportReceipt transport;
    MeetingTrackAcousticReceipt acoustic;
    std::optional<MeetingTrackFileReceipt> file;
    MeetingTrackCoverage coverage = MeetingTrackCoverage::pending;
    std::optional<MeetingSystemAudioFailureReceipt> systemFailure;
    std::optional<bool> firstFrameReceived;
    std::optional<bool> everAudible;
    std::optional<MeetingSystemStreamInterruptionReceipt> systemStreamInterruptions;
    // The capture's own writer state at the checkpoint or stop; absent in
    // receipts written before it was kept.
    std::optional<MeetingTrackWriterState> captureWriterState;
    bool operator==(const MeetingTrackCaptureReceipt&) const = default;

    // The receipt of a track planned at session preparation.
    static MeetingTrackCaptureReceipt planned(std::optional<QString> sourceDisplayName);

    QJsonObject toJson() const;
    // "requested", "transport", "acoustic" and "coverage" are required, as
    // are the counts of the transport and the file's writer state and
    // source; a missing one, or an unknown raw text of this receipt's own
    // enumerations, throws StoredJsonError.
    // Receipts written before the nested records were kept stored a count
    // for "microphoneRestarts" and "systemStreamInterruptions" and a bare
    // kind for "systemFailure". A count reads as absent; a kind reads as a
    // failure receipt of that kind whose stage is unknown and whose other
    // facts are absent. A malformed nested record throws StoredJsonError.
    static MeetingTrackCaptureReceipt fromJson(const QJsonObject& object);
};

// The selection of the system track after a stop or an interruption: the
// finished file or its crash-safe copy, or neither (selectMeetingSystemTrack).
struct MeetingSystemTrackSelection {
    std::optional<QString> fileURL;
    std::optional<MeetingAudioRecovery::Inspection> inspection;
    MeetingTrackCaptureReceipt receipt;
    bool usedRecovery = false;
    bool primaryProvedComplete = false;
    bool operator==(const MeetingSystemTrackSelection&) const = default;
    bool isReadable() const { return fileURL.has_value() && inspection.has_value(); }
};
