#include "ui/settings/FeedbackSettingsViewModel.h"

#include "ui/settings/SettingsPageServices.h"

FeedbackSettingsViewModel::FeedbackSettingsViewModel(const SettingsPageServices& services, QObject* parent) : QObject(parent) {
    Q_UNUSED(services);
}
