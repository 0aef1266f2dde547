/*
 * Collects the cards' strings as constants that are turned into display text by text() at the
 * place of use. Being inline constexpr, they can be included by several sources without duplicate
 * definitions. The one function here turns a progress fraction into the percentage badge shared by
 * the model cards and the system speech card.
 */
#pragma once

#include "core/LocalizedText.h"

#include <QString>

#include <cmath>

// The texts of the speech model cards: their badges, trailing controls and
// menus, the cards of earlier releases' folders and the picker help.
namespace ModelCardTexts {

// Each entry below carries this context, so changing it moves them all.
inline constexpr const char* kContext = "ModelCards";

inline constexpr LocalizedText kModelInstalled{kContext, "model_installed", "Installed", "Installed"};
inline constexpr LocalizedText kBundledBadge{kContext, "model_bundled_badge", "Bundled badge", "Bundled"};
// %1 is the whole percentage downloaded.
inline constexpr LocalizedText kDownloadPercent{kContext, "%lld%", "Model download progress; %lld is a whole percentage",
                                                "%1%"};
// The badge of a download: the percentage truncated, so 100 shows only once
// it is complete.
inline QString downloadPercentText(double progress) {
    // Truncation works on the floating-point product: 0.999 gives 99, and 0.29 gives 28, because
    // 0.29 * 100 falls just under 29. Nothing is clamped here.
    return kDownloadPercent.text().arg(static_cast<qint64>(std::trunc(progress * 100)));
}
inline constexpr LocalizedText kFailed{kContext, "model_failed", "Failed", "Failed"};
inline constexpr LocalizedText kVerifying{kContext, "model_verifying", "Verifying", "Verifying"};
inline constexpr LocalizedText kExtracting{kContext, "model_extracting", "Extracting", "Extracting"};
inline constexpr LocalizedText kCancel{kContext, "cancel", "Cancel", "Cancel"};
// Also the tooltip of the download button when a partial transfer was kept.
inline constexpr LocalizedText kRetry{kContext, "llm.action.retry", "Retry model download", "Retry"};
inline constexpr LocalizedText kDownload{kContext, "model_download", "Download or resume model", "Download"};
// Same English word as kDelete but a separate key: this one is the trailing button's tooltip,
// kDelete the menu's text.
inline constexpr LocalizedText kDeleteModel{kContext, "model_delete", "Delete model", "Delete"};
inline constexpr LocalizedText kShowInFileManager{kContext, "Show in Finder", "Show in Finder",
                                                  "Show in File Manager"};
inline constexpr LocalizedText kDelete{kContext, "delete", "Delete", "Delete"};
inline constexpr LocalizedText kDeprecatedLabel{kContext, "deprecated_model_label", "Deprecated model label",
                                                "No longer used \u00b7 safe to delete"};

// The help entries give three values, with the English sentence itself as the key, so rewording
// one changes its key.
inline constexpr LocalizedText kPickerHelpSearch{
    kContext, "Open Supported Languages on each model card and search for your language.",
    "Model picker help: search"};
inline constexpr LocalizedText kPickerHelpGreenBenchmark{
    kContext, "Green WER/CER means this model is the best choice for that language.",
    "Model picker help: green benchmark"};
inline constexpr LocalizedText kPickerHelpManualLanguage{
    kContext, "Except for Parakeet, choosing a language is usually more accurate than Auto.",
    "Model picker help: manual language"};

} // namespace ModelCardTexts
