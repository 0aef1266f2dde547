#pragma once

#include <QString>

// The two things the sidebar's update badge can ask of the update driver.
class UpdateBadgeActions {
public:
    virtual ~UpdateBadgeActions() = default;
    // An update is available: download it.
    virtual void startUpdate() = 0;
    // An update is ready: ask, then install and restart.
    virtual void installAndRestart(const QString& version) = 0;
};
