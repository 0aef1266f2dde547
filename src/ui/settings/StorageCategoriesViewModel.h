#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

struct SettingsPageServices;

// The storage section's category rows, legacy files and Recycle Bin entry. GUI thread.
class StorageCategoriesViewModel final : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("built by the settings page")
public:
    explicit StorageCategoriesViewModel(const SettingsPageServices& services, QObject* parent = nullptr);
};
