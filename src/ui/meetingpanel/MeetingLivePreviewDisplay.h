#pragma once

#include "voicetyping/MeetingLivePreviewBoard.h"
#include "voicetyping/MeetingLivePreviewFeed.h"

#include <QPointer>

// The live preview's settled rows and open tail, handed to the panel while a
// preview runs during the meeting. Both belong to the meeting's live preview
// controller; the panel only observes them, and a panel that outlives the
// controller sees them as gone.
struct MeetingLivePreviewDisplay {
    QPointer<MeetingLivePreviewFeed> feed;
    QPointer<MeetingLivePreviewTail> tail;
    bool operator==(const MeetingLivePreviewDisplay&) const = default;
};

// One open-tail line as the preview list draws it; equal when the line is,
// in all five fields.
struct MeetingLivePreviewTailRow {
    MeetingLivePreviewBoard::TailLine line;
    bool operator==(const MeetingLivePreviewTailRow&) const = default;
};
