#pragma once

#include "platform/accessibility/FocusedElements.h"

#include <chrono>
#include <memory>

// The search for an application's focused element over libatspi, for the
// helper program that runs it on its main thread. libatspi keeps one bus
// connection and its caches per process and dispatches them on the default
// GLib main context, which that thread's event loop runs: nothing of it may
// be used from another thread.
class AtspiFocusSearch {
public:
    AtspiFocusSearch();
    ~AtspiFocusSearch();
    AtspiFocusSearch(const AtspiFocusSearch&) = delete;
    AtspiFocusSearch& operator=(const AtspiFocusSearch&) = delete;

    // Every call into the bus ends by `deadline`; none once it has passed.
    std::optional<FocusedElement> focusedElement(qint32 processID, std::chrono::steady_clock::time_point deadline);

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};
