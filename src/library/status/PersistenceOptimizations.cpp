/*
 * Holds the switch in one atomic flag, stored inverted so that its initial false means enabled.
 */
#include "library/status/PersistenceOptimizations.h"

#include <atomic>

namespace {
std::atomic<bool> g_disabled{false};
}

bool PersistenceOptimizations::enabled() {
    return !g_disabled.load(std::memory_order_relaxed);
}

void PersistenceOptimizations::setDisabled(bool disabled) {
    g_disabled.store(disabled, std::memory_order_relaxed);
}
