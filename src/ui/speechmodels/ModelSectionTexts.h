/*
 * Holds the wording of the speech model section as compile-time constants that share one context.
 * ModelSectionViewModel calls text() on them and fills any %1 and %2 through arg(), so the marks
 * here and the arguments there must stay in step. Some texts also state facts that the view model
 * decides elsewhere, such as a memory size or a model's name.
 */
#pragma once

#include "core/LocalizedText.h"

// The texts of the speech model section of the settings page. The Virevid
// cards take the Parakeet languages title: there is no Virevid one.
namespace ModelSectionTexts {

inline constexpr const char* kContext = "ModelSection";

inline constexpr LocalizedText kSectionTitle{kContext, "model_section_title", "Model section title", "Speech Models"};
inline constexpr LocalizedText kParakeetLanguagesTitle{kContext, "parakeet_languages_title",
                                                       "Languages link of a model card",
                                                       "Supported languages"};
// The three language titles read alike in English but have separate keys, so each can be
// translated on its own.
inline constexpr LocalizedText kSenseVoiceLanguagesTitle{kContext, "sensevoice_languages_title",
                                                         "Languages link of a model card",
                                                         "Supported languages"};
inline constexpr LocalizedText kQwen3LanguagesTitle{kContext, "qwen3_languages_title",
                                                   "Languages link of a model card", "Supported languages"};
// fillQwen3Block() fills both marks in one call, the language first and the recommended model
// second.
inline constexpr LocalizedText kQwen3RecommendedForLanguage{
    kContext, "model_qwen3_model_recommended_for_language",
    "Qwen model card badge: another model is more accurate for the selected language. %1$@ = language name, %2$@ = "
    "model name",
    "For %1, %2 is more accurate"};
// The 16 GB is fixed wording, while kQwen3RecommendedMemoryBytes decides whether the memory
// warning shows; changing one calls for a look at the other.
inline constexpr LocalizedText kQwen3Recommendation{kContext, "model_qwen3_recommendation",
                                                    "Qwen platform and memory recommendation",
                                                    "Best on a computer with 16 GB of memory or more."};
inline constexpr LocalizedText kPickerHelpTitle{kContext, "Not sure which model to choose?", "Model picker help title"};
// Names one model outright because diskSpaceWarningText() measures room for that one alone. %1
// gets one decimal, such as 1.5.
inline constexpr LocalizedText kDiskSpaceWarning{
    kContext, "model_disk_space_warning", "Disk space warning",
    "Only %1 GB free: not enough room to install Virevid Large V3 Turbo."};
inline constexpr LocalizedText kDeleteConfirmTitle{kContext, "model_delete_confirm_title", "Delete confirmation title",
                                                   "Delete this model?"};
inline constexpr LocalizedText kDeleteConfirmMessage{
    kContext, "model_delete_confirm_message", "Delete confirmation message",
    "Its files are removed from this computer. You can download the model again at any time."};
// Button 0 of the delete question; kDelete is button 1, the index its callback tests.
inline constexpr LocalizedText kCancel{kContext, "cancel", "Cancel", "Cancel"};
inline constexpr LocalizedText kDelete{kContext, "delete", "Delete", "Delete"};
inline constexpr LocalizedText kSenseVoiceRuntimeUnavailable{
    kContext, "sensevoice_runtime_unavailable", "The SenseVoice runtime is not part of this build",
    "The SenseVoice runtime is not available on this computer."};
inline constexpr LocalizedText kParakeetNotOffered{
    kContext, "model_parakeet_not_offered",
    "The model server offers no Parakeet file; how to install one by hand",
    "No Parakeet download is offered. Put ggml-parakeet-tdt-0.6b-v3.bin (or its q8_0 form) into the folder "
    "\"parakeet-tdt-0.6b-v3\" in the speech models folder."};
// A failed install's row: two failures with the same cause must still say
// which model each one is.
inline constexpr LocalizedText kFailureRow{kContext, "model_failure_row",
                                           "A failed model install; %1 is the model's name, %2 the reason", "%1: %2"};

} // namespace ModelSectionTexts
