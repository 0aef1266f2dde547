#include "meeting/store/MeetingTranscriptStorage.h"

#include "core/FileOps.h"
#include "core/Log.h"
#include "meeting/store/MeetingSessionFolders.h"
#include "meeting/store/MeetingStoreFiles.h"
#include "meeting/store/MeetingTrackFiles.h"

#include <QFile>
#include <QStringList>

#include <memory>
#include <sys/stat.h>

using namespace Qt::Literals::StringLiterals;

std::optional<UnreadableMeetingSession>
MeetingTranscriptStorage::classifyInterruptedSession(const QString& folder, const MeetingSessionJournal& journal) {
    // A manifest that cannot be loaded only takes away the spoken-text
    // evidence and the transcript; the session is still judged on its journal.
    std::shared_ptr<MeetingTranscript> transcript;
    if (const std::optional<QString> manifest = resolveSessionFile(journal.manifestRelativePath, folder)) {
        struct stat info {};
        if (m_services.files.lstat(QFile::encodeName(*manifest).constData(), &info) == 0) {
            try {
                transcript =
                    std::make_shared<MeetingTranscript>(loadManifest(folder, std::optional(journal.sessionID)));
                restoreReservedLines(*transcript, folder);
            } catch (const MeetingStoreError&) {
            }
        }
    }
    const bool hasSpokenText = transcript && !transcript->spokenText().isEmpty();
    const QString report = trackReport(u"system"_s, journal.systemTrack, folder) + u"; "_s +
                           trackReport(u"mic"_s, journal.microphoneTrack, folder);
    if (isOwedUnreadableNote(journal, hasSpokenText))
        return UnreadableMeetingSession{folder, journal, std::move(transcript), report};
    logLine(u"MeetingRecovery",
            u"Session "_s + journal.sessionID.toString(QUuid::WithoutBraces).toUpper() +
                u" has no readable audio and is not owed a note (recorded by "_s +
                journal.appVersion.value_or(u"an older build"_s) + u", interrupted while recording: "_s +
                boolText(journal.interruptedWhileRecording.value_or(false)) + u", stop requested: "_s +
                boolText(journal.stopTrigger.has_value()) + u") — "_s + report);
    return std::nullopt;
}

QString MeetingTranscriptStorage::trackReport(const QString& label,
                                              const std::optional<MeetingSessionJournal::TrackRecord>& track,
                                              const QString& folder) const {
    if (!track)
        return label + u"=not requested"_s;
    QStringList entries;
    if (std::optional<QString> entry = describeTrackFile(track->relativePath, folder))
        entries.append(*entry);
    if (track->recoveryRelativePath && *track->recoveryRelativePath != track->relativePath) {
        if (std::optional<QString> entry = describeTrackFile(track->recoveryRelativePath, folder))
            entries.append(*entry);
    }
    QString report = label + u'=' + rawText(track->state);
    if (!entries.isEmpty())
        report += u' ' + entries.join(u", "_s);
    return report;
}

std::optional<QString> MeetingTranscriptStorage::describeTrackFile(const std::optional<QString>& relativePath,
                                                                   const QString& folder) const {
    if (!relativePath || relativePath->isEmpty())
        return std::nullopt;
    const QString& name = *relativePath;
    const std::optional<QString> file = resolveSessionFile(name, folder);
    struct stat info {};
    // Only a regular file has a size that says what it holds; a folder at
    // the track's name reports as unreadable, as a missing file does.
    if (!file || m_services.files.stat(QFile::encodeName(*file).constData(), &info) != 0 ||
        !S_ISREG(info.st_mode))
        return name + u" -"_s;
    const qint64 size = qint64(info.st_size);
    QString entry = name + u' ' + QString::number(size) + u" B"_s;
    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot >= 0 && name.mid(dot + 1).toLower() == u"wav"_s)
        entry += u" ("_s + QString::number(trackReportWavSampleCount(*file, size, m_services.files)) + u" samples)"_s;
    return entry;
}
