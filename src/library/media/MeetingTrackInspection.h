#pragma once

#include "library/media/AudioFileProbe.h"

#include <QString>

#include <optional>

class FileOps;

// What a recorded track on disk holds.
struct MeetingTrackInfo {
    qint64 byteCount = 0;
    double duration = 0;
    qint64 frameCount = 0;
    double sampleRate = 0;
    bool operator==(const MeetingTrackInfo&) const = default;
};

// None unless `path` is a regular file (not a symbolic link) of at least 45
// bytes that opens as audio with frames and a positive finite sample rate;
// an m4a file must also have a consistent MPEG-4 box structure. With
// `repairWavHeader` a wav file first gets the RIFF and data sizes of its
// header rewritten to match its length (as a recorder that was killed leaves
// them wrong) and synchronised; a file whose header cannot be repaired gives
// none. Any thread.
std::optional<MeetingTrackInfo> inspectMeetingTrackFile(const QString& path, bool repairWavHeader, FileOps& ops,
                                                        const AudioFileProbe& probe);
