/*
 * Holds each text as a compile-time constant, which the getters of NoteCardControls turn into a
 * string with text() when they are called.
 */
#pragma once

#include "core/LocalizedText.h"

// The texts of the note card's small controls.
namespace NoteCardControlTexts {

// The wording itself stands second here; the entries that have a key in that place, such as
// llm.action.retry, carry their wording as a fourth argument.
inline constexpr LocalizedText kStopTranscription{"StopTranscriptionButton", "Stop Transcription",
                                                  "Tooltip of the button that stops a running transcription"};
inline constexpr LocalizedText kRetry{"TranslationFailureInlineView", "llm.action.retry",
                                      "Button that retries a failed translation", "Retry"};
inline constexpr LocalizedText kTranslating{"TranslatingIndicatorBar", "translating_text",
                                            "Shown while a note's transcript is being translated", "Translating..."};
inline constexpr LocalizedText kViewFullTranscript{"MessageBubbleView", "view_full_transcript",
                                                   "Opens the full transcript of a long note on its own page",
                                                   "View Full Transcript"};

} // namespace NoteCardControlTexts
