#include "ui/settings/MeetingRecordingSettingsViewModel.h"

#include "ui/settings/SettingsPageServices.h"

MeetingRecordingSettingsViewModel::MeetingRecordingSettingsViewModel(const SettingsPageServices& services, QObject* parent) : QObject(parent) {
    Q_UNUSED(services);
}
