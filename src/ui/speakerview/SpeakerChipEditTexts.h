#pragma once

#include "core/LocalizedText.h"

// The chip bar's, the rename popover's and the uncertain remote block's
// texts. Without a given English text, the translator comment's stands.
namespace SpeakerChipEditTexts {

inline constexpr const char* kContext = "SpeakerTranscriptView";

inline constexpr LocalizedText kRenameHelp{kContext, "speaker_rename_help", "Rename speaker", "Rename speaker"};
// The tooltip of uncertain remote speech's tag.
inline constexpr LocalizedText kOthersHelp{kContext, "speaker_others", "Uncertain remote participants",
                                           "Uncertain remote participants"};
inline constexpr LocalizedText kRenameTitle{kContext, "speaker_rename_title", "Rename Speaker", "Rename Speaker"};
inline constexpr LocalizedText kMergeSamePerson{
    kContext, "speaker_merge_same_person",
    "Heading of the speaker list in the rename popover; choosing one merges this speaker into it", "Same person as"};
inline constexpr LocalizedText kMoveBlock{kContext, "speaker_move_block", "Move a speaker block to another speaker",
                                          "Move block to speaker"};
inline constexpr LocalizedText kCancel{kContext, "Cancel", "Button: leave the rename without saving"};
inline constexpr LocalizedText kSave{kContext, "Save", "Button: save the speaker's name"};

} // namespace SpeakerChipEditTexts
