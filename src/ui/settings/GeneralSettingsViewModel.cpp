#include "ui/settings/GeneralSettingsViewModel.h"

#include "ui/settings/SettingsPageServices.h"

GeneralSettingsViewModel::GeneralSettingsViewModel(const SettingsPageServices& services, QObject* parent) : QObject(parent) {
    Q_UNUSED(services);
}
