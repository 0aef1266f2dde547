#pragma once

#include "meeting/store/MeetingTranscriptStorage.h"

#include <QString>
#include <QTimeZone>

// The program's meeting store over a meetings folder of the test's own (a
// temporary folder), without a library behind it: the folder is the meetings
// folder as given, and the day folders are taken in `zone`. The path
// generations are the process-wide ones unless the test gives its own.
inline MeetingTranscriptStorage::Services meetingStoreOverFolder(const QString& meetingsFolder, FileOps& files,
                                                                 MeetingPathGenerations* generations = nullptr,
                                                                 QTimeZone zone = QTimeZone::systemTimeZone()) {
    return MeetingTranscriptStorage::Services{
        .meetingAudioFolder = [meetingsFolder]() -> std::optional<QString> { return meetingsFolder; },
        .libraryFolder = {},
        .files = files,
        .benchmark = nullptr,
        .zone = std::move(zone),
        .generations = generations,
    };
}
