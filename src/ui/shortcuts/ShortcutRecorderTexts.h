#pragma once

#include "core/LocalizedText.h"

// The recorder controls' texts.
namespace ShortcutRecorderTexts {

inline constexpr const char* kContext = "ShortcutRecorder";

inline constexpr LocalizedText kPressShortcut{kContext, "Press shortcut..."};
inline constexpr LocalizedText kNotSet{kContext, "shortcut_not_set", "Title of a shortcut recorder without a shortcut",
                                       "Not Set"};
inline constexpr LocalizedText kClear{kContext, "shortcut_clear", "Button that removes an optional shortcut",
                                      "Remove"};
inline constexpr LocalizedText kPressModifierKey{kContext, "press_modifier_key",
                                                 "Title of the trigger-key recorder while it waits for a key",
                                                 "Press a modifier key..."};
// The recorders show Command as ⌘, which is the Ctrl key here.
inline constexpr LocalizedText kHelp{kContext, "shortcut_recorder_help",
                                     "How the shortcut recorders name the keys on this keyboard",
                                     "⌘ is the Ctrl key, ⌥ is Alt and ⇧ is Shift."};
inline constexpr LocalizedText kSystemConflict{
    kContext,
    "This shortcut conflicts with common system shortcuts. Consider using ⌘0 or adding Shift (⇧) or Option (⌥)."};
inline constexpr LocalizedText kMissingModifier{kContext, "Please use at least one modifier key (⌘, ⇧, ⌥, or ⌃)"};
inline constexpr LocalizedText kConflictTitle{kContext, "Shortcut Conflict"};
inline constexpr LocalizedText kOk{kContext, "OK"};
inline constexpr LocalizedText kReset{kContext, "Reset"};

} // namespace ShortcutRecorderTexts
