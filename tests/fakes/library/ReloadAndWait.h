#pragma once

#include "library/LibraryLifecycle.h"
#include "support/SpinUntil.h"

#include <chrono>
#include <memory>

// Reloads the library and runs the event loop until the reload has
// published its list (or refused it); false on a time-out.
inline bool reloadAndWait(LibraryLifecycle& lifecycle, std::chrono::milliseconds timeout = std::chrono::seconds(30)) {
    const auto done = std::make_shared<bool>(false);
    lifecycle.reloadMessagesFromStorage([done] { *done = true; });
    return spinUntil([&] { return *done; }, timeout);
}
