#pragma once

#include "ui/sidebar/UpdateBadgeActions.h"

class GentleUpdaterDriver;

// The sidebar badge's clicks, handed to the one update driver.
class GentleUpdateBadgeActions final : public UpdateBadgeActions {
public:
    explicit GentleUpdateBadgeActions(GentleUpdaterDriver& driver) : m_driver(driver) {}
    void startUpdate() override;
    void installAndRestart(const QString& version) override;

private:
    GentleUpdaterDriver& m_driver;
};
