/*
 * Declares the label, placeholder, description and warning texts of the language and microphone
 * dropdowns as compile-time constants under one shared context. LanguageDropdownViewModel.cpp
 * resolves the language ones with text().
 */
#pragma once

#include "core/LocalizedText.h"

// The texts of the settings' dropdowns. Without a given English text, the
// key is its own.
namespace DropdownTexts {

inline constexpr const char* kContext = "SettingsDropdowns";

inline constexpr LocalizedText kLanguage{kContext, "Language"};
inline constexpr LocalizedText kSearchLanguages{kContext, "Search languages..."};
// The whole sentence is also the lookup key, so rewording it changes the key.
inline constexpr LocalizedText kLanguageDescription{
    kContext, "Select the language for transcription. Choose 'Auto' to let Virevid detect automatically."};
inline constexpr LocalizedText kMicrophone{kContext, "Microphone"};
// Here the key is a separate id, so the English in the last argument can change without touching
// it.
inline constexpr LocalizedText kMicrophoneDescription{
    kContext, "microphone_description", "Select preferred microphone for recording. 'Automatic' uses system default.",
    "Select preferred microphone for recording. 'Automatic' uses system default."};
inline constexpr LocalizedText kMicrophoneUnavailable{
    kContext, "microphone_unavailable_warning", "Selected microphone is not available. Using system default.",
    "Selected microphone is not available. Using system default."};

} // namespace DropdownTexts
