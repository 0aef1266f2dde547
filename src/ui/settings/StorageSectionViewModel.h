#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

struct SettingsPageServices;

// The storage section: the library folder, its notices and the clean-ups. GUI thread.
class StorageSectionViewModel final : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("built by the settings page")
public:
    explicit StorageSectionViewModel(const SettingsPageServices& services, QObject* parent = nullptr);
};
