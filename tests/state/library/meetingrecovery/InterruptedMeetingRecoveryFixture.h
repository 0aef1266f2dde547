#pragma once

// The fixture of the recovery of interrupted meetings into notes: the real
// app-wide state over a real library store, the real meeting store over the
// library's meetings folder, and session records built as the scan hands
// them over, each over a session folder whose journal and manifest the store
// wrote.

#include "state/library/meetingrecovery/InterruptedMeetingRecovery.h"

#include "state/library/imports/ImportLibraryFixture.h"

#include "fakes/library/ReloadAndWait.h"
#include "library/status/FileExistenceCache.h"
#include "library/storage/StorageError.h"
#include "meeting/pipeline/MeetingEchoSuppression.h"
#include "meeting/store/MeetingRecoveryRecords.h"
#include "meeting/store/MeetingSessionJournal.h"
#include "meeting/store/MeetingStoreFiles.h"
#include "meeting/store/MeetingTranscript.h"
#include "meeting/store/MeetingTranscriptStorage.h"
#include "state/library/MeetingStoreLibraryServices.h"
#include "state/library/StateLibraryLifecycle.h"
#include "state/meeting/MeetingState.h"
#include "support/PrintTo.h"
#include "support/RequiredTools.h"

#include <QDateTime>
#include <QTimeZone>


