#pragma once

#include "state/KeyboardShortcut.h"

#include <QtGlobal>

#include <optional>

class KeyboardKeymap;

// What a recorder makes of a candidate combination before its owner's own
// check.
enum class ShortcutCandidateCheck { acceptable, systemConflict, missingModifier };

// Command alone with A S Z X C V Q W R O P N is what every application
// answers; no modifier at all is allowed only for F13 to F20.
ShortcutCandidateCheck checkShortcutCandidate(const KeyboardShortcut& candidate);

// The Carbon mask of a key event's modifiers: Ctrl is Command (the grab
// turns Command into X's Control), Alt is Option, Shift is Shift. Super,
// the keypad flag and the locks add nothing, so Control never appears.
quint32 carbonMaskOfQtModifiers(Qt::KeyboardModifiers modifiers);

// The virtual key code of the key with X key code `x11KeyCode`: the US ANSI
// key that types the keysym the key has on its first level in the current
// mapping, as the grab finds keys. None for a key no virtual code names.
std::optional<quint32> carbonKeyCodeOfX11Key(const KeyboardKeymap& keymap, quint32 x11KeyCode);
