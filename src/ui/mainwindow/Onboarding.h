#pragma once

// The first-run onboarding that the main window shows in place of its
// content until the user completes it.
class Onboarding {
public:
    virtual ~Onboarding() = default;
    // False while this build has no onboarding to show.
    virtual bool isAvailable() const = 0;
};

// No onboarding in this build: the main window shows its content at once and
// writes no onboarding key, so the real onboarding still shows once it exists.
class NullOnboarding final : public Onboarding {
public:
    bool isAvailable() const override { return false; }
};
