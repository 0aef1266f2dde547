#include "ui/settings/BehaviorSettingsViewModel.h"

#include "ui/settings/SettingsPageServices.h"

BehaviorSettingsViewModel::BehaviorSettingsViewModel(const SettingsPageServices& services, QObject* parent) : QObject(parent) {
    Q_UNUSED(services);
}
