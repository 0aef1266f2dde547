#pragma once

#include "platform/keyboard/KeyboardEvents.h"

#include <ostream>

// Every test file that compares key tap events includes this, so that all
// of them print events the same readable way.
inline void PrintTo(const KeyTapEvent& event, std::ostream* out) {
    *out << "{type " << static_cast<int>(event.type) << ", key " << event.keyCode << ", flags 0x" << std::hex
         << event.flags << std::dec << "}";
}
