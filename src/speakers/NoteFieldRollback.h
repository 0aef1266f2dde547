#pragma once

#include "library/record/Message.h"

// Puts `before` back into one of the note's fields while it still holds
// `written`: a value set while a save was awaited is newer and stays.
template <typename T>
void putFieldBackIfUnchanged(Message& note, const T& (Message::*get)() const, void (Message::*set)(const T&),
                             const T& written, const T& before) {
    if ((note.*get)() == written)
        (note.*set)(before);
}
