/*
 * Declares the sidebar footer's feedback, copy and update texts as compile-time constants under
 * the "SidebarFooter" context. SidebarFeedbackViewModel resolves the feedback and copy texts with
 * text() when they are asked for. The tip for an available update holds a %1 that its user has to
 * fill: with 2.0 it reads "Update to version 2.0".
 */
#pragma once

#include "core/LocalizedText.h"

// The texts of the sidebar's feedback button and update badge.
namespace FooterTexts {

// With three arguments the last one is a note on the text's use, and the second is both key and
// English text.
inline constexpr LocalizedText kFeedback{"SidebarFooter", "Feedback", "Feedback button in sidebar"};
// The title of the settings' support e-mail row.
inline constexpr LocalizedText kEmailSupport{"SidebarFooter", "Email Support"};
// Confirms copying the address; copying the device information or the diagnostics report shows
// kCopied instead.
inline constexpr LocalizedText kEmailCopied{"SidebarFooter", "Email copied", "Support email copied confirmation"};
inline constexpr LocalizedText kCopied{"SidebarFooter", "Copied", "Copied confirmation"};
// Becomes the confirm button of the alert that asks before the diagnostics report is copied.
inline constexpr LocalizedText kCopyConfirm{"SidebarFooter", "Copy", "Copy diagnostics report"};
// With four arguments the order is context, key, note, English text, so the shown wording is the
// last one.
inline constexpr LocalizedText kCopyEmail{"SidebarFooter", "support_copy_email_address", "Copy support email address",
                                          "Copy Email Address"};
inline constexpr LocalizedText kCopyDeviceInfo{"SidebarFooter", "support_copy_device_info",
                                               "Copy support device information", "Copy Device Info"};
inline constexpr LocalizedText kCopyDiagnostics{"SidebarFooter", "support_copy_diagnostics_report",
                                                "Copy privacy-safe diagnostics report", "Copy Diagnostics Report"};
inline constexpr LocalizedText kDiagnosticsUnavailable{"SidebarFooter", "support_diagnostics_unavailable",
                                                       "Tooltip of a support copy this build cannot make yet",
                                                       "Not available in this version yet"};

// The update badge; the available tip takes the version.
inline constexpr LocalizedText kTipAvailable{"SidebarFooter", "update_tip_available", "Update badge tooltip: available",
                                             "Update to version %1"};
inline constexpr LocalizedText kTipDownloading{"SidebarFooter", "update_tip_downloading",
                                               "Update badge tooltip: downloading", "Downloading update…"};
inline constexpr LocalizedText kTipReady{"SidebarFooter", "update_tip_ready", "Update badge tooltip: ready to install",
                                         "Update ready: install and restart"};
inline constexpr LocalizedText kActionBadge{"SidebarFooter", "update_action_badge", "Update ready badge text",
                                            "Update"};

} // namespace FooterTexts
