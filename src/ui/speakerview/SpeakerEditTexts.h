/*
 * Holds the localized texts for the sentence editor's cancel and finish titles and for the menus
 * that move or merge speaker blocks and sentences, built at compile time under one shared context.
 */
#pragma once

#include "core/LocalizedText.h"

// The texts of the speaker view's sentence editor and of its moves.
namespace SpeakerEditTexts {

inline constexpr const char* kContext = "SpeakerTranscriptView";

inline constexpr LocalizedText kCancel{kContext, "Cancel", "Cancel speaker transcript edit", "Cancel"};
inline constexpr LocalizedText kSave{kContext, "Save", "Finish speaker transcript edit", "Save"};
// Shares its third string with the Save text; the editor's finish title is Save while the view
// allows text editing and Done otherwise, when an open sentence can be moved but not changed.
inline constexpr LocalizedText kDone{kContext, "Done", "Finish speaker transcript edit", "Done"};
inline constexpr LocalizedText kMoreActions{kContext, "more_actions", "More Actions", "More Actions"};
inline constexpr LocalizedText kMoveBlock{kContext, "speaker_move_block", "Move a speaker block to another speaker",
                                          "Move block to speaker"};
inline constexpr LocalizedText kMergePrevious{kContext, "speaker_merge_previous",
                                              "Merge speaker block with previous", "Merge with previous speaker"};
inline constexpr LocalizedText kMergeNext{kContext, "speaker_merge_next", "Merge speaker block with next",
                                          "Merge with next speaker"};
inline constexpr LocalizedText kMoveSentence{kContext, "speaker_move_sentence",
                                             "Move one sentence to another speaker", "Move sentence to speaker"};

} // namespace SpeakerEditTexts
