// Re-transcribes a stored meeting through the real coordinator over the real
// library store until it is killed. Modes (the first argument; then the
// meetings folder and the library's home folder):
//   seed     makes the stored meeting and its note, saved; says "seeded"
//   run      re-transcribes it; inside the first window the library is
//            saved, and the child says "savedDuringRun" and waits for its kill
//   report   says "note <text> <translation>" of the note read from disk,
//            each as base64 ("-" for none), and "manifest <revision>"
// One write(2) per line, so that a kill never cuts one.
#include "MeetingChildLibrary.h"
#include "MeetingChildNeighbours.h"

#include "core/LinuxFileOps.h"
#include "fakes/meeting/FakeMeetingTranscriptionPipeline.h"
#include "fakes/meeting/MeetingStoreOverFolder.h"
#include "library/record/Message.h"
#include "meeting/capture/MeetingCaptureManager.h"
#include "meeting/coordinator/MeetingCoordinator.h"
#include "meeting/detection/MeetingWindows.h"
#include "meeting/pipeline/MeetingTranscriptionPipeline.h"
#include "meeting/store/MeetingStoreFiles.h"
#include "meeting/store/MeetingTranscriptData.h"
#include "support/WavWriter.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QCoro/QCoroTimer>
#include <QUrl>

#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

QByteArray encoded(const std::optional<QString>& text) {
    return text ? text->toUtf8().toBase64() : QByteArray("-");
}

const QUuid kSessionID{u"3B0B7C4E-51B2-4F0A-9C6E-8D1F2A3B4C5D"_s};
const QUuid kNoteID{u"9A7E2C1D-0B3F-4E5A-8C6D-7E8F9A0B1C2D"_s};

// The note library as the coordinator sees it, saved by the real store.
class LibraryAppState final : public MeetingChildAppState {
public:
    using MeetingChildAppState::MeetingChildAppState;
    QString activeBackend() const override { return {}; }
    // Saved whole and waited for, as the library's other savers do.
    bool saveNow() {
        const bool saved = m_library.saveMessages(m_notes, true);
        m_library.waitForPendingSaves();
        return saved;
    }
    QCoro::Task<bool> saveMessagesAwaited() override { co_return saveNow(); }
    QCoro::Task<MeetingChunkTranscriptionOutcome> transcribeMeetingChunkGated(std::vector<float>) override {
        co_return MeetingChunkTranscriptionOutcome::failed();
    }
};

// Resolves nothing: the run waits here for its kill.
QCoro::Task<MeetingChunkTranscriptionOutcome> waitForever() {
    co_await QCoro::sleepFor(std::chrono::hours(24));
    co_return MeetingChunkTranscriptionOutcome::failed();
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    if (argc != 4)
        return 2;
    const QByteArray mode = argv[1];
    const QString meetings = QFile::decodeName(argv[2]);
    const QString home = QFile::decodeName(argv[3]);
    FileOps& ops = LinuxFileOps::shared();

    MeetingChildLibrary childLibrary(home, ops);
    TranscriptStorage& library = childLibrary.storage();
    QList<std::shared_ptr<Message>> notes = library.loadMessages();
    // The day folder below is named in UTC, as the session's start is given.
    MeetingTranscriptStorage store(meetingStoreOverFolder(meetings, ops, nullptr, QTimeZone::utc()));
    const QString folder = QDir(meetings).filePath(u"2027-01-15/review-"_s +
                                                   kSessionID.toString(QUuid::WithoutBraces).toLower().left(8));

    if (mode == "seed") {
        const QDateTime start = QDateTime::fromSecsSinceEpoch(1'800'000'000, Qt::UTC);
        if (!store.createSessionFolder(u"Review"_s, start, kSessionID))
            return 3;
        WavWriter{}.write(QDir(folder).filePath(u"system.wav"_s), 16'000 * 40);
        WavWriter{}.write(QDir(folder).filePath(u"mic.wav"_s), 16'000 * 40);
        MeetingTranscript transcript;
        transcript.sessionID = kSessionID;
        transcript.meetingName = u"Review"_s;
        transcript.startDate = start;
        transcript.endDate = start.addSecs(40);
        transcript.contentRevision = 5;
        transcript.setTrackURLs(QDir(folder).filePath(u"system.wav"_s), QDir(folder).filePath(u"mic.wav"_s), true);
        transcript.segments = {{QUuid::createUuid(), SpeakerLabel::remote(), 0, 4, u"Before the kill"_s, std::nullopt}};
        store.saveManifest(transcript, folder);
        auto note = std::make_shared<Message>(kNoteID, u"2027-01-15 08:00"_s, 1'800'000'000.0,
                                              MessageSourceType::meeting, std::nullopt);
        note->setMeetingSessionID(kSessionID);
        note->setAudioFileURLString(QUrl::fromLocalFile(QDir(folder).filePath(u"combined.m4a"_s)).toString());
        note->setText(u"[00:00] Others: Before the kill"_s);
        note->setTranslatedText(u"Avant"_s);
        note->setMeetingContentRevision(5);
        notes.append(note);
        if (!library.saveMessages(notes, true))
            return 3;
        library.waitForPendingSaves();
        say("seeded");
        return 0;
    }

    if (mode == "report") {
        for (const std::shared_ptr<Message>& note : notes)
            if (note->id() == kNoteID)
                say("note " + encoded(note->text()) + ' ' + encoded(note->translatedText()));
        say("manifest " + QByteArray::number(readMeetingManifest(folder, ops).contentRevision));
        return 0;
    }

    if (mode != "run")
        return 2;
    NullMeetingCaptureManager capture;
    NullChunkedTranscriptionPipelineFactory pipelines;
    LibraryAppState appState(library, notes);
    MeetingChildNeighbours neighbours;
    MeetingCoordinator coordinator(neighbours.services(capture, store, pipelines, appState));
    coordinator.configure();
    const auto note = appState.message(kNoteID);
    if (!note)
        return 3;
    // Another part of the program saves the library while the run is under way.
    const MeetingWindowTranscriber transcriber = [&appState](std::vector<float>) {
        if (appState.saveNow())
            say("savedDuringRun");
        return waitForever();
    };
    QCoro::Task<bool> running = coordinator.reTranscribeMeeting(note, transcriber);
    return QCoreApplication::exec();
}
