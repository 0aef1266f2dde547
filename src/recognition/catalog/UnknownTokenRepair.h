#pragma once

#include <QString>

// The Parakeet model writes "<unk>" where its vocabulary lacks a character.
// Each one becomes what its context calls for: a final sigma after a Greek
// letter at the end of a word (a capital sigma in a word written in
// capitals), a blank between two numbers. Any other is dropped, together
// with the blank it would leave doubled or leading a line. A text without
// "<unk>" comes back unchanged. Pure; any thread.
QString repairUnknownTokens(const QString& text);
