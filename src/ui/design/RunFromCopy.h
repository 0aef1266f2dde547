#pragma once

#include <functional>

// A card's action may change what its owner sees, and the owner answers with
// new inputs at once, which replace the very function being run; so the
// action runs from a copy that lives until it returns.
inline void runFromCopy(const std::function<void()>& action) {
    if (const std::function<void()> copy = action)
        copy();
}
