#pragma once

#include "text/CharacterRange.h"
#include "ui/detail/paragraphs/TranscriptParagraph.h"

#include <QList>

#include <optional>

// Which paragraph of a note's page holds the playing position and which of
// its characters the playing segment covers. Pure; any thread.
struct PlaybackHighlight {
    // The paragraph's id (not its place in the list); none when nothing is
    // highlighted.
    std::optional<int> paragraphId;
    // In the paragraph's characters; none when no segment is marked.
    std::optional<CharacterRange> range;
    bool operator==(const PlaybackHighlight&) const = default;
};

// The highlight for the position `seconds`, from the current one, over the
// whole list of paragraphs (never the search's part of it):
// - while nothing plays the highlight is cleared (a paused run still plays);
// - the paragraph is the first whose span holds the position, its end
//   stretched by 0.1 s, else the last that started before it, else none;
// - inside it the segment is the first whose span holds the position
//   exactly, else the last that started before it;
// - a segment whose range fits the paragraph's text moves the highlight to
//   that range; otherwise a new paragraph takes the highlight with the old
//   range, and the same paragraph keeps what it has.
// Two linear scans, the text's characters counted only for the range found.
PlaybackHighlight nextPlaybackHighlight(const QList<TranscriptParagraph>& paragraphs, double seconds,
                                        bool isPlaying, const PlaybackHighlight& current);
