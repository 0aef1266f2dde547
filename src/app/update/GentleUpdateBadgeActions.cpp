#include "app/update/GentleUpdateBadgeActions.h"

#include "app/update/GentleUpdaterDriver.h"

void GentleUpdateBadgeActions::startUpdate() {
    m_driver.startUpdateFromBadge();
}

void GentleUpdateBadgeActions::installAndRestart(const QString& version) {
    m_driver.confirmInstall(version);
}
