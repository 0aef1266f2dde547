#pragma once

#include "core/LocalizedText.h"

// The sidebar's own texts; the destinations' titles live with
// NavigationItem and the categories' with MessageFilterOption.
namespace SidebarTexts {

inline constexpr LocalizedText kAppName{"Sidebar", "app_name", "Murmurscribe", "Murmurscribe"};
// The short version, then the build number.
inline constexpr LocalizedText kVersion{"Sidebar", "v%@ (%@)", "Version and build number in the sidebar",
                                        "v%1 (%2)"};
inline constexpr LocalizedText kBeta{"Sidebar", "ui.beta", "Beta feature badge", "Beta"};
// The number of notes of a history category.
inline constexpr LocalizedText kCount{"Sidebar", "%lld", "Number of notes in a history category", "%1"};
inline constexpr LocalizedText kPageUnavailable{"Sidebar", "sidebar_page_unavailable",
                                                "Tooltip of a sidebar page this build does not have yet",
                                                "Not available in this version yet"};

// A category's context menu and its delete confirmation.
inline constexpr LocalizedText kShowInFolder{"Sidebar", "Show in Finder", "Context menu", "Show in File Manager"};
inline constexpr LocalizedText kDeleteAll{"Sidebar", "Delete All...", "Context menu"};
inline constexpr LocalizedText kDeleteAllTitle{"Sidebar", "Delete All Messages?", "Delete confirmation title"};
inline constexpr LocalizedText kDeleteAllMessage{"Sidebar", "Deleted messages will be kept here for 30 days",
                                                 "Recycle Bin retention explanation"};
inline constexpr LocalizedText kCancel{"Sidebar", "Cancel", "Cancel button"};
inline constexpr LocalizedText kDelete{"Sidebar", "Delete", "Delete button"};

} // namespace SidebarTexts
