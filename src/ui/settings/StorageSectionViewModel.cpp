#include "ui/settings/StorageSectionViewModel.h"

#include "ui/settings/SettingsPageServices.h"

StorageSectionViewModel::StorageSectionViewModel(const SettingsPageServices& services, QObject* parent) : QObject(parent) {
    Q_UNUSED(services);
}
