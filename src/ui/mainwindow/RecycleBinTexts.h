/*
 * Holds the wording of the Recycle Bin page, its note cards and its dialogs as compile-time
 * constants, each with a translation context, a lookup string and a note for translators. The
 * constants themselves resolve nothing: RecycleBinViewModel asks one for text(), or a plural one
 * for text(count), when it needs the string. The title of the cancel button is a function instead,
 * since it is looked up in Qt's own context.
 */
#pragma once

#include "core/LocalizedText.h"

#include <QString>

// The Recycle Bin page's own texts. The notices of refused or deferred
// changes are the library's (LibraryRecycleBin.h, PermanentDeletionOutcome.h).
namespace RecycleBinTexts {

// The settings window's item that leads to the page.
inline constexpr LocalizedText kNavigationItem{"SettingsWindow", "Recycle Bin", "Deleted messages navigation item"};

// Page frame and header.
inline constexpr LocalizedText kBackToSettings{"RecycleBinPage", "Settings", "Back to Settings"};
// The 30 is part of the wording, while recycleBinDaysLeft counts from a 30 of its own, so a change
// of the period has to touch both.
inline constexpr LocalizedText kRetention{"RecycleBinView", "Deleted messages will be kept here for 30 days",
                                          "Recycle Bin retention explanation"};
// countText() passes the number of listed notes: in English 1 reads "1 message in recycle bin" and
// 3 reads "3 messages in recycle bin".
inline constexpr LocalizedPluralText kMessageCount{"RecycleBinView", "%d messages in recycle bin",
                                                   "Recycle Bin message count", "%n message in recycle bin",
                                                   "%n messages in recycle bin"};
inline constexpr LocalizedText kEmptyButton{"RecycleBinView", "Empty", "Empty Recycle Bin button"};
inline constexpr LocalizedText kEmptyState{"RecycleBinView", "Recycle Bin is Empty", "Recycle Bin empty state"};

// A note's card.
inline constexpr LocalizedPluralText kDaysLeft{"RecycleBinMessageRow", "%d days left", "Days before permanent deletion",
                                               "%n day left", "%n days left"};
// The lookup string is an identifier, not English, so the English wording follows separately as
// the last string.
inline constexpr LocalizedText kPlayTooltip{"RecycleBinMessageRow", "play_playback", "Play audio", "Play audio"};
inline constexpr LocalizedText kStopTooltip{"RecycleBinMessageRow", "meeting_recording_stop", "Stop playback",
                                            "Stop playback"};
inline constexpr LocalizedText kRestore{"RecycleBinMessageRow", "Restore", "Restore deleted message"};
inline constexpr LocalizedText kDeleteForever{"RecycleBinMessageRow", "Delete Forever", "Permanent delete action"};

// Dialogs.
inline constexpr LocalizedText kEmptyConfirmationTitle{"RecycleBinView", "Empty Recycle Bin?",
                                                       "Empty Recycle Bin confirmation title"};
inline constexpr LocalizedText kEmptyConfirmationMessage{
    "RecycleBinView",
    "This will permanently delete all messages in the recycle bin. This action cannot be undone.",
    "Empty Recycle Bin warning"};
// Same word as kEmptyButton, but that one opens the confirmation and this one confirms it.
inline constexpr LocalizedText kEmptyAction{"RecycleBinView", "Empty", "Empty Recycle Bin action"};
inline constexpr LocalizedText kDeleteConfirmationTitle{"RecycleBinView", "Delete Forever",
                                                        "Permanent deletion title"};
inline constexpr LocalizedText kDeleteConfirmationMessage{
    "RecycleBinView", "This will permanently delete the message and its recording. This action cannot be undone.",
    "Permanent deletion warning"};
inline constexpr LocalizedText kDeleteAction{"RecycleBinView", "Delete Forever", "Permanent delete action"};
inline constexpr LocalizedText kNoticeTitle{"RecycleBinView", "Recycle Bin", "Recycle Bin title"};
// The only button of a notice, so it has index 0; pressing it starts nothing.
inline constexpr LocalizedText kOK{"RecycleBinView", "OK", "OK button"};

// The platform's own title of a cancel button.
QString cancelButtonTitle();

} // namespace RecycleBinTexts
