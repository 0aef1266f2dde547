#pragma once

#include "platform/power/LowPowerMode.h"

// Low-power mode as the test sets it; counts the questions.
class FakeLowPowerMode final : public LowPowerMode {
public:
    bool enabled = false;
    mutable int asked = 0;

    bool isLowPowerModeEnabled() const override {
        ++asked;
        return enabled;
    }
};
