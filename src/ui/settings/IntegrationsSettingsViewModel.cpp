#include "ui/settings/IntegrationsSettingsViewModel.h"

#include "ui/settings/SettingsPageServices.h"

IntegrationsSettingsViewModel::IntegrationsSettingsViewModel(const SettingsPageServices& services, QObject* parent) : QObject(parent) {
    Q_UNUSED(services);
}
