// Writes one session's journal and manifest again and again through the
// program's meeting store, until it is killed: "journal <n>" after every
// journal write that returned true, "manifest <n>" after every manifest save
// that returned, where n counts up from the number given after the folder.
#include "core/LinuxFileOps.h"
#include "fakes/meeting/MeetingStoreOverFolder.h"
#include "meeting/store/MeetingStoredDates.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QUuid>

#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace {

void writeLine(const QByteArray& line) {
    // One write(2) per line, so a kill never cuts one.
    if (::write(STDOUT_FILENO, line.constData(), size_t(line.size())) != line.size())
        ::_exit(4);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 4)
        return 2;
    const QString folder = QFile::decodeName(argv[1]);
    const QUuid session = QUuid::fromString(QString::fromLatin1(argv[2]));
    qint64 n = QByteArray(argv[3]).toLongLong();
    MeetingTranscriptStorage store(meetingStoreOverFolder(QFileInfo(folder).path(), LinuxFileOps::shared()));

    MeetingSessionJournal journal;
    journal.sessionID = session;
    journal.messageID = session;
    journal.createdAt = *MeetingStoredDates::parse(u"2026-12-29T09:00:00Z");
    journal.updatedAt = journal.createdAt;
    journal.lifecycle = MeetingSessionJournal::Lifecycle::recording;
    journal.systemTrack.relativePath = u"system.m4a"_s;
    MeetingTranscript transcript;
    transcript.sessionID = session;
    transcript.meetingName = u"Meeting"_s;
    transcript.startDate = journal.createdAt;

    for (;; ++n) {
        journal.lastError = QString::number(n);
        const std::int64_t generation = store.nextPathGeneration(folder);
        if (store.performIfCurrentPathGeneration(journal, folder, generation))
            writeLine("journal " + QByteArray::number(n) + '\n');
        transcript.contentRevision = n;
        transcript.segments.append({QUuid::createUuid(), SpeakerLabel::remote(), double(n), double(n) + 1,
                                    u"segment "_s + QString::number(n), std::nullopt});
        store.saveManifest(transcript, folder);
        writeLine("manifest " + QByteArray::number(n) + '\n');
    }
}
