#pragma once

#include "core/LocalizedText.h"

// The texts of the storage card's category rows, legacy files row and
// Recycle Bin entry. The file manager stands where the original wording
// names the Finder; the keys stay.
namespace StorageCategoryTexts {

inline constexpr const char* kContext = "StorageCategories";

inline constexpr LocalizedText kRecordings{kContext, "storage_category_recordings", "Recordings", "Recordings"};
inline constexpr LocalizedText kMeetings{kContext, "storage_category_meetings", "Meetings", "Meetings"};
inline constexpr LocalizedText kImportedAudio{kContext, "storage_category_imported_audio", "Imported audio",
                                              "Imported Audio"};
inline constexpr LocalizedText kVideoAudio{kContext, "storage_category_video_audio", "Video extracted audio",
                                           "Video Extracted Audio"};

// The folder buttons' tooltip and the legacy row's menu item.
inline constexpr LocalizedText kOpenInFinder{kContext, "Open in Finder", "Opens the folder in the file manager",
                                             "Open in File Manager"};
// A category row's menu.
inline constexpr LocalizedText kShowInFinder{kContext, "Show in Finder", "Context menu", "Show in File Manager"};
inline constexpr LocalizedText kDeleteAll{kContext, "Delete All...", "Delete all messages in storage category"};
inline constexpr LocalizedText kDeleteAllTitle{kContext, "Delete All Messages?", "Delete confirmation title"};
inline constexpr LocalizedText kDeleteAllMessage{kContext, "Deleted messages will be kept here for 30 days",
                                                 "Recycle Bin retention explanation"};
inline constexpr LocalizedText kCancel{kContext, "Cancel", "Cancel button"};
inline constexpr LocalizedText kDelete{kContext, "Delete", "Delete button"};

inline constexpr LocalizedText kLegacyFiles{kContext, "Legacy Files"};
inline constexpr LocalizedText kLegacyFilesDescription{
    kContext, "legacy_files_desc", "Description under Legacy Files: old recordings lying in the Documents folder",
    "Recordings of earlier versions, kept directly in your Documents folder"};

} // namespace StorageCategoryTexts
