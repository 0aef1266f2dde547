#pragma once

#include "core/LocalizedText.h"

// The shortcuts page's texts. "Accessibility" is this system's grant to watch
// the keyboard and type into other applications, which an X11 session with
// the XInput2 and XTEST extensions gives.
namespace ShortcutsPageTexts {

inline constexpr const char* kContext = "ShortcutsPage";

// The keys stay; this keyboard has no Fn key the program can see, so the
// feature is named for the key the user sets below.
inline constexpr LocalizedText kFnSection{kContext, "Fn Key Dictation", "Heading of the hold-to-dictate section",
                                          "Trigger Key Dictation"};
inline constexpr LocalizedText kEnableFn{kContext, "Enable Fn key dictation", "Switch of the hold-to-dictate section",
                                         "Enable trigger key dictation"};
inline constexpr LocalizedText kHoldKeyToRecord{kContext, "hold_key_to_record",
                                                "Hint under the dictation switch; %1 is the key held to record",
                                                "Hold %1 to record, release it to transcribe and insert the text."};
inline constexpr LocalizedText kPrivacyNote{kContext, "voice_typing_privacy_note",
                                            "Voice typing runs on this computer",
                                            "All processing happens locally on this computer."};
inline constexpr LocalizedText kTriggerKeyLabel{kContext, "trigger_key_label", "Label of the trigger-key recorder",
                                                "Trigger key"};
inline constexpr LocalizedText kTriggerKeyHelp{
    kContext, "trigger_key_help", "Help under the trigger-key recorder",
    "Click the button, then press the modifier key to hold for dictation. Left and right keys count apart."};
inline constexpr LocalizedText kPreferBuiltInMic{kContext, "vt_prefer_builtin_mic",
                                                 "Title of the built-in microphone switch",
                                                 "Prefer built-in microphone"};
inline constexpr LocalizedText kPreferBuiltInMicDescription{
    kContext, "vt_prefer_builtin_mic_desc", "Description of the built-in microphone switch",
    "Voice typing records from the built-in microphone even when another input device is selected."};
inline constexpr LocalizedText kPasteTarget{kContext, "vt_paste_target", "Title of the paste-target picker",
                                            "Paste into"};
inline constexpr LocalizedText kPasteTargetDescription{kContext, "vt_paste_target_desc",
                                                       "Description of the paste-target picker",
                                                       "Where the dictated text goes once it is ready."};
inline constexpr LocalizedText kPasteTargetStartApp{kContext, "vt_paste_target_start_app",
                                                    "Paste into the application where the key was pressed",
                                                    "App where dictation started"};
inline constexpr LocalizedText kPasteTargetFrontmostApp{kContext, "vt_paste_target_frontmost_app",
                                                        "Paste into the application in front when the text is ready",
                                                        "App in front when the text is ready"};
inline constexpr LocalizedText kSpokenPunctuation{kContext, "vt_spoken_punctuation",
                                                  "Title of the spoken-punctuation switch", "Spoken punctuation"};
inline constexpr LocalizedText kSpokenPunctuationDescription{
    kContext, "vt_spoken_punctuation_desc",
    "Description of spoken punctuation; %1 comma, %2 full stop, %3 new line, %4 new paragraph, each the spoken word",
    "Say “%1”, “%2”, “%3” or “%4” to insert punctuation and line breaks."};
inline constexpr LocalizedText kAutoSubmit{kContext, "vt_auto_submit", "Title of the auto-send switch",
                                           "Send after inserting"};
inline constexpr LocalizedText kAutoSubmitDescription{
    kContext, "vt_auto_submit_desc", "Description of the auto-send switch",
    "Presses the send key after the dictated text is inserted, for example to send a chat message."};
inline constexpr LocalizedText kAutoSubmitKey{kContext, "vt_auto_submit_key", "Label of the send-key picker",
                                              "Send key"};
// The send key's segments: Return, or Ctrl+Return as it is posted here.
inline constexpr LocalizedText kReturnSegment{kContext, "↩", "Send-key segment: the Return key alone", "Return"};
inline constexpr LocalizedText kCommandReturnSegment{kContext, "⌘↩", "Send-key segment: Ctrl with Return",
                                                     "Ctrl+Return"};

inline constexpr LocalizedText kGlobalSection{kContext, "Global Keyboard Shortcut"};
inline constexpr LocalizedText kEnableGlobal{kContext, "Enable global keyboard shortcut"};
// The keys stay; the texts say what this desktop needs (its X server's input
// and typing extensions) instead of another system's permission and key.
inline constexpr LocalizedText kGlobalDescription{
    kContext,
    "Record and transcribe with a keyboard shortcut, even in the background. With Accessibility "
    "permission, transcription auto-inserts at your cursor — like Fn dictation, without the hold.",
    "Description of the global shortcut section",
    "Record and transcribe with a keyboard shortcut, even in the background. Where the desktop lets Murmurscribe "
    "type, the text is inserted at your cursor, as with trigger key dictation but without the hold."};
inline constexpr LocalizedText kToggleRecording{kContext, "Toggle Recording:"};
inline constexpr LocalizedText kToggleHint{
    kContext, "Press once to start, press again to stop. With Accessibility, text auto-inserts at cursor.",
    "Hint under the toggle shortcut",
    "Press once to start, press again to stop. Where the desktop lets Murmurscribe type, the text is inserted at "
    "your cursor."};
inline constexpr LocalizedText kResetToDefault{kContext, "Reset to Default (⌘0)",
                                               "Button that brings back the default toggle shortcut",
                                               "Reset to Default (Ctrl+0)"};
inline constexpr LocalizedText kReset{kContext, "Reset"};

inline constexpr LocalizedText kSummarySection{kContext, "Shortcuts Summary"};
inline constexpr LocalizedText kHoldRelease{kContext, "Hold / Release"};
inline constexpr LocalizedText kGlobalShortcut{kContext, "Global Shortcut"};
inline constexpr LocalizedText kPressPress{kContext, "Press / Press"};
inline constexpr LocalizedText kCopy{kContext, "Copy"};

inline constexpr LocalizedText kInUseInApp{kContext, "shortcut_in_use_in_app",
                                           "Refusal: the combination already triggers the other shortcut",
                                           "This combination is already used by Murmurscribe's other shortcut."};

inline constexpr LocalizedText kCopyLastTranscriptionHelp{
    kContext, "copy_last_transcription_help", "Help under the copy shortcut's recorder",
    "Puts your most recent transcription on the clipboard from any application."};

// The grant is the session's, so the warning says what is missing and its
// button checks again rather than opening a settings pane that does not
// exist here.
inline constexpr LocalizedText kAccessibilityRequired{kContext, "accessibility_required",
                                                      "Warning title: the keyboard cannot be watched",
                                                      "Keyboard access is not available"};
inline constexpr LocalizedText kAccessibilityDescription{
    kContext, "accessibility_desc", "Why the keyboard access is needed",
    "Watching the trigger key and pasting text need an X11 session with the XInput2 and XTEST extensions."};
inline constexpr LocalizedText kOpenSettings{kContext, "open_settings", "Button of the keyboard-access warning",
                                             "Check Again"};

inline constexpr const char* kEmDash = "—";

} // namespace ShortcutsPageTexts
