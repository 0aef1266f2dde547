#pragma once

#include "meeting/store/MeetingEchoSuppressionRecords.h"
#include "meeting/store/MeetingStopTrigger.h"
#include "meeting/store/MeetingTrackCaptureReceipt.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringView>
#include <QUuid>

#include <optional>

// The crash-safe account of where a meeting session stands: "session.json"
// in its folder. The interrupted-session recovery reads it at the next
// launch, so every field says how far the session got.
struct MeetingSessionJournal {
    enum class Lifecycle {
        preparing, recording, stopping, terminationRequested, mediaFinalized, messageCommitted, needsAttention,
        discardedByUser
    };
    enum class TranscriptionState { pending, live, complete, failed };
    enum class TrackState { planned, writing, closed, valid, unavailable, invalid, missing };
    enum class TrackRole { system, microphone };

    struct LiveTranscriptionWindow {
        enum class Terminal { speech, empty, failed };
        qint64 startSample = 0;
        qint64 endSample = 0;
        int sampleRate = 0;
        Terminal terminal = Terminal::speech;
        bool operator==(const LiveTranscriptionWindow&) const = default;
        QJsonObject toJson() const;
        static LiveTranscriptionWindow fromJson(const QJsonObject& object);
    };

    struct TrackRecord {
        TrackRole role = TrackRole::system;
        // File names inside the session folder.
        QString relativePath;
        std::optional<QString> recoveryRelativePath;
        TrackState state = TrackState::planned;
        std::optional<qint64> byteCount;
        std::optional<double> duration;
        std::optional<MeetingTrackCaptureReceipt> captureReceipt;
        std::optional<QList<LiveTranscriptionWindow>> liveTranscriptionWindows;
        bool operator==(const TrackRecord&) const = default;
        QJsonObject toJson() const;
        static TrackRecord fromJson(const QJsonObject& object);
    };

    // The samples each track file already held when the live pipeline
    // started, so that live times can be moved onto the session clock.
    struct TimelineLead {
        qint64 systemSamples = 0;
        qint64 microphoneSamples = 0;
        int sampleRate = 0;
        bool appliedToManifest = false;
        std::optional<qint64> combinedMicrophoneOffsetSamples;
        bool operator==(const TimelineLead&) const = default;

        QJsonObject toJson() const;
        static TimelineLead fromJson(const QJsonObject& object);
    };

    // Journals are written with this version; any version reads, and the
    // interrupted-session scan decides which ones it offers.
    static constexpr int kCurrentVersion = 4;

    int version = kCurrentVersion;
    QUuid sessionID;
    // The id of the meeting's note.
    QUuid messageID;
    QDateTime createdAt;
    std::optional<QString> appVersion;
    std::optional<QString> appBuild;
    std::optional<QString> sourceCommit;
    std::optional<QString> sourceTree;
    std::optional<bool> trackedSourceDirty;
    std::optional<QString> operatingSystemVersion;
    QDateTime updatedAt;
    QString appName;
    std::optional<QString> bundleIdentifier;
    Lifecycle lifecycle = Lifecycle::preparing;
    TranscriptionState transcriptionState = TranscriptionState::pending;
    TrackRecord systemTrack;
    std::optional<TrackRecord> microphoneTrack;
    QString manifestRelativePath = QStringLiteral("manifest.json");
    QString markdownRelativePath = QStringLiteral("transcript.md");
    std::optional<QString> lastError;
    std::optional<MeetingEchoSuppressionReceipt> echoSuppression;
    std::optional<MeetingStopTrigger> stopTrigger;
    std::optional<TimelineLead> timelineLead;
    std::optional<bool> interruptedWhileRecording;
    bool operator==(const MeetingSessionJournal&) const = default;

    QJsonObject toJson() const;
    // Throws StoredJsonError when a required field is missing or null, a
    // value has the wrong type, a date is not a whole-second ISO-8601 text or
    // a journal enumeration has an unknown raw text; unknown keys are
    // ignored. The nested capture and echo records read by their own rules.
    static MeetingSessionJournal fromJson(const QJsonObject& object);
    // session.json's bytes: indented, keys sorted. Throws StoredJsonError
    // when a number is not finite (Qt would write it as null) or a date is
    // not valid: neither would read back.
    QByteArray encoded() const;
    // Throws StoredJsonError for bytes that are not a journal.
    static MeetingSessionJournal decoded(const QByteArray& bytes);
};

QString rawText(MeetingSessionJournal::Lifecycle lifecycle);
std::optional<MeetingSessionJournal::Lifecycle> meetingLifecycleFromRaw(QStringView raw);
QString rawText(MeetingSessionJournal::TranscriptionState state);
std::optional<MeetingSessionJournal::TranscriptionState> meetingTranscriptionStateFromRaw(QStringView raw);
QString rawText(MeetingSessionJournal::TrackState state);
std::optional<MeetingSessionJournal::TrackState> meetingTrackStateFromRaw(QStringView raw);
QString rawText(MeetingSessionJournal::TrackRole role);
std::optional<MeetingSessionJournal::TrackRole> meetingTrackRoleFromRaw(QStringView raw);
QString rawText(MeetingSessionJournal::LiveTranscriptionWindow::Terminal terminal);
std::optional<MeetingSessionJournal::LiveTranscriptionWindow::Terminal> liveWindowTerminalFromRaw(QStringView raw);
