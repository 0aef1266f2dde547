/*
 * Holds the wording of four settings sections as compile-time constants, with no logic of its own.
 * An entry takes one of two shapes. With two parts it gives the context and the English wording,
 * and that wording is also its key. With four parts it gives the context, a separate key, a note
 * on where the text appears, and the wording. The shape decides what an edit costs: rewording a
 * two-part entry changes its key too, while a four-part entry can be reworded with its key left
 * alone.
 */
#pragma once

#include "core/LocalizedText.h"

// The texts of the General, Transcription, Behavior and Recording sections of
// the settings page. Where the wording named the Dock or the menu bar it names
// the taskbar and the tray, which is what the switch changes on this desktop.
namespace SettingsSectionTexts {

// Stands before the entries because each one takes it as its first argument; changing it moves
// every text of this namespace to another context at once.
inline constexpr const char* kContext = "SettingsSections";

inline constexpr LocalizedText kGeneral{kContext, "General"};
inline constexpr LocalizedText kTheme{kContext, "Theme"};
inline constexpr LocalizedText kLaunchAtLogin{kContext, "Launch at login"};
inline constexpr LocalizedText kLaunchAtLoginDescription{kContext,
                                                         "Automatically start Murmurscribe when you log in."};
inline constexpr LocalizedText kHideTaskbarIcon{kContext, "Hide from taskbar"};
// Names the tray icon as the way back in, since with the switch on there is no taskbar entry to
// click.
inline constexpr LocalizedText kHideTaskbarIconDescription{
    kContext, "Hide the app's windows from the taskbar and show it only in the tray. Access the app via the tray icon."};
inline constexpr LocalizedText kCheckForUpdates{kContext, "Check for Updates"};
inline constexpr LocalizedText kAutomaticallyCheck{kContext, "Automatically check for updates"};
inline constexpr LocalizedText kAutomaticallyCheckDescription{kContext,
                                                              "Periodically check for new versions in the background."};

inline constexpr LocalizedText kTranscription{kContext, "Transcription"};
inline constexpr LocalizedText kMode{kContext, "Mode"};
// Explains both modes in one text, so it has to change whenever either mode is renamed or decodes
// differently.
inline constexpr LocalizedText kModeDescription{
    kContext, "Fast mode uses quick decoding for speed. Accurate mode uses full context for better quality."};
inline constexpr LocalizedText kRemoveFillerWords{kContext, "Remove Filler Words"};
inline constexpr LocalizedText kRemoveFillerWordsDescription{
    kContext, "Filler words like \"uh\", \"um\", and verbal tics will be automatically removed from transcriptions."};
// Four parts here: the key is a plain identifier, and the note tells a translator that the text
// sits under a disabled picker.
inline constexpr LocalizedText kParakeetAutoLanguageOnly{
    kContext, "parakeet_auto_language_only",
    "Hint under the disabled language picker: the Parakeet engine detects the spoken language itself",
    "Parakeet detects the spoken language automatically."};
// The key and the wording differ on purpose of use: the key only identifies the entry, so it need
// not match the words shown.
inline constexpr LocalizedText kSystemSpeechLanguage{
    kContext, "apple_speech_system_language",
    "Name of the automatic language choice of the system speech engine, which follows the system language",
    "System language"};
// Describes what leaving kSystemSpeechLanguage selected does. With system languages French then
// German and an engine that supports only German, the text promises German.
inline constexpr LocalizedText kSystemSpeechLanguageDescription{
    kContext, "apple_speech_language_description", "Description under the language picker of the system speech engine",
    "System speech follows the first of your system languages that it supports, unless you choose one here."};

inline constexpr LocalizedText kBehavior{kContext, "Behavior"};
inline constexpr LocalizedText kAutoCopy{kContext, "Auto copy to clipboard"};
inline constexpr LocalizedText kAutoCopyDescription{kContext,
                                                    "Automatically copy transcribed text when transcription completes."};
inline constexpr LocalizedText kSoundEffects{kContext, "Sound effects"};
// One switch covers three moments: recording start, recording stop and the end of a transcription.
inline constexpr LocalizedText kSoundEffectsDescription{
    kContext, "Play sound effects when recording starts/stops and when transcription completes."};

inline constexpr LocalizedText kRecording{kContext, "Recording"};
inline constexpr LocalizedText kAutoStop{kContext, "Auto-Stop"};
// %1 is the chosen duration's label ("2 hours").
inline constexpr LocalizedText kAutoStopDescription{
    kContext, "Recording will auto-stop after %1. You can transcribe manually next time you open the app."};

} // namespace SettingsSectionTexts
