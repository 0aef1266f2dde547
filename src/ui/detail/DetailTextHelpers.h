#pragma once

#include <QList>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QStringView>

#include <optional>

struct TranscriptSegment;

// Small helpers of the detail page: the clean-up of progress phrases for
// compact labels, the page's reaction to a hand scroll over the transcript
// during playback, and the test behind the meeting re-run hint. Pure; any
// thread (the page calls them on the GUI thread).

// The text without ellipsis characters, runs of two or more full stops or
// ideographic full stops, with whitespace runs made one space and trimmed.
QString collapseEllipsisRuns(QStringView text);

// What the scroll-wheel handler reads of the page.
struct TranscriptScrollPageState {
    bool isPlaying = false;
    bool isAudioPaused = false;
    bool showSpeakerView = false;
    // The note has speaker attribution and timed text that is not blank.
    bool hasSpeakerResult = false;
    // The transcript's scroll area in the window's content coordinates
    // (origin at the top left).
    QRectF transcriptScrollFrame;
    bool followPaused = false;
    bool backToCurrentPointsUp = false;
};

// One wheel event as the page's event filter sees it.
struct TranscriptScrollWheelEvent {
    // Vertical scroll in pixels; negative moves the text up, towards later
    // paragraphs.
    double deltaY = 0;
    // Where the event happened in the window's content (origin at the top
    // left); none when the event belongs to no window content.
    std::optional<QPointF> positionInContent;
};

// The page state the handler changes; each field is set only when it
// changes, so the page writes only those. The event itself always goes on.
struct TranscriptScrollWheelOutcome {
    std::optional<bool> backToCurrentPointsUp;
    std::optional<bool> followPaused;
    bool operator==(const TranscriptScrollWheelOutcome&) const = default;
};

// A hand scroll of more than half a pixel over the transcript while audio
// plays stops the page from following playback and points the
// back-to-current arrow at the playing paragraph; later scrolls re-point it
// only in the speaker view.
TranscriptScrollWheelOutcome handleTranscriptScrollWheel(const TranscriptScrollPageState& page,
                                                         const TranscriptScrollWheelEvent& event);

// True when the meeting has remote speech and none of its remote segments
// carries sentence timings that fit the segment and spell its text.
bool remoteSegmentsLackSentenceTimings(const QList<TranscriptSegment>& segments);
