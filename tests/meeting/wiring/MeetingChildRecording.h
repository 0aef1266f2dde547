#pragma once

#include "meeting/capture/MeetingCaptureManager.h"
#include "meeting/store/MeetingSessionStore.h"

#include <QByteArray>
#include <QString>

class FileOps;

// What the meeting children share of a recording: the store that reports
// what it made durable, and track files that grow as a capture writes them.
// Lines go out through say().

// Reports what the meeting store has made durable, after it returned:
//   journal <lifecycle> <updatedAt>   a session.json write returned true
//   manifest <ids>                    a manifest save returned; its segment ids
//   reattach <result>                 a late microphone track was settled
class ReportingMeetingStore final : public MeetingSessionStore {
public:
    explicit ReportingMeetingStore(MeetingSessionStore& inner) : m_inner(inner) {}

    std::optional<QString> createSessionFolder(const QString& name, const QDateTime& date,
                                               const std::optional<QUuid>& sessionID) override;
    void saveManifest(const MeetingTranscript& transcript, const QString& folder) override;
    void keepUnsavedLinesInReserve(const MeetingTranscript& transcript, const QString& folder) override {
        m_inner.keepUnsavedLinesInReserve(transcript, folder);
    }
    MeetingTranscript loadManifest(const QString& folder, const QUuid& expectedSessionID) override;
    std::int64_t nextPathGeneration(const QString& folder) override;
    bool performIfCurrentPathGeneration(const MeetingSessionJournal& journal, const QString& folder,
                                        std::int64_t generation) override;
    void writeSessionJournal(const MeetingSessionJournal& journal, const QString& folder) override;
    void insertActiveCaptureSession(const QUuid& id) override;
    void removeActiveCaptureSession(const QUuid& id) override;
    bool isActiveCaptureSession(const QUuid& id) const override;
    void insertWriterPendingSession(const QUuid& id) override;
    void removeWriterPendingSession(const QUuid& id) override;
    bool isWriterPendingSession(const QUuid& id) const override;
    PendingMicrophoneReattachResult reattachPendingMicrophoneTrack(const QString& folder) override;

private:
    MeetingSessionStore& m_inner;
};

// How a WAV track holds its samples: the system side's crash-safe copy is
// 16-bit PCM, the microphone writer's file 32-bit float.
enum class ChildWavFormat { pcm16, float32 };

// A 16 kHz mono WAV header whose sizes are unknown, as a writer leaves it
// while the file grows.
QByteArray growingWavHeader(ChildWavFormat format);

// One track file written as a capture writes it: the header, then bytes
// appended and synced chunk by chunk through the program's file layer.
// Each append says "flushed <file name> <bytes>"; a failed write ends the
// child.
class ChildTrackFile {
public:
    ChildTrackFile(FileOps& ops, const QString& path, const QByteArray& header);
    ~ChildTrackFile();
    ChildTrackFile(const ChildTrackFile&) = delete;
    ChildTrackFile& operator=(const ChildTrackFile&) = delete;

    void append(const QByteArray& bytes);

private:
    FileOps& m_ops;
    QByteArray m_name;
    int m_fd = -1;
    qint64 m_bytes = 0;
};

// What a capture that lost nothing reports after `ticks` callbacks of
// `samplesPerTick` samples: one callback per tick from the start, every
// buffer taken by its writer; the microphone's receipt, when it records,
// the same with its own writer state.
MeetingCaptureTrackReceipts wholeCaptureReceipts(qint64 ticks, qint64 samplesPerTick, double duration,
                                                 bool hasMicrophone, MeetingTrackWriterState microphoneWriter);
