#pragma once

#include "ui/onboarding/OnboardingViewModel.h"

#include <functional>
#include <memory>

// The first-run onboarding that the main window shows in place of its
// content until the user completes it.
class Onboarding {
public:
    virtual ~Onboarding() = default;
    // False while this build has no onboarding to show.
    virtual bool isAvailable() const = 0;
    // A fresh flow at its first step; `onFinished` runs once, when it ends.
    // Review mode writes no setting. None where there is no onboarding.
    virtual std::unique_ptr<OnboardingViewModel> makeFlow(bool isReviewMode, std::function<void()> onFinished) const = 0;
};

// No onboarding in this build: the main window shows its content at once and
// writes no onboarding key, so the real onboarding still shows once it exists.
class NullOnboarding final : public Onboarding {
public:
    bool isAvailable() const override { return false; }
    std::unique_ptr<OnboardingViewModel> makeFlow(bool, std::function<void()>) const override { return nullptr; }
};
