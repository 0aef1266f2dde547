/*
 * Holds the recorder controls' texts as compile-time constants that share one translation context.
 * An entry has either a context and a key, or also a remark on its use and a separate English
 * text.
 */
#pragma once

#include "core/LocalizedText.h"

// The recorder controls' texts.
namespace ShortcutRecorderTexts {

inline constexpr const char* kContext = "ShortcutRecorder";

// The key is itself the English wording, so no separate text is given; kConflictTitle, kOk and
// kReset work the same way.
inline constexpr LocalizedText kPressShortcut{kContext, "Press shortcut..."};
// The key here is an identifier rather than a phrase, so "Not Set" has to be supplied as the
// English text.
inline constexpr LocalizedText kNotSet{kContext, "shortcut_not_set", "Title of a shortcut recorder without a shortcut",
                                       "Not Set"};
inline constexpr LocalizedText kClear{kContext, "shortcut_clear", "Button that removes an optional shortcut",
                                      "Remove"};
inline constexpr LocalizedText kPressModifierKey{kContext, "press_modifier_key",
                                                 "Title of the trigger-key recorder while it waits for a key",
                                                 "Press a modifier key..."};
// The keys of the English-phrase texts name the other system's keys; their
// English texts name this keyboard's, as the recorders show them.
inline constexpr LocalizedText kHelp{kContext, "shortcut_recorder_help",
                                     "How the shortcut recorders are used, naming the keys on this keyboard",
                                     "Click the button, then hold Ctrl, Alt or Shift and press a key."};
// ⌘0 in the key and Ctrl+0 in the English text are the same combination, since the recorder maps
// Ctrl to Command.
inline constexpr LocalizedText kSystemConflict{
    kContext,
    "This shortcut conflicts with common system shortcuts. Consider using ⌘0 or adding Shift (⇧) or Option (⌥).",
    "Refusal of Ctrl with a letter most applications answer",
    "This shortcut conflicts with common system shortcuts. Consider using Ctrl+0 or adding Shift or Alt."};
// The key lists four modifiers and the English text three: the mapping from Qt modifiers never
// yields Control, so ⌃ has no counterpart here.
inline constexpr LocalizedText kMissingModifier{kContext, "Please use at least one modifier key (⌘, ⇧, ⌥, or ⌃)",
                                                "Refusal of a key pressed without a modifier",
                                                "Please use at least one modifier key (Ctrl, Alt or Shift)."};
inline constexpr LocalizedText kConflictTitle{kContext, "Shortcut Conflict"};
inline constexpr LocalizedText kOk{kContext, "OK"};
inline constexpr LocalizedText kReset{kContext, "Reset"};

} // namespace ShortcutRecorderTexts
