#pragma once

#include "core/LinuxFileOps.h"
#include "library/record/Message.h"
#include "meeting/store/MeetingSessionJournal.h"
#include "meeting/store/MeetingTranscriptStorage.h"
#include "support/TempDir.h"
#include "ui/mainwindow/MainWindowFixture.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QUrl>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

// Meeting sessions as a finished meeting leaves them, in a temporary
// library's meetings folder, written by the program's own meeting store:
// each note's audio in its session folder, beside the manifest and the
// journal the test asks for.
struct DetailMeetingFiles {
    static QDateTime date(const char* iso) { return QDateTime::fromString(QString::fromLatin1(iso), Qt::ISODate); }

    // A finished meeting whose other side stayed quiet for a minute while
    // the microphone heard the user: the other side was never audible.
    static MeetingSessionJournal quietJournal(const QUuid& session, const QUuid& note) {
        MeetingSessionJournal journal;
        journal.sessionID = session;
        journal.messageID = note;
        journal.createdAt = date("2026-03-02T09:00:00Z");
        journal.updatedAt = date("2026-03-02T10:00:00Z");
        journal.appName = QStringLiteral("Zoom");
        journal.bundleIdentifier = QStringLiteral("us.zoom.xos");
        journal.lifecycle = MeetingSessionJournal::Lifecycle::messageCommitted;
        MeetingTrackCaptureReceipt system;
        system.everAudible = false;
        system.coverage = MeetingTrackCoverage::complete;
        system.transport.sessionDurationAtCheckpointSeconds = 60;
        journal.systemTrack.captureReceipt = system;
        journal.systemTrack.state = MeetingSessionJournal::TrackState::valid;
        MeetingSessionJournal::TrackRecord microphone;
        microphone.role = MeetingSessionJournal::TrackRole::microphone;
        MeetingTrackCaptureReceipt heard;
        heard.everAudible = true;
        microphone.captureReceipt = heard;
        journal.microphoneTrack = microphone;
        return journal;
    }
    // The system side refused for want of the permission, the preflight
    // refusing too.
    static void refuseSystemSide(MeetingSessionJournal& journal) {
        journal.systemTrack.captureReceipt->systemFailure = MeetingSystemAudioFailureReceipt{
            MeetingSystemAudioFailureReceipt::Kind::permissionDenied,
            MeetingSystemAudioFailureReceipt::Stage::shareableContent, QStringLiteral("sck"), -3801, false};
    }
    static MeetingMarker marker(double seconds, const char* created, std::optional<QString> title = std::nullopt) {
        return {QUuid::createUuid(), seconds, std::move(title), date(created)};
    }

    DetailMeetingFiles() { QDir().mkpath(meetingsFolder()); }

    QString meetingsFolder() const { return library.path() + QStringLiteral("/Audio/Meetings"); }

    struct Session {
        std::shared_ptr<Message> note;
        QString folder;
        QUuid session;
    };
    // A meeting note of `text` whose audio lies in the session folder `name`.
    Session meetingNote(StateNotes& notes, const QString& name, const QString& text) {
        Session made;
        made.session = QUuid::createUuid();
        made.folder = meetingsFolder() + QStringLiteral("/2026-03-02/") + name;
        QDir().mkpath(made.folder);
        const QString audioPath = made.folder + QStringLiteral("/system.m4a");
        QFile audioFile(audioPath);
        EXPECT_TRUE(audioFile.open(QIODevice::WriteOnly));
        audioFile.write("audio");
        made.note = notes.addNote(MessageSourceType::meeting, text);
        made.note->setMeetingSessionID(made.session);
        made.note->setAudioFileURLString(QUrl::fromLocalFile(audioPath).toString(QUrl::FullyEncoded));
        return made;
    }
    // The manifest as the meeting store writes it, of the note's session or
    // of `session`.
    void saveManifest(const Session& meeting, const QList<MeetingMarker>& markers,
                      std::optional<QUuid> session = std::nullopt) {
        MeetingTranscript transcript;
        transcript.sessionID = session.value_or(meeting.session);
        transcript.meetingName = QStringLiteral("Weekly sync");
        transcript.startDate = date("2026-03-02T09:00:00Z");
        transcript.markers = markers;
        store.saveManifest(transcript, meeting.folder);
    }
    void writeJournal(const Session& meeting, const MeetingSessionJournal& journal) {
        store.writeSessionJournal(journal, meeting.folder);
    }

    TempDir library;
    MeetingTranscriptStorage store{MeetingTranscriptStorage::Services{
        .meetingAudioFolder = [this]() -> std::optional<QString> { return meetingsFolder(); },
        .libraryFolder = [this]() -> std::optional<QString> { return library.path(); },
        .files = LinuxFileOps::shared(),
    }};
};
