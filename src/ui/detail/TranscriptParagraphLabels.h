#pragma once

#include "core/LocalizedText.h"

#include <QString>

// The texts of one paragraph of the detail page: its time labels and the
// names of its buttons and spoken actions.

// The paragraph's short time: whole seconds, truncated, as minutes and
// seconds; minutes run on past the hour (4,503 s read 75:03). A negative or
// non-finite time reads 0:00.
QString timestampLabel(double seconds);
// What the time button is called for the screen reader: the spoken
// position, or the shown label when the time has none.
QString timestampAccessibleName(double seconds, const QString& shownLabel);

namespace TranscriptParagraphTexts {

inline constexpr LocalizedText kPlayFromTimestamp{"TranscriptParagraphView", "play_from_timestamp",
                                                  "Tooltip and spoken action: play the recording from this time",
                                                  "Play from this time"};
inline constexpr LocalizedText kEditTranscription{"TranscriptParagraphView", "Edit transcription"};
inline constexpr LocalizedText kSaveEdits{"TranscriptParagraphView", "Save edits"};
inline constexpr LocalizedText kCancelEdits{"TranscriptParagraphView", "Cancel edits"};

} // namespace TranscriptParagraphTexts
