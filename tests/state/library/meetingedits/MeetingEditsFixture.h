#pragma once

#include "state/library/imports/ImportLibraryFixture.h"

#include "diagnostics/PersistenceBenchmark.h"
#include "library/record/MessageAudioReferences.h"
#include "library/status/FileExistenceCache.h"
#include "library/status/PersistenceOptimizations.h"
#include "meeting/store/MeetingSessionJournal.h"
#include "meeting/store/MeetingStoreFiles.h"
#include "meeting/store/MeetingTranscriptData.h"
#include "meeting/store/MeetingTranscriptStorage.h"
#include "state/library/meetingedits/MeetingStoreManifestEdits.h"
#include "state/library/meetingedits/MeetingTranscriptMirror.h"
#include "support/PrintTo.h"

#include <QDateTime>

using namespace Qt::Literals::StringLiterals;

// The state over a real library store, with the edit commit over a real
// meeting store whose session folders sit in the library's meetings folder.
// The meeting files go through their own fault layer, so a test can fail a
// manifest write without touching the library's saves.
class MeetingEditsTest : public ImportLibraryTest {
protected:
    MeetingEditsTest() {
        harness.meetingManifestsOverride = &edits;
        // The base made its state before the override was in place.
        state = std::make_unique<VirevidState>(services(), true);
    }
    ~MeetingEditsTest() override {
        state.reset();
        PersistenceOptimizations::setDisabled(false);
    }

    QString meetingsFolder() const { return library() + u"/Audio/Meetings"_s; }
    QString sessionFolder(const QString& name) const { return meetingsFolder() + u"/2026-12-29/"_s + name; }

    static TranscriptSegment segment(SpeakerLabel speaker, double start, double end, const QString& text) {
        TranscriptSegment made{QUuid::createUuid(), std::move(speaker), start, end, text, std::nullopt};
        made.sentences = QList<MeetingTimedSentence>{{text, start, end}};
        return made;
    }

    // Three lines of one side, or of both sides with a microphone track.
    static MeetingTranscript meeting(bool twoTrack, qint64 revision = 2) {
        MeetingTranscript transcript;
        transcript.sessionID = QUuid::createUuid();
        transcript.contentRevision = revision;
        transcript.meetingName = u"Standup"_s;
        transcript.startDate = QDateTime::fromSecsSinceEpoch(1'798'534'800, Qt::UTC);
        transcript.endDate = transcript.startDate.addSecs(8);
        transcript.summary = u"a summary"_s;
        transcript.hasMicTrack = twoTrack;
        const SpeakerLabel near = twoTrack ? SpeakerLabel::me() : SpeakerLabel::remote();
        transcript.segments = {segment(SpeakerLabel::remote(u"Ana"_s), 2, 5, u"The weather is fine today."_s),
                               segment(near, 0, 2, u"Hello there."_s),
                               segment(near, 5, 7.5, u"We meet at noon."_s)};
        return transcript;
    }

    void writeManifest(const MeetingTranscript& transcript, const QString& folder) {
        writeMeetingManifest(MeetingTranscriptData::fromTranscript(transcript), folder, meetingFiles);
        // The note's folder is found by the manifest beside its audio.
        clearFileExistsCache();
    }

    // A journal naming the session, as the coordinator writes one into every
    // session folder: the store's lookups go by it.
    void writeJournal(const MeetingTranscript& transcript, const QString& folder) {
        MeetingSessionJournal journal;
        journal.sessionID = transcript.sessionID;
        journal.createdAt = transcript.startDate;
        journal.updatedAt = transcript.startDate;
        journal.lifecycle = MeetingSessionJournal::Lifecycle::messageCommitted;
        journal.systemTrack.relativePath = u"system.m4a"_s;
        writeMeetingSessionJournal(journal, folder, meetingFiles);
    }

    // What the store counted so far, as the persistence report prints it.
    struct MeetingCounts {
        qint64 folderScans = -1, headerPeeks = -1, fullLoads = -1;
        bool operator==(const MeetingCounts&) const = default;
        MeetingCounts operator-(const MeetingCounts& earlier) const {
            return {folderScans - earlier.folderScans, headerPeeks - earlier.headerPeeks,
                    fullLoads - earlier.fullLoads};
        }
    };
    MeetingCounts meetingCounts() const {
        MeetingCounts counts;
        for (const QString& line : meetingBenchmark.summaryLines()) {
            const qsizetype at = line.indexOf(u"meeting_mirrors "_s);
            if (at < 0)
                continue;
            for (const QString& pair : line.mid(at).split(u' ')) {
                const qint64 value = pair.section(u'=', 1).toLongLong();
                if (pair.startsWith(u"folder_scans="_s))
                    counts.folderScans = value;
                else if (pair.startsWith(u"manifest_header_peeks="_s))
                    counts.headerPeeks = value;
                else if (pair.startsWith(u"manifest_full_loads="_s))
                    counts.fullLoads = value;
            }
        }
        return counts;
    }

    // A note that mirrors `transcript` at `revision`, its audio in `folder`.
    std::shared_ptr<Message> meetingNote(const MeetingTranscript& transcript, const QString& folder,
                                         std::optional<qint64> revision = std::nullopt) {
        auto note = std::make_shared<Message>(QUuid::createUuid(), u"2026-12-29 09:00"_s, 1'798'534'800.0,
                                              MessageSourceType::meeting, std::nullopt);
        note->setAudioFileURLString(QUrl::fromLocalFile(folder + u"/combined.m4a"_s).toString(QUrl::FullyEncoded));
        mirrorMeetingTranscript(*note, transcript, fixture.clock);
        note->setMeetingSessionID(transcript.sessionID);
        note->setMeetingContentRevision(revision.value_or(transcript.contentRevision));
        return note;
    }

    MeetingTranscriptData manifestOnDisk(const QString& folder) { return readMeetingManifest(folder, meetingFiles); }
    static QByteArray bytesOf(const QString& path) { return readFile(path); }

    // The lines of the meeting commit and of the reconciliation.
    QStringList meetingEditLines() const {
        QStringList own = log.lines();
        own.removeIf([](const QString& line) { return !line.startsWith(u"[MeetingEdit]"_s); });
        return own;
    }

    // Both the index's durable write and its plain fallback fail.
    void failNextLibrarySave() {
        fixture.fileOps.failNext(FileOps::Op::rename, EIO);
        fixture.fileOps.failNext(FileOps::Op::rename, EIO);
    }

    // A new start: the list as the index on disk holds it.
    void reloadLibraryFromDisk() {
        state->setMessages(storage->loadMessages());
        state->refreshMessageIndexCaches();
    }

    FaultInjectingFileOps meetingFiles;
    PersistenceBenchmark meetingBenchmark{fixture.clock, true};
    MeetingTranscriptStorage store{MeetingTranscriptStorage::Services{
        .meetingAudioFolder = [this]() -> std::optional<QString> { return meetingsFolder(); },
        .libraryFolder = [this]() -> std::optional<QString> { return library(); },
        .files = meetingFiles,
        .benchmark = &meetingBenchmark,
    }};
    MeetingStoreManifestEdits edits{store, fixture.clock, meetingFiles};
};
