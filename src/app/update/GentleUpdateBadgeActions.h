#pragma once

#include "ui/sidebar/UpdateBadgeActions.h"

#include <functional>

class GentleUpdaterDriver;

// The sidebar badge's clicks, handed to the one update driver. The badge is
// made with the window's content, before the driver: the driver is asked for
// at each click, and a click before it exists does nothing.
class GentleUpdateBadgeActions final : public UpdateBadgeActions {
public:
    explicit GentleUpdateBadgeActions(std::function<GentleUpdaterDriver*()> driver) : m_driver(std::move(driver)) {}
    void startUpdate() override;
    void installAndRestart(const QString& version) override;

private:
    std::function<GentleUpdaterDriver*()> m_driver;
};
