#include "ui/settings/TranslationSettingsViewModel.h"

#include "ui/settings/SettingsPageServices.h"

TranslationSettingsViewModel::TranslationSettingsViewModel(const SettingsPageServices& services, QObject* parent) : QObject(parent) {
    Q_UNUSED(services);
}
