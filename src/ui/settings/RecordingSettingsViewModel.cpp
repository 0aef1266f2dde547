#include "ui/settings/RecordingSettingsViewModel.h"

#include "ui/settings/SettingsPageServices.h"

RecordingSettingsViewModel::RecordingSettingsViewModel(const SettingsPageServices& services, QObject* parent) : QObject(parent) {
    Q_UNUSED(services);
}
