/*
 * Defines compile-time texts for the toast shown after a speaker is renamed, merged or moved, each
 * with a lookup key and a note on its use.
 */
#pragma once

#include "core/LocalizedText.h"

// The speaker undo toast's texts: "%1" is the speaker's label.
namespace SpeakerUndoTexts {

// Shared by all the entries below, so changing it changes the context of each one.
inline constexpr const char* kContext = "SpeakerTranscriptView";

inline constexpr LocalizedText kRenamed{kContext, "speaker_undo_renamed",
                                        "Toast after a speaker rename; %@ is the new name", "Renamed to %1"};
inline constexpr LocalizedText kMerged{kContext, "speaker_undo_merged",
                                       "Toast after merging a speaker into another; %@ is the speaker merged into",
                                       "Merged into %1"};
inline constexpr LocalizedText kMoved{kContext, "speaker_undo_moved",
                                      "Toast after moving a block or sentence to another speaker; %@ is that speaker",
                                      "Moved to %1"};
// Has no placeholder, so no speaker label is filled in.
inline constexpr LocalizedText kUndo{kContext, "speaker_undo_action", "Undo the last speaker edit", "Undo"};

} // namespace SpeakerUndoTexts
