#pragma once

#include "core/LocalizedText.h"

// The Feedback & Support section's and the acknowledgements page's texts.
// The notices on the acknowledgements page are fixed English credits and go
// through no string table.
namespace SupportSettingsTexts {

inline constexpr const char* kContext = "SettingsPage";

inline constexpr LocalizedText kSectionTitle{kContext, "Feedback & Support"};
inline constexpr LocalizedText kExportTitle{kContext, "diagnostics_export", "Privacy-safe diagnostics export",
                                            "Export Diagnostics"};
inline constexpr LocalizedText kExportDescription{
    kContext, "diagnostics_privacy_description", "Diagnostics privacy description",
    "A text file about this computer and the app's recent work, without your transcripts, audio or file names."};
inline constexpr LocalizedText kExportConfirm{kContext, "Export", "Export diagnostics"};
inline constexpr LocalizedText kExportFailed{kContext, "diagnostics_export_failed", "Diagnostics export failure",
                                             "The diagnostics could not be saved."};
// Without it the row gives no sign that the file was written.
inline constexpr LocalizedText kExportSaved{kContext, "diagnostics_export_saved",
                                            "Under the export row once the report is saved; %1 is the file's name",
                                            "Saved as %1"};
inline constexpr LocalizedText kOk{kContext, "OK"};
// The second button of the diagnostics confirmation.
inline constexpr LocalizedText kCancel{kContext, "Cancel", "Cancel button"};
inline constexpr LocalizedText kShare{kContext, "Share Murmurscribe"};
// The share menu's items: Linux has no share sheet.
inline constexpr LocalizedText kCopyLink{kContext, "Copy Link"};
inline constexpr LocalizedText kEmailLink{kContext, "Email Link…"};
inline constexpr LocalizedText kChatSubtitle{kContext, "Join our community"};

// The same key and wording as the settings row that opens the page.
inline constexpr LocalizedText kAcknowledgementsTitle{kContext, "acknowledgements_row",
                                                      "Title of the row that opens the acknowledgements",
                                                      "Acknowledgements"};
inline constexpr LocalizedText kDone{kContext, "Done"};

} // namespace SupportSettingsTexts
