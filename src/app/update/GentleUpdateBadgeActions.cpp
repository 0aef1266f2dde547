#include "app/update/GentleUpdateBadgeActions.h"

#include "app/update/GentleUpdaterDriver.h"

void GentleUpdateBadgeActions::startUpdate() {
    if (GentleUpdaterDriver* driver = m_driver ? m_driver() : nullptr)
        driver->startUpdateFromBadge();
}

void GentleUpdateBadgeActions::installAndRestart(const QString& version) {
    if (GentleUpdaterDriver* driver = m_driver ? m_driver() : nullptr)
        driver->confirmInstall(version);
}
