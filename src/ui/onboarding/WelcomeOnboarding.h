/*
 * Supplies the onboarding flow, which is always available here, and builds each flow from one
 * stored set of services.
 */
#pragma once

#include "ui/mainwindow/Onboarding.h"
#include "ui/onboarding/OnboardingViewModel.h"

// The three-step welcome over the application's microphone, keyboard grant
// and key monitor.
class WelcomeOnboarding final : public Onboarding {
public:
    explicit WelcomeOnboarding(OnboardingViewModel::Services services) : m_services(std::move(services)) {}

    bool isAvailable() const override { return true; }
    std::unique_ptr<OnboardingViewModel> makeFlow(bool isReviewMode, std::function<void()> onFinished) const override {
        // The services are passed on without being moved, so a later call can build another flow.
        return std::make_unique<OnboardingViewModel>(m_services, isReviewMode, std::move(onFinished));
    }

private:
    OnboardingViewModel::Services m_services;
};
