/*
 * Holds the wording from which `OpenEditDraftRecovery::run` builds its alert. Note names are
 * formed first, then joined with the separator, and the result takes the place of %1 in the
 * message.
 */
#pragma once

#include "core/LocalizedText.h"

// The user texts of the alert after a forced exit left open edits' drafts.
namespace OpenEditDraftTexts {

inline constexpr const char* kContext = "OpenEditDraftRecovery";

inline constexpr LocalizedText kTitle{
    kContext, "forced_exit_open_edit_title",
    "Alert title at launch: the last run was forced to quit (its window had stopped responding) while an edit "
    "was open, and the edit's text was kept",
    "Murmurscribe Was Forced to Quit"};
// The first wording is for a single edit and has no %n; the second shows the number. Both need %1,
// because the caller fills in the names afterwards whichever one was chosen.
inline constexpr LocalizedPluralText kMessage{
    kContext, "forced_exit_open_edit_message",
    "Alert message under forced_exit_open_edit_title; %1 names the notes being edited, %n counts the edits whose "
    "text is now on the clipboard",
    "Murmurscribe was forced to quit while you were editing %1. What you had typed is on the clipboard, ready to "
    "paste.",
    "Murmurscribe was forced to quit while you were editing %1. What you had typed in %n edits is on the "
    "clipboard, one after another, ready to paste."};
// A note's name in the message, its title or time stamp.
inline constexpr LocalizedText kNoteName{kContext, "forced_exit_open_edit_note_name",
                                         "A note's name in forced_exit_open_edit_message; %1 is its title",
                                         "“%1”"};
// Used as it stands, without passing through `kNoteName`, so it appears in the sentence without
// quotation marks.
inline constexpr LocalizedText kDeletedNote{
    kContext, "forced_exit_open_edit_deleted_note",
    "Stands for a note's name in forced_exit_open_edit_message when the note no longer exists",
    "a note that no longer exists"};
// Two notes titled A and B become “A”, “B” in the message.
inline constexpr LocalizedText kNameSeparator{kContext, "forced_exit_open_edit_name_separator",
                                              "Put between two notes' names in forced_exit_open_edit_message",
                                              ", "};
inline constexpr LocalizedText kOK{kContext, "OK"};

} // namespace OpenEditDraftTexts
