#include "ui/settings/TranscriptionSettingsViewModel.h"

#include "ui/settings/SettingsPageServices.h"

TranscriptionSettingsViewModel::TranscriptionSettingsViewModel(const SettingsPageServices& services, QObject* parent) : QObject(parent) {
    Q_UNUSED(services);
}
