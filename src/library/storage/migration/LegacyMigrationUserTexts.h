#pragma once

#include "core/LocalizedText.h"

// What the user reads when notes of the earlier edition could not be read:
// the main window's banner and the notice on the storage settings page.
inline constexpr LocalizedText kLegacyNotesUnreadableBanner{
    "TranscriptStorage", "legacy_notes_unreadable_banner", "Main window banner: notes of the earlier edition unreadable",
    "Some notes from an earlier edition could not be read. Open the storage settings for details."};
inline constexpr LocalizedText kStorageLegacyNotesUnreadable{
    "TranscriptStorage", "storage_legacy_notes_unreadable",
    "Storage settings notice: notes of the earlier edition unreadable",
    "Notes from an earlier edition could not be read; retried next launch"};
