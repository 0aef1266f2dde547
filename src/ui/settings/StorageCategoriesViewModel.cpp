#include "ui/settings/StorageCategoriesViewModel.h"

#include "ui/settings/SettingsPageServices.h"

StorageCategoriesViewModel::StorageCategoriesViewModel(const SettingsPageServices& services, QObject* parent) : QObject(parent) {
    Q_UNUSED(services);
}
