#pragma once

#include <QKeySequence>
#include <QString>
#include <QtGlobal>

// A menu key equivalent as stored shortcuts give it (one character: a
// lower-case letter or other printable character, a control character for
// Return, Tab, Escape and Backspace, or one of the function-key characters
// from U+F700 on) with a Carbon modifier mask, as the Qt key sequence a menu
// shows. Command becomes Ctrl and Control becomes Meta, as Qt itself maps
// them on the Mac; Shift and Option (Alt) stay; other bits are ignored. An
// upper-case letter implies Shift. Empty for an empty or unknown equivalent.
QKeySequence menuKeySequence(const QString& keyEquivalent, quint32 carbonModifiers);
