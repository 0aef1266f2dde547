#pragma once

#include "meeting/store/MeetingEchoSuppressionRecords.h"
#include "meeting/store/MeetingTranscript.h"

#include <QList>

#include <optional>

// What one run of echo suppression over a meeting's merged segments gives:
// the segments to keep, the receipt for the session journal (always), and
// the record for the manifest unless the user switched removal off.
struct MeetingEchoSuppressionOutcome {
    QList<TranscriptSegment> segments;
    MeetingEchoSuppressionReceipt receipt;
    std::optional<MeetingEchoSuppressionRecord> record;
};

// The pass that removes microphone text which only echoes the far side, as
// the store runs it over a recovered transcript and the coordinator after a
// stop or a re-transcription. Never fails.
class MeetingEchoFilter {
public:
    virtual ~MeetingEchoFilter() = default;
    virtual MeetingEchoSuppressionOutcome apply(const QList<TranscriptSegment>& segments,
                                                MeetingEchoSuppressionPass pass) = 0;
};
