#pragma once

#include "meeting/pipeline/MeetingEchoSuppressionRecords.h"
#include "meeting/store/MeetingTranscript.h"

#include <QList>

#include <optional>

class Clock;
class SettingsStore;

// What one run of echo suppression over a meeting's merged segments gives:
// the segments to keep, the receipt for the session journal (always), and
// the record for the manifest when text was removed.
struct MeetingEchoSuppressionOutcome {
    QList<TranscriptSegment> segments;
    MeetingEchoSuppressionReceipt receipt;
    std::optional<MeetingEchoSuppressionRecord> record;
};

// Removes microphone text that only echoes the far side. Never fails. GUI thread.
class MeetingEchoSuppression {
public:
    // The user default that switches suppression off.
    static constexpr auto kDisabledKey = "meetingEchoSuppressionDisabled";

    virtual ~MeetingEchoSuppression() = default;
    virtual MeetingEchoSuppressionOutcome apply(const QList<TranscriptSegment>& segments,
                                                MeetingEchoSuppressionPass pass) = 0;
};

// Where the program has no suppression of its own: the segments stay as they
// are and no record is made; the receipt says so with zero counts, and
// whether the user had switched suppression off.
class NullMeetingEchoSuppression final : public MeetingEchoSuppression {
public:
    NullMeetingEchoSuppression(const SettingsStore& defaults, const Clock& clock);
    MeetingEchoSuppressionOutcome apply(const QList<TranscriptSegment>& segments,
                                        MeetingEchoSuppressionPass pass) override;

private:
    const SettingsStore& m_defaults;
    const Clock& m_clock;
};

// The counts as the suppression's log lines show them.
QString describeEchoSuppressionStats(const MeetingEchoSuppressionStats& stats);