namespace interrupted_meeting_recovery {

using Journal = MeetingSessionJournal;

inline const QString kStableIDConflict = u"[MeetingRecovery] Quarantined conflicting stable Message ID"_s;
inline const QString kSessionOwnerConflict = u"[MeetingRecovery] Quarantined conflicting session owner"_s;
inline const QString kDeferred = u"[MeetingRecovery] Deferred because messages.json could not be saved"_s;

inline QString summaryLine(int restored, int unreadable, int withText) {
    return u"[MeetingRecovery] Restored %1 finalized session(s), %2 without decodable audio (%3 with live text)"_s
        .arg(restored)
        .arg(unreadable)
        .arg(withText);
}

// 2026-12-29T09:00:00Z, the journal's creation; the recording starts 5 s later.
inline QDateTime journalCreated() { return QDateTime::fromSecsSinceEpoch(1'798'534'800, QTimeZone::utc()); }
inline QDateTime recordingStarted() { return journalCreated().addSecs(5); }

// "yyyy-MM-dd HH:mm" of the local day and time, as the note list shows them.
inline QString localMinuteText(const QDateTime& date) {
    return date.toLocalTime().toString(u"yyyy-MM-dd HH:mm"_s);
}

inline TranscriptSegment recoveredSegment(SpeakerLabel speaker, double start, double end, const QString& text) {
    return TranscriptSegment{QUuid::createUuid(), std::move(speaker), start, end, text, std::nullopt};
}

// Out of reading order, as live windows of two tracks are stored; the first
// words are the near side's when the meeting has two sides.
inline QList<TranscriptSegment> spokenSegments(bool twoTrack = false) {
    return {recoveredSegment(SpeakerLabel::remote(), 4, 6.5, u"Second thought."_s),
            recoveredSegment(twoTrack ? SpeakerLabel::me() : SpeakerLabel::remote(), 1, 3.25, u"First thought."_s)};
}

inline QList<TranscriptSegment> silentSegments() {
    return {recoveredSegment(SpeakerLabel::remote(), 0, 30, u"(silence)"_s),
            recoveredSegment(SpeakerLabel::remote(), 30, 60, u" (silence) "_s)};
}

} // namespace interrupted_meeting_recovery

class InterruptedMeetingRecoveryTest : public ImportLibraryTest {
protected:
    void SetUp() override { loadLibrary({}); }

    // A session folder as an interrupted capture and the inspection leave
    // it: its journal and manifest written through the store.
    struct MeetingOnDisk {
        QString folder;
        MeetingSessionJournal journal;
        std::shared_ptr<MeetingTranscript> transcript;
        bool twoTrack = false;
    };

    QString meetingsFolder() const { return library() + u"/Audio/Meetings"_s; }

    MeetingOnDisk writeMeeting(const QString& name, const QList<TranscriptSegment>& segments, bool twoTrack = false) {
        MeetingOnDisk meeting;
        meeting.twoTrack = twoTrack;
        const QString folder = meetingsFolder() + u"/2026-12-29/"_s + name;
        QDir().mkpath(folder);
        meeting.folder = QFileInfo(folder).canonicalFilePath();

        MeetingSessionJournal& journal = meeting.journal;
        journal.sessionID = QUuid::createUuid();
        journal.messageID = QUuid::createUuid();
        journal.createdAt = interrupted_meeting_recovery::journalCreated();
        journal.updatedAt = interrupted_meeting_recovery::journalCreated();
        journal.appName = u"Zoom"_s;
        journal.appVersion = u"0.1.0"_s;
        journal.lifecycle = MeetingSessionJournal::Lifecycle::mediaFinalized;
        journal.transcriptionState = MeetingSessionJournal::TranscriptionState::live;
        journal.systemTrack.role = MeetingSessionJournal::TrackRole::system;
        journal.systemTrack.relativePath = u"system.m4a"_s;
        journal.systemTrack.state = MeetingSessionJournal::TrackState::valid;
        if (twoTrack) {
            MeetingSessionJournal::TrackRecord microphone;
            microphone.role = MeetingSessionJournal::TrackRole::microphone;
            microphone.relativePath = u"mic.wav"_s;
            microphone.state = MeetingSessionJournal::TrackState::valid;
            journal.microphoneTrack = microphone;
        }
        store.writeSessionJournal(journal, meeting.folder);

        meeting.transcript = std::make_shared<MeetingTranscript>();
        MeetingTranscript& transcript = *meeting.transcript;
        transcript.sessionID = journal.sessionID;
        transcript.contentRevision = 3;
        transcript.meetingName = u"Weekly sync"_s;
        transcript.startDate = interrupted_meeting_recovery::recordingStarted();
        transcript.endDate = interrupted_meeting_recovery::recordingStarted().addSecs(60);
        transcript.hasMicTrack = twoTrack;
        transcript.segments = segments;
        store.saveManifest(transcript, meeting.folder);
        return meeting;
    }

    static RecoverableMeetingSession readable(const MeetingOnDisk& meeting) {
        RecoverableMeetingSession session;
        session.folderURL = meeting.folder;
        session.journal = meeting.journal;
        session.transcript = meeting.transcript;
        session.primaryAudioURL = meeting.folder + u"/system.m4a"_s;
        if (meeting.twoTrack)
            session.microphoneAudioURL = meeting.folder + u"/mic.wav"_s;
        session.duration = 61.5;
        return session;
    }

    static UnreadableMeetingSession unreadable(const MeetingOnDisk& meeting, bool withTranscript) {
        UnreadableMeetingSession session;
        session.folderURL = meeting.folder;
        session.journal = meeting.journal;
        session.journal.systemTrack.state = MeetingSessionJournal::TrackState::missing;
        if (withTranscript)
            session.transcript = meeting.transcript;
        session.trackReport = u"system=missing system.m4a (absent), mic=not requested"_s;
        return session;
    }

    void recover(const InterruptedMeetingSessions& sessions) {
        recoverInterruptedMeetingSessions(*state, store, sessions, nullptr);
    }

    // The recovery's own lines and the store's.
    QStringList meetingLines() const {
        QStringList lines = log.lines();
        lines.removeIf([](const QString& line) {
            return !line.startsWith(u"[MeetingRecovery]"_s) && !line.startsWith(u"[MeetingStorage]"_s);
        });
        return lines;
    }

    QByteArray journalBytes(const MeetingOnDisk& meeting) const {
        return readFile(meeting.folder + u"/session.json"_s);
    }
    MeetingSessionJournal journalOnDisk(const MeetingOnDisk& meeting) {
        return readMeetingSessionJournal(meeting.folder, meetingFiles);
    }
    int indexWrites() const { return fixture.fileOps.count(FileOps::Op::rename); }

    // Both the index's durable write and its plain fallback fail.
    void failNextLibrarySave() {
        fixture.fileOps.failNext(FileOps::Op::rename, EIO);
        fixture.fileOps.failNext(FileOps::Op::rename, EIO);
    }

    QList<QUuid> listedIDs() const {
        QList<QUuid> ids;
        for (const std::shared_ptr<Message>& note : state->messages())
            ids.append(note->id());
        return ids;
    }
    QList<QUuid> idsOnDisk() const {
        QList<QUuid> ids;
        for (const QJsonValue& row : QJsonDocument::fromJson(indexBytes()).array())
            ids.append(messageFromRow(row.toObject(), fixture.clock)->id());
        return ids;
    }

    // A new start: the list as the index on disk holds it.
    void reloadLibraryFromDisk() {
        state->setMessages(storage->loadMessages());
        state->refreshMessageIndexCaches();
    }

    bool noticeArmed() const { return state->meetings().meetingRecoveryNotice.pending; }

    // A note of this library that already carries an id or a session.
    static std::shared_ptr<Message> existingNote(const QUuid& id, MessageSourceType source,
                                                 const std::optional<QUuid>& session) {
        auto note = std::make_shared<Message>(id, u"2026-12-29 09:00"_s, 1'798'534'800.0, source, std::nullopt);
        note->setText(u"kept as it is"_s);
        note->setRawText(u"kept as it is"_s);
        note->setMeetingSessionID(session);
        return note;
    }

    // The journal as it reads after finalisation, for comparing whole.
    QDateTime finalizedAt() const {
        return QDateTime::fromSecsSinceEpoch(qint64(fixture.clock.nowSeconds()), QTimeZone::utc());
    }

    FaultInjectingFileOps meetingFiles;
    MeetingTranscriptStorage store{MeetingTranscriptStorage::Services{
        .meetingAudioFolder = [this]() -> std::optional<QString> { return meetingsFolder(); },
        .libraryFolder = [this]() -> std::optional<QString> { return library(); },
        .files = meetingFiles,
        .clock = &fixture.clock,
    }};
};

