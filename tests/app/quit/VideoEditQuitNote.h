#pragma once

// The note whose cue the video page of the end-to-end quit program edits,
// and the drafts it leaves in the cue's editor or in the card's inline edit.
inline constexpr const char* kVideoEditQuitNoteID = "0F8FAD5B-D9CB-469F-A165-70867728950E";
inline constexpr const char* kVideoEditQuitNoteTitle = "Keynote, day two";
inline constexpr const char* kVideoEditQuitDraft = "Two, as the draft has it";
inline constexpr const char* kCardEditQuitDraft = "One Two Three, as the card has it";
