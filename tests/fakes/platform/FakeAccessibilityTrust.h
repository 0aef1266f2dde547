#pragma once

#include "platform/permissions/AccessibilityTrust.h"

// Answers `trusted`; counts the questions and the prompts.
class FakeAccessibilityTrust final : public AccessibilityTrust {
public:
    bool isProcessTrusted(bool prompt) override {
        ++checkCount;
        if (prompt)
            ++promptCount;
        return trusted;
    }

    bool trusted = true;
    int checkCount = 0;
    int promptCount = 0;
};
