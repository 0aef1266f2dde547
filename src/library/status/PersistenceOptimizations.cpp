#include "library/status/PersistenceOptimizations.h"

#include <atomic>

using namespace Qt::Literals::StringLiterals;

namespace {
std::atomic<bool> g_disabled{false};
}

const SettingKey<bool>& PersistenceOptimizations::disabledSetting() {
    static const SettingKey<bool> key{u"persistenceOptimizationsDisabled"_s, false};
    return key;
}

bool PersistenceOptimizations::enabled() {
    return !g_disabled.load(std::memory_order_relaxed);
}

void PersistenceOptimizations::setDisabled(bool disabled) {
    g_disabled.store(disabled, std::memory_order_relaxed);
}
