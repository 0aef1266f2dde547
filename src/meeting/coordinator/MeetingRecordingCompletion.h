#pragma once

#include "meeting/coordinator/MeetingTrackFinalization.h"
#include "meeting/store/MeetingEchoSuppressionRecords.h"
#include "meeting/store/MeetingSessionJournal.h"
#include "meeting/store/MeetingTranscript.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QUuid>

#include <memory>
#include <optional>

// What one recording completion settles in its first stage and carries to
// its commit. Owned by the completion; the transcript is the session's.
struct MeetingRecordingCompletion {
    MeetingFinalizedTracks tracks;
    QString appName;
    QUuid messageID;
    QString title;
    QDateTime startDate;
    QString folder;
    QString primaryFile;
    std::optional<QString> microphoneFile;
    std::shared_ptr<MeetingTranscript> transcript;
    // 0: the transcript came from the full-audio fallback.
    qsizetype liveSegmentCount = 0;
    double primaryLead = 0;
    double microphoneLead = 0;
    double primaryCoverageEnd = 0;
    double microphoneCoverageEnd = 0;
    double primaryTailStart = 0;
    double microphoneTailStart = 0;
    std::optional<double> deadline;
    // Only grows: a requested track's coverage was short, or a tail did not
    // complete.
    bool incomplete = false;
    // The lead this completion journaled as applied; none when it applied none.
    std::optional<MeetingSessionJournal::TimelineLead> appliedLead;
    std::optional<MeetingEchoSuppressionReceipt> echoReceipt;
    double mixOffset = 0;

    bool primaryIsMicrophone() const { return tracks.primarySpeaker.isMe(); }
    bool hasMicrophoneTrack() const { return microphoneFile.has_value(); }
};
