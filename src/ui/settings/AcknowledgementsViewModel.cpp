#include "ui/settings/AcknowledgementsViewModel.h"

#include "ui/settings/SettingsPageServices.h"

AcknowledgementsViewModel::AcknowledgementsViewModel(const SettingsPageServices& services, QObject* parent) : QObject(parent) {
    Q_UNUSED(services);
}
