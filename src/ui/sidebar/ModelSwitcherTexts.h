/*
 * Declares the texts of the model and language rows and of the model popover, including loading
 * states, benchmark cells and the way to the model settings, as compile-time constants under one
 * context. Most entries pair a fixed id with a note and an English text, so the wording can change
 * while the key stays. The text joining a model's name and status differs in its placeholders: the
 * key holds %@ twice, the English text %1 and %2, so Parakeet and Ready give "Parakeet, Ready".
 */
#pragma once

#include "core/LocalizedText.h"

// The texts of the sidebar's model and language rows and of the model
// popover. Only the Parakeet name of the model names is translated.
namespace ModelSwitcherTexts {

// Part of every lookup below, so changing it affects all of these texts at once.
inline constexpr const char* kContext = "SidebarModelSwitcher";

inline constexpr LocalizedText kFailed{kContext, "model_loading_failed", "Failed to load", "Failed to load"};
inline constexpr LocalizedText kReady{kContext, "model_loading_complete", "Ready", "Ready"};
inline constexpr LocalizedText kLoading{kContext, "model_loading_text", "Loading model...", "Loading model..."};
inline constexpr LocalizedText kParakeetName{kContext, "model_parakeet_name",
                                             "Built-in Parakeet model name (version-free since 1.6.4)", "Parakeet"};
inline constexpr LocalizedText kRetry{kContext, "llm.action.retry", "Retry", "Retry"};
inline constexpr LocalizedText kParakeetAutoOnly{kContext, "parakeet_auto_language_only", "Parakeet auto only",
                                                 "Parakeet detects the language automatically"};
// The same key also stands in DropdownTexts under another context, which keeps the two entries
// apart.
inline constexpr LocalizedText kLanguage{kContext, "Language", "Language"};
inline constexpr LocalizedText kModel{kContext, "Model", "Model"};
inline constexpr LocalizedText kAppleSpeechSystemLanguage{
    kContext, "apple_speech_system_language", "Apple Speech follows the first supported system language",
    "System language"};
// The model's name, then its status.
inline constexpr LocalizedText kModelValue{kContext, "%@, %@", "Model name and its status", "%1, %2"};
// Key and English text in one; the note after it is not shown.
inline constexpr LocalizedText kMetricHeader{kContext, "WER / CER", "Header of the benchmark column"};
// For a language the model cannot handle, as opposed to kNoData, where it can but there is no
// comparable figure.
inline constexpr LocalizedText kUnsupported{kContext, "model_language_unsupported",
                                            "Model does not support comparison language", "Not supported"};
inline constexpr LocalizedText kNoData{kContext, "model_language_no_data",
                                       "Model supports language but has no comparable benchmark", "No data"};
inline constexpr LocalizedText kNotInstalled{kContext, "model_switcher_not_installed",
                                             "A speech model that is not downloaded", "Not installed"};
inline constexpr LocalizedText kSpeechModelsLink{kContext, "model_switcher_speech_models_link",
                                                 "Leads to the speech models in the settings, to download one",
                                                 "Download Models in Settings"};

} // namespace ModelSwitcherTexts
