#pragma once

#include "core/LocalizedText.h"

#include <QString>

// The texts of the language model page and its cards that the speech model
// cards do not share. The shared ones (states, download, retry, cancel,
// delete, the file manager item) are the speech model cards' own.
namespace LLMModelTexts {

inline constexpr const char* kContext = "LLMModels";

inline constexpr LocalizedText kRecommended{kContext, "llm.badge.recommended", "Recommended badge", "Recommended"};
inline constexpr LocalizedText kDeactivate{kContext, "llm.model.deactivate", "Stop using this AI model", "Stop"};
inline constexpr LocalizedText kDeactivateHelp{kContext, "llm.model.deactivate.help", "Deactivate tooltip",
                                               "Stop using this model for the AI features"};

// The catalogue's models name their description and memory hint by key.
inline constexpr LocalizedText kGemma4E4BDescription{
    kContext, "llm.model.gemma4_e4b.description", "Model description",
    "Titles, clean-ups and answers about your notes"};
inline constexpr LocalizedText kRecommended16GB{kContext, "llm.memory.recommended_16gb", "Memory hint",
                                                "16 GB memory recommended"};

inline constexpr LocalizedText kHeaderTitle{kContext, "llm.header.title", "AI models header", "AI Models"};
inline constexpr LocalizedText kHeaderSubtitle{
    kContext, "llm.header.subtitle", "AI models subtitle",
    "Download a language model that runs on this computer. Your notes never leave it."};
inline constexpr LocalizedText kShowModelsFolder{kContext, "llm.footer.show_in_finder", "Show models folder",
                                                 "Show in File Manager"};
// %1 is the free space in gigabytes.
inline constexpr LocalizedText kDiskSpace{kContext, "llm.footer.disk_space", "Available disk space",
                                          "%1 GB available"};
inline constexpr LocalizedText kDeleteConfirmTitle{kContext, "llm.delete.confirm.title", "Delete model confirmation",
                                                   "Delete this model?"};
// %1 is the model's name.
inline constexpr LocalizedText kDeleteConfirmMessage{
    kContext, "llm.delete.confirm.message", "Delete model message",
    "%1 will be removed from this computer. You can download it again at any time."};

// The text a catalogue entry names by key; empty for a key this build has
// no text for, so that no bare key is ever shown.
QString textForKey(const QString& key);

} // namespace LLMModelTexts
