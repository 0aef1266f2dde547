#include "ui/settings/AIFeaturesSettingsViewModel.h"

#include "ui/settings/SettingsPageServices.h"

AIFeaturesSettingsViewModel::AIFeaturesSettingsViewModel(const SettingsPageServices& services, QObject* parent) : QObject(parent) {
    Q_UNUSED(services);
}
