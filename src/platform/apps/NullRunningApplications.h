#pragma once

#include "platform/apps/RunningApplications.h"

#include <cerrno>
#include <unistd.h>

// Where the program shows no windows on X (offscreen, Wayland): no other
// application is seen and none can be brought to the front.
class NullRunningApplications final : public RunningApplications {
public:
    std::optional<RunningApplication> frontmostApplication() const override { return std::nullopt; }
    std::optional<RunningApplication> runningApplication(const ApplicationTarget&) const override { return std::nullopt; }
    bool activate(const ApplicationTarget&) override { return false; }
    int setFrontmost(const ApplicationTarget&) override { return ENXIO; }
    qint32 currentProcessID() const override { return static_cast<qint32>(::getpid()); }
    int runningInstancesOfOwnIdentifier() const override { return 1; }
};
