/*
 * Passes the settings page's reads, writes and commands on to the updater and relays its two
 * change signals, keeping no copy that could go stale.
 */
#include "ui/update/UpdaterViewModel.h"

#include "platform/update/Updater.h"

UpdaterViewModel::UpdaterViewModel(Updater& updater, QObject* parent) : QObject(parent), m_updater(updater) {
    connect(&m_updater, &Updater::canCheckForUpdatesChanged, this, &UpdaterViewModel::canCheckForUpdatesChanged);
    connect(&m_updater, &Updater::automaticallyChecksForUpdatesChanged, this,
            &UpdaterViewModel::automaticallyChecksForUpdatesChanged);
}

bool UpdaterViewModel::canCheckForUpdates() const {
    return m_updater.canCheckForUpdates();
}

bool UpdaterViewModel::hasUpdateServer() const {
    return m_updater.hasUpdateServer();
}

bool UpdaterViewModel::automaticallyChecksForUpdates() const {
    return m_updater.automaticallyChecksForUpdates();
}

// Emits nothing itself: bindings hear of the new value only when the updater signals it, through
// the constructor's connection.
void UpdaterViewModel::setAutomaticallyChecksForUpdates(bool value) {
    m_updater.setAutomaticallyChecksForUpdates(value);
}

void UpdaterViewModel::checkForUpdates() {
    m_updater.checkForUpdates();
}
